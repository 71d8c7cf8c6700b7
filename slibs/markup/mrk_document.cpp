// The native markup format (".mrk") of a whole document: the header and the
// document keys, the layer and palette tables, and the page blocks whose
// entity tags the entity kinds read and write themselves.

#include "markup_document.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <exception>
#include <istream>
#include <iterator>
#include <list>
#include <locale>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "classic_number_form_p.h"
#include "markup_exception.h"
#include "markup_extent.h"
#include "markup_set.h"
#include "markup_tag.h"
#include "mrk_times_p.h"
#include "mrk_value_writers.h"
#include "vector_entity.h"

namespace
{

constexpr std::string_view signature = "Brandelwick Graphics Markup";

// Files before version 3.3 drew wide lines solid whatever their style.
constexpr double widestStyledLine = 0.002;

// The row count of a "LAYERTABLE" or "PALETTE" tag, its first value, which
// leaves the tag with the rows alone: what no reader asks for goes, so that
// each row is taken from the front. A count that is not a non-negative
// integer, or above the rows there are, fails at the tag.
int TakeRowCount(CMarkupTag& table, std::string_view rowKeyword)
{
    CMarkupTagList& values = table.Children();
    const CMarkupTag* count = ListElementAt(values, 0);
    if (count == nullptr || !count->IsInteger() || count->Int() < 0)
        throw CMarkupException::EValid(table.Position());
    const int rows = count->Int();
    values.pop_front();
    values.remove_if([rowKeyword](const std::unique_ptr<CMarkupTag>& value) { return value->Text() != rowKeyword; });
    if (static_cast<size_t>(rows) > values.size())
        throw CMarkupException::EValid(table.Position());
    return rows;
}

// Whether a non-negative integer value reads as the number its digits
// say: the tokenizer wraps past 32 bits, so that "4294967298" reads as 2.
bool IsUnwrapped(const CMarkupTag& value)
{
    const std::string& text = value.Text();
    const std::size_t digits = text.find_first_not_of('0');
    return std::string_view(text).substr(digits == std::string::npos ? text.size() : digits) ==
           (value.Int() == 0 ? std::string() : std::to_string(value.Int()));
}

} // namespace

void CMarkupDocument::ReadMrk(std::istream& in, std::time_t fileTime, const char* userName,
                              const char* defaultFont)
{
    if (ReadMrkOlder(in, fileTime, userName, defaultFont))
        return;
    // The native format is read from its bytes in memory.
    const std::streamoff start = in.rdbuf() ? std::streamoff(in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in)) : 0;
    const std::string rest{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CMarkupBytes bytes(rest, start < 0 ? 0 : static_cast<long>(start));
    ReadMrkNative(bytes, fileTime, defaultFont);
}

void CMarkupDocument::ReadMrk(std::string_view bytes, std::time_t fileTime, const char* userName,
                              const char* defaultFont)
{
    if (bytes.empty() || bytes.front() != '<')
    {
        CMarkupByteStream in(bytes);
        if (ReadMrkOlder(in, fileTime, userName, defaultFont))
            return;
    }
    CMarkupBytes input(bytes);
    ReadMrkNative(input, fileTime, defaultFont);
}

void CMarkupDocument::ReadMrk(CMarkupBytes& in, std::time_t fileTime, const char* userName, const char* defaultFont)
{
    if (in.Peek() != '<')
    {
        if (userName == nullptr)
            return;
        // The older format is read as it comes after its signature; anything
        // else as native from the start.
        in.Mark();
        const bool older = ReadOldMrkSignature(in);
        if (!older)
            in.Rewind();
        in.Unmark();
        if (older)
        {
            CMarkupBytesStream stream(in);
            ReadOldMrk(stream, fileTime, userName, defaultFont);
            return;
        }
    }
    ReadMrkNative(in, fileTime, defaultFont);
}

