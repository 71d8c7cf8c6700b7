/*
 * Parses the native tagged markup format into a tree of tags and reads typed values out of that
 * tree. ReadTag reads a whole tag recursively from a stream or from bytes. BeginRead, NextChild,
 * Advance and ReadChildren split the same loop so that a caller can take children one at a time,
 * with the state they share held in a CReading. Both paths check each token through CheckKeyword
 * and CheckChild and refuse nesting past maxDepth. The Take helpers find a child by name, remove
 * it from the tree and convert its values into integers, reals, points or strings.
 */
#include "markup_tag.h"

#include "markup_exception.h"

#include <algorithm>
#include <limits>
#include <string>

// A top-level read: a leading "<" is optional and the depth starts at 0.
std::istream& CMarkupTag::Read(std::istream& in)
{
    ReadTag(in, false, 0);
    return in;
}

void CMarkupTag::Read(CMarkupBytes& in)
{
    ReadTag(in, false, 0);
}

// The caller has already consumed the "<", so the keyword comes next.
void CMarkupTag::ReadNested(CMarkupBytes& in, int depth)
{
    ReadTag(in, true, depth);
}

namespace
{

// Damage a tag's reader must not take for good: the end of input before the
// tag's ">", a value list with something other than blanks between its
// values, a number with other characters glued to it, and a string that
// met a NUL, which no writer writes (a name read would end there). The
// offset is the tag's for an unclosed tag, else the token's.
void CheckChild(const CMarkupToken& token, long tagPosition)
{
    // An input that ends before ">" is reported at the tag's offset; every other fault is reported
    // at the offending token's offset.
    if (token.IsEnd())
        throw CMarkupException::EValid(tagPosition);
    // A stray character token such as "," between values is damage.
    if (token.Kind() == CMarkupToken::kindCharacter && token.Text() != "<" && token.Text() != ">")
        throw CMarkupException::EValid(token.Position());
    if ((token.IsNumber() || token.Kind() == CMarkupToken::kindString) && !token.IsWellFormed())
        throw CMarkupException::EValid(token.Position());
}

// A tag's keyword is a word; anything else after "<" is not a tag.
void CheckKeyword(const CMarkupToken& token, long openPosition)
{
    if (token.IsEnd())
        throw CMarkupException::EValid(openPosition);
    if (!token.IsIdentifier())
        throw CMarkupException::EValid(token.Position());
}

// The words a C library prints for an infinite value and for one that is
// not a number ("inf", "infinity", "nan", in any case). Such a word where a
// real stands is damage, not a value missing: read as the value it names,
// it meets the checks "1e999" meets, rather than leaving the default in its
// place, to be saved back.
bool NonFiniteRealOf(const std::string& word, double& value)
{
    // Lowers ASCII letters byte by byte, so "INF" and "Inf" both match "inf"; the unsigned char
    // parameter keeps high bytes from turning negative.
    std::string lower = word;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (lower == "inf" || lower == "infinity")
        value = std::numeric_limits<double>::infinity();
    else if (lower == "nan")
        value = std::numeric_limits<double>::quiet_NaN();
    else
        return false;
    return true;
}

} // namespace

template <class Input>
void CMarkupTag::ReadTag(Input& in, bool opened, int depth)
{
    // Clearing first keeps a reused tag from holding on to old children.
    Clear();
    CMarkupToken token;
    token.Read(in);
    const long openPosition = token.Position();
    // Without a leading "<", the first token is still taken as the keyword below.
    if (!opened && token.Text() == "<")
    {
        opened = true;
        token.Read(in);
    }
    // In a counted-string tag such as "< SLNGTH 5 hello >", the first value gives the fixed length
    // for the token read after it.
    bool lengthPending = token.IsIdentifier() && token.Text() == "SLNGTH";
    // Copies only the token part, so the keyword becomes this tag's own text.
    static_cast<CMarkupToken&>(*this) = token;
    m_isTag = true;
    if (!opened && token.IsEnd())
        return; // nothing left to read: no tag, and no damage
    CheckKeyword(token, openPosition);

    token.Read(in);
    CheckChild(token, Position());
    while (token.Text() != ">")
    {
        auto child = std::make_unique<CMarkupTag>();
        // The fixed length is reset on every pass, so a count applies only to the single token
        // that follows it.
        token.SetFixedLength(0);
        if (token.Text() != "<")
        {
            static_cast<CMarkupToken&>(*child) = token;
            if (lengthPending)
            {
                token.SetFixedLength(token.Int());
                lengthPending = false;
            }
        }
        else
        {
            // The top tag is at depth 0, so a "<" met inside a tag at depth 256 throws.
            if (depth >= maxDepth)
                throw CMarkupException::EValid(token.Position());
            // Passes opened as true because this loop has already consumed the child's "<".
            child->ReadTag(in, true, depth + 1);
        }
        m_children.push_back(std::move(child));
        token.Read(in);
        CheckChild(token, Position());
    }
}

