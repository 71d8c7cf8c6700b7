// The older text markup format, read only: a plain token format of a
// signature, a page count, a header of keyword and value pairs, the layer
// table and palette, and entity records up to the end of the stream. The
// native reader hands a stream over when it finds the signature.

#include "markup_document.h"

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>

#include "markup_exception.h"
#include "markup_extent.h"
#include "markup_token.h"
#include "mrk_times_p.h"
#include "old_mrk_attributes.h"
#include "vector_entity.h"

namespace
{

bool IsWord(const CMarkupToken& token, std::string_view word)
{
    return token.IsIdentifier() && token.Text() == word;
}

// The header keywords that carry a value; only the page's size and turn are
// used.
struct HeaderKeyword
{
    std::string_view name;
    bool real;
};

const HeaderKeyword headerKeywords[] = {
    {"RESOLUTION", false}, {"LIMIT_X", true},    {"LIMIT_Y", true},     {"XLAT_TX", true},    {"XLAT_TY", true},
    {"CONV_FACTOR", true}, {"MRK_ORIENT", true}, {"DRAW_WIDTH", true},  {"DRAW_COLOR", false}, {"TEXT_WIDTH", true},
    {"TEXT_HEIGHT", true}, {"TEXT_ORIENT", false}, {"ARROW_SIZE", false}, {"APERTURE", false},
};

// The older format's bytes as its reader takes them from the stream it
// was handed. No such file holds a NUL or a line near kMaxOldLineLength:
// the reader coming to either is refused there, and does not read on
// through whatever follows a signature, gigabytes of zero bytes or junk.
class COlderBytes : public std::streambuf
{
public:
    explicit COlderBytes(std::streambuf* source) : m_source(source)
    {
        const std::streamoff start =
            source != nullptr ? std::streamoff(source->pubseekoff(0, std::ios::cur, std::ios::in)) : 0;
        m_offset = start < 0 ? 0 : static_cast<long>(start);
        m_lineStart = m_offset;
    }

protected:
    int_type underflow() override
    {
        m_offset += static_cast<long>(egptr() - eback());
        m_piece.clear();
        while (m_source != nullptr && m_fault < 0 && m_piece.size() < pieceSize)
        {
            const int_type c = m_source->sgetc();
            if (traits_type::eq_int_type(c, traits_type::eof()))
                break;
            const long at = m_offset + static_cast<long>(m_piece.size());
            if (c == 0)
                m_fault = at;
            else if (c == '\n')
                m_lineStart = at + 1;
            else if (at - m_lineStart >= CMarkupDocument::kMaxOldLineLength)
                m_fault = m_lineStart;
            if (m_fault >= 0)
                break;
            m_piece.push_back(static_cast<char>(c));
            m_source->sbumpc();
        }
        char* start = m_piece.data();
        setg(start, start, start + m_piece.size());
        if (!m_piece.empty())
            return traits_type::to_int_type(*start);
        if (m_fault >= 0)
            throw CMarkupException::EValid(m_fault);
        return traits_type::eof();
    }

    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override
    {
        if (offset != 0 || way != std::ios_base::cur || !(which & std::ios_base::in))
            return pos_type(off_type(-1));
        return pos_type(off_type(m_offset + (gptr() - eback())));
    }

private:
    static constexpr std::size_t pieceSize = 1 << 16;

    std::streambuf* m_source;
    std::string m_piece;
    long m_offset = 0; // of the piece's first byte
    long m_lineStart = 0;
    long m_fault = -1; // where the reader is refused
};

} // namespace

namespace
{

template <class Input>
bool ReadSignature(Input& in)
{
    CMarkupToken token;
    token.Read(in);
    if (token.Text() != "Brandelwick")
        return false;
    token.Read(in);
    token.Read(in);
    if (token.Text() != "Markup")
        return false;
    token.Read(in);
    if (token.Text() != "Version")
        return false;
    // A real, never the integer 2.
    token.Read(in);
    if (!token.IsReal() || token.Real() > 2.0)
        return false;
    token.Read(in);
    if (token.Text() != "Rev")
        return false;
    token.Read(in);
    return true;
}

} // namespace

bool CMarkupDocument::ReadOldMrkSignature(std::istream& in)
{
    return ReadSignature(in);
}

bool CMarkupDocument::ReadOldMrkSignature(CMarkupBytes& in)
{
    return ReadSignature(in);
}

void CMarkupDocument::ReadOldMrk(std::istream& given, std::time_t fileTime, const char* author,
                                 const char* defaultFont)
{
    COlderBytes bytes(given.rdbuf());
    std::istream in(&bytes);
    // A refusal the bytes throw comes out of the reads, not lost in the
    // stream's state.
    in.exceptions(std::ios::badbit);
    CMarkupToken token;
    token.Read(in);
    int pageCount = 1;
    if (IsWord(token, "PAGE_COUNT"))
    {
        token.Read(in);
        if (!token.IsInteger() || token.Int() < 0 || token.Int() > kMaxPageCount)
            throw CMarkupException::EValid(token.Position());
        pageCount = token.Int();
        // Pairs of a page number and a value, neither used.
        for (int i = 0; i < pageCount; ++i)
        {
            token.Read(in);
            token.Read(in);
            if (!token.IsInteger())
                throw CMarkupException::EValid(token.Position());
        }
        token.Read(in);
    }
    if (!token.IsIdentifier())
        throw CMarkupException::EValid(token.Position());

    CMarkupExtent extent;
    if (!ReadOldMrkHeader(in, token, extent))
        throw CMarkupException::EValid(token.Position());
    // The tables read with a token of their own: a failure points at the
    // edit layer's value, the last token read here.
    if (!ReadOldMrkTables(in, fileTime, author))
        throw CMarkupException::EValid(token.Position());
    token.Read(in);
    if (!IsWord(token, "DATA"))
        throw CMarkupException::EValid(token.Position());
    token.Read(in);
    if (!IsWord(token, "SECTION"))
        throw CMarkupException::EValid(token.Position());

    // No token ends a page: the first takes every entity.
    for (int i = 0; i < pageCount; ++i)
    {
        CMarkupPage* page = GetPage(i);
        page->SetPageIndex(i);
        page->SetLayerCount(LayerCount());
        page->ReadOldMrk(in, fileTime, m_layers, extent, defaultFont);
    }
    m_modified = false;
    m_unsaved = false;
}

