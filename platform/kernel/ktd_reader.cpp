// The .ktd reader and the loader that reads .ktd files.

#include "ktd_reader.h"

#include "crvkrnl.h"
#include "kernel_limits_p.h"

#include <standin_names.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace crv
{

namespace
{

// The exception every reading step throws for a line it cannot take; ReadKtd catches it and
// prefixes the line number to what.
struct BadLine
{
    std::string what;
};

// The words of one line; quoted text is one word.
struct Token
{
    // The word's characters, with quotes and escapes already removed, so an empty text can only
    // come from a quoted "".
    std::string text;
    // Lets Number, Integer and Text tell the quoted text "12" from the number 12, since both keep
    // the same characters.
    bool quoted = false;
};

// Splits on spaces, tabs and carriage returns, so a line ending in CRLF splits like one ending in
// LF. After a closing quote a new word starts even without a blank, so "ab"cd gives the two words
// ab and cd.
std::vector<Token> SplitLine(std::string_view line)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size())
    {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r')
        {
            ++i;
            continue;
        }
        Token token;
        if (c == '"')
        {
            token.quoted = true;
            ++i;
            for (;;)
            {
                if (i >= line.size())
                    throw BadLine{"unterminated text"};
                c = line[i++];
                if (c == '"')
                    break;
                if (c == '\\')
                {
                    if (i >= line.size() || (line[i] != '"' && line[i] != '\\'))
                        throw BadLine{"unknown escape in text"};
                    c = line[i++];
                }
                token.text += c;
            }
        }
        else
        {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            {
                // A quote can only open a word, never appear inside one.
                if (line[i] == '"')
                    throw BadLine{"quote inside a word"};
                token.text += line[i++];
            }
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Reads a finite decimal whose size is at most limit. strtod must use every character, so "1.5x"
// fails. ERANGE and isfinite reject "1e999", "inf" and "nan".
double Number(const Token& token, double limit)
{
    if (token.quoted || token.text.empty())
        throw BadLine{"expected a number, found \"" + token.text + "\""};
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(token.text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value))
        throw BadLine{"expected a number, found \"" + token.text + "\""};
    if (std::fabs(value) > limit)
        throw BadLine{"number out of range: " + token.text};
    return value;
}

// Reads a base-10 whole number within [low, high], both ends included; strtol must use every
// character, so "3.0" fails.
int Integer(const Token& token, long low, long high)
{
    if (token.quoted || token.text.empty())
        throw BadLine{"expected a whole number, found \"" + token.text + "\""};
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(token.text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE)
        throw BadLine{"expected a whole number, found \"" + token.text + "\""};
    if (value < low || value > high)
        throw BadLine{"number out of range: " + token.text};
    // The range check above has already bounded the value, so this conversion is only as wide as
    // the limits the caller gives.
    return int(value);
}

// Reads quoted text of at most maxBytes bytes and with no NUL byte; a bare word fails even when
// its characters would do.
const std::string& Text(const Token& token, size_t maxBytes)
{
    if (!token.quoted)
        throw BadLine{"expected quoted text, found " + token.text};
    if (token.text.size() > maxBytes || token.text.find('\0') != std::string::npos)
        throw BadLine{"text too long"};
    return token.text;
}

// Decodes strict UTF-8 into UTF-16. It rejects stray continuation bytes, truncated sequences,
// overlong forms, surrogate code points and anything above U+10FFFF.
std::u16string Utf16(const std::string& text)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size())
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        // i + extra must still be inside the text; for example a lone 0xC3 as the last byte fails
        // here.
        if (extra < 0 || i + size_t(extra) >= text.size())
            throw BadLine{"text is not UTF-8"};
        // Keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes. For C3
        // A9, 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
        {
            unsigned char next = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80)
                throw BadLine{"text is not UTF-8"};
            code = code << 6 | (next & 0x3F);
        }
        static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        // least[extra] is the smallest code that needs that many bytes, so an overlong encoding
        // such as C0 80 is refused.
        if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            throw BadLine{"text is not UTF-8"};
        // Splits a code above the BMP into a surrogate pair; U+1F600 becomes 0xF600 and then
        // 0xD83D 0xDE00.
        if (code >= 0x10000)
        {
            code -= 0x10000;
            out += char16_t(0xD800 + (code >> 10));
            out += char16_t(0xDC00 + (code & 0x3FF));
        }
        else
        {
            out += char16_t(code);
        }
        i += size_t(extra) + 1;
    }
    return out;
}

