/*
 * Writes a markup document holding one entity of each kind through CMarkupPersist, and copies a
 * document read by one persist object into another, part by part, so a test can compare a written
 * file with its rewritten copy. WriteEveryKind builds the header, layer table, palette and two
 * pages, filling the first through WriteShapes, WriteGroup, WriteChangemarks and WriteTexts.
 * CopyXmlDocument reads the same sections back in the same order and writes each, with
 * CopyEntities and CopyEntity recursing into groups. Every node opened with WriteEntity,
 * WriteEntities, WriteTextLines, WriteLayerTable, WritePalette, WritePages or WritePage is closed
 * with its matching End call before its parent is. Counts read from a file are capped at
 * kMostEntries, and RewriteXml runs the whole copy from bytes in memory to a string.
 */
#include "xml_redline_walk.h"

#include "entity_note.h"
#include "vector_entity.h"
#include "xml_redline_io.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <sstream>
#include <vector>

namespace
{

// No file of the tests holds more entries than this; a count beyond is a
// fuzzed one.
constexpr int kMostEntries = 10000;

// The attributes shared by drawn entities, bundled so each writer states them in one initializer
// for WriteEntityAttributes; author must outlive the call that uses it.
struct Attributes
{
    int colour;
    double width;
    int style;
    int layer;
    std::time_t time;
    const char* author;
};

// Opens an entity node of the given code under parent and writes the shared attributes when given.
// Groups pass null, matching CopyEntity, which neither reads nor writes these attributes for a
// group. The caller closes the returned node with EndEntity.
CPersistNodePtr Entity(CMarkupPersist& persist, CPersistNode& parent, int code, const Attributes* attributes)
{
    CPersistNodePtr entity = persist.WriteEntity(parent, nullptr, code);
    if (attributes != nullptr)
        persist.WriteEntityAttributes(*entity, attributes->colour, attributes->width, attributes->style,
                                      attributes->layer, attributes->time, attributes->author);
    return entity;
}

// A group inside a group: the outer one holds an inner group with one line, then a rectangle, so
// copying recurses through CopyEntities two levels deep. Each member list is ended before its
// group, and the inner group is closed before the rectangle is written into the outer list.
void WriteGroup(CMarkupPersist& persist, CPersistNode& parent)
{
    CPersistNodePtr outer = Entity(persist, parent, MarkupEntityGroup, nullptr);
    persist.WriteExtents(*outer, 0.1, 0.1, 0.6, 0.5);
    CPersistNodePtr outerMembers = persist.WriteEntities(*outer);
    {
        CPersistNodePtr inner = Entity(persist, *outerMembers, MarkupEntityGroup, nullptr);
        persist.WriteExtents(*inner, 0.1, 0.1, 0.3, 0.3);
        CPersistNodePtr innerMembers = persist.WriteEntities(*inner);
        const Attributes line{0, 0.002, 1, 0, 1700000100, "reviewer"};
        CPersistNodePtr member = Entity(persist, *innerMembers, MarkupEntityLine, &line);
        persist.WriteArrows(*member, 0, 0);
        persist.WritePointList(*member, {CDPoint(0.1, 0.1), CDPoint(0.3, 0.3)});
        persist.EndEntity(*member);
        persist.EndEntities(*innerMembers);
        persist.EndEntity(*inner);
    }
    {
        const Attributes box{1, 0.004, 0, 0, 1700000200, "reviewer"};
        CPersistNodePtr member = Entity(persist, *outerMembers, MarkupEntityRectangle, &box);
        persist.WriteFillType(*member, true, false, false);
        persist.WriteExtents(*member, 0.4, 0.2, 0.6, 0.5);
        persist.EndEntity(*member);
    }
    persist.EndEntities(*outerMembers);
    persist.EndEntity(*outer);
}

// Two changemarks with the same attributes: a plain one whose saved view sets the drawing-view
// fields of CEntityNote, and a hyper one whose saved view sets the page-view fields instead. The
// notes carry bytes above 127, a line break, a backslash and the characters & and <, and the two
// hyperlinks are one empty and one not.
void WriteChangemarks(CMarkupPersist& persist, CPersistNode& parent)
{
    const Attributes mark{2, 0.003, 1, 1, 1700000300, "Zo\xEB \x80"};
    CEntityNote view;
    view.m_clipWindow = {0.125, 0.25, 0.75, 0.875};
    view.m_orientation = 3;
    view.m_rasterMode = 2;
    view.m_monochrome = true;
    view.m_viewedPage = 4;
    view.m_background = {255, 254, 253};
    view.m_foreground = {1, 2, 3};
    // Every index divisible by 3 gets a 1: indices 0, 3, ..., 39 give 14 ones among the 40 states.
    for (int i = 0; i < 40; ++i)
        view.m_layerStates.push_back(i % 3 == 0 ? 1 : 0);
    view.m_ccrMode = 2;
    CPersistNodePtr changemark = Entity(persist, parent, MarkupEntityChangemark, &mark);
    persist.WriteExtents(*changemark, 0.7, 0.7, 0.72, 0.72);
    persist.WriteSavedView(*changemark, view);
    // The empty third argument is the hyperlink; the hyper changemark below gives a non-empty one.
    persist.WriteNote(*changemark, "Check \x93this\x94", "First line\nsecond line\\with a backslash & more",
                      "");
    persist.EndEntity(*changemark);

    CEntityNote pdf;
    pdf.m_isPdfView = true;
    pdf.m_pageViewLayoutMode = 1;
    pdf.m_pageViewPageNum = 2;
    pdf.m_pageViewZoomType = 3;
    pdf.m_pageViewZoom = 150;
    pdf.m_pageViewX = -20;
    pdf.m_pageViewY = 30;
    pdf.m_overViewMode = 1;
    pdf.m_overViewPos = 2;
    pdf.m_overViewX = 40;
    pdf.m_overViewY = -50;
    pdf.m_rot = 90;
    CPersistNodePtr hyper = Entity(persist, parent, MarkupEntityHyperChangemark, &mark);
    persist.WriteExtents(*hyper, 0.8, 0.1, 0.82, 0.12);
    persist.WriteSavedView(*hyper, pdf);
    persist.WriteNote(*hyper, "Link", "", "http://example.com/a?b=1&c=2");
    persist.EndEntity(*hyper);
}

// Text entities skip the Entity helper and write WriteTextAttributes instead of the shared
// attributes. The formatted text has a position and a list of two lines; the unformatted one has
// extents and a single string with a tab, a newline and a backslash.
void WriteTexts(CMarkupPersist& persist, CPersistNode& parent)
{
    CPersistNodePtr text = persist.WriteEntity(parent, nullptr, MarkupEntityText);
    persist.WriteTextAttributes(*text, 1, 0, 1700000400, "reviewer", 0.0, true, false, true, 0.02, "Arial");
    persist.WritePoint(*text, 0.2, 0.9);
    // The count given here matches the two WriteString calls that follow; CopyEntity reads back no
    // more lines than the count the file declares.
    CPersistNodePtr lines = persist.WriteTextLines(*text, 2);
    persist.WriteString(*lines, "Caf\xE9 \x80 5");
    persist.WriteString(*lines, "<second> line");
    persist.EndTextLines(*lines);
    persist.EndEntity(*text);

    CPersistNodePtr unformatted = persist.WriteEntity(parent, nullptr, MarkupEntityUnformattedText);
    persist.WriteTextAttributes(*unformatted, 2, 1, 1700000500, "Zo\xEB \x80", 90.0, false, true, false,
                                0.015, "Times New Roman");
    persist.WriteExtents(*unformatted, 0.3, 0.6, 0.5, 0.65);
    persist.WriteString(*unformatted, "Tab\there\nand C:\\path");
    persist.EndEntity(*unformatted);
}

// One entity of each drawn shape, each written with the parts CopyEntity copies for its code. The
// fills table drives polyline, rectangle, ellipse and polygon, adding a point list only where
// points is set; cloud and crossout take extents alone and a zero width.
void WriteShapes(CMarkupPersist& persist, CPersistNode& parent)
{
    // Shared by the sketch, the polyline and the polygon.
    const std::vector<CDPoint> points = {CDPoint(0.1, 0.2), CDPoint(0.1234567, 0.5), CDPoint(0.4, 0.45)};
    {
        const Attributes line{0, 0.001, 1, 0, 1700000001, "reviewer"};
        CPersistNodePtr entity = Entity(persist, parent, MarkupEntityLine, &line);
        persist.WriteArrows(*entity, 0, 0);
        persist.WritePointList(*entity, {CDPoint(0.0, 0.0), CDPoint(1.0, 1.0)});
        persist.EndEntity(*entity);
    }
    {
        const Attributes arrow{1, 0.05, 2, 0, 1700000002, "reviewer"};
        CPersistNodePtr entity = Entity(persist, parent, MarkupEntityArrow, &arrow);
        persist.WriteArrows(*entity, 4, 2);
        persist.WritePointList(*entity, {CDPoint(0.5, 0.5), CDPoint(0.75, 0.25)});
        persist.EndEntity(*entity);
    }
    {
        const Attributes sketch{2, 0.002, 3, 0, 1700000003, "reviewer"};
        CPersistNodePtr entity = Entity(persist, parent, MarkupEntitySketch, &sketch);
        persist.WriteExtents(*entity, 0.1, 0.2, 0.4, 0.5);
        persist.WritePointList(*entity, points);
        persist.EndEntity(*entity);
    }
    {
        const Attributes arc{0, 0.002, 4, 0, 1700000004, "reviewer"};
        CPersistNodePtr entity = Entity(persist, parent, MarkupEntityArc, &arc);
        persist.WriteExtents(*entity, 0.2, 0.2, 0.4, 0.3);
        persist.WriteSweep(*entity, 30.0, 300.5);
        persist.EndEntity(*entity);
    }
    // Each row gives a code, its three fill flags, and whether the entity also takes the point
    // list.
    const struct
    {
        int code;
        bool filled, hide, highlight;
        bool points;
    } fills[] = {
        {MarkupEntityPolyline, false, false, false, true},
        {MarkupEntityRectangle, true, false, false, false},
        {MarkupEntityEllipse, true, false, true, false},
        {MarkupEntityPolygon, true, true, false, true},
    };
    for (const auto& fill : fills)
    {
        // The time is offset by the entity code, so the four entities carry four different times.
        const Attributes attributes{1, 0.003, 0, 1, 1700000010 + fill.code, "Zo\xEB \x80"};
        CPersistNodePtr entity = Entity(persist, parent, fill.code, &attributes);
        persist.WriteFillType(*entity, fill.filled, fill.hide, fill.highlight);
        persist.WriteExtents(*entity, 0.1, 0.2, 0.4, 0.5);
        if (fill.points)
            persist.WritePointList(*entity, points);
        persist.EndEntity(*entity);
    }
    for (const int code : {MarkupEntityCloud, MarkupEntityCrossout})
    {
        const Attributes attributes{2, 0.0, 1, 0, 1700000020 + code, "reviewer"};
        CPersistNodePtr entity = Entity(persist, parent, code, &attributes);
        persist.WriteExtents(*entity, 0.5, 0.5, 0.9, 0.8);
        persist.EndEntity(*entity);
    }
}

// Copying.

bool CopyEntities(CMarkupPersist& reader, CPersistNode& parent, CMarkupPersist& writer,
                  CPersistNode& entities);

// Each Copy helper reads one part of the input entity and writes it to the output only when the
// read succeeds; false tells the caller that part is missing, and nothing is written for it.
bool CopyExtents(CMarkupPersist& reader, CPersistNode& in, CMarkupPersist& writer, CPersistNode& out)
{
    double left = 0.0, bottom = 0.0, right = 0.0, top = 0.0;
    if (!reader.ReadExtents(in, left, bottom, right, top))
        return false;
    writer.WriteExtents(out, left, bottom, right, top);
    return true;
}

bool CopyPoints(CMarkupPersist& reader, CPersistNode& in, CMarkupPersist& writer, CPersistNode& out)
{
    std::vector<CDPoint> points;
    if (!reader.ReadPointList(in, points))
        return false;
    writer.WritePointList(out, points);
    return true;
}

bool CopyFill(CMarkupPersist& reader, CPersistNode& in, CMarkupPersist& writer, CPersistNode& out)
{
    bool filled = false, hide = false, highlight = false;
    if (!reader.ReadFillType(in, filled, hide, highlight))
        return false;
    writer.WriteFillType(out, filled, hide, highlight);
    return true;
}

bool CopyTextAttributes(CMarkupPersist& reader, CPersistNode& in, CMarkupPersist& writer, CPersistNode& out)
{
    int colour = 0, layer = 0;
    std::time_t time = 0;
    std::string author, font;
    double orientation = 0.0, height = 0.0;
    bool italic = false, bold = false, opaque = false;
    if (!reader.ReadTextAttributes(in, colour, layer, time, author, orientation, italic, bold, opaque, height,
                                   font))
        return false;
    writer.WriteTextAttributes(out, colour, layer, time, author, orientation, italic, bold, opaque, height,
                               font);
    return true;
}

// Opens an output entity of the same code, copies the shared attributes for every code except the
// group and codes from MarkupEntityText up, then copies the parts the switch lists for the code.
// An unlisted code gets an empty entity. A failed part sets ok to false but copying goes on, so
// the output keeps every part that could be read.
bool CopyEntity(CMarkupPersist& reader, CPersistNode& in, int code, CMarkupPersist& writer,
                CPersistNode& parent)
{
    CPersistNodePtr out = writer.WriteEntity(parent, nullptr, code);
    if (out == nullptr)
        return false;
    bool ok = true;
    // Text codes carry their attributes through CopyTextAttributes below instead.
    if (code != MarkupEntityGroup && code < MarkupEntityText)
    {
        int colour = 0, style = 1, layer = 0;
        double width = 0.0;
        std::time_t time = 0;
        std::string author;
        if (reader.ReadEntityAttributes(in, colour, width, style, layer, time, author))
            writer.WriteEntityAttributes(*out, colour, width, style, layer, time, author);
        else
            ok = false;
    }
    switch (code)
    {
        case MarkupEntityLine:
        case MarkupEntityArrow:
        {
            int type = 0, ends = 0;
            if (reader.ReadArrows(in, type, ends))
                writer.WriteArrows(*out, type, ends);
            else
                ok = false;
            // ok stays on the right of && so CopyPoints still runs after a failed arrow read;
            // written the other way round, the points would be skipped.
            ok = CopyPoints(reader, in, writer, *out) && ok;
            break;
        }
        case MarkupEntitySketch:
            ok = CopyExtents(reader, in, writer, *out) && ok;
            ok = CopyPoints(reader, in, writer, *out) && ok;
            break;
        case MarkupEntityArc:
        {
            ok = CopyExtents(reader, in, writer, *out) && ok;
            double begin = 0.0, end = 0.0;
            if (reader.ReadSweep(in, begin, end))
                writer.WriteSweep(*out, begin, end);
            else
                ok = false;
            break;
        }
        case MarkupEntityPolyline:
        case MarkupEntityPolygon:
            ok = CopyFill(reader, in, writer, *out) && ok;
            ok = CopyExtents(reader, in, writer, *out) && ok;
            ok = CopyPoints(reader, in, writer, *out) && ok;
            break;
        case MarkupEntityRectangle:
        case MarkupEntityEllipse:
            ok = CopyFill(reader, in, writer, *out) && ok;
            ok = CopyExtents(reader, in, writer, *out) && ok;
            break;
        case MarkupEntityCloud:
        case MarkupEntityCrossout:
            ok = CopyExtents(reader, in, writer, *out) && ok;
            break;
        case MarkupEntityGroup:
        {
            ok = CopyExtents(reader, in, writer, *out) && ok;
            CPersistNodePtr members = writer.WriteEntities(*out);
            // The member list must exist before recursing; CopyEntities then walks the children of
            // the input group, so the nesting depth follows the file.
            ok = members != nullptr && CopyEntities(reader, in, writer, *members) && ok;
            if (members != nullptr)
                writer.EndEntities(*members);
            break;
        }
        case MarkupEntityChangemark:
        case MarkupEntityHyperChangemark:
        {
            ok = CopyExtents(reader, in, writer, *out) && ok;
            CEntityNote note;
            // A missing saved view leaves the copy without one and does not fail it, unlike a
            // missing note.
            if (reader.ReadSavedView(in, note))
                writer.WriteSavedView(*out, note);
            std::string title, message, hyperlink;
            if (reader.ReadNote(in, title, message, hyperlink))
                writer.WriteNote(*out, title, message, hyperlink);
            else
                ok = false;
            break;
        }
        case MarkupEntityText:
        {
            ok = CopyTextAttributes(reader, in, writer, *out) && ok;
            double x = 0.0, y = 0.0;
            if (reader.ReadPoint(in, x, y))
                writer.WritePoint(*out, x, y);
            else
                ok = false;
            int count = 0;
            if (CPersistNodePtr lines = reader.ReadTextLines(in, count))
            {
                CPersistNodePtr outLines = writer.WriteTextLines(*out, count);
                std::string line;
                // Stops at the declared count, at kMostEntries or at the first line that cannot be
                // read: a fuzzed count of 20000 copies at most 10000 lines, though WriteTextLines
                // was already given 20000.
                for (int i = 0; i < count && i < kMostEntries && reader.ReadString(*lines, i, line); ++i)
                    writer.WriteString(*outLines, line);
                writer.EndTextLines(*outLines);
            }
            else
                ok = false;
            break;
        }
        case MarkupEntityUnformattedText:
        {
            ok = CopyTextAttributes(reader, in, writer, *out) && ok;
            ok = CopyExtents(reader, in, writer, *out) && ok;
            std::string text;
            // Index 0 reads the one string the unformatted text holds directly, with no line list
            // around it.
            if (reader.ReadString(in, 0, text))
                writer.WriteString(*out, text);
            else
                ok = false;
            break;
        }
        default:
            break;
    }
    writer.EndEntity(*out);
    return ok;
}

// Walks the children of parent with ReadNextEntity, passing the child before to get the next one,
// and copies each into entities. previous keeps that child alive across the call; the walk ends
// when no node comes back. Every child is copied even after a failure, and false is returned if
// any copy failed.
bool CopyEntities(CMarkupPersist& reader, CPersistNode& parent, CMarkupPersist& writer,
                  CPersistNode& entities)
{
    bool ok = true;
    int code = 0;
    CPersistNodePtr previous;
    while (CPersistNodePtr entity = reader.ReadNextEntity(parent, previous.get(), code))
    {
        ok = CopyEntity(reader, *entity, code, writer, entities) && ok;
        previous = std::move(entity);
    }
    return ok;
}

} // namespace