void CMarkupTag::BeginRead(CMarkupBytes& in, CReading& reading, int depth)
{
    Clear();
    reading.depth = depth;
    reading.token.SetFixedLength(0);
    reading.token.Read(in);
    const long openPosition = reading.token.Position();
    // A tag below the top had its "<" taken by the reader of its parent.
    const bool opened = depth > 0 || reading.token.Text() == "<";
    if (depth == 0 && opened)
        reading.token.Read(in);
    reading.lengthPending = reading.token.IsIdentifier() && reading.token.Text() == "SLNGTH";
    static_cast<CMarkupToken&>(*this) = reading.token;
    // Kept so that an unclosed tag is reported at its keyword's offset.
    reading.position = Position();
    m_isTag = true;
    if (!opened && reading.token.IsEnd())
        return;
    CheckKeyword(reading.token, openPosition);
    // Reads the first child token, leaving the reading ready for AtChild.
    Advance(in, reading);
}

void CMarkupTag::Advance(CMarkupBytes& in, CReading& reading)
{
    reading.token.Read(in);
    CheckChild(reading.token, reading.position);
}

void CMarkupTag::ReadChildren(CMarkupBytes& in, CReading& reading)
{
    while (AtChild(reading))
    {
        auto child = std::make_unique<CMarkupTag>();
        // A nested child reads itself recursively; a value child was already filled by NextChild.
        if (NextChild(reading, *child) == Child::Nested)
            child->ReadTag(in, true, reading.depth + 1);
        m_children.push_back(std::move(child));
        Advance(in, reading);
    }
}

CMarkupTag::Child CMarkupTag::NextChild(CReading& reading, CMarkupTag& value)
{
    CMarkupToken& token = reading.token;
    // Resets the fixed length so it reaches only one token, as in ReadTag.
    token.SetFixedLength(0);
    if (token.Text() == "<")
    {
        if (reading.depth >= maxDepth)
            throw CMarkupException::EValid(token.Position());
        return Child::Nested;
    }
    value.Clear();
    static_cast<CMarkupToken&>(value) = token;
    // Marks a plain value, which is distinguished from a nested tag with the same text and no
    // children.
    value.m_isTag = false;
    if (reading.lengthPending)
    {
        // Follows the same counted-string rule as ReadTag: this value's integer fixes the length
        // of the next token read.
        token.SetFixedLength(token.Int());
        reading.lengthPending = false;
    }
    return Child::Value;
}

void CMarkupTag::Clear()
{
    m_children.clear();
    SetText(std::string());
}

CMarkupTagList::iterator CMarkupTag::Find(std::string_view name)
{
    // A byte-for-byte comparison; the first match in file order wins.
    return std::find_if(m_children.begin(), m_children.end(),
                        [name](const std::unique_ptr<CMarkupTag>& child) { return child->Text() == name; });
}

CMarkupTagList::const_iterator CMarkupTag::Find(std::string_view name) const
{
    return std::find_if(m_children.begin(), m_children.end(),
                        [name](const std::unique_ptr<CMarkupTag>& child) { return child->Text() == name; });
}

CMarkupTag* CMarkupTag::FindChild(std::string_view name) const
{
    const auto it = Find(name);
    return it == m_children.end() ? nullptr : it->get();
}

CMarkupTag* CMarkupTag::FindChildTag(std::string_view name) const
{
    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [name](const std::unique_ptr<CMarkupTag>& child)
                                 { return child->m_isTag && child->Text() == name; });
    return it == m_children.end() ? nullptr : it->get();
}

bool CMarkupTag::FindValues(std::string_view name, CMarkupTagList*& values)
{
    const auto it = Find(name);
    if (it == m_children.end())
        return false;
    // Points into the child's own list, which stays valid only while that child remains in the
    // tree.
    values = &(*it)->m_children;
    return true;
}

bool CMarkupTag::TakeChild(std::string_view name, CMarkupTag*& found)
{
    const auto it = Find(name);
    if (it == m_children.end())
        return false;
    found = it->get();
    return true;
}

bool CMarkupTag::TakeChild(std::string_view name, std::unique_ptr<CMarkupTag>& taken)
{
    const auto it = Find(name);
    if (it == m_children.end())
        return false;
    // After the move the slot holds null, and erasing it lets the next take of the same name reach
    // the next child.
    taken = std::move(*it);
    m_children.erase(it);
    return true;
}

// The cursor advances only when a value is taken, so a value that is rejected is offered again to
// the next output. With values "a 3" and two outputs, both outputs meet "a" and fail, and 3 is
// never read.
template <typename Integer>
bool CMarkupTag::TakeIntegers(std::string_view name, Integer* const (&outputs)[3])
{
    // The child is out of the tree now and is deleted on return, whatever the result.
    std::unique_ptr<CMarkupTag> child;
    if (!TakeChild(name, child))
        return false;
    bool result = true;
    auto cursor = child->m_children.begin();
    for (Integer* output : outputs)
    {
        if (output == nullptr)
            continue;
        if (cursor == child->m_children.end() || !(*cursor)->IsInteger())
        {
            result = false;
            continue;
        }
        *output = (*cursor)->Int();
        ++cursor;
    }
    return result;
}