// Holds the state of one pass over a .ktd text: the current page and image and the pen settings
// that later primitives take. Line is called once per line in order, then End once.
class CKtdReader
{
public:
    CKtdReader(const std::string& imagePath, Document& document)
        : m_imagePath(imagePath), m_document(document)
    {
    }

    void Line(std::string_view text);
    void End();

private:
    void Directive(const std::vector<Token>& t);
    void Expect(const std::vector<Token>& t, size_t least, size_t most) const;
    Image& CurrentImage();
    Image& VectorImage(const char* what);
    void AddPrimitive(PrimitiveKind kind, const std::vector<Token>& t, size_t firstNumber, size_t minPoints);
    void AddItem(PrimitiveKind kind, uint32_t index);
    void EndImage();
    void Row(const std::vector<Token>& t);
    COLORREF Colour(const std::vector<Token>& t, size_t first) const;

    // A reference, so the caller's string must outlive the reader; every image gets this as its
    // path.
    const std::string& m_imagePath;
    Document& m_document;
    // False until the "ktd 1" line has been read. Every line before that, and End, check it.
    bool m_header = false;
    // Paper and resolution for pages created from now on; page copies them when it creates each
    // page.
    PaperLimits m_paper;
    double m_resolution = 200;
    Page* m_page = nullptr;
    // The image being filled, owned by m_page's images; null before the first image and after
    // EndImage.
    Image* m_image = nullptr;
    std::string m_imageKind;
    // Index into the current image's layers, or -1 until a layer exists; AddItem then creates
    // layer "0".
    int m_layer = -1;
    // Either kInk or an index into the current image's colours, found through m_colourIndex.
    int32_t m_colour = kInk;
    // Maps each colour the current image has used to its index in image.colours, so that repeating
    // a colour reuses its entry; image clears it.
    std::map<COLORREF, int32_t> m_colourIndex;
    int m_width = 0;
    bool m_fill = false;
    // kSolid, or an index into the document's styles.
    int32_t m_style = kSolid;
    int m_cap = 0;
    bool m_highlights = false;
    // Counts the items of the whole document; image does not reset it, so kKtdPrimitives bounds
    // the file as a whole and not each image.
    int m_primitives = 0;
};

// least and most count the values after the directive word. Line never passes an empty token list,
// so t.size() - 1 cannot wrap.
void CKtdReader::Expect(const std::vector<Token>& t, size_t least, size_t most) const
{
    if (t.size() - 1 < least || t.size() - 1 > most)
        throw BadLine{t[0].text + ": wrong number of values"};
}

Image& CKtdReader::CurrentImage()
{
    if (!m_image)
        throw BadLine{"no image to draw into"};
    return *m_image;
}

// Fails unless the current image is a vector image; what names the directive in the message.
Image& CKtdReader::VectorImage(const char* what)
{
    Image& image = CurrentImage();
    if (m_imageKind != "vector")
        throw BadLine{std::string(what) + " in a raster image"};
    return image;
}

// Reads three tokens from first on as 0-255 channels; the caller's Expect has made sure they
// exist.
COLORREF CKtdReader::Colour(const std::vector<Token>& t, size_t first) const
{
    int r = Integer(t[first], 0, 255), g = Integer(t[first + 1], 0, 255), b = Integer(t[first + 2], 0, 255);
    return RGB(r, g, b);
}

// Appends one primitive to the current layer with the pen state as it stands now. index points
// into coords, texts, hotspots or overlays, depending on kind. Callers reach it only after
// VectorImage, so m_image is set.
void CKtdReader::AddItem(PrimitiveKind kind, uint32_t index)
{
    Image& image = *m_image;
    if (++m_primitives > kKtdPrimitives)
        throw BadLine{"too many primitives"};
    if (m_layer < 0)
    {
        image.layers.push_back(Layer{"0", true, {}});
        m_layer = 0;
    }
    // The last field, the count, starts at 0; AddPrimitive overwrites it, while text, hotspot and
    // overlay items keep 0.
    Primitive p{kind, uint8_t(m_fill), uint8_t(m_cap), uint8_t(m_width), m_colour, m_style, index, 0};
    image.layers[size_t(m_layer)].primitives.push_back(p);
}