bool CMarkupDocument::ReadMrkOlder(std::istream& in, std::time_t fileTime, const char* userName,
                                   const char* defaultFont)
{
    if (in.peek() == '<')
        return false;
    if (userName == nullptr)
        return true;
    if (ReadOldMrkSignature(in))
    {
        ReadOldMrk(in, fileTime, userName, defaultFont);
        return true;
    }
    in.clear();
    in.seekg(0);
    return false;
}

namespace
{

// The page a value or keyword of a page tag names in decimal, when it is
// at or above from and below count; count otherwise. (FirstPageNumber's
// test of one text.) A number's text has no sign: a negative one names no
// page.
int PageNumberOf(const CMarkupTag& child, int from, int count)
{
    const std::string& text = child.Text();
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text.front() == '0') ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        (child.IsInteger() && child.Int() < 0))
        return count;
    const int number = std::stoi(text);
    return number >= from && number < count ? number : count;
}

// What a first pass over a page tag learned for the second: its page, and
// the limits its entities are read under.
struct CPageFacts
{
    int number = 0;
    double width = 1.0;
    double height = 1.0;
    long limitsPosition = 0;
};

} // namespace

// One "PAGE" tag, its entities read as they come so that the whole page is
// never held as a tag tree. The entities go to the page the tag names
// (FirstPageNumber, at or above from), which must be known, with the
// limits, when "PAGE_DATA" starts: when the numbers or the limits could
// still change after it, a first pass learns them (facts), and the tag is
// read again. A tag that names no such page reads no page. Errors are the
// tree reader's: a tag broken anywhere fails at the same offset before an
// entity's own error; an entity's error is the first one, after the rest of
// the tag is read.
class CMarkupDocument::CMrkPageReader
{
public:
    CMrkPageReader(CMarkupDocument& document, int from, int count, std::time_t fileTime, const char* defaultFont)
        : m_document(document), m_from(from), m_count(count), m_fileTime(fileTime), m_defaultFont(defaultFont)
    {
    }

    // Reads the tag and its page: the page number it named, count for none
    // (or the end of the input: AtEnd).
    int Read(CMarkupBytes& in)
    {
        in.Mark();
        if (Pass(in, nullptr))
            return m_number;
        // The numbers or the limits came too late: learned, then read again.
        CPageFacts facts;
        facts.number = m_number;
        const CMarkupTag* limits = m_header.FindChild("LIMITS");
        facts.limitsPosition = limits != nullptr ? limits->Position() : m_header.Position();
        m_header.TakeReals("LIMITS", &facts.width, &facts.height);
        if (facts.number >= m_count)
            return m_count;
        in.Rewind();
        Pass(in, &facts);
        return facts.number;
    }

    bool AtEnd() const { return m_header.IsEnd(); }
    // Whether the tag holds page data, or is an entity's: read as a page,
    // it would have held entities.
    bool HoldsData() const { return m_holdsData || CMarkupPage::IsEntityKeyword(m_header.Text()); }
    long Position() const { return m_header.Position(); }

private:
    // One pass over the tag; false when it only learned the facts.
    bool Pass(CMarkupBytes& in, const CPageFacts* facts)
    {
        m_number = m_count;
        m_page = nullptr;
        m_read = false;
        m_fault = nullptr;
        m_limitsFault = nullptr;
        m_holdsData = false;
        bool dataSeen = false;
        bool limitsSeen = false;
        bool learning = false;
        CMarkupTag::CReading reading;
        m_header.BeginRead(in, reading, 0);
        while (CMarkupTag::AtChild(reading))
        {
            auto child = std::make_unique<CMarkupTag>();
            if (m_header.NextChild(reading, *child) == CMarkupTag::Child::Nested)
            {
                CMarkupTag::CReading inner;
                child->BeginRead(in, inner, 1);
                Named(*child, dataSeen, limitsSeen);
                if (child->Text() == "PAGE_DATA" && !dataSeen)
                {
                    dataSeen = true;
                    learning = facts == nullptr && !(m_number == m_from && limitsSeen);
                    if (!learning)
                    {
                        // No way back: what is read may go.
                        in.Unmark();
                        StartEntities(facts);
                    }
                    ReadEntities(in, *child, inner, !learning && m_read);
                }
                else
                {
                    child->ReadChildren(in, inner);
                }
            }
            else
            {
                Named(*child, dataSeen, limitsSeen);
            }
            dataSeen = dataSeen || child->Text() == "PAGE_DATA";
            m_header.Children().push_back(std::move(child));
            CMarkupTag::Advance(in, reading);
        }
        if (learning)
            return false;
        // A page without entities, or whose "PAGE_DATA" came first as a value.
        if (m_page == nullptr && m_number < m_count)
        {
            SetUpPages();
            m_page->ReadMrk(m_header, m_fileTime, m_document.m_layers, m_defaultFont);
        }
        if (m_fault)
            std::rethrow_exception(m_fault);
        return true;
    }