// Two pages, the second with an empty entity list, so an empty page is written as well. The layer
// entries carry markup characters and bytes above 127 in their names and authors.
void WriteEveryKind(CMarkupPersist& persist, std::ostream& out)
{
    CPersistNodePtr root = persist.CreateDocument("every kind", out);
    persist.WriteHeader(*root, 5, 1, 1, 4294967295u, "English", "USA");
    {
        CPersistNodePtr table = persist.WriteLayerTable(*root, 2, 1);
        persist.WriteLayerEntry(*table, 0, "markup", "reviewer", true, 1700000000);
        persist.WriteLayerEntry(*table, 1, "Notes & <more>", "Zo\xEB \x80", false, 3000000000);
        persist.EndLayerTable(*table);
    }
    {
        CPersistNodePtr palette = persist.WritePalette(*root, 3);
        persist.WritePaletteEntry(*palette, 0, 255, 0, 0);
        persist.WritePaletteEntry(*palette, 1, 0, 128, 255);
        persist.WritePaletteEntry(*palette, 2, 64, 64, 64);
        persist.EndPalette(*palette);
    }
    CPersistNodePtr pages = persist.WritePages(*root, 2);
    for (int index = 0; index < 2; ++index)
    {
        CPersistNodePtr page = persist.WritePage(*pages, index);
        CPersistNodePtr entities = persist.WriteEntities(*page);
        if (index == 0)
        {
            WriteShapes(persist, *entities);
            WriteGroup(persist, *entities);
            WriteChangemarks(persist, *entities);
            WriteTexts(persist, *entities);
        }
        persist.EndEntities(*entities);
        persist.EndPage(*page);
    }
    persist.EndPages(*pages);
    persist.WriteDocument(*root);
}

