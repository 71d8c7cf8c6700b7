#pragma once

// Puts a stream into the form the markup readers parse back: the classic
// locale and the default form of doubles (six significant digits), and gives
// the caller's form back when it goes. Exports write through it so that a
// global locale with a decimal comma changes no byte.

#include <ios>
#include <locale>
#include <ostream>

class CClassicNumberForm
{
public:
    explicit CClassicNumberForm(std::ostream& out)
        : m_out(out), m_locale(out.imbue(std::locale::classic())),
          m_flags(out.flags(std::ios::dec | std::ios::skipws)), m_precision(out.precision(6)),
          m_width(out.width(0)), m_fill(out.fill(' '))
    {
    }
    ~CClassicNumberForm()
    {
        m_out.imbue(m_locale);
        m_out.flags(m_flags);
        m_out.precision(m_precision);
        m_out.width(m_width);
        m_out.fill(m_fill);
    }
    CClassicNumberForm(const CClassicNumberForm&) = delete;
    CClassicNumberForm& operator=(const CClassicNumberForm&) = delete;

private:
    std::ostream& m_out;
    std::locale m_locale;
    std::ios::fmtflags m_flags;
    std::streamsize m_precision;
    std::streamsize m_width;
    char m_fill;
};
