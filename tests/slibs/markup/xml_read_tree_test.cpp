// The reader takes from a parsed document what the DOM parser it once used
// held: every value each read call returns, for documents whose texts are
// split by CDATA sections, comments, processing instructions and entity
// references, whose attributes come from defaults and references, whose
// names carry prefixes, and whose characters lie outside the code page. The
// digests are those of the DOM reader's transcripts.

#include "entity_note.h"
#include "xml_redline_testing.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace
{

// Builds a text log of read results, one line per Add call with values separated by spaces. It
// hashes that log into a 64-bit digest, so all of a document's answers compare as one number.
class CTranscript
{
public:
    // The fold expression appends a space and then each value, choosing the Put overload by the
    // value's type; callers cast time values to long so they match an overload.
    template <typename... Values>
    void Add(const char* what, const Values&... values)
    {
        m_text += what;
        ((m_text += ' ', Put(values)), ...);
        m_text += '\n';
    }

    const std::string& Text() const { return m_text; }

    // Starts from a fixed 64-bit seed; for each byte it xors the byte in and multiplies by a fixed
    // odd constant, wrapping modulo 2^64. Any change to the text, including the order of its
    // lines, almost surely changes the digest.
    uint64_t Digest() const
    {
        uint64_t hash = 0xcbf29ce484222325ULL;
        for (const char c : m_text)
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        return hash;
    }

private:
    // A string is written in brackets. Bytes below 0x20, bytes 0x7F and above, backslash and
    // closing bracket become \xHH in lower-case hex. An empty string shows as [], a tab shows as
    // [\x09], and a ']' inside the value cannot end the bracket early.
    void Put(const std::string& text)
    {
        m_text += '[';
        for (const char c : text)
        {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte >= 0x7F || c == '\\' || c == ']')
            {
                static const char digits[] = "0123456789abcdef";
                m_text += "\\x";
                m_text += digits[byte >> 4];
                m_text += digits[byte & 15];
            }
            else
            {
                m_text += c;
            }
        }
        m_text += ']';
    }
    void Put(bool value) { m_text += value ? "true" : "false"; }
    void Put(int value) { m_text += std::to_string(value); }
    void Put(unsigned value) { m_text += std::to_string(value); }
    void Put(long value) { m_text += std::to_string(value); }
    // %.17g prints enough significant digits to tell any two doubles apart, so a change in the
    // last bit of a read value changes the transcript.
    void Put(double value)
    {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", value);
        m_text += text;
    }
    void Put(const char* text) { m_text += text; }

    std::string m_text;
};

