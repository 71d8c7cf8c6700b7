#pragma once

// One lexical token of the tagged text markup formats, read from a seekable
// byte stream opened in binary mode. Positions are byte offsets from the start
// of the stream. The same object is reused for every token of a stream.

#include <istream>
#include <string>

class CMarkupToken
{
public:
    enum : int
    {
        kindCharacter = 0,
        kindString = 1,
        kindIdentifier = 2,
        kindReal = 4,
        kindInteger = 5,
        kindEnd = 6,
    };

    explicit CMarkupToken(int fixedLength = 0) : m_fixedLength(fixedLength) {}
    virtual ~CMarkupToken() = default;
    CMarkupToken(const CMarkupToken&) = default;
    CMarkupToken& operator=(const CMarkupToken&) = default;

    // Reads the next token into this object. At the end of input the kind is
    // kindEnd with an empty text. A counted string (fixed length 1 or more)
    // that the input ends inside throws CMarkupException::EValid.
    std::istream& Read(std::istream& in);

    // The text with the stored escapes of "<" and ">" turned back into the
    // plain brackets.
    void GetUnescapedText(std::string& out) const;
    std::string UnescapedText() const;

    const std::string& Text() const { return m_text; }
    void SetText(std::string text) { m_text = std::move(text); }
    double Real() const { return m_real; }
    void SetReal(double value) { m_real = value; }
    int Int() const { return m_int; }
    void SetInt(int value) { m_int = value; }
    int Kind() const { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }
    long Position() const { return m_pos; }
    void SetPosition(long position) { m_pos = position; }
    int FixedLength() const { return m_fixedLength; }
    void SetFixedLength(int length) { m_fixedLength = length; }

    bool IsEnd() const { return m_kind == kindEnd; }
    bool IsIdentifier() const { return m_kind == kindIdentifier; }
    bool IsInteger() const { return m_kind == kindInteger; }
    bool IsReal() const { return m_kind == kindReal; }
    bool IsNumber() const { return m_kind == kindInteger || m_kind == kindReal; }

protected:
    virtual void ReadChar(std::istream& in);
    virtual void ReadString(std::istream& in);
    virtual void ReadIdentifier(std::istream& in);
    virtual void ReadNumber(std::istream& in);
    virtual bool IsIdentStart(int c) const;
    virtual bool IsIdentChar(int c) const;
    virtual bool IsQuote(int c) const;

private:
    void ReadRealPart(std::istream& in, bool negative);
    void ReadQuotedString(std::istream& in);
    void ReadCountedString(std::istream& in);

    std::string m_text;
    double m_real = -999.0;
    int m_int = -999;
    int m_kind = kindCharacter;
    long m_pos = -1;
    int m_fixedLength = 0;
};