    // A child's text counts for the page number; "LIMITS" is noted.
    void Named(const CMarkupTag& child, bool dataSeen, bool& limitsSeen)
    {
        m_number = std::min(m_number, PageNumberOf(child, m_from, m_count));
        m_holdsData = m_holdsData || child.Text() == "PAGE_DATA";
        if (child.Text() == "LIMITS" && !dataSeen)
            limitsSeen = true;
    }

    void SetUpPages()
    {
        for (int i = m_from; i <= m_number; ++i)
        {
            m_page = m_document.GetPage(i);
            m_page->SetPageIndex(i);
            m_page->SetLayerCount(m_document.LayerCount());
            m_page->SetFileVersion(m_document.m_version[0], m_document.m_version[1], m_document.m_version[2]);
        }
    }

    // The page is cleared and takes its limits, as CMarkupPage::ReadMrk does.
    void StartEntities(const CPageFacts* facts)
    {
        if (facts != nullptr)
            m_number = facts->number;
        if (m_number >= m_count)
            return;
        SetUpPages();
        CPageFacts limits;
        if (facts != nullptr)
        {
            limits = *facts;
        }
        else
        {
            const CMarkupTag* tag = m_header.FindChild("LIMITS");
            limits.limitsPosition = tag != nullptr ? tag->Position() : m_header.Position();
            m_header.TakeReals("LIMITS", &limits.width, &limits.height);
        }
        // Whether "PAGE_DATA" holds entities is known only as they come:
        // the limits fail at the first.
        try
        {
            m_read = m_page->BeginMrk(limits.width, limits.height, limits.limitsPosition, true, m_extent);
        }
        catch (const CMarkupException::EValid&)
        {
            m_limitsFault = std::current_exception();
        }
    }

    // The children of "PAGE_DATA", each read and, when read is set, its
    // entity made; taken out of the tree again as they come.
    void ReadEntities(CMarkupBytes& in, CMarkupTag& data, CMarkupTag::CReading& reading, bool read)
    {
        CMarkupTag entity;
        while (CMarkupTag::AtChild(reading))
        {
            if (data.NextChild(reading, entity) == CMarkupTag::Child::Nested)
                entity.ReadNested(in, 2);
            if (m_limitsFault && !m_fault)
                m_fault = m_limitsFault;
            if (read && !m_fault)
            {
                try
                {
                    CVectorEntity* added =
                        m_page->ReadMrkEntity(entity, m_extent, m_fileTime, m_document.m_layers, m_defaultFont);
                    if (added != nullptr && m_document.m_readObserver != nullptr)
                        m_document.m_readObserver->EntityRead(m_document, *added);
                }
                catch (const CMarkupException::EValid&)
                {
                    m_fault = std::current_exception();
                }
            }
            CMarkupTag::Advance(in, reading);
        }
    }

