/*
 * Parses DAF redline text into a CDafDocument: an optional signature word with a version number,
 * then a title and timestamp, a count record, and one page after another. Each page skips to a
 * word beginning "XXX", which gives its object count, then reads that many objects. CDafToken
 * reads either blank-separated words or runs of a given length, and records where each began. The
 * free helpers fill an object's frame, style and text from successive number words. Parse resets
 * the parser's document and counters on every call, and the version decides which separators and
 * trailing records the pages carry.
 */
#include "daf_parser.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <istream>

#include "markup_exception.h"

namespace
{

constexpr std::string_view signature = "ZEMDAF";

bool IsBlank(int c)
{
    // The cast keeps a negative char, which isspace must not receive, within the range the
    // function accepts.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsWordChar(int c)
{
    return std::isgraph(static_cast<unsigned char>(c)) != 0;
}

// Where the stream stands; -1 once it has failed or met its end.
long StreamPosition(std::istream& in)
{
    if (!in.good())
        return -1;
    return static_cast<long>(in.tellg());
}

[[noreturn]] void Invalid(std::istream& in)
{
    throw CMarkupException::EValid(StreamPosition(in));
}

CDafToken Word(std::istream& in)
{
    CDafToken token;
    token.ReadWord(in);
    return token;
}

// A word with no leading digits reads as 0, so a missing number gives 0 rather than an error.
int NumberWord(std::istream& in)
{
    return Word(in).Number();
}

// The counted text that follows a length word, appended to text.
void AppendCounted(std::istream& in, long count, std::string& text)
{
    CDafToken token;
    token.ReadCounted(in, count);
    text += token.m_text;
}

// The letter "o", white space allowed before and after it, and the number of
// the word that follows; false without the letter.
bool ReadObjectCount(std::istream& in, int& count)
{
    CDafToken space;
    space.SkipSpace(in);
    if (in.peek() != 'o')
        return false;
    in.get();
    // The number may follow the letter directly, as in "o2", or after blanks, since ReadWord skips
    // them.
    count = NumberWord(in);
    return true;
}

// A keyword of the archive: the named class or any word beginning with "AC".
bool ReadArchiveKeyword(std::istream& in, std::string_view name)
{
    const CDafToken token = Word(in);
    // The prefix test is case-sensitive, so "AcVPointArray" passes only through the exact name,
    // never through the "AC" branch.
    return token.m_text == name || token.StartsWith("AC");
}

void ReadFrame(std::istream& in, CDafObject& object)
{
    object.m_frameLeft = NumberWord(in);
    object.m_frameTop = NumberWord(in);
    object.m_frameRight = NumberWord(in);
    object.m_frameBottom = NumberWord(in);
}

void ReadStyle(std::istream& in, CDafObject& object)
{
    object.m_colorValue = NumberWord(in);
    object.m_lineWidthIndex = NumberWord(in);
    object.m_thirdStyleWord = NumberWord(in);
    object.m_fourthStyleWord = NumberWord(in);
}

bool ReadLine(std::istream& in, CDafObject& object)
{
    int points = 0;
    // A point array of any size other than two rejects the line.
    if (!ReadArchiveKeyword(in, "AcVPointArray") || !ReadObjectCount(in, points) || points != 2)
        return false;
    ReadFrame(in, object);
    ReadStyle(in, object);
    return true;
}

bool ReadBoxShape(std::istream& in, CDafObject& object)
{
    ReadFrame(in, object);
    ReadStyle(in, object);
    return true;
}

// Frame first, then a string record whose count is the message length, then a length word and the
// title, then style; a zero or negative length reads no text.
bool ReadText(std::istream& in, CDafObject& object)
{
    ReadFrame(in, object);
    int length = 0;
    if (!ReadArchiveKeyword(in, "AcVString") || !ReadObjectCount(in, length))
        return false;
    if (length > 0)
        AppendCounted(in, length, object.m_message);
    length = NumberWord(in);
    if (length > 0)
        AppendCounted(in, length, object.m_title);
    ReadStyle(in, object);
    return true;
}

// The body of an object: "o" and the length of the archive class name, the
// name (which gives the kind when the class word did not), then the kind's
// words.
bool ReadBody(std::istream& in, CDafObject& object, bool kindFromBody)
{
    const CDafToken header = Word(in);
    if (!header.StartsWith("o"))
        return false;
    // "o12" gives a class name of 12 characters; a bare "o" gives 0, and no name is read.
    const int length = DafNumber(std::string_view(header.m_text).substr(1));
    std::string className;
    if (length > 0)
        AppendCounted(in, length, className);
    // Only when the class word was an unlisted "AC" word; a body name outside this table rejects
    // the object.
    if (kindFromBody)
    {
        static constexpr std::pair<std::string_view, int> bodyKinds[] = {
            {"RedlineLine", 0}, {"Box", 1}, {"Ell", 2}, {"RText", 3}};
        const auto found = std::find_if(std::begin(bodyKinds), std::end(bodyKinds),
                                        [&](const auto& entry) { return entry.first == className; });
        if (found == std::end(bodyKinds))
            return false;
        object.m_kind = found->second;
    }
    switch (object.m_kind)
    {
    case 0:
        return ReadLine(in, object);
    case 1:
    case 2:
        return ReadBoxShape(in, object);
    // Kind 3 is the only other value either table assigns.
    default:
        return ReadText(in, object);
    }
}

} // namespace

int DafNumber(std::string_view text)
{
    // strtol needs the terminating NUL that a view may lack.
    const std::string word(text);
    const long value = std::strtol(word.c_str(), nullptr, 10);
    // strtol stops at the first non-digit, so "12px" gives 12, and a value beyond long's range
    // arrives as LONG_MAX or LONG_MIN before the clamp to int.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

void CDafToken::SkipSpace(std::istream& in)
{
    // At the end of input the token's offset becomes -1, which ReadPage treats as failure.
    if (AtEnd(in))
    {
        m_offset = -1;
        return;
    }
    while (IsBlank(in.peek()))
        in.get();
    // A single NUL byte is passed over together with the blanks around it; a second NUL stays in
    // the stream.
    if (in.peek() == '\0')
    {
        in.get();
        while (IsBlank(in.peek()))
            in.get();
    }
}

void CDafToken::ReadWord(std::istream& in)
{
    m_text.clear();
    SkipSpace(in);
    // A control character would stop the word before it began, and the
    // reader would stand still on it.
    while (!AtEnd(in) && !IsWordChar(in.peek()))
    {
        in.get();
        SkipSpace(in);
    }
    // Taken after the skipping, so it points at the word's first character.
    m_offset = StreamPosition(in);
    while (!AtEnd(in) && IsWordChar(in.peek()))
        AppendChar(in);
}

void CDafToken::ReadCounted(std::istream& in, long count)
{
    m_text.clear();
    SkipSpace(in);
    m_offset = StreamPosition(in);
    // The count lets the text hold blanks; a NUL ends it early and is left unread.
    for (long i = 0; i < count && !AtEnd(in) && in.peek() != '\0'; ++i)
        AppendChar(in);
}

void CDafToken::AppendChar(std::istream& in)
{
    const int c = in.get();
    if (c != std::istream::traits_type::eof())
        m_text += static_cast<char>(c);
}

bool CDafToken::AtEnd(std::istream& in)
{
    return in.peek() == std::istream::traits_type::eof();
}

int CDafToken::Number() const
{
    return DafNumber(m_text);
}

CDocuDafParser::parseException::parseException(int code, int line) : m_code(code), m_line(line)
{
    switch (code)
    {
    case 0:
        m_text = "Error In File";
        break;
    case 1:
        m_text = "Error In File, bad page";
        break;
    case 2:
        m_text = "Error In File, bad entity";
        break;
    default:
        m_text = "Unspecified Error";
        break;
    }
    // A negative line number leaves the message without a position.
    if (line >= 0)
        m_text += " at line " + std::to_string(line);
}

bool CDocuDafParser::Parse(std::istream& in)
{
    m_document = std::make_unique<CDafDocument>();
    m_offset = 0;
    m_version = 0;
    m_pageCount = 0;
    m_textCount = 0;
    // This value is kept when the first page has no objects.
    m_firstColor = 255;

    // Without a leading 'Z' the version stays 0 and no title or timestamp is read. A version word
    // of 0 or one that is not a number also gives 0 and skips them.
    if (in.peek() == signature.front())
    {
        m_version = 1;
        if (!Word(in).StartsWith(signature))
            return false;
        m_version = NumberWord(in);
    }
    ParseBody(in);
    const std::vector<CDafPage>& pages = m_document->m_pages;
    if (!pages.empty() && !pages.front().m_objects.empty())
        m_firstColor = pages.front().m_objects.front().m_colorValue;
    return true;
}

void CDocuDafParser::ParseBody(std::istream& in)
{
    if (m_version > 0)
    {
        AppendCounted(in, NumberWord(in), m_document->m_title);
        const std::string date = Word(in).m_text;
        const std::string time = Word(in).m_text;
        const std::string half = Word(in).m_text;
        // The three words are joined with blanks into the form ParseDafDateTime splits.
        m_document->m_timeStamp = ParseDafDateTime(date + ' ' + time + ' ' + half);
    }

    m_pageCount = ReadPageCount(in);
    // From version 2 on, the version number itself is the page count; version 3 means three pages,
    // whatever the record said.
    if (m_version > 1)
        m_pageCount = m_version;
    if (m_pageCount > kMaxPageCount)
        Invalid(in);
    // A negative count becomes zero pages rather than failing the resize.
    m_pageCount = std::max(m_pageCount, 0);
    m_document->m_pages.resize(static_cast<size_t>(m_pageCount));

    for (int i = 0; i < m_pageCount; ++i)
    {
        // Blanks after the last page are no page.
        CDafToken space;
        space.SkipSpace(in);
        // Pages after this point stay in the vector, empty.
        if (CDafToken::AtEnd(in))
            break;
        // From version 2, every page after the first is preceded by a count record whose value
        // must be 1.
        if (m_version >= 2 && i > 0 && ReadPageSeparator(in) != 1)
            Invalid(in);
        if (!ReadPage(in, m_document->m_pages[static_cast<size_t>(i)]))
            Invalid(in);
        m_offset = StreamPosition(in);
    }
}

int CDocuDafParser::ReadCountRecord(std::istream& in)
{
    // The record's first five words are dropped, and the sixth names its kind.
    for (int i = 0; i < 5; ++i)
        Word(in);
    const CDafToken kind = Word(in);
    if (kind.m_text == "AcVString")
    {
        Word(in);
        Word(in);
        // For a string record, two more words are skipped and the next holds the count.
        return NumberWord(in);
    }
    CDafToken dropped;
    // Otherwise the sixth word is a length, that many characters are dropped, and the record
    // counts as 1.
    dropped.ReadCounted(in, kind.Number());
    return 1;
}

int CDocuDafParser::ReadPageCount(std::istream& in)
{
    const int count = ReadCountRecord(in);
    // A count record with nothing after it is an invalid file.
    if (CDafToken::AtEnd(in))
        Invalid(in);
    return count;
}

int CDocuDafParser::ReadPageSeparator(std::istream& in)
{
    const int value = ReadCountRecord(in);
    if (CDafToken::AtEnd(in))
        throw parseException(0, -1);
    return value;
}

void CDocuDafParser::SkipCounted(std::istream& in)
{
    CDafToken dropped;
    dropped.ReadCounted(in, NumberWord(in));
}

bool CDocuDafParser::ReadPage(std::istream& in, CDafPage& page)
{
    // Each page opens with a counted record that carries nothing this parser keeps.
    SkipCounted(in);

    CDafToken token;
    long lastOffset = StreamPosition(in);
    for (;;)
    {
        token.ReadWord(in);
        if (token.m_offset < 0 || token.m_text.empty())
            throw CMarkupException::EValid(lastOffset);
        lastOffset = token.m_offset;
        if (token.StartsWith("XXX"))
            break;
    }
    // "XXX" alone takes its count from the next word; "XXX5" carries it inline as 5.
    int count = token.m_text == "XXX" ? NumberWord(in) : DafNumber(std::string_view(token.m_text).substr(3));

    const CDafToken array = Word(in);
    // The word after the array word is consumed in every case.
    if (array.m_text == "AcVObjArray" || array.StartsWith("AC"))
    {
        // "o0" is an array without objects; any other word after the array
        // word is archive bookkeeping, and the objects follow it.
        if (Word(in).m_text == "o0")
        {
            // An empty page before version 2 is still followed by a counted record.
            if (m_version < 2)
                SkipCounted(in);
            return true;
        }
    }

    // Stops early at the end of the stream, so a short file gives fewer objects without an error.
    for (; count > 0 && !CDafToken::AtEnd(in); --count)
        ReadObject(in, page);

    // Only version 1 files with several pages put a counted record after each page.
    if (m_version == 1 && m_pageCount > 1)
        SkipCounted(in);
    return true;
}

void CDocuDafParser::ReadObject(std::istream& in, CDafPage& page)
{
    static constexpr std::pair<std::string_view, int> classKinds[] = {
        {"AcRedlineLine", 0}, {"AcRedlineBox", 1}, {"AcRedlineEllipse", 2}, {"AcRedlineText", 3}};

    const CDafToken classWord = Word(in);
    CDafObject object;
    const auto found = std::find_if(std::begin(classKinds), std::end(classKinds),
                                    [&](const auto& entry) { return entry.first == classWord.m_text; });
    // An exact class name fixes the kind. An unlisted "AC" word leaves the kind to the body's
    // class name, and any other word is invalid.
    if (found != std::end(classKinds))
        object.m_kind = found->second;
    else if (!classWord.StartsWith("AC"))
        Invalid(in);
    if (!ReadBody(in, object, found == std::end(classKinds)))
        Invalid(in);
    if (object.m_kind == 3)
        ++m_textCount;
    page.m_objects.push_back(std::move(object));
}

std::time_t ParseDafDateTime(std::string_view text)
{
    std::tm fields{};
    const size_t firstSlash = text.find('/');
    // A date whose first character is '/' or that has no '/' at all leaves every field zero.
    if (firstSlash != std::string_view::npos && firstSlash != 0)
    {
        // Each field up to its separator; a missing separator leaves the
        // whole date unread. The blank before AM or PM may be missing.
        static constexpr char separators[] = {'/', '/', ' ', ':', ':', ' '};
        long long values[6] = {};
        size_t from = 0;
        bool complete = true;
        for (size_t i = 0; i < 6 && complete; ++i)
        {
            size_t to = text.find(separators[i], from);
            if (to == std::string_view::npos)
            {
                // Missing separators before the seconds abandon the parse, and the fields stay
                // zero.
                if (i < 5)
                    complete = false;
                to = text.size();
            }
            values[i] = DafNumber(text.substr(from, to - from));
            from = std::min(to + 1, text.size());
        }
        if (complete)
        {
            const std::string_view half = text.substr(from);
            long long hour = values[3];
            // A 'P' anywhere after the seconds adds 12, except to hour 12; "2:05:09 PM" gives hour
            // 14, and "12:00:00 AM" gives hour 0.
            if (half.find('P') != std::string_view::npos)
                hour = hour == 12 ? 12 : hour + 12;
            else if (half.find('A') != std::string_view::npos && hour == 12)
                hour = 0;
            // Each value is clamped so the conversion to int cannot overflow.
            const auto field = [](long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); };
            fields.tm_mon = field(values[0] - 1);
            fields.tm_mday = field(values[1]);
            fields.tm_year = field(values[2]);
            fields.tm_hour = field(hour);
            fields.tm_min = field(values[4]);
            fields.tm_sec = field(values[5]);
        }
    }
    // -1 lets mktime decide whether daylight saving applies at that local time.
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}
