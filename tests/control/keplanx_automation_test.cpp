// The members of IKeplanX, late bound through the host and early bound
// through the interface: what each answers in each state of the control,
// and the values they take and give.

#include "keplanx_test_support.h"

#include <cmath>
#include <functional>
#include <optional>

namespace keplanxtest
{
namespace
{

std::vector<COLORREF> Snapshot(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x)
            pixels.push_back(StandInWindowPixel(window, x, y));
    return pixels;
}

// The states a control goes through.
enum State
{
    kNoWindow,
    kNoView,
    kBeforeFirstPaint,
    kAttached,
    kMarkupDisabled,
    kStates
};
const char* const kStateNames[kStates] = {"no window", "window, no view", "view before its first paint",
                                          "attached", "MarkupEnabled 0"};

// An expected result per state; NA makes the test skip the member in that state.
constexpr std::optional<HRESULT> OK = S_OK;
constexpr std::optional<HRESULT> NO = S_FALSE;
// Not asked in that state: the view's operation behind the member comes
// with the view's markup commands, layers, dialogs and printing.
constexpr std::optional<HRESULT> NA = std::nullopt;

class KeplanXAutomation : public KeplanXTest
{
public:
    // The states build on each other: a window unless kNoWindow, then a file name, then a pump
    // that paints, and in the last state MarkupEnabled set to 0 after the paint. A failed ASSERT
    // returns only from Enter.
    void Enter(State state)
    {
        ASSERT_EQ(Create(state != kNoWindow), S_OK);
        if (state == kNoWindow || state == kNoView)
            return;
        ASSERT_EQ(PutFileName(WriteDocument("two.ktd", Document(2))), S_OK);
        if (state == kBeforeFirstPaint)
            return;
        Pump();
        if (state == kMarkupDisabled)
        {
            ASSERT_EQ(Put(DISPID_KX_MARKUPENABLED, Long(0)), S_OK);
        }
    }

    // Opens a document and paints it.
    void Show(const std::string& text)
    {
        ASSERT_EQ(Create(), S_OK);
        ASSERT_EQ(PutFileName(WriteDocument("shown.ktd", text)), S_OK);
        Pump();
        ASSERT_NE(ViewWindow(), nullptr);
    }

    // The result variant is dropped; only the HRESULT is returned.
    HRESULT Call(DISPID id, WORD flags, std::vector<VARIANT> arguments = {})
    {
        Variant result;
        return host.CallId(id, flags, std::move(arguments), &result);
    }

    // The last argument of a recorded call.
    static std::string LastArgument(const std::string& call)
    {
        // For "vui_set_draw_mode(5, 3)" this gives "3". A call without ", " or ')' gives "".
        const size_t comma = call.rfind(", ");
        const size_t end = call.rfind(')');
        return comma == std::string::npos || end == std::string::npos
                   ? ""
                   : call.substr(comma + 2, end - comma - 2);
    }

