// The native markup format (".mrk") of a whole document: the header and the
// document keys, the layer and palette tables, and the page blocks whose
// entity tags the entity kinds read and write themselves.

#include "markup_document.h"

#include <algorithm>
#include <cstdint>
#include <istream>
#include <locale>
#include <ostream>
#include <string_view>

#include "classic_number_form_p.h"
#include "markup_exception.h"
#include "markup_extent.h"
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

// The first page number at or above from, and below count, that a value of
// the tag names in decimal; count when none does. The page loop reads a page
// from the tag that names its number.
int FirstPageNumber(const CMarkupTag& tag, int from, int count)
{
    int first = count;
    for (const auto& value : tag.Children())
    {
        const std::string& text = value->Text();
        // Decimal forms only: "07" names no page.
        if (text.empty() || text.size() > 9 || (text.size() > 1 && text.front() == '0') ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int number = std::stoi(text);
        if (number >= from && number < first)
            first = number;
    }
    return first;
}

} // namespace

void CMarkupDocument::ReadMrk(std::istream& in, std::time_t fileTime, const char* userName,
                              const char* defaultFont)
{
    if (in.peek() != '<')
    {
        if (userName == nullptr)
            return;
        if (ReadOldMrkSignature(in))
        {
            ReadOldMrk(in, fileTime, userName, defaultFont);
            return;
        }
        in.clear();
        in.seekg(0);
    }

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
    if (!tag.GetIntIfNamed("PAGE_COUNT", pageCount) || pageCount < 0 || pageCount > kMaxPageCount)
        throw CMarkupException::EValid(tag.Position());
    tag.Read(in);
    if (!tag.GetIntIfNamed("NOTE_ID", m_nextNoteId))
        throw CMarkupException::EValid(tag.Position());
    tag.Read(in);
    if (!tag.GetIntIfNamed("EDIT_LAYER", m_editLayer))
        throw CMarkupException::EValid(tag.Position());
    if (!ReadMrkTables(in, fileTime))
        throw CMarkupException::EValid(0);

    tag.Read(in);
    int next = FirstPageNumber(tag, 0, pageCount);
    for (int i = 0; i < pageCount; ++i)
    {
        CMarkupPage* page = GetPage(i);
        page->SetPageIndex(i);
        page->SetLayerCount(LayerCount());
        page->SetFileVersion(major, minor, revision);
        if (i != next)
            continue;
        page->ReadMrk(tag, fileTime, m_layers, defaultFont);
        tag.Read(in);
        next = FirstPageNumber(tag, i + 1, pageCount);
    }

    m_modified = false;
    m_unsaved = false;
    if (!m_layers.empty() && static_cast<unsigned>(m_editLayer) >= m_layers.size())
        m_editLayer = LayerCount() - 1;
}

bool CMarkupDocument::ReadMrkHeader(std::istream& in, int& major, int& minor, int& revision)
{
    CMarkupTag tag;
    tag.Read(in);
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

bool CMarkupDocument::ReadMrkTables(std::istream& in, std::time_t fileTime)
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
    SetPageRect(CDRect(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0)));

    CMarkupTag* data = tag.FindChild("PAGE_DATA");
    if (!(width > 0.0 && height > 0.0) || data == nullptr)
        return;
    const CMarkupExtent extent(0.0, 0.0, width, height, 0.0);
    if (!extent.IsUsable())
        throw CMarkupException::EValid(limitsPosition);
    const bool current = m_fileVersion[0] >= 3 && m_fileVersion[1] >= 3;
    const bool solidWideLines = m_fileVersion[0] <= 3 && m_fileVersion[1] <= 2;
    for (const auto& child : data->Children())
    {
        const std::string keyword = child->UnescapedText();
        int groupKind = -1;
        child->TakeInts("TYPE", &groupKind);
        std::unique_ptr<CVectorEntity> entity = CreateEntityFromTag(keyword, groupKind);
        if (entity == nullptr)
        {
            ReportUnknownEntityKind(keyword);
            continue;
        }
        entity->SetFormatVersion(m_fileVersion[0], m_fileVersion[1], m_fileVersion[2]);
        entity->SetCurrentFormat(current);
        entity->ReadTag(*child, extent);
        if (solidWideLines && entity->Properties().LineWidth() > widestStyledLine)
            entity->Properties().SetLineStyle(1);
        CompleteReadEntity(*entity, fileTime, layers, defaultFont);
        AddEntity(std::move(entity), false, false);
    }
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
