#pragma once

// Breaks a text into lines of at most a given width for the plain-text dump
// of notes. White space (blank, tab, carriage return, line feed) separates
// words; the white space between two words that share a line is kept as it
// stands and counts towards the width. A line never starts with white space,
// and a word longer than the width is cut into pieces of the width.

#include <iosfwd>
#include <string>
#include <string_view>

class CWordWrapper
{
public:
    CWordWrapper() = default;
    CWordWrapper(const CWordWrapper&) = default;
    CWordWrapper& operator=(const CWordWrapper&) = default;
    virtual ~CWordWrapper() = default;

    // Emits every line, the last one also when it is empty. A width below 1
    // is taken as 1.
    virtual void Wrap(std::string_view text, int width);
    // Returns whether the line was taken.
    virtual bool EmitLine(const std::string& line, bool last) = 0;
};

// Writes each line and a line break to the stream.
class CStreamWordWrapper : public CWordWrapper
{
public:
    explicit CStreamWordWrapper(std::ostream& out) : m_out(out) {}

    bool EmitLine(const std::string& line, bool last) override;

private:
    std::ostream& m_out;
};
