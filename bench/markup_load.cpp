// Loads one markup file into a markup set as the viewer does, and nothing
// else: the process whose time and peak resident size markup_bench measures.
//   markup_load mrk <file>
//   markup_load xml <directory of the DTD> <file>
// Exits 0 when the file was read. With "measure" it runs another program
// and prints that one's peak resident size in KiB (getrusage): a process
// started straight from the benchmark would be charged the benchmark's
// own size, which its memory starts from.
//   markup_load measure <program> <arguments...>

#include "markup_exception.h"
#include "markup_set.h"
#include "xml_redline_io.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int Measure(char** command)
{
    pid_t child = fork();
    if (child == 0)
    {
        execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 1;
    std::printf("%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "measure") == 0)
        return Measure(argv + 2);
    bool xml = argc == 4 && std::strcmp(argv[1], "xml") == 0;
    if (!xml && !(argc == 3 && std::strcmp(argv[1], "mrk") == 0))
    {
        std::fprintf(stderr, "usage: markup_load mrk <file> | markup_load xml <DTD directory> <file>\n");
        return 2;
    }
    const std::string path = argv[argc - 1];
    CMarkupSet set;
    set.Open(path, 0, nullptr);
    try
    {
        if (xml)
        {
            if (!InitXmlRedline(argv[2]))
                return 1;
            {
                CXmlRedlineIO reader;
                set.LoadXml(reader, path, 0, "viewer", "Arial");
            }
            TermXmlRedline();
        }
        else
        {
            int fd = open(path.c_str(), O_RDONLY);
            if (fd < 0)
                return 1;
            set.LoadFd(path, fd, "viewer", "Arial", false);
            close(fd);
        }
    }
    catch (const CMarkupException::EValid& error)
    {
        std::fprintf(stderr, "%s: markup file error at offset %ld\n", path.c_str(), error.Position());
        return 1;
    }
    return 0;
}
