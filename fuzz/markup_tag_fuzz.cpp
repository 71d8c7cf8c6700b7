// The tag tree of the native markup format: parse, then look up and take
// every keyword the entity readers ask for. Only the reader's own error may
// leave.

#include "markup_exception.h"
#include "markup_tag.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Recursively takes every keyword from this tag, then descends into whatever children remain and
// finally clears the tag, so each level of the parsed tree is emptied from the top down.
void TakeEverything(CMarkupTag& tag)
{
    static const char* const kKeywords[] = {
        "EXT",   "PTS",    "COLOR",  "FCOLOR", "LWID",   "LNUM", "LSTYLE", "TSTAMP", "TIME",  "AUTHOR",
        "ANGLE", "ORIENT", "SLNGTH", "HIDE",   "HIGHLT", "BMRK", "UID",    "UUE",    "COUNT", "PT"};
    for (const char* keyword : kKeywords)
    {
        CMarkupTag* child = nullptr;
        // The child is used only when the call reports success and also hands back a non-null
        // pointer.
        if (tag.TakeChild(keyword, child) && child != nullptr)
        {
            std::string text;
            child->GetCountedText(text);
            child->GetUnescapedText(text);
            int value = 0;
            child->GetIntIfNamed(keyword, value);
            // An index that may exist and a negative one, so the numbered lookup also meets an
            // index below zero.
            child->HasNumberedChild(1);
            child->HasNumberedChild(-7);
            ListElementAt(child->Children(), 1);
        }
        if (CMarkupTag* nested = tag.FindChildTag(keyword))
            (void)nested->IsTag();
        (void)tag.FindChild(keyword);
        // These are only destinations for the takes below; nothing reads them afterwards.
        int i[3];
        long l[3];
        double d[4];
        std::vector<CDPoint> points;
        std::string s[4];
        tag.TakeInts(keyword, &i[0], &i[1], &i[2]);
        // A null destination in the middle, and for reals and strings in the first place, drives
        // the takes with some outputs not wanted.
        tag.TakeInts(keyword, &i[0], nullptr, &i[2]);
        tag.TakeLongs(keyword, &l[0], &l[1], &l[2]);
        tag.TakeReals(keyword, &d[0], &d[1], &d[2], &d[3]);
        tag.TakeReals(keyword, nullptr, &d[1]);
        tag.TakePoints(keyword, points);
        tag.TakeStrings(keyword, &s[0], &s[1], &s[2], &s[3]);
        tag.TakeStrings(keyword, nullptr, &s[1]);
        tag.TakeString(keyword, s[0]);
        // Taken out of the tree, the child is the caller's.
        std::unique_ptr<CMarkupTag> taken;
        // The unique_ptr overload: the taken child is walked on its own and freed at the end of
        // this iteration.
        if (tag.TakeChild(keyword, taken) && taken != nullptr)
            TakeEverything(*taken);
    }
    CMarkupTagList* values = nullptr;
    tag.FindValues("GRP", values);
    // Runs after all keyword takes, so it sees only the children those takes left in the tree.
    for (auto& child : tag.Children())
    {
        TakeEverything(*child);
    }
    tag.Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try
    {
        // Reads top-level tags one after another from the same stream until the reader returns an
        // end tag; each tag is destroyed at the end of its iteration.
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