// Stores every number from firstNumber on in image.coords. minPoints 0 means the caller has
// already fixed the count with Expect; otherwise the numbers must come in pairs. For example,
// polyline 0 0 1 1 2 2 gives 6 numbers, 3 points.
void CKtdReader::AddPrimitive(PrimitiveKind kind, const std::vector<Token>& t, size_t firstNumber,
                              size_t minPoints)
{
    Image& image = VectorImage(t[0].text.c_str());
    size_t numbers = t.size() - firstNumber;
    if (minPoints > 0)
    {
        if (numbers % 2 != 0 || numbers < 2 * minPoints)
            throw BadLine{t[0].text + ": needs " + std::to_string(minPoints) + " points or more"};
        if (numbers / 2 > size_t(kKtdPointsPerPrimitive))
            throw BadLine{t[0].text + ": too many points"};
    }
    size_t first = image.coords.size();
    for (size_t i = firstNumber; i < t.size(); ++i)
        image.coords.push_back(Number(t[i], kKtdCoordinate));
    AddItem(kind, uint32_t(first));
    // count is the number of coordinates, not of points; the primitive's values are coords[index]
    // to coords[index + count - 1].
    image.layers[size_t(m_layer)].primitives.back().count = uint32_t(numbers);
    if (kind == PrimitiveKind::Highlight)
        m_highlights = true;
}

// Finishes the current image by setting its kind flags and checking a raster is complete. With no
// current image it does nothing, so page, image and End can call it freely.
void CKtdReader::EndImage()
{
    if (!m_image)
        return;
    Image& image = *m_image;
    if (m_imageKind == "vector")
    {
        image.kind = VUI_IMAGE_VECTOR;
        if (m_highlights)
            image.kind |= VUI_IMAGE_HIGHLIGHTS;
        std::vector<COLORREF> colours = image.colours;
        colours.push_back(image.colour);
        std::sort(colours.begin(), colours.end());
        // The COLORS flag needs more than two distinct colours among the image's colours and its
        // own colour. For example, black plus red gives 2 distinct and no flag, and adding blue
        // makes it 3.
        if (std::unique(colours.begin(), colours.end()) - colours.begin() > 2)
            image.kind |= VUI_IMAGE_COLORS;
    }
    else
    {
        if (!image.raster)
            throw BadLine{"image without its raster"};
        const Raster& raster = *image.raster;
        // Rows are counted as rowStart's size less one, since the raster directive seeds rowStart
        // with 0; every row of HEIGHT must have arrived.
        if (int(raster.rowStart.size()) - 1 != raster.height)
            throw BadLine{"raster has " + std::to_string(raster.rowStart.size() - 1) + " of " +
                          std::to_string(raster.height) + " rows"};
        if (raster.colour && raster.palette.empty())
            throw BadLine{"colour raster without a palette"};
        image.kind = VUI_IMAGE_RASTER;
        if (raster.colour && raster.palette.size() > 2)
            image.kind |= VUI_IMAGE_COLORS;
    }
    m_image = nullptr;
}

// Joins the words' hexadecimal pairs into one byte string and hands it to AppendRasterRow. For
// example, row 0A FF00 gives the bytes 0A FF 00. Words split anywhere between pairs read the same.
void CKtdReader::Row(const std::vector<Token>& t)
{
    Image& image = CurrentImage();
    if (!image.raster)
        throw BadLine{"row before raster"};
    Raster& raster = *image.raster;
    // Extra rows fail here, before they are decoded.
    if (int(raster.rowStart.size()) - 1 >= raster.height)
        throw BadLine{"more rows than the raster's height"};
    std::vector<uint8_t> bytes;
    for (size_t k = 1; k < t.size(); ++k)
    {
        const std::string& hex = t[k].text;
        if (t[k].quoted || hex.size() % 2 != 0)
            throw BadLine{"row: expected pairs of hexadecimal digits"};
        for (size_t i = 0; i < hex.size(); i += 2)
        {
            uint8_t byte = 0;
            // from_chars over exactly two characters; a sign or a non-hex digit leaves end short
            // or sets error.
            auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
            if (error != std::errc() || end != hex.data() + i + 2)
                throw BadLine{"row: expected pairs of hexadecimal digits"};
            bytes.push_back(byte);
        }
    }
    std::string error;
    if (!AppendRasterRow(raster, bytes.data(), bytes.size(), error))
        throw BadLine{"row: " + error};
}