    // The orientation the view was last given, from the kernel's record.
    static std::string LastOrientationCall()
    {
        // Each call's name is kept up to '('. An exact vui_set_orient gets its orientation
        // appended; any other name, such as vui_set_orient_next in the cases below, stands alone.
        // Later calls overwrite earlier ones, so the last call wins, and no calls give "".
        std::string last;
        for (const std::string& call : KernelCallsOf("vui_set_orient"))
        {
            const std::string name = call.substr(0, call.find('('));
            last = name == "vui_set_orient" ? name + " " + LastArgument(call) : name;
        }
        return last;
    }
};

// call runs the member late bound through the host by DISPID when late is true, and early bound
// through IKeplanX otherwise. expected gives its result in each State.
struct MemberCase
{
    const char* name;
    std::function<HRESULT(KeplanXAutomation&, bool late)> call;
    std::optional<HRESULT> expected[kStates];
};

TEST_F(KeplanXAutomation, MembersInEveryState)
{
    // method turns a DISPID, an argument maker and an early-bound call into a MemberCase call. The
    // arguments are made afresh on each late call because Call moves its vector into the host.
    const auto method = [](DISPID id, std::function<std::vector<VARIANT>()> arguments,
                           std::function<HRESULT(IKeplanX*)> early)
    {
        return [=](KeplanXAutomation& t, bool late)
        { return late ? t.Call(id, DISPATCH_METHOD, arguments()) : early(t.Control()); };
    };
    const auto none = [] { return std::vector<VARIANT>{}; };
    // Out variables shared by the cases and captured by reference; their values are not checked in
    // this test.
    LONG value = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double factor = 2.0;
    LONG angle = 0;
    LONG mode = 1;
    OLE_COLOR colour = 0;
    const MemberCase cases[] = {
        {"get FileName",
         [](KeplanXAutomation& t, bool late)
         {
             Bstr name;
             return late ? t.Call(DISPID_KX_FILENAME, DISPATCH_PROPERTYGET)
                         : t.Control()->get_FileName(&name);
         },
         {OK, OK, OK, OK, OK}},
        {"get SRC",
         [](KeplanXAutomation& t, bool late)
         {
             Bstr name;
             return late ? t.Call(DISPID_KX_SRC, DISPATCH_PROPERTYGET) : t.Control()->get_SRC(&name);
         },
         {OK, OK, OK, OK, OK}},
        {"get CurrentPage",
         [&](KeplanXAutomation& t, bool late) {
             return late ? t.Call(DISPID_KX_CURRENTPAGE, DISPATCH_PROPERTYGET)
                         : t.Control()->get_CurrentPage(&value);
         },
         {NO, NO, OK, OK, OK}},
        {"put CurrentPage 1",
         [](KeplanXAutomation& t, bool late)
         {
             return late ? t.Call(DISPID_KX_CURRENTPAGE, DISPATCH_PROPERTYPUT, {Long(1)})
                         : t.Control()->put_CurrentPage(1);
         },
         {NO, NO, NO, OK, OK}},
        {"get TotalPages",
         [&](KeplanXAutomation& t, bool late) {
             return late ? t.Call(DISPID_KX_TOTALPAGES, DISPATCH_PROPERTYGET)
                         : t.Control()->get_TotalPages(&value);
         },
         {NO, NO, OK, OK, OK}},
        {"Insert, then RemoveCustomMenuItem",
         [](KeplanXAutomation& t, bool late)
         {
             Bstr text("Item");
             // Both results are folded into one: E_FAIL if the insert failed, otherwise the
             // remove's result. One expected value thus covers the pair.
             const HRESULT inserted =
                 late ? t.Call(DISPID_KX_INSERTCUSTOMMENUITEM, DISPATCH_METHOD, {Text("Item"), Long(40001)})
                      : t.Control()->InsertCustomMenuItem(text, 40001);
             const HRESULT removed =
                 late ? t.Call(DISPID_KX_REMOVECUSTOMMENUITEM, DISPATCH_METHOD, {Long(40001)})
                      : t.Control()->RemoveCustomMenuItem(40001);
             return inserted == S_OK ? removed : E_FAIL;
         },
         {OK, OK, OK, OK, OK}},
        {"get ToolbarEnabled",
         [&](KeplanXAutomation& t, bool late)
         {
             return late ? t.Call(DISPID_KX_TOOLBARENABLED, DISPATCH_PROPERTYGET)
                         : t.Control()->get_ToolbarEnabled(&value);
         },
         {OK, OK, OK, OK, OK}},
        {"put ToolbarEnabled 1",
         [](KeplanXAutomation& t, bool late)
         {
             return late ? t.Call(DISPID_KX_TOOLBARENABLED, DISPATCH_PROPERTYPUT, {Long(1)})
                         : t.Control()->put_ToolbarEnabled(1);
         },
         {NO, OK, OK, OK, OK}},
        {"ZoomExtents",
         method(DISPID_KX_ZOOMEXTENTS, none, [](IKeplanX* c) { return c->ZoomExtents(); }),
         {NO, NO, OK, OK, OK}},
        {"ZoomIn",
         method(DISPID_KX_ZOOMIN, none, [](IKeplanX* c) { return c->ZoomIn(); }),
         {NO, NO, OK, OK, OK}},
        {"ZoomOut",
         method(DISPID_KX_ZOOMOUT, none, [](IKeplanX* c) { return c->ZoomOut(); }),
         {NO, NO, OK, OK, OK}},
        {"ZoomWidth",
         method(DISPID_KX_ZOOMWIDTH, none, [](IKeplanX* c) { return c->ZoomWidth(); }),
         {NO, NO, OK, OK, OK}},
        {"RotateOrtho 0",
         method(
             DISPID_KX_ROTATEORTHO, [] { return std::vector<VARIANT>{Long(0)}; },
             [&](IKeplanX* c) { return c->RotateOrtho(&angle); }),
         {NO, NO, OK, OK, OK}},
        {"ZoomByFactor 2",
         method(
             DISPID_KX_ZOOMBYFACTOR, [] { return std::vector<VARIANT>{Double(2.0)}; },
             [&](IKeplanX* c) { return c->ZoomByFactor(&factor); }),
         {NO, NO, OK, OK, OK}},
        {"ToggleMonochrome",
         method(DISPID_KX_TOGGLEMONOCHROME, none, [&](IKeplanX* c) { return c->ToggleMonochrome(&value); }),
         {NO, NO, OK, OK, OK}},
        {"ToggleRasterMode 1",
         method(
             DISPID_KX_TOGGLERASTERMODE, [] { return std::vector<VARIANT>{Long(1)}; },
             [&](IKeplanX* c) { return c->ToggleRasterMode(&mode, &value); }),
         {NO, NO, OK, OK, OK}},
        {"TotalLayers",
         method(DISPID_KX_TOTALLAYERS, none, [&](IKeplanX* c) { return c->TotalLayers(&value); }),
         {NO, NO, OK, OK, OK}},
        {"LayerName 0",
         method(
             DISPID_KX_LAYERNAME, [] { return std::vector<VARIANT>{Long(0)}; },
             [](IKeplanX* c)
             {
                 Bstr name;
                 return c->LayerName(0, &name);
             }),
         {NO, NO, OK, OK, OK}},
        {"SetLayer",
         method(
             DISPID_KX_SETLAYER,
             [] {
                 return std::vector<VARIANT>{Long(0), Long(1)};
             },
             [](IKeplanX* c) { return c->SetLayer(0, 1); }),
         {NO, NO, OK, OK, OK}},
        {"TotalMarkupLayers",
         method(DISPID_KX_TOTALMARKUPLAYERS, none, [&](IKeplanX* c) { return c->TotalMarkupLayers(&value); }),
         {NO, NO, NO, OK, OK}},
        {"MarkupLayerInfo 0 of none",
         method(
             DISPID_KX_MARKUPLAYERINFO, [] { return std::vector<VARIANT>{Long(0)}; },
             [](IKeplanX* c)
             {
                 Bstr info;
                 return c->MarkupLayerInfo(0, &info);
             }),
         {NO, NO, NO, NO, NO}},
        {"SetMarkupLayerVisible -1",
         method(
             DISPID_KX_SETMARKUPLAYERVISIBLE,
             [] {
                 return std::vector<VARIANT>{Long(-1), Long(1)};
             },
             [](IKeplanX* c) { return c->SetMarkupLayerVisible(-1, 1); }),
         {NO, NO, NO, OK, OK}},
        {"TotalEditableLayers",
         method(DISPID_KX_TOTALEDITABLELAYERS, none,
                [&](IKeplanX* c) { return c->TotalEditableLayers(&value); }),
         {NO, NO, NO, OK, OK}},
        {"EditableLayerInfo 0",
         method(
             DISPID_KX_EDITABLELAYERINFO, [] { return std::vector<VARIANT>{Long(0)}; },
             [](IKeplanX* c)
             {
                 Bstr info;
                 return c->EditableLayerInfo(0, &info);
             }),
         {NO, NO, NO, NO, NO}},
        {"NewEditableLayer",
         method(
             DISPID_KX_NEWEDITABLELAYER,
             [] {
                 return std::vector<VARIANT>{Text("L"), Text("")};
             },
             [&](IKeplanX* c)
             {
                 Bstr layer("L");
                 Bstr author("");
                 return c->NewEditableLayer(layer, author, &value);
             }),
         {NO, NO, NO, NO, NO}},
        {"NewEditableLayer without a name",
         method(
             DISPID_KX_NEWEDITABLELAYER,
             [] {
                 return std::vector<VARIANT>{Text(""), Text("")};
             },
             [&](IKeplanX* c)
             {
                 Bstr layer("");
                 Bstr author("");
                 return c->NewEditableLayer(layer, author, &value);
             }),
         {NO, NO, NO, NO, NO}},
        {"DeleteEditableLayer 0",
         method(
             DISPID_KX_DELETEEDITABLELAYER, [] { return std::vector<VARIANT>{Long(0)}; },
             [](IKeplanX* c) { return c->DeleteEditableLayer(0); }),
         {NO, NO, NO, NO, NO}},
        {"RenameEditableLayer",
         method(
             DISPID_KX_RENAMEEDITABLELAYER,
             [] {
                 return std::vector<VARIANT>{Long(0), Text("M")};
             },
             [](IKeplanX* c)
             {
                 Bstr name("M");
                 return c->RenameEditableLayer(0, name);
             }),
         {NO, NO, NO, NO, NO}},
        {"GetActiveLayer",
         method(DISPID_KX_GETACTIVELAYER, none, [&](IKeplanX* c) { return c->GetActiveLayer(&value); }),
         {NO, NO, NO, OK, OK}},
        {"SetActiveLayer",
         method(
             DISPID_KX_SETACTIVELAYER, [] { return std::vector<VARIANT>{Long(0)}; },
             [](IKeplanX* c) { return c->SetActiveLayer(0); }),
         {NO, NO, NO, NO, NO}},
        {"SetAuthorName",
         method(
             DISPID_KX_SETAUTHORNAME, [] { return std::vector<VARIANT>{Text("Ann")}; },
             [](IKeplanX* c)
             {
                 Bstr name("Ann");
                 return c->SetAuthorName(name);
             }),
         {NO, NO, NO, OK, OK}},
        {"SetAuthorName empty",
         method(
             DISPID_KX_SETAUTHORNAME, [] { return std::vector<VARIANT>{Text("")}; },
             [](IKeplanX* c)
             {
                 Bstr name("");
                 return c->SetAuthorName(name);
             }),
         {NO, NO, NO, NO, NO}},
        {"GetMarkupLayerVisibility 0 of none",
         method(
             DISPID_KX_GETMARKUPLAYERVISIBILITY, [] { return std::vector<VARIANT>{Long(0)}; },
             [&](IKeplanX* c) { return c->GetMarkupLayerVisibility(0, &value); }),
         {NO, NO, NO, NO, NO}},
        {"NewMarkup",
         method(
             DISPID_KX_NEWMARKUP,
             [] {
                 return std::vector<VARIANT>{Text("L"), Text("A")};
             },
             [](IKeplanX* c)
             {
                 Bstr layer("L");
                 Bstr author("A");
                 return c->NewMarkup(layer, author);
             }),
         {NO, NO, NO, NA, NO}},
        {"OpenMarkup",
         method(
             DISPID_KX_OPENMARKUP, [] { return std::vector<VARIANT>{Text("/none.mrk")}; },
             [](IKeplanX* c)
             {
                 Bstr path("/none.mrk");
                 return c->OpenMarkup(path);
             }),
         {NO, NO, NO, NA, NO}},
        {"OpenMarkup without a path",
         method(
             DISPID_KX_OPENMARKUP, [] { return std::vector<VARIANT>{Text("")}; },
             [](IKeplanX* c)
             {
                 Bstr path("");
                 return c->OpenMarkup(path);
             }),
         {NO, NO, NO, NO, NO}},
        {"ViewMarkup",
         method(
             DISPID_KX_VIEWMARKUP, [] { return std::vector<VARIANT>{Text("/none.mrk")}; },
             [](IKeplanX* c)
             {
                 Bstr path("/none.mrk");
                 return c->ViewMarkup(path);
             }),
         {NO, NO, NO, NA, NO}},
        {"SaveMarkup",
         method(
             DISPID_KX_SAVEMARKUP, [] { return std::vector<VARIANT>{Text("")}; },
             [](IKeplanX* c)
             {
                 Bstr path("");
                 return c->SaveMarkup(path);
             }),
         {NO, NO, NO, NA, NA}},
        {"CloseMarkup 0",
         method(
             DISPID_KX_CLOSEMARKUP, [] { return std::vector<VARIANT>{Long(0)}; },
             [](IKeplanX* c) { return c->CloseMarkup(0); }),
         {NO, NO, NO, OK, NO}},
        {"VisibleMarkupLayers",
         method(DISPID_KX_VISIBLEMARKUPLAYERS, none, [](IKeplanX* c) { return c->VisibleMarkupLayers(); }),
         {NO, NO, NO, OK, OK}},
        {"EditMarkupLayers",
         method(DISPID_KX_EDITMARKUPLAYERS, none, [](IKeplanX* c) { return c->EditMarkupLayers(); }),
         {NO, NO, NO, OK, OK}},
        {"AuthorName",
         method(DISPID_KX_AUTHORNAME, none,
                [](IKeplanX* c)
                {
                    Bstr name;
                    return c->AuthorName(&name);
                }),
         {NO, NO, OK, OK, OK}},
        {"PrintCurrentPage",
         method(DISPID_KX_PRINTCURRENTPAGE, none, [](IKeplanX* c) { return c->PrintCurrentPage(); }),
         {NO, NO, NA, NA, NA}},
        {"Print",
         method(DISPID_KX_PRINT, none, [](IKeplanX* c) { return c->Print(); }),
         {NO, NO, NA, NA, NA}},
        {"QuickPrint",
         method(DISPID_KX_QUICKPRINT, none, [](IKeplanX* c) { return c->QuickPrint(); }),
         {NO, NO, NA, NA, NA}},
        {"get and put MarkupEnabled",
         [&](KeplanXAutomation& t, bool late)
         {
             // The value just read is put back, so the member leaves the control's markup setting
             // as it found it for the cases that follow in the same state.
             const HRESULT got = late ? t.Call(DISPID_KX_MARKUPENABLED, DISPATCH_PROPERTYGET)
                                      : t.Control()->get_MarkupEnabled(&value);
             const HRESULT put = late ? t.Call(DISPID_KX_MARKUPENABLED, DISPATCH_PROPERTYPUT, {Long(value)})
                                      : t.Control()->put_MarkupEnabled(value);
             return got == S_OK ? put : E_FAIL;
         },
         {OK, OK, OK, OK, OK}},
        {"VisibleLayersDlg",
         method(DISPID_KX_VISIBLELAYERSDLG, none, [](IKeplanX* c) { return c->VisibleLayersDlg(); }),
         {NO, NO, OK, OK, OK}},
        {"GetEditableMarkupName without one",
         method(DISPID_KX_GETEDITABLEMARKUPNAME, none,
                [](IKeplanX* c)
                {
                    Bstr name;
                    return c->GetEditableMarkupName(&name);
                }),
         {NO, NO, NO, NO, NO}},
        {"GetCurrentView",
         method(
             DISPID_KX_GETCURRENTVIEW,
             [] {
                 return std::vector<VARIANT>{Double(0), Double(0), Double(0), Double(0)};
             },
             [&](IKeplanX* c) { return c->GetCurrentView(&x0, &y0, &x1, &y1); }),
         {NO, NO, OK, OK, OK}},
        {"SetCurrentView",
         method(
             DISPID_KX_SETCURRENTVIEW,
             [] {
                 return std::vector<VARIANT>{Double(0), Double(0), Double(1), Double(1)};
             },
             [](IKeplanX* c) { return c->SetCurrentView(0, 0, 1, 1); }),
         {NO, NO, OK, OK, OK}},
        {"get and put ScrollbarsEnabled",
         [&](KeplanXAutomation& t, bool late)
         {
             const HRESULT got = late ? t.Call(DISPID_KX_SCROLLBARSENABLED, DISPATCH_PROPERTYGET)
                                      : t.Control()->get_ScrollbarsEnabled(&value);
             const HRESULT put = late ? t.Call(DISPID_KX_SCROLLBARSENABLED, DISPATCH_PROPERTYPUT, {Long(1)})
                                      : t.Control()->put_ScrollbarsEnabled(1);
             return got == S_OK ? put : E_FAIL;
         },
         {OK, OK, OK, OK, OK}},
        {"get and put HybridLoadEnabled",
         [&](KeplanXAutomation& t, bool late)
         {
             const HRESULT got = late ? t.Call(DISPID_KX_HYBRIDLOADENABLED, DISPATCH_PROPERTYGET)
                                      : t.Control()->get_HybridLoadEnabled(&value);
             const HRESULT put = late ? t.Call(DISPID_KX_HYBRIDLOADENABLED, DISPATCH_PROPERTYPUT, {Long(0)})
                                      : t.Control()->put_HybridLoadEnabled(0);
             return got == S_OK ? put : E_FAIL;
         },
         {OK, OK, OK, OK, OK}},
        {"get and put BackColor",
         [&](KeplanXAutomation& t, bool late)
         {
             const HRESULT got = late ? t.Call(DISPID_KX_BACKCOLOR, DISPATCH_PROPERTYGET)
                                      : t.Control()->get_BackColor(&colour);
             const HRESULT put = late ? t.Call(DISPID_KX_BACKCOLOR, DISPATCH_PROPERTYPUT, {Long(0xFFFFFF)})
                                      : t.Control()->put_BackColor(0xFFFFFF);
             return got == S_OK ? put : E_FAIL;
         },
         {OK, OK, OK, OK, OK}},
        {"DefaultZoomTool",
         method(DISPID_KX_DEFAULTZOOMTOOL, none, [](IKeplanX* c) { return c->DefaultZoomTool(); }),
         {NO, NO, OK, OK, OK}},
        {"SelectMarkups",
         method(DISPID_KX_SELECTMARKUPS, none, [](IKeplanX* c) { return c->SelectMarkups(); }),
         {NO, NO, OK, OK, OK}},
        {"LineTool",
         method(DISPID_KX_LINETOOL, none, [](IKeplanX* c) { return c->LineTool(); }),
         {NO, NO, OK, OK, OK}},
        {"ArcTool",
         method(DISPID_KX_ARCTOOL, none, [](IKeplanX* c) { return c->ArcTool(); }),
         {NO, NO, OK, OK, OK}},
        {"RectangleTool",
         method(DISPID_KX_RECTANGLETOOL, none, [](IKeplanX* c) { return c->RectangleTool(); }),
         {NO, NO, OK, OK, OK}},
        {"EllipseTool",
         method(DISPID_KX_ELLIPSETOOL, none, [](IKeplanX* c) { return c->EllipseTool(); }),
         {NO, NO, OK, OK, OK}},
        {"CloudTool",
         method(DISPID_KX_CLOUDTOOL, none, [](IKeplanX* c) { return c->CloudTool(); }),
         {NO, NO, OK, OK, OK}},
        {"NoteTool",
         method(DISPID_KX_NOTETOOL, none, [](IKeplanX* c) { return c->NoteTool(); }),
         {NO, NO, OK, OK, OK}},
        {"TextTool",
         method(DISPID_KX_TEXTTOOL, none, [](IKeplanX* c) { return c->TextTool(); }),
         {NO, NO, OK, OK, OK}},
        {"PanTool",
         method(DISPID_KX_PANTOOL, none, [](IKeplanX* c) { return c->PanTool(); }),
         {NO, NO, OK, OK, OK}},
        {"UndoMarkup",
         method(DISPID_KX_UNDOMARKUP, none, [](IKeplanX* c) { return c->UndoMarkup(); }),
         {NO, NO, NO, OK, OK}},
        {"MarkupSettings",
         method(DISPID_KX_MARKUPSETTINGS, none, [](IKeplanX* c) { return c->MarkupSettings(); }),
         {NO, NO, NO, OK, OK}},
        {"DocumentIsOfficeDocument",
         method(DISPID_KX_DOCUMENTISOFFICEDOCUMENT, none,
                [&](IKeplanX* c) { return c->DocumentIsOfficeDocument(&value); }),
         {OK, OK, OK, OK, OK}},
        {"RedrawView",
         method(DISPID_KX_REDRAWVIEW, none, [&](IKeplanX* c) { return c->RedrawView(&value); }),
         {OK, OK, OK, OK, OK}},
    };
    // Each state is entered twice, late bound and then early bound, with a fresh control each
    // time; CloseControl ends it before the next Enter.
    for (int state = 0; state < kStates; ++state)
    {
        for (bool late : {true, false})
        {
            SCOPED_TRACE(std::string(kStateNames[state]) + (late ? ", late bound" : ", early bound"));
            Enter(static_cast<State>(state));
            for (const MemberCase& c : cases)
            {
                // A case without an expected result for this state is not called at all.
                if (!c.expected[state])
                    continue;
                EXPECT_EQ(c.call(*this, late), *c.expected[state]) << c.name;
            }
            CloseControl();
        }
    }
}

// Without a window, only 0, 0xFFFFFF and 0xC0C0C0 are kept. Any other value, including one with
// the high bit set such as 0x8000000F, reads back as 0xC0C0C0, and the put still returns S_OK.
TEST_F(KeplanXAutomation, BackColorKnowsThreeColours)
{
    ASSERT_EQ(Create(false), S_OK);
    const struct
    {
        OLE_COLOR put;
        OLE_COLOR kept;
    } cases[] = {{0, 0},
                 {0xFFFFFF, 0xFFFFFF},
                 {0x123456, 0xC0C0C0},
                 {0xC0C0C0, 0xC0C0C0},
                 {0x8000000F, 0xC0C0C0},
                 {0x00FFFFFE, 0xC0C0C0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Control()->put_BackColor(c.put), S_OK);
        EXPECT_EQ(static_cast<OLE_COLOR>(GetLong(DISPID_KX_BACKCOLOR)), c.kept) << std::hex << c.put;
    }
}

// 90 and -270 give orientation 1, 180 and -180 give 2, 270 and -90 give 3, and 0 gives 0. Any
// other angle steps to the next orientation. Recording is on only around each call.
TEST_F(KeplanXAutomation, RotateOrthoTurnsToTheNamedOrientation)
{
    Show(Document(1));
    const struct
    {
        LONG angle;
        const char* call;
    } cases[] = {{90, "vui_set_orient 1"},   {-270, "vui_set_orient 1"},  {180, "vui_set_orient 2"},
                 {-180, "vui_set_orient 2"}, {270, "vui_set_orient 3"},   {-90, "vui_set_orient 3"},
                 {0, "vui_set_orient 0"},    {45, "vui_set_orient_next"}, {-45, "vui_set_orient_next"}};
    for (const auto& c : cases)
    {
        StandInKernelRecordCalls(1);
        LONG angle = c.angle;
        EXPECT_EQ(Control()->RotateOrtho(&angle), S_OK);
        EXPECT_EQ(LastOrientationCall(), c.call) << c.angle;
        StandInKernelRecordCalls(0);
    }
    // 45 from orientation 0 shows what 90 shows.
    LONG angle = 0;
    // From orientation 0, 90 gives the quarter-turn snapshot and 0 the upright one. 45 then steps
    // from 0 to 1, so it must match the quarter turn and differ from upright.
    Control()->RotateOrtho(&angle);
    angle = 90;
    Control()->RotateOrtho(&angle);
    Pump();
    const std::vector<COLORREF> quarter = Snapshot(ViewWindow());
    angle = 0;
    Control()->RotateOrtho(&angle);
    Pump();
    const std::vector<COLORREF> upright = Snapshot(ViewWindow());
    angle = 45;
    Control()->RotateOrtho(&angle);
    Pump();
    EXPECT_NE(upright, quarter);
    EXPECT_EQ(Snapshot(ViewWindow()), quarter);
}

// Factors whose size is below 1 are refused with S_FALSE, and no vui_zoom call is made. A positive
// factor zooms in and a negative one zooms out: -2.0 doubles the view width, 2.0 halves it, and
// -1.0 leaves it as it is.
TEST_F(KeplanXAutomation, ZoomByFactorTakesFactorsFromOneUp)
{
    Show(Document(1));
    const auto width = [this]
    {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        Control()->GetCurrentView(&x0, &y0, &x1, &y1);
        return x1 - x0;
    };
    double factor = 4.0;
    ASSERT_EQ(Control()->ZoomByFactor(&factor), S_OK);
    const struct
    {
        double factor;
        HRESULT result;
        double widthRatio;
    } cases[] = {{0.5, S_FALSE, 1.0}, {-0.5, S_FALSE, 1.0}, {0.0, S_FALSE, 1.0},
                 {-2.0, S_OK, 2.0},   {2.0, S_OK, 0.5},     {-1.0, S_OK, 1.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.factor);
        // Each ratio is taken against the width just before its own call, so the cases do not
        // depend on one another.
        const double before = width();
        StandInKernelRecordCalls(1);
        double f = c.factor;
        EXPECT_EQ(Control()->ZoomByFactor(&f), c.result);
        if (c.result == S_FALSE)
        {
            EXPECT_EQ(KernelCalls("vui_zoom"), 0) << "nothing asked of the kernel";
        }
        StandInKernelRecordCalls(0);
        EXPECT_NEAR(width() / before, c.widthRatio, 0.01);
    }
    // The late-bound path refuses 0.9 as well.
    Variant result;
    EXPECT_EQ(host.CallId(DISPID_KX_ZOOMBYFACTOR, DISPATCH_METHOD, {Double(0.9)}, &result), S_FALSE);
}

TEST_F(KeplanXAutomation, MonochromeForVectorPagesRasterModesForScans)
{
    Show(Document(1));
    // On a vector page ToggleMonochrome alternates, giving 1 for monochrome and then 2 for colour.
    // ToggleRasterMode gives 0 there and sets no draw mode.
    LONG on = -1;
    EXPECT_EQ(Control()->ToggleMonochrome(&on), S_OK);
    EXPECT_EQ(on, 1) << "now monochrome";
    EXPECT_EQ(Control()->ToggleMonochrome(&on), S_OK);
    EXPECT_EQ(on, 2) << "now colour";
    LONG mode = 1;
    LONG result = -1;
    StandInKernelRecordCalls(1);
    EXPECT_EQ(Control()->ToggleRasterMode(&mode, &result), S_OK);
    EXPECT_EQ(result, 0) << "a vector page";
    EXPECT_EQ(KernelCalls("vui_set_draw_mode"), 0);
    StandInKernelRecordCalls(0);
    ShowWindow(ViewWindow(), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(Children("KeplanKernView").front()));
    // With the view window minimised, ToggleMonochrome reports 0.
    EXPECT_EQ(Control()->ToggleMonochrome(&on), S_OK);
    EXPECT_EQ(on, 0) << "minimised";
    CloseControl();

    Show(Document(0, 1));
    EXPECT_EQ(Control()->ToggleMonochrome(&on), S_OK);
    EXPECT_EQ(on, 0) << "a scan";
    const struct
    {
        LONG mode;
        LONG result;
        const char* drawMode;
    } modes[] = {{1, 1, "0"}, {2, 2, "1"}, {3, 3, "3"}, {7, 0, "0"}, {0, 0, "0"}};
    for (const auto& m : modes)
    {
        SCOPED_TRACE(m.mode);
        StandInKernelRecordCalls(1);
        mode = m.mode;
        EXPECT_EQ(Control()->ToggleRasterMode(&mode, &result), S_OK);
        EXPECT_EQ(result, m.result);
        const std::vector<std::string> calls = KernelCallsOf("vui_set_draw_mode");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(LastArgument(calls.front()), m.drawMode) << "sample 0, full 1, grey 3";
        StandInKernelRecordCalls(0);
    }
}

TEST_F(KeplanXAutomation, LayerNamesAndPages)
{
    Show(Document(2));
    LONG layers = 0;
    ASSERT_EQ(Control()->TotalLayers(&layers), S_OK);
    EXPECT_GE(layers, 2) << "all layers, and the page's one";
    const struct
    {
        LONG index;
        const char* name;
    } names[] = {{0, "All Image Layers OFF "}, {1, "0"}, {layers, ""}, {-1, ""}};
    for (const auto& n : names)
    {
        Bstr name;
        EXPECT_EQ(Control()->LayerName(n.index, &name), S_OK);
        EXPECT_EQ(name.Text(), n.name) << n.index;
    }

    const struct
    {
        LONG put;
        HRESULT result;
        LONG shown;
    } pages[] = {{3, S_FALSE, 1}, {0, S_FALSE, 1}, {2, S_OK, 2}, {-1, S_FALSE, 2}, {1, S_OK, 1}};
    for (const auto& p : pages)
    {
        SCOPED_TRACE(p.put);
        EXPECT_EQ(Control()->put_CurrentPage(p.put), p.result);
        Pump();
        EXPECT_EQ(GetLong(DISPID_KX_CURRENTPAGE), p.shown);
    }
}

// The cases run in order on one control, each naming the next file and then reading the page
// shown. A request made on the document shown is used on it (case 1) and does not carry over, and
// a request that fails with no document shown is kept for the next file named (cases 2 and 4).
// With no request since, the next file opens on page 1 (case 3).
TEST_F(KeplanXAutomation, APageRequestIsForTheDocumentShownOrTheOneNamedNext)
{
    Show(Document(3));
    const std::string other = WriteDocument("other.ktd", Document(3));
    const std::string third = WriteDocument("third.ktd", Document(3));
    struct Case
    {
        const char* what;
        std::function<void()> before;
        const std::string* next;
        LONG shown;
    } cases[] = {
        {"paged on the document shown", [&] { ASSERT_EQ(Control()->put_CurrentPage(3), S_OK); }, &other, 1},
        {"asked for with no document shown",
         [&]
         {
             ASSERT_EQ(Control()->Reset(), S_OK);
             EXPECT_EQ(Control()->put_CurrentPage(2), S_FALSE);
         },
         &third, 2},
        {"nothing asked for since", [] {}, &other, 1},
        {"asked for before the name, with the document shown on another page",
         [&]
         {
             ASSERT_EQ(Control()->put_CurrentPage(2), S_OK);
             Pump();
             ASSERT_EQ(Control()->Reset(), S_OK);
             EXPECT_EQ(Control()->put_CurrentPage(3), S_FALSE);
         },
         &third, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.before();
        Pump();
        ASSERT_EQ(PutFileName(*c.next), S_OK);
        Pump();
        EXPECT_EQ(GetLong(DISPID_KX_CURRENTPAGE), c.shown);
    }
}

TEST_F(KeplanXAutomation, ImageLayersSwitchedByIndex)
{
    // Three layers: all, border and walls. The border is drawn in the default black and the walls
    // in red.
    Show("ktd 1\npaper 0 0 4 3\nresolution 100\npage\nimage vector\nlayer border\nwidth 2\n"
         "rect 0.5 0.5 3.5 2.5\nlayer walls\ncolour 255 0 0\nline 0.5 1.5 3.5 1.5\n");
    LONG layers = 0;
    ASSERT_EQ(Control()->TotalLayers(&layers), S_OK);
    ASSERT_EQ(layers, 3);
    for (const auto& [index, name] : std::vector<std::pair<LONG, std::string>>{{1, "border"}, {2, "walls"}})
    {
        Bstr text;
        EXPECT_EQ(Control()->LayerName(index, &text), S_OK);
        EXPECT_EQ(text.Text(), name);
    }
    // Pumps so that the view repaints, then looks for any pixel of the colour.
    const auto shows = [this](COLORREF colour)
    {
        Pump();
        for (COLORREF pixel : Snapshot(ViewWindow()))
            if (pixel == colour)
                return true;
        return false;
    };
    const COLORREF red = RGB(255, 0, 0);
    const COLORREF black = RGB(0, 0, 0);
    const struct
    {
        const char* what;
        LONG index;
        LONG visible;
        bool red;
        bool black;
    } cases[] = {
        {"walls off", 2, 0, false, true},   {"walls on", 2, 1, true, true},
        {"all off", 0, 0, false, false},    {"all on, by any positive value", 0, 5, true, true},
        {"border off", 1, -1, true, false}, {"an index past the list: nothing", 3, 1, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Control()->SetLayer(c.index, c.visible), S_OK);
        EXPECT_EQ(shows(red), c.red);
        EXPECT_EQ(shows(black), c.black);
    }
}

TEST_F(KeplanXAutomation, CurrentViewInPageCoordinatesAtEveryOrientation)
{
    Show(Document(1));
    // Corners in the wrong order are refused, while equal x values are accepted.
    EXPECT_EQ(Control()->SetCurrentView(0.6, 0.2, 0.4, 0.8), S_FALSE) << "x0 > x1";
    EXPECT_EQ(Control()->SetCurrentView(0.2, 0.6, 0.8, 0.4), S_FALSE) << "y0 > y1";
    EXPECT_EQ(Control()->SetCurrentView(0.5, 0.2, 0.5, 0.8), S_OK) << "equal values";
    for (LONG angle : {0, 90, 180, 270})
    {
        SCOPED_TRACE(angle);
        LONG turn = angle;
        ASSERT_EQ(Control()->RotateOrtho(&turn), S_OK);
        // At each orientation the view read back has its smaller corner first and covers at least
        // the asked rectangle, with a tolerance of 0.01, around the asked centre (0.375, 0.5). It
        // may be wider than asked.
        ASSERT_EQ(Control()->SetCurrentView(0.25, 0.25, 0.5, 0.75), S_OK);
        Pump();
        double x0 = -1, y0 = -1, x1 = -1, y1 = -1;
        ASSERT_EQ(Control()->GetCurrentView(&x0, &y0, &x1, &y1), S_OK);
        EXPECT_LT(x0, x1) << "the smaller corner first";
        EXPECT_LT(y0, y1);
        EXPECT_NEAR((x0 + x1) / 2, 0.375, 0.01) << "about the asked centre";
        EXPECT_NEAR((y0 + y1) / 2, 0.5, 0.01);
        EXPECT_LE(x0, 0.25 + 0.01);
        EXPECT_GE(x1, 0.5 - 0.01);
        EXPECT_LE(y0, 0.25 + 0.01);
        EXPECT_GE(y1, 0.75 - 0.01);
    }
    CloseControl();
    ASSERT_EQ(Create(false), S_OK);
    double x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    // Without a window the call gives S_FALSE and sets all four outputs to 0, replacing the -1
    // they held.
    EXPECT_EQ(Control()->GetCurrentView(&x0, &y0, &x1, &y1), S_FALSE);
    EXPECT_EQ(x0 + y0 + x1 + y1, 0.0) << "zeros";
}

TEST_F(KeplanXAutomation, AuthorNameIsATextInTheCodePage)
{
    Show(Document(1));
    const struct
    {
        const char* put;
        const char* got;
    } names[] = {{"Zo\xc3\xab", "Zo\xc3\xab"}, {"Zo\xc3\xab \xe2\x9c\x93", "Zo\xc3\xab ?"}};
    for (const auto& n : names)
    {
        Bstr name(n.put);
        EXPECT_EQ(Control()->SetAuthorName(name), S_OK);
        Bstr got;
        EXPECT_EQ(Control()->AuthorName(&got), S_OK);
        EXPECT_EQ(got.Text(), n.got) << "windows-1252 has no check mark";
    }
    // 300 characters in, 259 back.
    Bstr longName(std::string(300, 'n'));
    EXPECT_EQ(Control()->SetAuthorName(longName), S_OK);
    Bstr got;
    Control()->AuthorName(&got);
    EXPECT_EQ(got.Text(), std::string(259, 'n')) << "a text is used up to 259 characters";
}

TEST_F(KeplanXAutomation, StringResultsAreNewStrings)
{
    Show(Document(1));
    // Each round holds four new strings, counted above the starting live count; the Bstr
    // destructors at the end of each round free them. fileName and src must be separate BSTRs, and
    // no free may be refused.
    const size_t live = StandInLiveBstrCount();
    for (int round = 0; round < 3; ++round)
    {
        Bstr fileName;
        Bstr src;
        Bstr layer;
        Bstr author;
        Control()->get_FileName(&fileName);
        Control()->get_SRC(&src);
        Control()->LayerName(0, &layer);
        Control()->AuthorName(&author);
        EXPECT_EQ(StandInLiveBstrCount(), live + 4);
        EXPECT_NE(static_cast<BSTR>(fileName), static_cast<BSTR>(src));
    }
    EXPECT_EQ(StandInLiveBstrCount(), live);
    EXPECT_EQ(StandInRefusedBstrFrees(), 0u);
}

} // namespace
} // namespace keplanxtest
