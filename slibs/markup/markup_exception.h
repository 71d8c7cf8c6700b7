#pragma once

// The error of every markup reader: the file is invalid or incomplete. It
// carries the byte offset of the tag or token at fault, which the code that
// opens a markup turns into a line number for its message.

#include <exception>

class CMarkupException
{
public:
    class EValid : public std::exception
    {
    public:
        explicit EValid(long position) : m_position(position) {}

        long Position() const { return m_position; }
        const char* what() const noexcept override { return "invalid markup file"; }

    private:
        long m_position;
    };
};