// Dispatches one line by its first word. The header must come first, and rows must be complete
// before any other directive is read.
void CKtdReader::Directive(const std::vector<Token>& t)
{
    const std::string& d = t[0].text;
    if (t[0].quoted)
        throw BadLine{"a line starts with a directive"};
    if (!m_header)
    {
        // Exactly the two words ktd and 1; ktd 1 with a third word also fails.
        if (d != "ktd" || t.size() != 2 || t[1].text != "1")
            throw BadLine{"not a .ktd file: the first line must be \"ktd 1\""};
        m_header = true;
        return;
    }
    // A raster's rows come together: any other directive ends them.
    if (d != "row" && d != "palette" && m_image && m_image->raster &&
        int(m_image->raster->rowStart.size()) - 1 < m_image->raster->height)
        throw BadLine{"raster has " + std::to_string(m_image->raster->rowStart.size() - 1) + " of " +
                      std::to_string(m_image->raster->height) + " rows"};

    if (d == "paper")
    {
        Expect(t, 4, 4);
        PaperLimits p{Number(t[1], kKtdCoordinate), Number(t[2], kKtdCoordinate),
                      Number(t[3], kKtdCoordinate), Number(t[4], kKtdCoordinate)};
        if (p.Width() < kKtdMinPaperSide || p.Height() < kKtdMinPaperSide || p.Width() > kKtdPaperSide ||
            p.Height() > kKtdPaperSide)
            throw BadLine{"paper: width and height must lie between 0.01 and 2000 inches"};
        m_paper = p;
        // Applies to the current page as well as to every later one.
        if (m_page)
            m_page->paper = p;
    }
    else if (d == "resolution")
    {
        Expect(t, 1, 1);
        double r = Number(t[1], kKtdMaxResolution);
        if (r < 1)
            throw BadLine{"resolution: at least 1"};
        m_resolution = r;
        if (m_page)
            m_page->resolution = r;
    }
    else if (d == "page")
    {
        Expect(t, 0, 0);
        // Closes the open image first, so its checks run and name this line if they fail.
        EndImage();
        if (int(m_document.pages.size()) >= kKtdPages)
            throw BadLine{"too many pages"};
        auto page = std::make_shared<Page>();
        page->paper = m_paper;
        page->resolution = m_resolution;
        m_document.pages.push_back(page);
        m_page = page.get();
    }
    else if (d == "image")
    {
        // Either the kind alone, or the kind with R G B for the image's own colour.
        if (t.size() != 2 && t.size() != 5)
            throw BadLine{"image: wrong number of values"};
        if (!m_page)
            throw BadLine{"image before page"};
        EndImage();
        const std::string& kind = t[1].text;
        if (kind != "vector" && kind != "bilevel" && kind != "colour")
            throw BadLine{"image: vector, bilevel or colour"};
        if (int(m_page->images.size()) >= kKtdImagesPerPage)
            throw BadLine{"too many images on the page"};
        auto image = std::make_shared<Image>();
        image->path = m_imagePath;
        image->type = "KTD";
        // The page just pushed is the last one, so this is its index.
        image->pageIndex = int(m_document.pages.size()) - 1;
        if (t.size() == 5)
            image->colour = image->ownColour = Colour(t, 2);
        m_page->images.push_back(image);
        m_image = image.get();
        m_imageKind = kind;
        // Pen state is per image. The colour map is cleared as well, since its indexes point into
        // the previous image's colours.
        m_layer = -1;
        m_colour = kInk;
        m_colourIndex.clear();
        m_width = 0;
        m_fill = false;
        m_style = kSolid;
        m_cap = 0;
        m_highlights = false;
    }
    else if (d == "layer")
    {
        Expect(t, 1, 2);
        Image& image = VectorImage("layer");
        // The second value, if present, must be the word off.
        if (t.size() == 3 && t[2].text != "off")
            throw BadLine{"layer: NAME [off]"};
        const std::string& name = t[1].text;
        if (name.empty() || name.size() >= VUI_LAYER_NAME_SIZE)
            throw BadLine{"layer: name too long"};
        // Naming an existing layer selects it again and adds nothing. Once off, a layer stays off:
        // nothing here sets visible back to true.
        auto it = std::find_if(image.layers.begin(), image.layers.end(),
                               [&name](const Layer& l) { return l.name == name; });
        if (it == image.layers.end())
        {
            if (int(image.layers.size()) >= kKtdLayersPerImage)
                throw BadLine{"too many layers"};
            image.layers.push_back(Layer{name, true, {}});
            it = image.layers.end() - 1;
        }
        if (t.size() == 3)
            it->visible = false;
        m_layer = int(it - image.layers.begin());
    }
    else if (d == "colour")
    {
        Image& image = VectorImage("colour");
        if (t.size() == 2 && t[1].text == "ink")
        {
            m_colour = kInk;
            return;
        }
        Expect(t, 3, 3);
        COLORREF colour = Colour(t, 1);
        auto it = m_colourIndex.find(colour);
        if (it == m_colourIndex.end())
        {
            // The first use of a colour appends it, so colour 255 0 0 given twice yields one entry
            // and the same index both times.
            it = m_colourIndex.emplace(colour, int32_t(image.colours.size())).first;
            image.colours.push_back(colour);
        }
        m_colour = it->second;
    }
    else if (d == "width")
    {
        Expect(t, 1, 1);
        VectorImage("width");
        m_width = Integer(t[1], 0, kKtdMaxPenWidth);
    }
    else if (d == "fill")
    {
        Expect(t, 1, 1);
        VectorImage("fill");
        if (t[1].text != "on" && t[1].text != "off")
            throw BadLine{"fill: on or off"};
        m_fill = t[1].text == "on";
    }
    else if (d == "cap")
    {
        Expect(t, 1, 1);
        VectorImage("cap");
        if (t[1].text != "round" && t[1].text != "flat")
            throw BadLine{"cap: round or flat"};
        m_cap = t[1].text == "flat" ? 1 : 0;
    }
    else if (d == "style")
    {
        VectorImage("style");
        if (t.size() == 2 && t[1].text == "solid")
        {
            m_style = kSolid;
            return;
        }
        // Three header values plus 1 to kKtdDashLengths lengths.
        if (t.size() < 5 || t.size() > 4 + size_t(kKtdDashLengths))
            throw BadLine{"style: UNIT GENERATOR SCALE and 1 to 12 lengths"};
        LineStyle style;
        style.unit = Integer(t[1], 0, 2);
        style.generator = Integer(t[2], 0, 2);
        style.scale = Number(t[3], 1000);
        if (style.scale <= 0)
            throw BadLine{"style: the scale must be positive"};
        for (size_t i = 4; i < t.size(); ++i)
            style.lengths.push_back(uint32_t(Integer(t[i], 0, 100000)));
        // Each style line appends a new entry even if it matches an earlier one, and its index
        // becomes the pen's style.
        m_style = int32_t(m_document.styles.size());
        m_document.styles.push_back(std::move(style));
    }
    else if (d == "line" || d == "rect")
    {
        Expect(t, 4, 4);
        AddPrimitive(d == "line" ? PrimitiveKind::Line : PrimitiveKind::Rectangle, t, 1, 0);
    }
    else if (d == "arc")
    {
        Expect(t, 5, 5);
        // Reads the radius once here for its sign; AddPrimitive then stores all five numbers,
        // radius and angles included, under the same coordinate limit.
        if (Number(t[3], kKtdCoordinate) < 0)
            throw BadLine{"arc: negative radius"};
        AddPrimitive(PrimitiveKind::Arc, t, 1, 0);
    }
    else if (d == "circle")
    {
        Expect(t, 3, 3);
        if (Number(t[3], kKtdCoordinate) < 0)
            throw BadLine{"circle: negative radius"};
        AddPrimitive(PrimitiveKind::Circle, t, 1, 0);
    }
    else if (d == "polyline")
    {
        AddPrimitive(PrimitiveKind::Polyline, t, 1, 2);
    }
    else if (d == "polygon" || d == "hide" || d == "highlight" || d == "strip")
    {
        PrimitiveKind kind = d == "polygon"     ? PrimitiveKind::Polygon
                             : d == "hide"      ? PrimitiveKind::Hide
                             : d == "highlight" ? PrimitiveKind::Highlight
                                                : PrimitiveKind::Strip;
        // Polygon, hide, highlight and strip share one shape: three points or more.
        AddPrimitive(kind, t, 1, 3);
    }
    else if (d == "text")
    {
        Expect(t, 5, 6);
        Image& image = VectorImage("text");
        TextItem item;
        item.x = Number(t[1], kKtdCoordinate);
        item.y = Number(t[2], kKtdCoordinate);
        item.height = Number(t[3], 1000);
        if (item.height <= 0)
            throw BadLine{"text: the height must be positive"};
        item.angle = Number(t[4], 36000);
        // Allows four UTF-8 bytes per character before decoding. The limit after decoding is
        // counted in UTF-16 units, so a character above the BMP uses two.
        item.text = Utf16(Text(t[5], size_t(kKtdTextCharacters) * 4));
        if (item.text.size() > size_t(kKtdTextCharacters))
            throw BadLine{"text too long"};
        if (t.size() == 7)
            item.face = Text(t[6], 31);
        image.texts.push_back(std::move(item));
        AddItem(PrimitiveKind::Text, uint32_t(image.texts.size() - 1));
    }
    else if (d == "hotspot")
    {
        Expect(t, 8, 8);
        Image& image = VectorImage("hotspot");
        Hotspot h;
        h.kind = Integer(t[1], 0, 1000);
        h.target = Text(t[2], 259);
        // Checked only against kKtdPages, not against the pages read so far, so it may name a page
        // that comes later in the file.
        h.page = Integer(t[3], 0, kKtdPages - 1);
        h.x0 = Number(t[4], kKtdCoordinate);
        h.y0 = Number(t[5], kKtdCoordinate);
        h.x1 = Number(t[6], kKtdCoordinate);
        h.y1 = Number(t[7], kKtdCoordinate);
        h.label = Text(t[8], 263);
        image.hotspots.push_back(std::move(h));
        AddItem(PrimitiveKind::Hotspot, uint32_t(image.hotspots.size() - 1));
    }
    else if (d == "overlay")
    {
        // File and rectangle are required; TURNS may follow, and V1 and V2 only come together
        // after it.
        if (t.size() != 6 && t.size() != 7 && t.size() != 9)
            throw BadLine{"overlay: wrong number of values"};
        Image& image = VectorImage("overlay");
        OverlayReference o;
        o.file = Text(t[1], 259);
        if (o.file.empty())
            throw BadLine{"overlay: no file"};
        o.x0 = Number(t[2], kKtdCoordinate);
        o.y0 = Number(t[3], kKtdCoordinate);
        o.x1 = Number(t[4], kKtdCoordinate);
        o.y1 = Number(t[5], kKtdCoordinate);
        o.turns = t.size() > 6 ? Integer(t[6], 0, 3) : 0;
        o.value1 = t.size() > 7 ? Integer(t[7], -0x7FFFFFFF, 0x7FFFFFFF) : 0;
        o.value2 = t.size() > 8 ? Integer(t[8], -0x7FFFFFFF, 0x7FFFFFFF) : 0;
        image.overlays.push_back(std::move(o));
        AddItem(PrimitiveKind::Overlay, uint32_t(image.overlays.size() - 1));
    }
    else if (d == "raster")
    {
        Expect(t, 6, 6);
        Image& image = CurrentImage();
        // Bilevel and colour images both take a raster; colour is set from the image kind below.
        if (m_imageKind == "vector")
            throw BadLine{"raster in a vector image"};
        if (image.raster)
            throw BadLine{"a second raster in the image"};
        auto raster = std::make_unique<Raster>();
        raster->x0 = Number(t[1], kKtdCoordinate);
        raster->y0 = Number(t[2], kKtdCoordinate);
        raster->x1 = Number(t[3], kKtdCoordinate);
        raster->y1 = Number(t[4], kKtdCoordinate);
        raster->width = Integer(t[5], 1, kKtdRasterSide);
        raster->height = Integer(t[6], 1, kKtdRasterSide);
        if (raster->x1 - raster->x0 < 1e-6 || raster->y1 - raster->y0 < 1e-6)
            throw BadLine{"raster: an empty rectangle"};
        raster->colour = m_imageKind == "colour";
        raster->rowStart.push_back(0);
        // The first raster of a page sets its resolution.
        bool first = std::none_of(m_page->images.begin(), m_page->images.end(),
                                  [](const std::shared_ptr<Image>& i) { return i->raster != nullptr; });
        if (first)
            m_page->resolution =
                std::clamp(raster->width / (raster->x1 - raster->x0), 1e-3, kKtdMaxResolution);
        image.raster = std::move(raster);
    }
    else if (d == "palette")
    {
        Expect(t, 3, 3);
        Image& image = CurrentImage();
        if (!image.raster || !image.raster->colour)
            throw BadLine{"palette outside a colour raster"};
        // Palette entries must all come before the first row.
        if (image.raster->rowStart.size() > 1)
            throw BadLine{"palette after the rows"};
        if (int(image.raster->palette.size()) >= kKtdPaletteEntries)
            throw BadLine{"too many palette entries"};
        image.raster->palette.push_back(Colour(t, 1));
    }
    else if (d == "row")
    {
        Row(t);
    }
    else
    {
        throw BadLine{"unknown directive \"" + d + "\""};
    }
}

