// The review road on the second sheet of the IRD package, step by step in
// one control as a reviewer goes: markup drawn with every tool, saved and
// opened again, exported, printed, and read by the viewer program. Each step
// builds on the ones before; run alone, a step first runs those.

#include "road_support.h"

#include "dxf_writer.h"
#include "pdf_page.h"
#include "pdf_picture.h"
#include "win_canvas_support.h"

#include <crvkrnl.h>
#include <kernel_standin.h>
#include <markup_cloud.h>
#include <markup_document.h>
#include <markup_exception.h>
#include <markup_page.h>
#include <markup_set.h>
#include <opendwg.h>
#include <standin.h>
#include <standin_user.h>
#include <vector_text.h>
#include <win_canvas.h>
#include <xml_redline_io.h>

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <sstream>
#include <string_view>

namespace road
{
namespace
{

constexpr int kReviewWidth = 600;
constexpr int kReviewHeight = 400;
std::string Ird()
{
    return Sample("1 - IRD Addition.dwf");
}

// Tools by DISPID, as the container calls them.
struct CGesture
{
    DISPID tool;
    const char* what;
    double x0, y0, x1, y1; // a drag between page points, or a click at the first
};

// What the reviewer draws on the sheet (page points, y upwards), each tool
// after a change of the view.
const CGesture kGestures[] = {
    {DISPID_KX_LINETOOL, "line", 0.10, 0.62, 0.30, 0.78},
    {DISPID_KX_ARCTOOL, "arc", 0.34, 0.58, 0.48, 0.72},
    {DISPID_KX_RECTANGLETOOL, "rectangle", 0.56, 0.58, 0.70, 0.70},
    {DISPID_KX_ELLIPSETOOL, "ellipse", 0.10, 0.30, 0.24, 0.44},
    {DISPID_KX_CLOUDTOOL, "cloud", 0.30, 0.30, 0.44, 0.44},
    {DISPID_KX_NOTETOOL, "note", 0.50, 0.30, 0.58, 0.38},
    {DISPID_KX_TEXTTOOL, "text", 0.73, 0.66, 0.73, 0.66},
};

// The note the changemark's dialog is given (dialog 232: name 217, text
// 219, hyperlink 231).
constexpr const char* kNoteName = "Grid";
constexpr const char* kNoteText = "Check the column grid";
constexpr const char* kNoteLink = "https://example.com/grid";
constexpr const char* kTyped = "Verify";

// The rectangle and the text are selected by a window around them and
// moved down and to the left, twice.
constexpr double kSelectFrom[2] = {0.54, 0.50};
constexpr double kSelectTo[2] = {0.97, 0.90};
constexpr double kMoveBy[2] = {-0.02, -0.04};

// The sheet with the markup as the reviewer leaves it: unturned, whole. The
// view alone: which tool-bar buttons are enabled follows the zoom commands
// that came before.
constexpr const char* kReviewPicture = "review-sheet-2";
constexpr int kSheet = 2;

// What the markup file holds of each entity drawn on the sheet, in the
// order drawn: kind, layer, author, colour, line width, fill, then the
// note's name, text and hyperlink or the text's lines, face and weight.
const char* const kDrawn[] = {
    "Line on Review by tester, 255 0 0, width 0",
    "Arc on Review by tester, 255 0 0, width 0",
    "Rectangle on Review by tester, 128 0 0, width 0.008, filled",
    "Ellipse on Review by tester, 255 0 0, width 0, filled",
    "Cloud on Review by tester, 255 0 0, width 0",
    ("Changemark on Review by tester, 255 0 0, width 0, filled, note Grid: Check the column grid "
     "(https://example.com/grid)"),
    "Text on Review by tester, 128 0 0, Arial bold: Verify",
    "Line on Second by tester, 128 0 0, width 0.008",
};

// Every event after its Pre* event: the markup and print events come in
// pairs, the Pre* event first (a cancelled one alone).
testing::AssertionResult EventsPaired(const std::vector<CRoadEvent>& events)
{
    const std::map<std::string, std::string> pairs = {
        {"NewMarkupCreated", "PreNewMarkup"}, {"MarkupOpened", "PreOpenMarkup"},
        {"MarkupSaved", "PreSaveMarkup"},     {"MarkupClosed", "PreCloseMarkup"},
        {"ViewPrinted", "PrePrintView"},
    };
    std::string last;
    for (const CRoadEvent& event : events)
    {
        const bool pre = event.name.rfind("Pre", 0) == 0;
        auto pair = pairs.find(event.name);
        if (pair != pairs.end() && last != pair->second)
            return testing::AssertionFailure()
                   << event.name << " came after " << (last.empty() ? "nothing" : last) << ", not after "
                   << pair->second;
        if (pre || pair != pairs.end())
            last = event.name;
    }
    return testing::AssertionSuccess();
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An entity as kDrawn describes it.
std::string Describe(CVectorEntity& entity, const CMarkupDocument& document)
{
    const CVectEntityProp& p = entity.Properties();
    std::ostringstream out;
    // A hyperlink changemark is a changemark to the reviewer.
    out << (entity.TypeCode() == MarkupEntityHyperChangemark ? std::string_view("Changemark")
                                                             : MarkupEntityElementName(entity.TypeCode()));
    out << " on " << document.LayerName(p.Layer()) << " by " << p.Author() << ", ";
    const std::vector<CVColor>& palette = document.Palette();
    if (p.Color() >= 0 && static_cast<size_t>(p.Color()) < palette.size())
    {
        const CVColor& colour = palette[static_cast<size_t>(p.Color())];
        out << int(colour.Red()) << " " << int(colour.Green()) << " " << int(colour.Blue());
    }
    else
    {
        out << "colour " << p.Color();
    }
    if (CVectorText* text = entity.AsText())
    {
        out << ", " << p.FontFace() << (p.IsBold() ? " bold" : "") << (p.IsItalic() ? " italic" : "") << ":";
        out << " " << text->Text();
        return out.str();
    }
    out << ", width " << p.LineWidth();
    if (p.IsFilled())
        out << ", filled";
    std::string title, message, link;
    if (entity.GetNoteTexts(title, message, link))
        out << ", note " << title << ": " << message << " (" << link << ")";
    return out.str();
}

class RoadReview : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_world = new CRoadWorld;
        s_control = new CRoadControl(kReviewWidth, kReviewHeight);
    }
    static void TearDownTestSuite()
    {
        delete s_control;
        s_control = nullptr;
        delete s_world;
        s_world = nullptr;
    }