    CMarkupDocument& m_document;
    const int m_from;
    const int m_count;
    const std::time_t m_fileTime;
    const char* const m_defaultFont;
    CMarkupTag m_header; // the tag without the children of its "PAGE_DATA"
    int m_number = 0;
    CMarkupPage* m_page = nullptr;
    CMarkupExtent m_extent;
    bool m_read = false;
    std::exception_ptr m_fault; // the first error of an entity, or of the limits
    std::exception_ptr m_limitsFault; // limits no entity can lie under, met at the first entity
    bool m_holdsData = false;         // a "PAGE_DATA" value or tag
};

void CMarkupDocument::ReadMrkNative(CMarkupBytes& in, std::time_t fileTime, const char* defaultFont)
{
    int major = 0;
    int minor = 0;
    int revision = 0;
    if (!ReadMrkHeader(in, major, minor, revision))
        throw CMarkupException::EValid(1);
    m_version = {major, minor, revision};

    // The second tag is the language, whatever it says.
    CMarkupTag tag;
    tag.Read(in);
    tag.Read(in);
    int cookie = 0;
    if (tag.GetIntIfNamed("COOKIE", cookie))
    {
        m_cookie.SetValue(static_cast<uint32_t>(cookie));
        tag.Read(in);
    }
    int pageCount = 0;
    if (!tag.GetIntIfNamed("PAGE_COUNT", pageCount) || pageCount < 0 || pageCount > kMaxPageCount ||
        !IsUnwrapped(*tag.Children().front()))
        throw CMarkupException::EValid(tag.Position());
    tag.Read(in);
    if (!tag.GetIntIfNamed("NOTE_ID", m_nextNoteId))
        throw CMarkupException::EValid(tag.Position());
    tag.Read(in);
    if (!tag.GetIntIfNamed("EDIT_LAYER", m_editLayer))
        throw CMarkupException::EValid(tag.Position());
    if (!ReadMrkTables(in, fileTime))
        throw CMarkupException::EValid(0);

    // Each page tag goes to the page it names, at or above the one after
    // the last page read; the pages between are set up, empty. A tag that
    // names no such page (one outside the page count, one read already, a
    // negative one) and holds page data, or is an entity's, is damage:
    // passed over, its entities would be lost at the next save. Any other
    // (a later version's) loses nothing: it is passed over.
    int from = 0;
    for (;;)
    {
        CMrkPageReader page(*this, from, pageCount, fileTime, defaultFont);
        const int number = page.Read(in);
        if (number < pageCount)
            from = number + 1;
        else if (page.AtEnd())
            break;
        else if (page.HoldsData())
            throw CMarkupException::EValid(page.Position());
    }
    for (int i = from; i < pageCount; ++i)
    {
        CMarkupPage* page = GetPage(i);
        page->SetPageIndex(i);
        page->SetLayerCount(LayerCount());
        page->SetFileVersion(major, minor, revision);
    }

    m_modified = false;
    m_unsaved = false;
    if (!m_layers.empty() && static_cast<unsigned>(m_editLayer) >= m_layers.size())
        m_editLayer = LayerCount() - 1;
}

bool CMarkupDocument::ReadMrkHeader(CMarkupBytes& in, int& major, int& minor, int& revision)
{
    CMarkupTag tag;
    try
    {
        tag.Read(in);
    }
    catch (const CMarkupException::EValid&)
    {
        return false; // refused as a file without the header
    }
    const CMarkupTag* first = ListElementAt(tag.Children(), 0);
    if (tag.Text() != "ID" || first == nullptr || first->Text() != signature)
        return false;
    int version[3] = {};
    if (!tag.TakeInts("VER", &version[0], &version[1]) || !tag.TakeInts("REV", &version[2]))
        return false;
    major = version[0];
    minor = version[1];
    revision = version[2];
    return true;
}