// Calls every entity read on the same node, whatever kind of entity it is, and logs each result
// flag with its outputs. The transcript therefore also records what a call leaves in its outputs
// when it finds nothing.
void TranscribeEntity(CXmlRedlineIO& io, CPersistNode& entity, CTranscript& out)
{
    // -7 and the "unread" texts mark outputs the call never wrote, so a call that returns false
    // yet touches an output shows up in the log.
    int colour = -7, lineStyle = -7, layer = -7;
    double lineWidth = -7;
    std::time_t time = -7;
    std::string author = "unread";
    bool read = io.ReadEntityAttributes(entity, colour, lineWidth, lineStyle, layer, time, author);
    out.Add("attributes", read, colour, lineWidth, lineStyle, layer, static_cast<long>(time), author);

    double left = -7, bottom = -7, right = -7, top = -7;
    read = io.ReadExtents(entity, left, bottom, right, top);
    out.Add("extents", read, left, bottom, right, top);

    bool filled = false, hide = true, highlight = false;
    read = io.ReadFillType(entity, filled, hide, highlight);
    out.Add("fill", read, filled, hide, highlight);

    std::vector<CDPoint> points;
    read = io.ReadPointList(entity, points);
    out.Add("points", read, static_cast<int>(points.size()));
    for (const CDPoint& p : points)
        out.Add("point", p.X(), p.Y());

    int arrowType = -7, arrowEnds = -7;
    read = io.ReadArrows(entity, arrowType, arrowEnds);
    out.Add("arrows", read, arrowType, arrowEnds);

    double begin = -7, end = -7;
    read = io.ReadSweep(entity, begin, end);
    out.Add("sweep", read, begin, end);

    double orientation = -7, charHeight = -7;
    bool italic = false, bold = true, opaque = false;
    std::string font = "unread";
    // Author, colour, layer and time go back to their markers so the text-attribute line does not
    // show values left by the entity-attribute read.
    author = "unread";
    colour = layer = -7;
    time = -7;
    read = io.ReadTextAttributes(entity, colour, layer, time, author, orientation, italic, bold, opaque,
                                 charHeight, font);
    out.Add("text", read, colour, layer, static_cast<long>(time), author, orientation, italic, bold, opaque,
            charHeight, font);

    double x = -7, y = -7;
    read = io.ReadPoint(entity, x, y);
    out.Add("at", read, x, y);

    int count = -7;
    CPersistNodePtr lines = io.ReadTextLines(entity, count);
    out.Add("lines", lines != nullptr, count);
    if (lines != nullptr)
    {
        // Asks for indices from -1 to two past the count to log what ReadString answers outside
        // the valid range. The cap below 64 bounds the loop when a large count is stored.
        for (int i = -1; i <= count + 1 && i < 64; ++i)
        {
            std::string line = "unread";
            read = io.ReadString(*lines, i, line);
            out.Add("string", i, read, line);
        }
    }
    // ReadString is also asked on the entity node itself, for entities whose String children sit
    // directly inside the entity rather than under TextLines.
    for (int i = 0; i < 4; ++i)
    {
        std::string line = "unread";
        read = io.ReadString(entity, i, line);
        out.Add("own string", i, read, line);
    }

    // A default CEntityNote is logged field by field after ReadSavedView, whether or not a view
    // was found.
    CEntityNote note;
    read = io.ReadSavedView(entity, note);
    out.Add("view", read, note.m_isPdfView, note.m_rasterMode, note.m_orientation, note.m_monochrome,
            note.m_invert, note.m_viewedPage, note.m_ccrMode, static_cast<int>(note.m_layerStates.size()));
    for (const double v : note.m_clipWindow)
        out.Add("clip", v);
    // Only the first three entries of background and foreground are logged, one pair per line.
    for (int i = 0; i < 3; ++i)
        out.Add("rgb", static_cast<int>(note.m_background[static_cast<std::size_t>(i)]),
                static_cast<int>(note.m_foreground[static_cast<std::size_t>(i)]));
    for (const uint8_t state : note.m_layerStates)
        out.Add("state", static_cast<int>(state));
    out.Add("pdf", note.m_pageViewLayoutMode, note.m_pageViewPageNum, note.m_pageViewZoomType,
            note.m_pageViewZoom, note.m_pageViewX, note.m_pageViewY, note.m_overViewMode, note.m_overViewPos,
            note.m_overViewX, note.m_overViewY, note.m_rot);

    std::string title = "unread", message = "unread", hyperlink = "unread";
    read = io.ReadNote(entity, title, message, hyperlink);
    out.Add("note", read, title, message, hyperlink);
}