    static CRoadControl& Control() { return *s_control; }
    static HMODULE Library() { return GetModuleHandleA("keplanx.ocx"); }

    // Runs the steps before this one that have not run; false when one of
    // them failed (then this one fails too, naming it).
    bool Reach(int step)
    {
        for (int earlier = s_done + 1; earlier < step; ++earlier)
        {
            SCOPED_TRACE("the road's step " + std::to_string(earlier) + ", run first");
            RunStep(earlier);
            if (HasFailure())
                break;
        }
        return !HasFailure();
    }
    void RunStep(int step)
    {
        if (s_failed != 0)
        {
            ADD_FAILURE() << "step " << s_failed << " failed before";
            return;
        }
        switch (step)
        {
            case 2:
                DrawMarkup();
                break;
            case 3:
                SaveAndReopen();
                break;
            case 4:
                Export();
                break;
            case 5:
                PrintSheets();
                break;
            case 6:
                RunProgram();
                break;
            default:
                break;
        }
        // Every dialog and box of the step was answered by its script.
        EXPECT_THAT(StandInScriptReport(), testing::IsEmpty()) << "step " << step;
        if (HasFailure())
            s_failed = step;
        s_done = step;
    }

    // Turns and zooms the view as the reviewer does between tools.
    void ChangeView(int gesture)
    {
        switch (gesture % 3)
        {
            case 0:
                EXPECT_EQ(Control().Method(DISPID_KX_ZOOMIN), S_OK);
                break;
            case 1:
            {
                const CGesture& next = kGestures[gesture];
                EXPECT_EQ(Control().Method(DISPID_KX_SETCURRENTVIEW,
                                           {Double(next.x0 - 0.12), Double(next.y0 - 0.1),
                                            Double(next.x1 + 0.12), Double(next.y1 + 0.1)}),
                          S_OK);
                break;
            }
            default:
                EXPECT_EQ(Control().Method(DISPID_KX_ZOOMEXTENTS), S_OK);
                break;
        }
        Pump();
    }

    void DrawMarkup();
    void SaveAndReopen();
    void Export();
    void PrintSheets();
    void RunProgram();
    // The sheet's paper in inches as the kernel holds it for the view.
    static testing::AssertionResult SheetPaper(double paper[4]);

    // A markup file read as the markup library reads it.
    struct CReadMarkup
    {
        CMarkupSet set;
        CMarkupDocument* document = nullptr;
    };
    static testing::AssertionResult ReadMarkup(const std::string& path, CReadMarkup& read);
    // The descriptions of the entities on the sheet.
    static std::vector<std::string> Described(CMarkupDocument& document);
    // Both views of the controls draw the same pixels.
    static testing::AssertionResult SamePicture(HWND a, HWND b);