bool CMarkupDocument::ReadMrkTables(CMarkupBytes& in, std::time_t fileTime)
{
    CMarkupTag tables;
    tables.Read(in);
    CMarkupTag* layerTable = ListElementAt(tables.Children(), 0);
    CMarkupTag* palette = ListElementAt(tables.Children(), 1);
    if (tables.Text() != "TABLES" || layerTable == nullptr || !layerTable->IsTag() ||
        layerTable->Text() != "LAYERTABLE" || palette == nullptr || !palette->IsTag() || palette->Text() != "PALETTE")
        return false;

    std::vector<CLayerProp> layers(static_cast<size_t>(TakeRowCount(*layerTable, "LAYER")),
                                   CLayerProp(std::string(), std::string(), false, 0));
    for (CLayerProp& layer : layers)
        layer.ReadMrk(*layerTable, fileTime);

    std::vector<CVColor> colors(static_cast<size_t>(TakeRowCount(*palette, "RGB")));
    for (CVColor& color : colors)
    {
        const long row = palette->Children().front()->Position();
        int rgb[3] = {};
        if (!palette->TakeInts("RGB", &rgb[0], &rgb[1], &rgb[2]))
            throw CMarkupException::EValid(row);
        color = CVColor(std::clamp(rgb[0], 0, 255), std::clamp(rgb[1], 0, 255), std::clamp(rgb[2], 0, 255));
    }

    m_layers = std::move(layers);
    m_palette = std::move(colors);
    return true;
}

void CMarkupDocument::WriteMrk(std::ostream& out)
{
    // Imported entities in page units would go out as page coordinates,
    // which no reader takes back.
    MapImportedEntities();
    const CClassicNumberForm form(out);
    out << "< ID '" << signature << "'< VER 3 3 > < REV 1 > >\n";
    out << "   < LANG 'English' 'USA' >\n";
    out << "  ";
    WriteMrkUnsignedTag(out, "COOKIE", m_cookie.Value());
    out << "\n  ";
    WriteMrkUnsignedTag(out, "PAGE_COUNT", static_cast<unsigned>(PageCount()));
    out << "\n  ";
    WriteMrkIntTag(out, "NOTE_ID", m_nextNoteId);
    out << "\n  ";
    WriteMrkIntTag(out, "EDIT_LAYER", m_editLayer);
    out << '\n';
    WriteMrkTables(out);
    for (int i = 0; i < PageCount(); ++i)
        m_pages[static_cast<size_t>(i)]->WriteMrk(out, i);
    m_modified = false;
    m_unsaved = false;
}

void CMarkupDocument::WriteMrkTables(std::ostream& out) const
{
    out << "   < TABLES\n";
    out << "      < LAYERTABLE " << m_layers.size() << '\n';
    for (const CLayerProp& layer : m_layers)
        layer.WriteMrk(out);
    out << "      >\n";
    out << "      < PALETTE " << m_palette.size() << '\n';
    for (const CVColor& color : m_palette)
        out << "        < RGB " << color.Red() << ' ' << color.Green() << ' ' << color.Blue() << " >\n";
    out << "      >\n";
    out << "   >\n";
}

void CMarkupPage::ReadMrk(CMarkupTag& tag, std::time_t fileTime, const std::vector<CLayerProp>& layers,
                         const char* defaultFont)
{
    Clear();
    const CMarkupTag* limits = tag.FindChild("LIMITS");
    const long limitsPosition = limits != nullptr ? limits->Position() : tag.Position();
    double width = 1.0;
    double height = 1.0;
    tag.TakeReals("LIMITS", &width, &height);
    // The origin is always the page's corner.
    double unused[2] = {};
    tag.TakeReals("XLAT", &unused[0], &unused[1]);
    CMarkupTag* data = tag.FindChild("PAGE_DATA");
    CMarkupExtent extent;
    if (!BeginMrk(width, height, limitsPosition, data != nullptr && !data->Children().empty(), extent))
        return;
    for (const auto& child : data->Children())
        ReadMrkEntity(*child, extent, fileTime, layers, defaultFont);
}

