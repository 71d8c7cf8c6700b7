#pragma once

// The DAF redline reader: a DAF file is a serialised object archive written
// as words separated by white space, in which strings are a length followed
// by exactly that many characters. The parser reads it word by word into a
// plain record tree (the file, its pages, their objects), skipping the
// archive's bookkeeping and checking only what the import relies on. It does
// not touch the markup model; CMarkupDocument::ReadDaf turns the tree into a
// markup document.

#include <ctime>
#include <exception>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "daf_object.h"

// One word of the file and where it began.
class CDafToken
{
public:
    // At the end of input the offset becomes -1. Otherwise white space is
    // skipped, and then one NUL character with the white space after it.
    void SkipSpace(std::istream& in);
    // The printable characters up to the next blank. Characters that are
    // neither printable nor white space separate words as blanks do, so
    // that every word read moves on.
    void ReadWord(std::istream& in);
    // Up to count characters of any kind, blanks and line breaks included;
    // a NUL character or the end of input ends the text early.
    void ReadCounted(std::istream& in, long count);
    void AppendChar(std::istream& in);
    static bool AtEnd(std::istream& in);

    // The word as a number: leading digits after an optional sign, 0 for
    // none, saturated to the range of int.
    int Number() const;
    bool StartsWith(std::string_view prefix) const { return m_text.starts_with(prefix); }

    std::string m_text;
    // The stream offset of the word's first character, -1 at the end.
    long m_offset = -1;
};

// A number written in decimal, as Number reads it.
int DafNumber(std::string_view text);

class CDafPage
{
public:
    CDafPage() = default;
    CDafPage(const CDafPage&) = default;
    CDafPage& operator=(const CDafPage&) = default;
    virtual ~CDafPage() = default;

    std::vector<CDafObject> m_objects;
};

class CDafDocument
{
public:
    CDafDocument() = default;
    CDafDocument(const CDafDocument&) = delete;
    CDafDocument& operator=(const CDafDocument&) = delete;
    virtual ~CDafDocument() = default;

    std::vector<CDafPage> m_pages;
    // The counted text of the header; empty without one.
    std::string m_title;
    // 0 when the file has no header.
    std::time_t m_timeStamp = 0;
};

class CDocuDafParser
{
public:
    // The stream failed inside a page separator.
    class parseException : public std::exception
    {
    public:
        // code 0: "Error In File", 1: "... bad page", 2: "... bad entity",
        // any other "Unspecified Error"; a line of 0 or more is appended.
        parseException(int code, int line);

        const char* what() const noexcept override { return m_text.c_str(); }
        int Code() const { return m_code; }
        int Line() const { return m_line; }

    private:
        int m_code;
        int m_line;
        // Each exception keeps its own text.
        std::string m_text;
    };

    // The most pages a file may announce, as many as a markup document may
    // hold: a larger count is a damaged word, refused before a page is made.
    static constexpr int kMaxPageCount = 100000;

    CDocuDafParser() = default;
    CDocuDafParser(const CDocuDafParser&) = delete;
    CDocuDafParser& operator=(const CDocuDafParser&) = delete;
    ~CDocuDafParser() = default;

    // Reads the whole file into Document(). False when the file begins
    // with the signature's first letter but its first word is not the
    // signature. Throws CMarkupException::EValid at the stream position for
    // a malformed file (-1 once the stream has failed) and parseException
    // when the input ends inside a page separator. What was read stays.
    bool Parse(std::istream& in);

    const CDafDocument* Document() const { return m_document.get(); }
    // The stream offset after the last page read, 0 before any.
    long Offset() const { return m_offset; }
    int Version() const { return m_version; }
    // The pages the file announced (the version number from version 2 on).
    int PageCount() const { return m_pageCount; }
    // The text objects read completely by this parse.
    int TextCount() const { return m_textCount; }
    // The colour value of the first object of the first page; 255 when that
    // page holds none.
    int FirstColor() const { return m_firstColor; }

private:
    void ParseBody(std::istream& in);
    int ReadPageCount(std::istream& in);
    bool ReadPage(std::istream& in, CDafPage& page);
    int ReadPageSeparator(std::istream& in);
    void ReadObject(std::istream& in, CDafPage& page);
    // A word and the counted text of that length, both dropped.
    void SkipCounted(std::istream& in);
    // The shape shared by the page count and the separators: five words
    // skipped, then either "AcVString" and three words, the third the
    // result, or a counted text and the result 1.
    int ReadCountRecord(std::istream& in);

    std::unique_ptr<CDafDocument> m_document;
    long m_offset = 0;
    int m_version = 0;
    int m_pageCount = 0;
    int m_textCount = 0;
    int m_firstColor = 255;
};

// "month/day/year hour:minute:second AM" (or PM) as local time through
// mktime; the year counts from 1900 (99 is 1999, 101 is 2001). A text
// without "/", with "/" first, or missing one of the later separators (the
// blank before AM or PM may be missing) leaves every field 0, which is no
// positive time. 12 AM is hour 0 and 12 PM hour 12.
std::time_t ParseDafDateTime(std::string_view text);