// Copies the header, layer table, palette and pages in that order. A section that cannot be read
// makes the result false and is left out of the copy, and the document is still written. The
// header is written even when reading it fails, then with zeros and empty strings.
bool CopyXmlDocument(CMarkupPersist& reader, CPersistNode& root, CMarkupPersist& writer, std::ostream& out)
{
    bool ok = true;
    CPersistNodePtr outRoot = writer.CreateDocument("copy", out);
    if (outRoot == nullptr)
        return false;
    int major = 0, minor = 0, revision = 0;
    unsigned cookie = 0;
    std::string language, region;
    ok = reader.ReadHeader(root, major, minor, revision, cookie, language, region) && ok;
    writer.WriteHeader(*outRoot, major, minor, revision, cookie, language, region);

    // count is reused by the layer table, the palette and the pages, each passing it to its Read
    // call before its loop.
    int count = 0, current = 0;
    if (CPersistNodePtr table = reader.ReadLayerTable(root, count, current))
    {
        CPersistNodePtr outTable = writer.WriteLayerTable(*outRoot, count, current);
        std::string name, author;
        bool visible = false;
        std::time_t time = 0;
        // As with text lines, the loop ends at the count, at kMostEntries or at the first entry
        // that cannot be read.
        for (int i = 0;
             i < count && i < kMostEntries && reader.ReadLayerEntry(*table, i, name, author, visible, time);
             ++i)
            writer.WriteLayerEntry(*outTable, i, name, author, visible, time);
        writer.EndLayerTable(*outTable);
    }
    else
        ok = false;

    if (CPersistNodePtr palette = reader.ReadPalette(root, count))
    {
        CPersistNodePtr outPalette = writer.WritePalette(*outRoot, count);
        int red = 0, green = 0, blue = 0;
        for (int i = 0;
             i < count && i < kMostEntries && reader.ReadPaletteEntry(*palette, i, red, green, blue); ++i)
            writer.WritePaletteEntry(*outPalette, i, red, green, blue);
        writer.EndPalette(*outPalette);
    }
    else
        ok = false;

    if (CPersistNodePtr pages = reader.ReadPages(root, count))
    {
        CPersistNodePtr outPages = writer.WritePages(*outRoot, count);
        // A page that cannot be read ends the loop, so the copy may hold fewer pages than the
        // count given to WritePages.
        for (int i = 0; i < count && i < kMostEntries; ++i)
        {
            CPersistNodePtr page = reader.ReadPage(*pages, i);
            if (page == nullptr)
                break;
            CPersistNodePtr outPage = writer.WritePage(*outPages, i);
            CPersistNodePtr entities = writer.WriteEntities(*outPage);
            ok = CopyEntities(reader, *page, writer, *entities) && ok;
            writer.EndEntities(*entities);
            writer.EndPage(*outPage);
        }
        writer.EndPages(*outPages);
    }
    else
        ok = false;
    writer.WriteDocument(*outRoot);
    return ok;
}

// Returns false only when the bytes do not open as a document. Once they do, out receives whatever
// CopyXmlDocument wrote and true is returned, whether or not every part was copied.
bool RewriteXml(std::string_view bytes, std::string& out)
{
    CXmlRedlineIO reader;
    CPersistNodePtr root = reader.OpenReadMemory(bytes);
    if (root == nullptr)
        return false;
    // A second persist object of its own writes the copy, so the reader stays on the opened
    // document.
    CXmlRedlineIO writer;
    std::ostringstream copy;
    CopyXmlDocument(reader, *root, writer, copy);
    out = copy.str();
    return true;
}