bool CMarkupPage::BeginMrk(double width, double height, long limitsPosition, bool hasData, CMarkupExtent& extent)
{
    Clear();
    SetPageRect(CDRect(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0)));
    if (!hasData)
        return false;
    // The writer always writes 1 by 1: entities under limits that hold
    // none are damage, which read would be lost at the next save.
    if (!(width > 0.0 && height > 0.0))
        throw CMarkupException::EValid(limitsPosition);
    extent = CMarkupExtent(0.0, 0.0, width, height, 0.0);
    if (!extent.IsUsable())
        throw CMarkupException::EValid(limitsPosition);
    // Nor can limits whose unit maps below the smallest normal number (or
    // that are below it themselves): the coordinates written back on the
    // 1 by 1 page would lose the digits they were read with.
    if (!std::isnormal(width) || !std::isnormal(height) || !std::isnormal(1.0 / width) ||
        !std::isnormal(1.0 / height))
        throw CMarkupException::EValid(limitsPosition);
    return true;
}

CVectorEntity* CMarkupPage::ReadMrkEntity(CMarkupTag& child, const CMarkupExtent& extent, std::time_t fileTime,
                                          const std::vector<CLayerProp>& layers, const char* defaultFont)
{
    const bool current = m_fileVersion[0] >= 3 && m_fileVersion[1] >= 3;
    const bool solidWideLines = m_fileVersion[0] <= 3 && m_fileVersion[1] <= 2;
    const std::string keyword = child.UnescapedText();
    int groupKind = -1;
    child.TakeInts("TYPE", &groupKind);
    std::unique_ptr<CVectorEntity> entity = CreateEntityFromTag(keyword, groupKind);
    if (entity == nullptr)
    {
        ReportUnknownEntityKind(keyword);
        return nullptr;
    }
    entity->SetFormatVersion(m_fileVersion[0], m_fileVersion[1], m_fileVersion[2]);
    entity->SetCurrentFormat(current);
    entity->ReadTag(child, extent);
    if (solidWideLines && entity->Properties().LineWidth() > widestStyledLine)
        entity->Properties().SetLineStyle(1);
    CompleteReadEntity(*entity, fileTime, layers, defaultFont);
    return AddEntity(std::move(entity), false, false);
}

void CMarkupPage::WriteMrk(std::ostream& out, int pageIndex) const
{
    // Entities still in page units (the page-extents hook could not map
    // them) are left out with the deleted ones.
    const auto written = [](const auto& e) { return !e->IsDeleted() && e->IsMapped(); };
    if (std::none_of(m_entities.begin(), m_entities.end(), written))
        return;
    out << "   < PAGE " << pageIndex << '\n';
    out << "       < RESOLUTION 1000 >\n";
    out << "      < LIMITS 1 1 >\n";
    out << "      < XLAT 0 0 >\n";
    out << "      < PAGE_EXT 0 1 0 1 >\n";
    out << "       < PAGE_RES 1000 >\n";
    out << "       < ORIENT 0 >\n";
    out << "      < PAGE_DATA\n";
    for (const auto& e : m_entities)
        if (written(e))
            e->WriteTag(out);
    out << "      >\n";
    out << "   >\n";
}

void CMarkupPage::CompleteReadEntity(CVectorEntity& entity, std::time_t fileTime,
                                     const std::vector<CLayerProp>& layers, const char* defaultFont)
{
    CVectEntityProp& prop = entity.Properties();
    if (prop.Time() == 0)
        prop.SetTime(MrkTimeStamp(fileTime));
    const int layer = prop.Layer();
    if (prop.Author()[0] == '\0' && layer >= 0 && static_cast<size_t>(layer) < layers.size())
        prop.SetAuthor(layers[static_cast<size_t>(layer)].m_author.c_str());
    if (prop.FontFace()[0] == '\0' && defaultFont != nullptr)
        prop.SetFontFace(defaultFont);
    entity.UpdateTypeCode();
}
