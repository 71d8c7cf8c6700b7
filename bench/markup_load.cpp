// Loads one markup file into a markup set as the viewer does, and nothing
// else: the process whose time and peak resident size markup_bench measures.
//   markup_load mrk <file>
//   markup_load xml <directory of the DTD> <file>
// Exits 0 when the file was read.

#include "markup_exception.h"
#include "markup_set.h"
#include "xml_redline_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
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
