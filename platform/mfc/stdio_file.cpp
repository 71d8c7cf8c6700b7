// Files, and text files read a line at a time.

#include "mfc_p.h"

#include <standin_names.h>

#include <cstdio>

// Wraps a C stdio stream. Open turns the framework's flags into an fopen mode and the stored name
// into its name on disk, and ReadString and WriteString work on that stream. Close runs before
// every open and on destruction, so one object holds at most one stream.
IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

CFile::~CFile()
{
    Close();
}

BOOL CFile::Open(LPCTSTR fileName, UINT openFlags)
{
    Close();
    if (fileName == nullptr)
    {
        return FALSE;
    }
    const char* mode = "rb";
    UINT access = openFlags & 3;
    // A file is truncated only with modeCreate and without modeNoTruncate: modeWrite|modeCreate
    // opens "wb", while modeWrite alone opens "r+b", which needs the file to exist.
    if (access == modeWrite)
    {
        mode = (openFlags & modeCreate) && !(openFlags & modeNoTruncate) ? "wb" : "r+b";
    }
    else if (access == modeReadWrite)
    {
        mode = (openFlags & modeCreate) && !(openFlags & modeNoTruncate) ? "w+b" : "r+b";
    }
    const std::string onDisk = StandInNameToFileSystem(fileName);
    m_file = fopen(onDisk.c_str(), mode);
    // With modeCreate|modeNoTruncate on a missing file, "r+b" fails, so an empty file is made
    // instead.
    if (m_file == nullptr && (openFlags & modeCreate) && (openFlags & modeNoTruncate))
    {
        m_file = fopen(onDisk.c_str(), access == modeWrite ? "wb" : "w+b");
    }
    if (m_file == nullptr)
    {
        return FALSE;
    }
    m_path = fileName;
    return TRUE;
}

void CFile::Close()
{
    if (m_file != nullptr)
    {
        fclose(m_file);
        m_file = nullptr;
    }
}

BOOL CStdioFile::ReadString(CString& line)
{
    line.Empty();
    if (m_file == nullptr)
    {
        return FALSE;
    }
    std::string text;
    bool any = false;
    int ch;
    while ((ch = fgetc(m_file)) != EOF)
    {
        any = true;
        if (ch == '\n')
        {
            break;
        }
        text += static_cast<char>(ch);
    }
    // Windows' text mode turns CR LF into LF; a file written there keeps the
    // CR here unless it is dropped.
    if (ch == '\n' && !text.empty() && text.back() == '\r')
    {
        text.pop_back();
    }
    line = CString(text);
    // TRUE when any character was read, so an empty line "\n" still counts and only the end of the
    // file gives FALSE.
    return any;
}

void CStdioFile::WriteString(LPCTSTR text)
{
    if (m_file != nullptr && text != nullptr)
    {
        fputs(text, m_file);
    }
}
