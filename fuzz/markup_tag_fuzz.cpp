// The tag tree of the native markup format: parse, then look up and take
// every keyword the entity readers ask for. Only the reader's own error may
// leave.

#include "markup_exception.h"
#include "markup_tag.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace
{

void TakeEverything(CMarkupTag& tag)
{
    static const char* const kKeywords[] = {"EXT", "PTS", "COLOR", "FCOLOR", "LWID", "LNUM", "LSTYLE",
                                            "TSTAMP", "AUTHOR", "ANGLE", "SLNGTH", "HIDE", "HIGHLT"};
    for (const char* keyword : kKeywords)
    {
        CMarkupTag* child = nullptr;
        if (tag.TakeChild(keyword, child) && child != nullptr)
        {
            std::string text;
            child->GetCountedText(text);
            int value = 0;
            child->GetIntIfNamed(keyword, value);
            child->HasNumberedChild(1);
        }
        int i[3];
        long l[3];
        double d[4];
        std::vector<CDPoint> points;
        std::string s[4];
        tag.TakeInts(keyword, &i[0], &i[1], &i[2]);
        tag.TakeLongs(keyword, &l[0], &l[1], &l[2]);
        tag.TakeReals(keyword, &d[0], &d[1], &d[2], &d[3]);
        tag.TakePoints(keyword, points);
        tag.TakeStrings(keyword, &s[0], &s[1], &s[2], &s[3]);
        tag.TakeString(keyword, s[0]);
    }
    CMarkupTagList* values = nullptr;
    tag.FindValues("GRP", values);
    for (auto& child : tag.Children())
    {
        TakeEverything(*child);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try
    {
        for (;;)
        {
            CMarkupTag tag;
            tag.Read(in);
            if (tag.IsEnd())
            {
                break;
            }
            TakeEverything(tag);
        }
    }
    catch (const CMarkupException::EValid&)
    {
    }
    return 0;
}