// The length check runs before the line is parsed. A line that is blank or whose first non-blank
// character is # is skipped; a # later in the line is an ordinary character.
void CKtdReader::Line(std::string_view text)
{
    if (text.size() > size_t(kKtdLineBytes))
        throw BadLine{"line too long"};
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos || text[start] == '#')
        return;
    std::vector<Token> tokens = SplitLine(text);
    Directive(tokens);
}

// Called once after the last line. It catches an empty file or a missing header, checks the last
// image, and requires at least one page.
void CKtdReader::End()
{
    if (!m_header)
        throw BadLine{"not a .ktd file: the first line must be \"ktd 1\""};
    EndImage();
    if (m_document.pages.empty())
        throw BadLine{"no page"};
}

class CKtdLoader : public CDocumentLoader
{
public:
    bool Reads(const Kernel&, const std::string& type) const override { return type == "KTD"; }

    // Returns 6 when the path is not a regular file or cannot be opened, 9 on a read error, and
    // otherwise ReadKtd's code. The size check runs before reading, so an oversized file is never
    // loaded into memory.
    int Load(Kernel&, Document& document, std::string& message) override
    {
        struct stat info;
        if (::stat(StandInNameToFileSystem(document.path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        {
            message = "cannot open " + document.path;
            return 6;
        }
        if (info.st_size > kKtdFileBytes)
        {
            message = "line 0: the file is larger than a .ktd may be";
            return kLoadCorrupt;
        }
        std::ifstream in(StandInNameToFileSystem(document.path), std::ios::binary);
        if (!in)
        {
            message = "cannot open " + document.path;
            return 6;
        }
        std::ostringstream buffer;
        buffer << in.rdbuf();
        if (in.bad())
        {
            message = "cannot read " + document.path;
            return 9;
        }
        // The document's own path becomes the path of every image.
        return ReadKtd(buffer.str(), document.path, document, message);
    }
};

} // namespace

// Clears pages and styles before reading and again on any failure, so a failed read leaves both
// empty rather than half filled.
int ReadKtd(std::string_view text, const std::string& imagePath, Document& document, std::string& message)
{
    document.pages.clear();
    document.styles.clear();
    CKtdReader reader(imagePath, document);
    int number = 0;
    try
    {
        size_t at = 0;
        while (at < text.size())
        {
            // A final newline ends the loop without an extra empty line; a last line without a
            // newline is still read.
            size_t end = text.find('\n', at);
            if (end == std::string_view::npos)
                end = text.size();
            ++number;
            reader.Line(text.substr(at, end - at));
            at = end + 1;
        }
        reader.End();
    }
    catch (const BadLine& bad)
    {
        document.pages.clear();
        document.styles.clear();
        // number is the line being read when the error was thrown; errors from End carry the
        // number of the last line.
        message = "line " + std::to_string(number) + ": " + bad.what;
        return kLoadCorrupt;
    }
    return 0;
}

// Each call returns a new loader; CKtdLoader holds no state of its own.
std::unique_ptr<CDocumentLoader> MakeKtdLoader()
{
    return std::make_unique<CKtdLoader>();
}

} // namespace crv