bool CMarkupTag::TakeInts(std::string_view name, int* first, int* second, int* third)
{
    return TakeIntegers<int>(name, {first, second, third});
}

bool CMarkupTag::TakeLongs(std::string_view name, long* first, long* second, long* third)
{
    return TakeIntegers<long>(name, {first, second, third});
}

bool CMarkupTag::GetReal(double& value) const
{
    // A non-number counts as a real only when it is a word that names an infinite value or NaN.
    if (!IsNumber())
        return IsIdentifier() && NonFiniteRealOf(Text(), value);
    // Integer values are converted to double.
    value = IsReal() ? Real() : Int();
    return true;
}

bool CMarkupTag::TakeReals(std::string_view name, double* first, double* second, double* third,
                           double* fourth)
{
    std::unique_ptr<CMarkupTag> child;
    if (!TakeChild(name, child))
        return false;
    bool result = true;
    auto cursor = child->m_children.begin();
    // Follows the same cursor rule as TakeIntegers, but with four outputs.
    for (double* output : {first, second, third, fourth})
    {
        if (output == nullptr)
            continue;
        if (cursor == child->m_children.end() || !(*cursor)->GetReal(*output))
        {
            result = false;
            continue;
        }
        ++cursor;
    }
    return result;
}

std::string CMarkupTag::ValueText(const CMarkupTag& value)
{
    std::string text;
    // In "< TEXT < SLNGTH 5 hello > >" the value is the SLNGTH tag, and its text is the unescaped
    // "hello".
    if (value.IsIdentifier() && value.Text() == "SLNGTH")
        value.GetCountedText(text);
    else
        value.GetUnescapedText(text);
    return text;
}

bool CMarkupTag::TakePoints(std::string_view name, std::vector<CDPoint>& points)
{
    points.clear();
    std::unique_ptr<CMarkupTag> child;
    if (!TakeChild(name, child))
        return false;
    const CMarkupTagList& values = child->m_children;
    auto cursor = values.begin();
    // Without a valid count no points are read.
    if (cursor == values.end() || !(*cursor)->IsInteger() || (*cursor)->Int() < 0)
        return false;
    const auto count = static_cast<std::size_t>((*cursor)->Int());
    ++cursor;
    // The count comes from the file: reserve only what the values can fill.
    points.reserve(std::min(count, (values.size() - 1) / 2));
    for (std::size_t i = 0; i < count; ++i)
    {
        double coordinates[2];
        for (double& coordinate : coordinates)
        {
            // A missing or non-real coordinate stops the read and returns false, keeping the pairs
            // read so far.
            if (cursor == values.end() || !(*cursor)->GetReal(coordinate))
                return false;
            ++cursor;
        }
        points.emplace_back(coordinates[0], coordinates[1]);
    }
    return true;
}

bool CMarkupTag::TakeStrings(std::string_view name, std::string* first, std::string* second,
                             std::string* third, std::string* fourth)
{
    std::unique_ptr<CMarkupTag> child;
    if (!TakeChild(name, child))
        return false;
    std::string* const outputs[] = {first, second, third, fourth};
    std::size_t place = 0;
    for (const auto& value : child->m_children)
    {
        // Values past the fourth are ignored; a null output still uses up its place, unlike the
        // integer and real takes.
        if (place == std::size(outputs))
            break;
        if (outputs[place] != nullptr)
            *outputs[place] = ValueText(*value);
        ++place;
    }
    // The result is true even when the child has no values.
    return true;
}

bool CMarkupTag::TakeString(std::string_view name, std::string& out)
{
    std::unique_ptr<CMarkupTag> child;
    if (!TakeChild(name, child))
        return false;
    // The texts are appended to whatever the output already holds.
    for (const auto& value : child->m_children)
        out += ValueText(*value);
    return true;
}

bool CMarkupTag::GetIntIfNamed(std::string_view name, int& value) const
{
    // Compares this tag's own keyword, not a child's.
    if (Text() != name || m_children.empty() || !m_children.front()->IsInteger())
        return false;
    value = m_children.front()->Int();
    return true;
}

bool CMarkupTag::HasNumberedChild(int n) const
{
    // Matches std::to_string's form, so 7 finds "7" but not "07".
    return Find(std::to_string(n)) != m_children.end();
}

void CMarkupTag::GetCountedText(std::string& out) const
{
    out.clear();
    // The first child is the count and the second holds the string.
    if (m_children.size() >= 2)
        (*std::next(m_children.begin()))->GetUnescapedText(out);
}

CMarkupTag* ListElementAt(const CMarkupTagList& list, std::size_t index)
{
    // Walks the list from its start, so the cost grows with the index.
    if (index >= list.size())
        return nullptr;
    return std::next(list.begin(), static_cast<std::ptrdiff_t>(index))->get();
}