    // A, the markup file the reviewer saved.
    static std::string s_markup;
    static CRoadWorld* s_world;
    static CRoadControl* s_control;
    static int s_done;
    static int s_failed;
    // The quarter turns of the view while the markup is drawn.
    static constexpr int kTurns = 1;
};

std::string RoadReview::s_markup;
CRoadWorld* RoadReview::s_world = nullptr;
CRoadControl* RoadReview::s_control = nullptr;
int RoadReview::s_done = 1;
int RoadReview::s_failed = 0;

void RoadReview::DrawMarkup()
{
    ASSERT_TRUE(s_world->Ready());
    ASSERT_TRUE(Control().Created());
    ASSERT_TRUE(Control().Open(Ird()));
    ASSERT_EQ(Control().Put(DISPID_KX_CURRENTPAGE, Long(2)), S_OK);
    Pump();
    ASSERT_EQ(Control().Method(DISPID_KX_SETAUTHORNAME, {Text("tester")}), S_OK);
    ASSERT_EQ(Control().Method(DISPID_KX_NEWMARKUP, {Text("Review"), Text("tester")}), S_OK);
    Pump();
    ASSERT_EQ(Control().Method(DISPID_KX_ROTATEORTHO, {Long(90)}), S_OK);
    Pump();

    for (size_t i = 0; i < std::size(kGestures); ++i)
    {
        const CGesture& gesture = kGestures[i];
        SCOPED_TRACE(gesture.what);
        ChangeView(static_cast<int>(i));
        ASSERT_EQ(Control().Method(gesture.tool), S_OK);
        Pump();
        if (gesture.tool == DISPID_KX_NOTETOOL)
            StandInScriptDialog(Library(), MAKEINTRESOURCEA(232),
                                {StandInType(217, kNoteName), StandInType(219, kNoteText),
                                 StandInType(231, kNoteLink), StandInClick(IDOK)});
        if (gesture.tool == DISPID_KX_TEXTTOOL)
        {
            ASSERT_TRUE(Control().Click(gesture.x0, gesture.y0, kTurns));
            StandInTypeText(kTyped);
            Pump();
            StandInSetKeyState(VK_CONTROL, true);
            StandInKeyDown('B');
            Pump();
            StandInKeyUp('B');
            Pump();
            StandInSetKeyState(VK_CONTROL, false);
        }
        else
        {
            ASSERT_TRUE(Control().Drag(gesture.x0, gesture.y0, gesture.x1, gesture.y1, kTurns));
        }
    }

    // The rectangle and the text, selected by a window, moved by a drag on
    // the text, given a colour, a width and a fill (dialog 233: swatch 235
    // and up, filled 220, thickness 430 and up) and a font; the font undone,
    // and moved again.
    ChangeView(2);
    ASSERT_EQ(Control().Method(DISPID_KX_SELECTMARKUPS), S_OK);
    Pump();
    ASSERT_TRUE(Control().Drag(kSelectFrom[0], kSelectFrom[1], kSelectTo[0], kSelectTo[1], kTurns));
    const CGesture& rectangle = kGestures[2];
    const double grip[2] = {(rectangle.x0 + rectangle.x1) / 2, (rectangle.y0 + rectangle.y1) / 2};
    ASSERT_TRUE(Control().Drag(grip[0], grip[1], grip[0] + kMoveBy[0], grip[1] + kMoveBy[1], kTurns));
    StandInScriptDialog(Library(), MAKEINTRESOURCEA(233),
                        {StandInClick(235 + 4), StandInClick(430 + 3), StandInTick(220), StandInClick(IDOK)});
    ASSERT_EQ(Control().Method(DISPID_KX_MARKUPSETTINGS), S_OK);
    Pump();
    StandInScriptCommonDialog(StandInCommonDialog::Font,
                              {StandInFontChoice("DejaVu Serif", 20, false, true)});
    ASSERT_EQ(Control().Method(DISPID_KX_FONTSETTINGS), S_OK);
    Pump();
    ASSERT_EQ(Control().Method(DISPID_KX_UNDOMARKUP), S_OK);
    Pump();
    const double moved[2] = {grip[0] + kMoveBy[0], grip[1] + kMoveBy[1]};
    ASSERT_TRUE(Control().Drag(moved[0], moved[1], moved[0] + kMoveBy[0], moved[1] + kMoveBy[1], kTurns));

    // A second layer of the reviewer's with a line on it, hidden and shown.
    LONG layer = -1;
    ASSERT_TRUE(Control().GetLong(DISPID_KX_NEWEDITABLELAYER, layer, {Text("Second"), Text("")}));
    ASSERT_EQ(Control().Method(DISPID_KX_SETACTIVELAYER, {Long(layer)}), S_OK);
    ChangeView(0);
    ASSERT_EQ(Control().Method(DISPID_KX_LINETOOL), S_OK);
    Pump();
    ASSERT_TRUE(Control().Drag(0.12, 0.12, 0.40, 0.20, kTurns));
    LONG layers = 0;
    ASSERT_TRUE(Control().GetLong(DISPID_KX_TOTALMARKUPLAYERS, layers));
    EXPECT_EQ(layers, 2);
    for (LONG visible : {0, 1})
    {
        ASSERT_EQ(Control().Method(DISPID_KX_SETMARKUPLAYERVISIBLE, {Long(layers - 1), Long(visible)}), S_OK);
        Pump();
        LONG shown = -1;
        ASSERT_TRUE(Control().GetLong(DISPID_KX_GETMARKUPLAYERVISIBILITY, shown, {Long(layers - 1)}));
        EXPECT_EQ(shown != 0, visible != 0);
    }

    ASSERT_EQ(Control().Method(DISPID_KX_DEFAULTZOOMTOOL), S_OK);
    ASSERT_EQ(Control().Method(DISPID_KX_ROTATEORTHO, {Long(0)}), S_OK);
    ASSERT_EQ(Control().Method(DISPID_KX_ZOOMEXTENTS), S_OK);
    Pump();
    EXPECT_TRUE(MatchesReference(Control().ViewWindow(), kReviewPicture));
    EXPECT_TRUE(EventsPaired(Control().Events()));
}

testing::AssertionResult RoadReview::ReadMarkup(const std::string& path, CReadMarkup& read)
{
    read.document = read.set.Open(path, 1, nullptr);
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return testing::AssertionFailure() << "no markup file at " << path;
    try
    {
        read.set.LoadFd(path, fd, "tester", "Arial", false);
    }
    catch (const CMarkupException::EValid& error)
    {
        close(fd);
        return testing::AssertionFailure() << path << " does not read: a fault at byte " << error.Position();
    }
    close(fd);
    return testing::AssertionSuccess();
}

std::vector<std::string> RoadReview::Described(CMarkupDocument& document)
{
    std::vector<std::string> described;
    if (CMarkupPage* page = document.FindPage(kSheet - 1))
        for (const auto& entity : page->Entities())
            if (!entity->IsDeleted())
                described.push_back(Describe(*entity, document));
    return described;
}

testing::AssertionResult RoadReview::SamePicture(HWND a, HWND b)
{
    RECT ra{}, rb{};
    GetClientRect(a, &ra);
    GetClientRect(b, &rb);
    if (ra.right != rb.right || ra.bottom != rb.bottom)
        return testing::AssertionFailure() << "the views differ in size";
    int differ = 0;
    for (int y = 0; y < ra.bottom; ++y)
        for (int x = 0; x < ra.right; ++x)
            differ += StandInWindowPixel(a, x, y) != StandInWindowPixel(b, x, y) ? 1 : 0;
    if (differ == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differ << " pixels differ";
}

void RoadReview::SaveAndReopen()
{
    s_markup = s_world->Path("A.mrk");
    const std::string b = s_world->Path("B.mrk");
    Control().ClearEvents();
    ASSERT_EQ(Control().Method(DISPID_KX_SAVEMARKUP, {Text(s_markup)}), S_OK);
    ASSERT_EQ(Control().Method(DISPID_KX_CLOSEMARKUP, {Long(0)}), S_OK);
    ASSERT_EQ(Control().Method(DISPID_KX_RESET), S_OK);
    Pump();
    ASSERT_TRUE(Control().Open(Ird()));
    // The author belongs to the view, which Reset took away.
    ASSERT_EQ(Control().Method(DISPID_KX_SETAUTHORNAME, {Text("tester")}), S_OK);
    ASSERT_EQ(Control().Method(DISPID_KX_OPENMARKUP, {Text(s_markup)}), S_OK);
    Pump();
    ASSERT_EQ(Control().Method(DISPID_KX_SAVEMARKUP, {Text(b)}), S_OK);
    EXPECT_THAT(Control().EventNames(),
                testing::ElementsAre("PreSaveMarkup", "MarkupSaved", "PreCloseMarkup", "MarkupClosed",
                                     "PreOpenMarkup", "MarkupOpened", "PreSaveMarkup", "MarkupSaved"));
    EXPECT_TRUE(EventsPaired(Control().Events()));
    EXPECT_EQ(Bytes(b), Bytes(s_markup)) << "B, saved from A as opened, holds A's bytes";

    CReadMarkup read;
    ASSERT_TRUE(ReadMarkup(s_markup, read));
    EXPECT_THAT(Described(*read.document), testing::ElementsAreArray(kDrawn));

    ASSERT_EQ(Control().Put(DISPID_KX_CURRENTPAGE, Long(kSheet)), S_OK);
    ASSERT_EQ(Control().Method(DISPID_KX_ZOOMEXTENTS), S_OK);
    Pump();
    EXPECT_TRUE(MatchesReference(Control().ViewWindow(), kReviewPicture)) << "A opened again";

    // For review in a second control: drawn the same, changed by no tool,
    // no editable layer.
    CRoadControl reviewer(kReviewWidth, kReviewHeight, kReviewWidth + 20, 0);
    ASSERT_TRUE(reviewer.Created());
    reviewer.Put(DISPID_KX_CURRENTPAGE, Long(kSheet));
    ASSERT_TRUE(reviewer.Open(Ird()));
    ASSERT_EQ(reviewer.Method(DISPID_KX_VIEWMARKUP, {Text(s_markup)}), S_OK);
    ASSERT_EQ(reviewer.Method(DISPID_KX_ZOOMEXTENTS), S_OK);
    Pump();
    EXPECT_TRUE(SamePicture(Control().ViewWindow(), reviewer.ViewWindow()));
    for (const CGesture& gesture : kGestures)
    {
        SCOPED_TRACE(gesture.what);
        reviewer.Method(gesture.tool);
        Pump();
        EXPECT_TRUE(reviewer.Drag(gesture.x0, gesture.y0, gesture.x0 + 0.05, gesture.y0 + 0.05, 0));
    }
    reviewer.Method(DISPID_KX_SELECTMARKUPS);
    Pump();
    EXPECT_TRUE(reviewer.Drag(0.05, 0.05, 0.95, 0.95, 0));
    EXPECT_TRUE(reviewer.Drag(0.63, 0.56, 0.5, 0.5, 0));
    reviewer.Method(DISPID_KX_DEFAULTZOOMTOOL);
    Pump();
    EXPECT_TRUE(SamePicture(Control().ViewWindow(), reviewer.ViewWindow())) << "after the tools";
    LONG editable = -1;
    EXPECT_TRUE(reviewer.GetLong(DISPID_KX_TOTALEDITABLELAYERS, editable));
    EXPECT_EQ(editable, 0);
    EXPECT_EQ(Bytes(s_markup), Bytes(b)) << "A is as it was";
}

testing::AssertionResult RoadReview::SheetPaper(double paper[4])
{
    // The view's viewport, as the kernel names it in the calls the view
    // makes to tell its visible area.
    StandInKernelRecordCalls(1);
    CRoadControl::CView view;
    const testing::AssertionResult told = Control().CurrentView(view);
    StandInKernelRecordCalls(0);
    if (!told)
        return told;
    for (int i = 0; i < StandInKernelCallCount(); ++i)
    {
        const std::string call = StandInKernelCall(i);
        const std::string name = "vui_getPaperLimits(";
        if (call.rfind(name, 0) == 0 &&
            vui_getPaperLimits(std::atoi(call.c_str() + name.size()), paper) != 0 && paper[2] > paper[0] &&
            paper[3] > paper[1])
            return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the view asked the kernel for no paper";
}

// Every entity of a DXF file: its type, layer, colour number and whether
// its extents lie in the drawing rectangle; what the audit found; the layers.
constexpr const char* kEzdxfDrawing = R"(
import sys, ezdxf
from ezdxf import bbox
path = sys.argv[1]
x0, y0, x1, y1 = map(float, sys.argv[2:6])
doc = ezdxf.readfile(path, errors='strict')
auditor = doc.audit()
for entry in auditor.errors:
    print('FAULT audit error:', entry.message)
print('LAYERS', ' '.join(sorted(layer.dxf.name for layer in doc.layers)))
reach = 1e-6 * max(abs(x0), abs(y0), abs(x1), abs(y1))
for entity in doc.modelspace():
    box = bbox.extents([entity])
    inside = box.has_data and box.extmin.x >= x0 - reach and box.extmin.y >= y0 - reach \
        and box.extmax.x <= x1 + reach and box.extmax.y <= y1 + reach
    print(entity.dxftype(), entity.dxf.layer, entity.dxf.color, 'inside' if inside else 'OUTSIDE')
)";

// The DXF names of the toolkit's entity types.
std::string DwgTypeName(int type)
{
    static const std::map<int, std::string> names = {
        {kDwgLine, "LINE"},   {kDwgCircle, "CIRCLE"},     {kDwgArc, "ARC"},       {kDwgText, "TEXT"},
        {kDwgSolid, "SOLID"}, {kDwgPolyline, "POLYLINE"}, {kDwgInsert, "INSERT"},
    };
    auto found = names.find(type);
    return found != names.end() ? found->second : "type " + std::to_string(type);
}

// The entities of the drawing's model space as the CAD toolkit reads them,
// by their DXF names; a POLYLINE's VERTEX and SEQEND records belong to it.
testing::AssertionResult ToolkitEntities(const std::string& path, std::vector<std::string>& types)
{
    COutsideScratch scratch;
    const std::string init = scratch.Path("toolkit.ini");
    std::ofstream(init).close();
    DwgSetPrintMessages(0);
    if (DwgInitialize(init.c_str()) != 1)
        return testing::AssertionFailure() << "the CAD toolkit does not start";
    DwgEnableReader(kDwgReaderDxf);
    DwgDrawing* drawing = DwgLoad(path.c_str(), 1, 1);
    testing::AssertionResult result = testing::AssertionFailure() << "the CAD toolkit does not read " << path;
    if (drawing != nullptr)
    {
        DwgCursor blocks;
        std::vector<unsigned char> block(kDwgBlockHeaderSize);
        DwgStartBlockHeaders(drawing, &blocks);
        while (DwgNextBlockHeader(drawing, &blocks, block.data()))
        {
            if (block[kDwgBlockLayout] != 1)
                continue;
            DwgHandle list = 0;
            std::memcpy(&list, block.data() + kDwgBlockEntityList, sizeof list);
            DwgCursor cursor;
            std::vector<unsigned char> header(kDwgEntityHeaderSize), record(kDwgEntityRecordSize);
            DwgStartEntities(drawing, list, &cursor);
            while (DwgNextEntity(drawing, &cursor, header.data(), record.data()))
            {
                int16_t type = 0;
                std::memcpy(&type, header.data() + kDwgEntityType, sizeof type);
                if (type != kDwgVertex && type != kDwgSequenceEnd)
                    types.push_back(DwgTypeName(type));
            }
            result = testing::AssertionSuccess();
        }
        DwgClose(drawing);
    }
    DwgShutdown();
    return result;
}

// The colours of a picture and how many pixels have each.
std::map<uint32_t, int> Colours(const CRgbPicture& picture)
{
    std::map<uint32_t, int> colours;
    for (uint32_t rgb : picture.rgb)
        if (rgb != 0xFFFFFF)
            ++colours[rgb];
    return colours;
}

// The colour most pixels of the picture have, white aside.
uint32_t MostColour(const CRgbPicture& picture)
{
    uint32_t most = 0xFFFFFF;
    int count = 0;
    for (const auto& [rgb, pixels] : Colours(picture))
        if (pixels > count)
            most = rgb, count = pixels;
    return most;
}

// The sheet's size in drawing units, for the page-extents hook of the test's
// own markup library: texts keep the proportions they have on the sheet.
double g_sheet[2] = {1.0, 1.0};
bool SheetExtents(int, CDRect& extents, int)
{
    extents = CDRect(CDPoint(0.0, 0.0), CDPoint(g_sheet[0], g_sheet[1]));
    return true;
}

void RoadReview::Export()
{
    COutsideScratch scratch;
    CReadMarkup a;
    ASSERT_TRUE(ReadMarkup(s_markup, a));
    double paper[4] = {};
    ASSERT_TRUE(SheetPaper(paper));
    CMarkupPage& sheet = *a.document->FindPage(kSheet - 1);

    // XML, validated by xmllint against the format's DTD and read back: it
    // holds everything the native file holds of this markup, so the
    // document read back writes A's bytes.
    ASSERT_TRUE(InitXmlRedline(KEPLAN_XML_DTD_DIR));
    const std::string xml = scratch.Path("A.xml");
    {
        const int fd = open(xml.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        CXmlRedlineIO writer;
        EXPECT_TRUE(a.set.SaveXmlFd(writer, s_markup, fd));
        close(fd);
    }
    const std::string dtd = std::string(KEPLAN_XML_DTD_DIR) + "/ZEMRedline-050101.dtd";
    EXPECT_TRUE(RunOutside({"xmllint", "--noout", "--nonet", "--dtdvalid", dtd, xml}));
    CMarkupSet xmlSet;
    CMarkupDocument* fromXml = xmlSet.Open(xml, 1, nullptr);
    {
        CXmlRedlineIO reader;
        xmlSet.LoadXml(reader, xml, 0, "tester", "Arial");
    }
    EXPECT_THAT(Described(*fromXml), testing::ElementsAreArray(kDrawn));
    const std::string native = scratch.Path("from-xml.mrk");
    {
        const int fd = open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(xmlSet.SaveMrkFd(xml, fd));
        close(fd);
    }
    EXPECT_EQ(Bytes(native), Bytes(s_markup)) << "the XML read back, written in the native format";

    // DXF of the sheet over the page's drawing rectangle (its paper, in
    // inches), read strictly and audited by ezdxf; read by the CAD toolkit
    // too; printed by LibreCAD.
    const std::string dxf = scratch.Path("A.dxf");
    const COrientedRect drawing =
        COrientedRect::FromVectors({paper[2] - paper[0], 0}, {0, paper[3] - paper[1]}, {paper[0], paper[1]});
    {
        FILE* out = std::fopen(dxf.c_str(), "w+b");
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(a.set.SaveDxf(s_markup, out, drawing, kSheet - 1));
        std::fclose(out);
    }
    // What each drawn entity exports, in kDrawn's order: a filled rectangle
    // is a solid, a cloud an arc for each of its scallops, a changemark
    // nothing; the reds as colour 1, the maroon of the settings as 13.
    const CMarkupCloud* cloud = dynamic_cast<const CMarkupCloud*>(sheet.Entities()[4].get());
    ASSERT_NE(cloud, nullptr);
    const size_t scallops = cloud->HasOutline() ? cloud->ArcBoxes().size() : 1;
    std::string expected = "LAYERS 0 Defpoints Markup-Review Markup-Second\n"
                           "LINE Markup-Review 1 inside\n"
                           "POLYLINE Markup-Review 1 inside\n"
                           "SOLID Markup-Review 13 inside\n"
                           "POLYLINE Markup-Review 1 inside\n";
    for (size_t i = 0; i < scallops; ++i)
        expected += "POLYLINE Markup-Review 1 inside\n";
    // A TEXT for each line of the text, as the export laid it out on a page
    // of the drawing's shape.
    size_t textLines = 0;
    for (const auto& entity : sheet.Entities())
        if (const CVectorText* text = entity->IsDeleted() ? nullptr : entity->AsText())
            textLines += text->Runs().size();
    EXPECT_GE(textLines, 1u);
    for (size_t i = 0; i < textLines; ++i)
        expected += "TEXT Markup-Review 13 inside\n";
    expected += "LINE Markup-Second 13 inside\n";
    std::string found;
    ASSERT_TRUE(RunEzdxf(kEzdxfDrawing,
                         {dxf, std::to_string(paper[0]), std::to_string(paper[1]), std::to_string(paper[2]),
                          std::to_string(paper[3])},
                         &found));
    EXPECT_EQ(found, expected) << "ezdxf: FAULT lines are what it found wrong";
    std::vector<std::string> read;
    ASSERT_TRUE(ToolkitEntities(dxf, read));
    std::vector<std::string> wanted;
    std::istringstream lines(expected);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("LAYERS", 0) != 0)
            wanted.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(read, wanted) << "the CAD toolkit reads the entities ezdxf reads";

    // LibreCAD prints the sheet on one page; a page of one solid of each
    // colour number tells the colours it prints them in.
    const std::string colours = scratch.Path("colours.dxf");
    std::ofstream(colours, std::ios::binary)
        << CDxfWriter(DxfVersion::kR12)
               .Extents(0, 0, 20, 10)
               .Entity(std::move(DxfSolid(0, 0, 10, 0, 0, 10, 10, 10).Color(1)))
               .Entity(std::move(DxfSolid(10, 0, 20, 0, 10, 10, 20, 10).Color(13)))
               .Text();
    std::string printed;
    ASSERT_TRUE(RunLibreCad({"dxf2pdf", "-a", "-t", scratch.Directory(), dxf, colours}, &printed));
    const std::string pdf = scratch.Path("A.pdf");
    std::string checked;
    EXPECT_TRUE(RunOutside({"qpdf", "--check", pdf}, &checked)) << printed;
    std::string info;
    EXPECT_TRUE(RunOutside({"pdfinfo", pdf}, &info));
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    constexpr int kDotsPerInch = 100;
    CRgbPicture sheetPrint, colourPrint;
    ASSERT_TRUE(RenderPdfPage(pdf, kDotsPerInch, 1, sheetPrint));
    ASSERT_TRUE(RenderPdfPage(scratch.Path("colours.pdf"), kDotsPerInch, 1, colourPrint));
    const std::map<uint32_t, int> inks = Colours(sheetPrint);
    for (int number : {1, 13})
    {
        CRgbPicture swatch = colourPrint;
        // The left solid is colour 1, the right one 13.
        for (int y = 0; y < swatch.height; ++y)
            for (int x = 0; x < swatch.width; ++x)
                if ((x < swatch.width / 2) != (number == 1))
                    swatch.rgb[static_cast<size_t>(y) * swatch.width + x] = 0xFFFFFF;
        const uint32_t colour = MostColour(swatch);
        auto ink = inks.find(colour);
        EXPECT_TRUE(ink != inks.end() && ink->second > 50)
            << "no ink of colour " << number << " (" << std::hex << colour << ") on the printed sheet";
    }

    // PDF content of the sheet wrapped in a page of its paper, the fonts
    // the export collected as the standard faces: qpdf passes it, and
    // poppler inks it where the markup canvas draws the sheet.
    g_sheet[0] = paper[2] - paper[0];
    g_sheet[1] = paper[3] - paper[1];
    const PageExtentsHook kept = g_pageExtentsHook;
    g_pageExtentsHook = &SheetExtents;
    const int widthPixels = static_cast<int>(std::lround(g_sheet[0] * 72));
    const int heightPixels = static_cast<int>(std::lround(g_sheet[1] * 72));
    wincanvastest::CPicture shown(widthPixels, heightPixels);
    CWinCanvas canvas;
    canvas.SetBackgroundColor(CVColor(255, 255, 255));
    canvas.SetDeviceSize(CLPoint(widthPixels, heightPixels));
    ASSERT_TRUE(canvas.SetView(COrientedRect().UnitRect()));
    canvas.SetDeviceContext(shown.DC());
    canvas.SetMeasureContext(shown.DC());
    int count = 0;
    std::list<std::string> collected;
    std::list<double> heights;
    a.document->CollectPdfFonts(kSheet - 1, count, collected, heights);
    std::list<std::string> names;
    std::vector<CPdfFontResource> fonts = {{"TimesNewRoman", "Times-Roman"},
                                           {"TimesNewRoman_B", "Times-Bold"},
                                           {"TimesNewRoman_I", "Times-Italic"},
                                           {"TimesNewRoman_BI", "Times-BoldItalic"}};
    for (const std::string& font : collected)
    {
        // "Arial,Bold" is used as "Arial_B", and printed in Helvetica.
        const size_t comma = font.find(',');
        const std::string face = font.substr(0, comma);
        const std::string style = comma == std::string::npos ? "" : font.substr(comma + 1);
        const std::string suffix = style == "Bold"         ? "_B"
                                   : style == "Italic"     ? "_I"
                                   : style == "BoldItalic" ? "_BI"
                                                           : "";
        const std::string standard = style == "Bold"         ? "-Bold"
                                     : style == "Italic"     ? "-Oblique"
                                     : style == "BoldItalic" ? "-BoldOblique"
                                                             : "";
        names.push_back(face + suffix);
        if (face != "TimesNewRoman")
            fonts.push_back({face + suffix, "Helvetica" + standard});
    }
    EXPECT_THAT(collected, testing::ElementsAre("Arial,Bold"));
    std::string content;
    a.document->ExportPdfPage(kSheet - 1, content, g_sheet[0] / g_sheet[1], names, &canvas, 0);
    // Texts print in a standard face and the canvas draws them in a
    // TrueType one: theirs is the PDF's ink about their frames (a face's
    // descenders reach out a little).
    constexpr int kTextReach = 4;
    std::vector<CDRect> frames;
    for (const auto& entity : sheet.Entities())
    {
        if (entity->AsText() != nullptr)
            frames.push_back(entity->Bounds());
        else
            entity->Draw(canvas, nullptr);
    }
    wincanvastest::FreeSelectedPenAndBrush(shown.DC());
    g_pageExtentsHook = kept;
    const std::string page = scratch.Path("sheet.pdf");
    std::ofstream(page, std::ios::binary) << OnePagePdf(content, g_sheet[0] * 72, g_sheet[1] * 72, fonts);
    EXPECT_TRUE(RunOutside({"qpdf", "--check", page}, &checked));
    CRgbPicture exported;
    ASSERT_TRUE(RenderPdfPage(page, 72, 1, exported));
    CRgbPicture drawn;
    drawn.width = widthPixels;
    drawn.height = heightPixels;
    for (int y = 0; y < heightPixels; ++y)
        for (int x = 0; x < widthPixels; ++x)
            drawn.rgb.push_back(shown.At(x, y));
    ASSERT_EQ(exported.width, drawn.width);
    ASSERT_EQ(exported.height, drawn.height);
    EXPECT_EQ(InkApart(drawn, exported, 2), 0) << "the canvas's ink the PDF does not draw";
    CRgbPicture shapes = exported;
    int textInk = 0;
    for (int y = 0; y < shapes.height; ++y)
        for (int x = 0; x < shapes.width; ++x)
            for (const CDRect& frame : frames)
            {
                const CLRect box = canvas.WorldToDevice(frame);
                if (x >= box.Left() - kTextReach && x <= box.Right() + kTextReach &&
                    y >= box.Top() - kTextReach && y <= box.Bottom() + kTextReach)
                {
                    textInk += shapes.Inked(x, y) ? 1 : 0;
                    shapes.rgb[static_cast<size_t>(y) * shapes.width + x] = 0xFFFFFF;
                }
            }
    EXPECT_EQ(InkApart(shapes, drawn, 2), 0) << "the PDF's ink the canvas does not draw";
    EXPECT_GT(textInk, 50) << "the text is printed in its frame";
}

// The PDF files in a directory, by name.
std::vector<std::string> PdfFiles(const std::string& directory)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() == ".pdf")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

void RoadReview::PrintSheets()
{
    COutsideScratch scratch;
    const StandInPageSetup before = StandInGetPageSetup();
    // Letter, turned as the sheets are.
    ASSERT_TRUE(StandInSetPageSetup({2159, 2794, true, 100}));
    StandInSetPrinterOutputDirectory(scratch.Directory().c_str());
    StandInKeepPrintedPages(TRUE);
    struct CJob
    {
        const char* what;
        DISPID member;
        bool dialog;
        int pages;
    };
    const CJob jobs[] = {
        {"PrintCurrentPage", DISPID_KX_PRINTCURRENTPAGE, true, 1},
        {"Print", DISPID_KX_PRINT, true, 11},
        {"QuickPrint", DISPID_KX_QUICKPRINT, false, 1},
    };
    std::vector<std::string> done;
    for (const CJob& job : jobs)
    {
        SCOPED_TRACE(job.what);
        Control().ClearEvents();
        // The dialog of the current page has it chosen, the other all pages.
        if (job.dialog)
            StandInScriptCommonDialog(StandInCommonDialog::Print,
                                      {job.pages == 1 ? StandInPrintSelection() : StandInPrintAll()});
        EXPECT_EQ(Control().Method(job.member), S_OK);
        Pump();
        EXPECT_THAT(Control().EventNames(), testing::ElementsAre("PrePrintView", "ViewPrinted"));
        std::vector<std::string> files = PdfFiles(scratch.Directory());
        std::vector<std::string> fresh;
        std::set_difference(files.begin(), files.end(), done.begin(), done.end(), std::back_inserter(fresh));
        ASSERT_EQ(fresh.size(), 1u) << "one file a job";
        const std::string pdf = fresh[0];
        done = files;
        std::string checked;
        EXPECT_TRUE(RunOutside({"qpdf", "--check", pdf}, &checked));
        std::string info;
        ASSERT_TRUE(RunOutside({"pdfinfo", pdf}, &info));
        EXPECT_NE(info.find("Pages:           " + std::to_string(job.pages) + "\n"), std::string::npos)
            << info;
        EXPECT_NE(info.find("Page size:       792 x 612 pts (letter)"), std::string::npos) << info;
        // Every page rendered at once by poppler's cairo renderer, without
        // smoothing: lines, not grey halos, set on pixels as the printer
        // set them.
        const std::string prefix = scratch.Path("rendered");
        ASSERT_TRUE(RunOutside({"pdftocairo", "-r", "100", "-antialias", "none", "-png", pdf, prefix}));
        for (int page = 1; page <= job.pages; ++page)
        {
            SCOPED_TRACE("page " + std::to_string(page));
            CRgbPicture kept, rendered;
            ASSERT_TRUE(ReadPngPicture(pdf + "." + std::to_string(page) + ".png", kept));
            char number[16];
            std::snprintf(number, sizeof number, job.pages >= 10 ? "-%02d.png" : "-%d.png", page);
            ASSERT_TRUE(ReadPngPicture(prefix + number, rendered)) << "pdftoppm rendered no page " << page;
            std::filesystem::remove(prefix + number);
            ASSERT_EQ(rendered.width, kept.width);
            ASSERT_EQ(rendered.height, kept.height);
            // Vector pages: lines, not pixels, so the ink within a pixel,
            // but for the odd pixel where a hairline spike of a glyph falls
            // on a pixel's centre once the PDF has rounded its coordinates.
            int inked = 0;
            for (uint32_t rgb : kept.rgb)
                inked += rgb != 0xFFFFFF ? 1 : 0;
            EXPECT_LE(InkApart(kept, rendered, 1), inked / 500) << "ink printed that the PDF lacks";
            EXPECT_LE(InkApart(rendered, kept, 1), inked / 500) << "ink in the PDF that was not printed";
        }
        // The sheet with the markup: the current page of the one-page jobs,
        // the second of all.
        const int marked = job.pages == 1 ? 1 : kSheet;
        EXPECT_TRUE(FileMatchesReference(pdf + "." + std::to_string(marked) + ".png", "printed-sheet-2"));
    }

    // A container that cancels the print gets nothing printed.
    Control().ClearEvents();
    Control().AnswerWith("PrePrintView", [](DISPPARAMS* params) { *params->rgvarg[0].plVal = 1; });
    EXPECT_EQ(Control().Method(DISPID_KX_QUICKPRINT), S_OK);
    Pump();
    Control().ClearAnswers();
    EXPECT_THAT(Control().EventNames(), testing::ElementsAre("PrePrintView"));
    EXPECT_EQ(PdfFiles(scratch.Directory()), done);

    StandInKeepPrintedPages(FALSE);
    StandInSetPrinterOutputDirectory(nullptr);
    StandInSetPageSetup(before);
}

// The viewer program as built, headless, in a directory of its own with a
// registry, cache and runtime directory of its own (it registers the
// control at its start, as on a fresh machine): the steps, the arguments;
// its failure shows its error output.
testing::AssertionResult RunViewer(const COutsideScratch& scratch, const std::string& steps,
                                   const std::vector<std::string>& arguments)
{
    std::filesystem::create_directories(scratch.Path("runtime"));
    std::filesystem::permissions(scratch.Path("runtime"), std::filesystem::perms::owner_all);
    // The step file's paths are taken from the working directory.
    std::vector<std::string> command = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", scratch.Directory(),
                                        KEPLAN_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const CProgramRun run = RunProgram(command, {"KEPLAN_SCRIPT=" + steps, "KEPLAN_DISPLAY=headless",
                                                 "KEPLAN_REGISTRY=" + scratch.Path("registry"),
                                                 "XDG_CACHE_HOME=" + scratch.Path("cache"),
                                                 "XDG_RUNTIME_DIR=" + scratch.Path("runtime")});
    if (run.started && run.status == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "keplan "
           << (run.started ? "ended with " + std::to_string(run.status) : std::string("did not start"))
           << ":\n"
           << run.err;
}

void RoadReview::RunProgram()
{
    // A, whose layers are tester's and not the user's, for review, and the
    // next page, where A's markup lies. The drawing comes first: the switch's
    // letter stays for the parameters after it, so that a drawing after
    // "-o A" would be taken for the markup.
    {
        COutsideScratch scratch;
        const std::string steps = scratch.Path("next.steps");
        std::ofstream(steps) << "# The next page\ncommand 32788\npng sheet.png\nclose\n";
        ASSERT_TRUE(RunViewer(scratch, steps, {Ird(), "-o", s_markup}));
        EXPECT_TRUE(FileMatchesReference(scratch.Path("sheet.png"), "program-sheet-2"));
    }
    // What the README's run command runs without a display.
    {
        COutsideScratch scratch;
        std::filesystem::create_directories(scratch.Path("build/run"));
        ASSERT_TRUE(RunViewer(scratch, std::string(KEPLAN_SOURCE_DIR) + "/app/review.steps", {Ird()}));
        EXPECT_TRUE(FileMatchesReference(scratch.Path("build/run/review.png"), "run-review"));
        for (const char* markup : {"build/run/review.mrk", "build/run/review-read.mrk"})
            EXPECT_NE(Bytes(scratch.Path(markup)).find("< LINE "), std::string::npos)
                << markup << " holds no line";
    }
}

TEST_F(RoadReview, Step2MarkupWithEveryToolOnTheSecondSheet)
{
    if (Reach(2))
        RunStep(2);
}

TEST_F(RoadReview, Step3SavedOpenedAgainAndReviewed)
{
    if (Reach(3))
        RunStep(3);
}

TEST_F(RoadReview, Step4ExportsReadByOtherPrograms)
{
    if (Reach(4))
        RunStep(4);
}

TEST_F(RoadReview, Step5PrintedPagesAsThePdfShowsThem)
{
    if (Reach(5))
        RunStep(5);
}

TEST_F(RoadReview, Step6TheViewerProgramShowsTheReview)
{
    if (Reach(6))
        RunStep(6);
}

} // namespace
} // namespace road
