/*
 * Reads and parses the list file. ReadListFile opens the path and accepts only a regular file. It
 * reads at most one byte past kMaxListFileBytes and hands the text to SplitListFile, which cuts it
 * into lines and rejects an oversized text or line. ParseListFileFirstLine and
 * ParseListFileReviewLine then take fields from one line through Fields, which honours double
 * quotes.
 */
#include "ListFile.h"

#include <standin_names.h>
#include <standin_process.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool Blank(char ch)
{
    return ch == ' ' || ch == '\t';
}

// The line up to its first blank outside quotes, cut at the commas outside
// quotes into at most `fields` parts (the last keeps the commas after it);
// whether a comma was met.
std::vector<std::string> Fields(const std::string& line, size_t fields, bool* comma)
{
    // One empty part to start with, so an empty line, or one that begins with a blank, gives a
    // single empty field.
    std::vector<std::string> parts(1);
    bool quoted = false;
    *comma = false;
    for (char ch : line)
    {
        if (ch == '"')
        {
            // A quote only toggles and is dropped; an unclosed quote runs to the end of the line.
            quoted = !quoted;
            continue;
        }
        if (!quoted && Blank(ch))
        {
            break;
        }
        // Once `fields` parts exist, later commas stay in the last part. With 4, "a,b,c,d,e" gives
        // a, b, c and "d,e".
        if (!quoted && ch == ',' && parts.size() < fields)
        {
            *comma = true;
            parts.emplace_back();
            continue;
        }
        parts.back() += ch;
    }
    return parts;
}

} // namespace

CListFileLine1 ParseListFileFirstLine(const std::string& line)
{
    bool comma = false;
    std::vector<std::string> parts = Fields(line, 4, &comma);
    CListFileLine1 result;
    // With no comma, the whole field is the markup to edit.
    if (!comma)
    {
        result.editMarkup = parts.front();
        return result;
    }
    result.document = parts.front();
    // With fewer than four parts, for example "doc,x", only the document is set.
    if (parts.size() == 4)
    {
        result.editMarkup = parts[3];
    }
    return result;
}

std::string ParseListFileReviewLine(const std::string& line)
{
    bool comma = false;
    // With one field, commas never split, so the comma flag is not needed.
    return Fields(line, 1, &comma).front();
}

bool SplitListFile(std::string_view text, std::vector<std::string>& lines, std::string& problem)
{
    lines.clear();
    // ReadListFile passes up to kMaxListFileBytes + 1 bytes, and that extra byte fails here.
    if (text.size() > kMaxListFileBytes)
    {
        problem = "it is larger than a list of files may be (" + std::to_string(kMaxListFileBytes) + " bytes)";
        return false;
    }
    for (std::size_t start = 0; start < text.size();)
    {
        std::size_t end = text.find('\n', start);
        const bool ended = end != std::string_view::npos;
        std::string_view line = text.substr(start, ended ? end - start : std::string_view::npos);
        // A carriage return is dropped only before a line feed; a last line without one keeps its
        // trailing '\r'.
        if (ended && !line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        // The line is measured after the '\r' is removed; the number reported counts from 1.
        if (line.size() > PATH_MAX)
        {
            problem = "its line " + std::to_string(lines.size() + 1) + " is longer than a file name may be (" +
                      std::to_string(PATH_MAX) + " bytes)";
            lines.clear();
            return false;
        }
        lines.emplace_back(line);
        // A text ending in '\n' adds no empty last line, because start then equals the size.
        start = ended ? end + 1 : text.size();
    }
    return true;
}

bool ReadListFile(const char* path, std::vector<std::string>& lines, std::string& problem)
{
    lines.clear();
    problem.clear();
    // Not blocked by a pipe that no one writes to.
    const int fd =
        ::open(StandInNameToFileSystem(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        // A missing file is told as such by the caller; anything else says why.
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR)
        {
            problem = StandInFileOpenProblem(path);
            if (problem.empty())
            {
                problem = std::strerror(error);
            }
        }
        return false;
    }
    struct stat info{};
    std::string text;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        // info is zero-initialised, so when fstat fails this reports "not a regular file".
        problem = S_ISDIR(info.st_mode) ? "it is a folder, not a file" : "it is not a regular file";
    }
    else
    {
        // One byte past the bound tells a file too large, however it grows.
        text.resize(kMaxListFileBytes + 1);
        std::size_t got = 0;
        for (ssize_t n; got < text.size() && (n = ::read(fd, &text[got], text.size() - got)) != 0;)
        {
            if (n < 0 && errno != EINTR)
            {
                problem = "it cannot be read";
                break;
            }
            // An interrupted read adds nothing and is retried; a read of 0 ends the loop.
            got += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        text.resize(got);
    }
    ::close(fd);
    // The descriptor is already closed, and a read problem skips the split.
    return problem.empty() && SplitListFile(text, lines, problem);
}
