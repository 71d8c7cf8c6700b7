/*
 * Writes single values of the native markup format to a stream: the escaped body of a quoted
 * string, and keyword tags holding a signed integer, an unsigned integer or a point.
 */
#include "mrk_value_writers.h"

void WriteMrkQuotedString(std::ostream& out, std::string_view text)
{
    for (const char c : text)
    {
        switch (c)
        {
            case '\'':
                out << "\\'";
                break;
            case '\t':
                out << "\\t";
                break;
            // Both characters fall through to one escape, so a carriage return and line feed pair
            // goes out as two escaped line breaks.
            case '\r':
            case '\n':
                out << "\\n";
                break;
            case '\\':
                out << "\\\\";
                break;
            default:
                out << c;
                break;
        }
    }
}

void WriteMrkIntTag(std::ostream& out, std::string_view keyword, int value)
{
    out << " < " << keyword << ' ' << value << " >";
}

void WriteMrkUnsignedTag(std::ostream& out, std::string_view keyword, unsigned value)
{
    out << " < " << keyword << ' ' << value << " >";
}

void WriteMrkPointTag(std::ostream& out, std::string_view keyword, double x, double y)
{
    out << "< " << keyword << ' ' << x << ' ' << y << " >";
}