bool CMarkupDocument::ReadOldMrkHeader(std::istream& in, CMarkupToken& token, CMarkupExtent& extent)
{
    double width = 0.0;
    double height = 0.0;
    double angle = 0.0;
    while (!IsWord(token, "EDIT_LAYER"))
    {
        if (token.IsEnd())
            return false;
        const auto keyword = std::find_if(std::begin(headerKeywords), std::end(headerKeywords),
                                          [&token](const HeaderKeyword& k)
                                          { return token.IsIdentifier() && token.Text() == k.name; });
        if (keyword != std::end(headerKeywords))
        {
            token.Read(in);
            if (keyword->real ? !token.IsReal() : !token.IsInteger())
                return false;
            if (keyword->name == "LIMIT_X")
                width = token.Real();
            else if (keyword->name == "LIMIT_Y")
                height = token.Real();
            else if (keyword->name == "MRK_ORIENT")
                angle = token.Real();
        }
        token.Read(in);
    }
    const CMarkupExtent read(0.0, 0.0, width, height, angle);
    if (!(width > 0.0 && height > 0.0) || !read.IsUsable())
        return false;
    extent = read;
    token.Read(in);
    if (!token.IsInteger())
        return false;
    m_editLayer = token.Int();
    return true;
}

bool CMarkupDocument::ReadOldMrkTables(std::istream& in, std::time_t fileTime, const char* author)
{
    CMarkupToken token;
    do
    {
        token.Read(in);
        if (token.IsEnd())
            return false;
    } while (token.Text() != "LAYER_COUNT");

    bool counted = false;
    token.Read(in);
    if (token.IsInteger())
    {
        const int count = token.Int();
        if (count < 0)
            return false;
        counted = true;
        // Rows as they come: a count beyond them sizes nothing.
        std::vector<CLayerProp> layers;
        for (int i = 0; i < count; ++i)
        {
            token.Read(in);
            if (!token.IsInteger())
                return false;
            token.Read(in);
            if (!token.IsInteger())
                return false;
            const bool visible = token.Int() != 0;
            token.Read(in);
            if (!token.IsIdentifier() && !token.IsInteger())
                return false;
            const std::string stem = token.IsIdentifier() ? token.Text() : "Level";
            token.Read(in);
            if (!token.IsInteger())
                return false;
            layers.emplace_back(stem + ' ' + std::to_string(token.Int()), author != nullptr ? author : "",
                                visible, MrkTimeStamp(fileTime));
        }
        m_layers = std::move(layers);
    }

    token.Read(in);
    if (!IsWord(token, "PALETTE_CNT"))
        return counted;
    token.Read(in);
    if (!token.IsInteger())
        return counted;
    const int count = token.Int();
    if (count < 0)
        return false;
    if (count == 0)
        return true;
    // A component that is not an integer keeps the one of the entry before.
    int rgb[3] = {};
    std::vector<CVColor> palette;
    for (int i = 0; i < count; ++i)
    {
        for (int& component : rgb)
        {
            token.Read(in);
            if (token.IsEnd())
                return false;
            if (token.IsInteger())
                component = std::clamp(token.Int(), 0, 255);
        }
        palette.emplace_back(rgb[0], rgb[1], rgb[2]);
    }
    m_palette = std::move(palette);
    return true;
}

void CMarkupPage::ReadOldMrk(std::istream& in, std::time_t fileTime, const std::vector<CLayerProp>& layers,
                            const CMarkupExtent& extent, const char* defaultFont)
{
    Clear();
    // What the latest attribute record gave, for the next entity's reader.
    int recordValue = 0;
    CMarkupToken token;
    for (token.Read(in); !token.IsEnd(); token.Read(in))
    {
        if (!token.IsIdentifier())
            continue;
        std::string keyword = token.UnescapedText();
        int groupKind = -1;
        if (keyword == "GRPB")
        {
            recordValue = ReadOldMrkEntityAttributes(in, extent, nullptr);
            token.Read(in);
            // The group's type is not used: every type makes a group.
            if (token.IsInteger())
            {
                keyword = "GROUP";
                groupKind = 19;
            }
        }
        else if (keyword == "PLIN")
        {
            // A polyline here, not a sketch.
            keyword = "LINP";
        }
        std::unique_ptr<CVectorEntity> entity = CreateEntityFromTag(keyword, groupKind);
        if (entity == nullptr)
        {
            ReportUnknownEntityKind(keyword);
            continue;
        }
        if (keyword == "LINP" || keyword == "CIRC")
            recordValue = ReadOldMrkEntityAttributes(in, extent, entity.get());
        entity->ReadOldTag(in, extent, recordValue);
        CompleteReadEntity(*entity, fileTime, layers, defaultFont);
        AddEntity(std::move(entity), false, false);
    }
}