// Every read call's answer for the document, as the loader makes them and
// more.
CTranscript Transcribe(const std::string& bytes)
{
    CTranscript out;
    CXmlRedlineIO io;
    // A document that fails to open logs only "open false", and the transcript stops there.
    CPersistNodePtr root = io.OpenReadMemory(bytes);
    out.Add("open", root != nullptr);
    if (root == nullptr)
        return out;
    int major = -7, minor = -7, revision = -7;
    // Starts at 7 because the value is unsigned, so -7 would not fit as a marker.
    unsigned cookie = 7;
    std::string language = "unread", region = "unread";
    bool read = io.ReadHeader(*root, major, minor, revision, cookie, language, region);
    out.Add("header", read, major, minor, revision, cookie, language, region);

    int count = -7, current = -7;
    CPersistNodePtr table = io.ReadLayerTable(*root, count, current);
    out.Add("layers", table != nullptr, count, current);
    // Entries -1 through 3 are asked for, so out-of-range and absent entries show their answers
    // too; the palette and pages loops below do the same.
    for (int i = -1; table != nullptr && i <= 3; ++i)
    {
        std::string name = "unread", author = "unread";
        bool visible = false;
        std::time_t time = -7;
        read = io.ReadLayerEntry(*table, i, name, author, visible, time);
        out.Add("layer", i, read, name, author, visible, static_cast<long>(time));
    }
    count = -7;
    CPersistNodePtr palette = io.ReadPalette(*root, count);
    out.Add("palette", palette != nullptr, count);
    for (int i = -1; palette != nullptr && i <= 3; ++i)
    {
        int red = -7, green = -7, blue = -7;
        read = io.ReadPaletteEntry(*palette, i, red, green, blue);
        out.Add("colour", i, read, red, green, blue);
    }
    count = -7;
    CPersistNodePtr pages = io.ReadPages(*root, count);
    out.Add("pages", pages != nullptr, count);
    for (int i = -1; pages != nullptr && i <= 2; ++i)
    {
        CPersistNodePtr page = io.ReadPage(*pages, i);
        out.Add("page", i, page != nullptr);
        if (page == nullptr)
            continue;
        int code = 0;
        // Each call passes back the previous handle and overwrites code with the next entity's
        // type; a null handle ends the page.
        for (CPersistNodePtr entity = io.ReadNextEntity(*page, nullptr, code); entity != nullptr;
             entity = io.ReadNextEntity(*page, entity.get(), code))
        {
            out.Add("entity", code);
            TranscribeEntity(io, *entity, out);
        }
    }
    return out;
}

// A changemark whose note's texts are given, inside of each element.
std::string NoteEntity(const std::string& title, const std::string& message, const std::string& hyperlink)
{
    // The texts are pasted in unescaped, so markup in them such as CDATA, comments and references
    // becomes part of each element's content.
    return "<Changemark author=\"r\" colorindex=\"0\" layerindex=\"0\" linestyle=\"continuous\" "
           "linewidth=\"0.002\" time=\"5\"><Title>" +
           title + "</Title><Message>" + message + "</Message><Hyperlink>" + hyperlink +
           "</Hyperlink></Changemark>";
}

// A named document paired with the digest its transcript must hash to.
struct CCase
{
    const char* name;
    std::string document;
    uint64_t digest;
};

std::vector<CCase> Cases()
{
    std::vector<CCase> cases;
    // Each case stores the full document that XmlDocument builds from the given parts.
    auto add = [&](const char* name, const XmlParts& parts, uint64_t digest) {
        cases.push_back({name, XmlDocument(parts), digest});
    };

    XmlParts plain;
    // A note and a filled rectangle with plain texts and attributes.
    plain.entities = NoteEntity("title", "message", "link") +
                     "<Rectangle author=\"a\" colorindex=\"1\" filltype=\"filled\" layerindex=\"0\" "
                     "linestyle=\"dashed\" linewidth=\"0.01\" time=\"9\"><Extents><Left>0.1</Left>"
                     "<Bottom>0.2</Bottom><Right>0.3</Right><Top>0.4</Top></Extents></Rectangle>";
    add("plain", plain, 0xe5c8fe4a4b92111dULL);

    XmlParts cdata;
    // Texts split by CDATA sections at the start, middle and end, including an empty section.
    cdata.entities = NoteEntity("<![CDATA[a<b]]>tail", "head<![CDATA[mid]]>tail", "<![CDATA[]]>after");
    add("CDATA sections", cdata, 0x2b3ba20d4b92bbc8ULL);

    XmlParts comments;
    // Comments and processing instructions inside texts, alone or next to CDATA; the last
    // hyperlink is empty.
    comments.entities = NoteEntity("a<!--c-->b<!--d-->c", "<!--first-->x", "a<?pi data?>b") +
                        NoteEntity("<?pi?>after", "a<![CDATA[b]]><!--c-->d", "");
    add("comments and processing instructions", comments, 0x184ab3167e0f50e6ULL);

    XmlParts references;
    // Predefined references and decimal and hex character references, some beyond ASCII and some
    // to control characters.
    references.entities =
        NoteEntity("a&amp;b&lt;c&#65;&#x263A;d", "&#233;&#x20AC;&#x81;", "x&#10;y&#9;z&#13;");
    add("references", references, 0x0acd9ca3f6d78a35ULL);

    XmlParts internal;
    // The internal subset declares general entities: one empty, one holding a comment, and one
    // expanding to a whole Rectangle element. It also sets attribute defaults for Crossout, so the
    // empty Crossout element gets its attributes from the subset.
    internal.doctype = "<!DOCTYPE ZEMXMLRedlineDocument SYSTEM \"ZEMRedline-050101.dtd\" ["
                       "<!ENTITY e \"ent\"><!ENTITY empty \"\"><!ENTITY mixed \"m<!--c-->n\">"
                       "<!ENTITY rect '<Rectangle author=\"&e;\" colorindex=\"2\"/>'>"
                       "<!ATTLIST Crossout author CDATA \"defaulted\" colorindex CDATA \"3\">"
                       "]>";
    internal.entities = NoteEntity("x&e;y", "&empty;&empty;", "p&mixed;q") + "&rect;<Crossout/>&rect;" +
                        NoteEntity("&e;<![CDATA[c]]>", "<?p?>&e;", "&e;<?p?>&e;");
    // Entity references also appear in the header's region and language.
    internal.locale = "<Region>&e;</Region><Language>&e;&e;</Language>";
    add("internal subset entities and defaults", internal, 0x7d44c9e6d816f0c4ULL);

    XmlParts whitespace;
    // Padded layer names, a newline-only author, padded numbers, a padded layer index, an empty
    // name, and a time that is not a number.
    whitespace.layers = "\n  <LayerEntry layerindex=\"0\">\n    <LayerName>  spaced  </LayerName>\n"
                        "    <LayerAuthor>\n</LayerAuthor><Visible> true </Visible>"
                        "<Lastmodified> 12 </Lastmodified></LayerEntry>\n  "
                        "<LayerEntry layerindex=\" 1 \"><LayerName/><LayerAuthor></LayerAuthor>"
                        "<Visible>1</Visible><Lastmodified>x</Lastmodified></LayerEntry>";
    // Whitespace-only note texts, loose text between entities, and whitespace inside an attribute
    // value and inside point coordinates.
    whitespace.entities =
        "\n    " + NoteEntity(" ", "\t", "\r\n") + "\n    text between\n    " +
        "<Polyline author=\" a\tb\nc \" colorindex=\"0\" filltype=\"hide\" layerindex=\"0\" "
        "linestyle=\"dot\" linewidth=\" 0.5 \" time=\"1\">\n      <PointList pointcount=\"2\">\n"
        "        <Point>\n          <x> 1.5 </x>\n          <y>2</y>\n        </Point>\n"
        "        <Point><x>3</x><y>4</y></Point>\n      </PointList>\n    </Polyline>\n  ";
    add("whitespace", whitespace, 0x86e31030c706b6bcULL);

    XmlParts escapes;
    // Backslash sequences in attributes and strings, an empty String, and a numeric character
    // reference. TextLines declares linecount 3 but holds two String children.
    escapes.entities =
        "<UnformattedText author=\"a\\nb\" colorindex=\"0\" layerindex=\"0\" time=\"1\" orientation=\"0\" "
        "italic=\"true\" bold=\"FALSE\" opaquebox=\"1\" charheight=\"0.1\" font=\"Ar\\\\ial\">"
        "<String>one\\ntwo</String><String>back\\\\slash\\q</String><String/><String>&#x1F600;</String>"
        "</UnformattedText>"
        "<Text author=\"t\" colorindex=\"1\" layerindex=\"0\" time=\"2\" orientation=\"90\" italic=\"0\" "
        "bold=\"1\" opaquebox=\"0\" charheight=\"0.2\" font=\"F\"><Point><x>1</x><y>2</y></Point>"
        "<TextLines linecount=\"3\"><String>l1</String><String>l<![CDATA[2]]></String></TextLines></Text>";
    add("escapes and strings", escapes, 0xaf4b2931596b2342ULL);

    XmlParts prefixed;
    // A prefix declared in the subset and on the root, so a prefixed Rectangle with a prefixed
    // author sits beside an unprefixed one.
    prefixed.doctype = "<!DOCTYPE ZEMXMLRedlineDocument SYSTEM \"ZEMRedline-050101.dtd\" ["
                       "<!ATTLIST ZEMXMLRedlineDocument xmlns:p CDATA #IMPLIED>"
                       "<!ELEMENT p:Rectangle ANY><!ATTLIST p:Rectangle p:author CDATA #IMPLIED>"
                       "]>";
    // The root attributes carry the version numbers and the xmlns declaration for the prefix.
    prefixed.root = "majorversion=\"5\" minorversion=\"1\" revision=\"1\" xmlns:p=\"urn:p\"";
    prefixed.entities = "<p:Rectangle p:author=\"x\"/><Rectangle author=\"y\"/>";
    add("prefixes", prefixed, 0x78e078b5d0f10396ULL);

    XmlParts views;
    // A raster saved view with clip window, colours and layer-state blocks, one block starting
    // with a comment. There is also a PDF saved view whose last value is given in CDATA.
    views.entities =
        "<Changemark><SavedView rastermode=\"full\" orientation=\"270\" monochrome=\"true\" invert=\"0\" "
        "viewedpage=\"3\" enableCCR=\"1\"><Clipwindow><Left>1</Left><Bottom>2</Bottom><Right>3</Right>"
        "<Top>4</Top></Clipwindow><BackgroundRGB><Red>1</Red><Green>2</Green><Blue>3</Blue></BackgroundRGB>"
        "<ForegroundRGB><Red>4</Red><Green>5</Green><Blue>6</Blue></ForegroundRGB>"
        "<Imagelayerstates layercount=\"40\"><State32BitBlock>5</State32BitBlock>"
        "<State32BitBlock><!--c-->3</State32BitBlock></Imagelayerstates></SavedView>"
        "<Title>t</Title></Changemark>"
        "<HyperChangemark><PDFSavedView><PageViewLayoutMode>1</PageViewLayoutMode>"
        "<PageViewPageNum>2</PageViewPageNum><PageViewZoomType>3</PageViewZoomType>"
        "<PageViewZoom>4</PageViewZoom><PageViewX>5</PageViewX><PageViewY>6</PageViewY>"
        "<OverViewMode>7</OverViewMode><OverViewPos>8</OverViewPos><OverViewX>9</OverViewX>"
        "<OverViewY>10</OverViewY><Rot><![CDATA[11]]></Rot></PDFSavedView><Title/></HyperChangemark>";
    add("saved views", views, 0xfbf384b75b7e602fULL);

    XmlParts groups;
    // A group holding a nested entity, then each other entity kind, some carrying sweep or arrow
    // values.
    groups.entities = "<EntityGroup><Entities><Line author=\"in\"/></Entities></EntityGroup>"
                      "<Sketch/><Arc><Sweep><BeginAngle>1</BeginAngle><EndAngle>2</EndAngle></Sweep></Arc>"
                      "<Arrow arrowtype=\"filledpoly\" arrowends=\"both\"/><Line arrowtype=\"caret\" "
                      "arrowends=\"bothends\"/><Cloud/><Polygon/><Ellipse/>";
    add("every kind", groups, 0xb42eb008460e292eULL);
    return cases;
}

} // namespace

// Each document's transcript must hash to its recorded digest. On a mismatch the actual digest in
// hex and the full transcript are printed, so the differing read can be found.
TEST_F(XmlRedlineTest, EveryReadAnswersAsTheDomReaderDid)
{
    for (const CCase& c : Cases())
    {
        const CTranscript transcript = Transcribe(c.document);
        EXPECT_EQ(transcript.Digest(), c.digest)
            << c.name << " (0x" << std::hex << transcript.Digest() << std::dec << ")\n"
            << transcript.Text();
    }
}
