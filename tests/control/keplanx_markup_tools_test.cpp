// The markup tools as a host program drives them through the control's
// IDispatch: whatever road closed the markup before and made the one shown
// now, the tool chosen draws into the markup shown, and the file saved
// holds what it drew.

#include "keplanx_test_support.h"

#include <commctrl.h>

#include <filesystem>
#include <functional>

#include <gmock/gmock.h>

namespace keplanxtest
{
namespace
{

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How often a tag opens in a markup file.
int TagCount(const std::filesystem::path& path, const std::string& tag)
{
    const std::string text = FileText(path);
    int count = 0;
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
        ++count;
    return count;
}

struct ToolCase
{
    const char* name;
    DISPID method;
    int command; // its button on the markup tool bar
    const char* tag;
};
const ToolCase kTools[] = {
    {"line", DISPID_KX_LINETOOL, 32808, "< LINE "},
    {"arc", DISPID_KX_ARCTOOL, 32809, "< ARC "},
    {"rectangle", DISPID_KX_RECTANGLETOOL, 32806, "< RECT "},
    {"ellipse", DISPID_KX_ELLIPSETOOL, 32805, "< ELPS "},
    {"cloud", DISPID_KX_CLOUDTOOL, 32812, "< CLOUD "},
    {"changemark", DISPID_KX_NOTETOOL, 32811, "< POST "},
    {"text", DISPID_KX_TEXTTOOL, 32813, "< ASC "},
};

class KeplanXMarkupTools : public KeplanXTest
{
public:
    void Show(const std::string& document = Document(1))
    {
        ASSERT_EQ(Create(), S_OK);
        ASSERT_EQ(PutFileName(WriteDocument("sheet.ktd", document)), S_OK);
        Pump();
        ASSERT_NE(ViewWindow(), nullptr);
        ASSERT_EQ(Method(DISPID_KX_SETAUTHORNAME, {Text("Ann")}), S_OK);
        // A host that refuses a save while m_refuseSave is set.
        ASSERT_EQ(host.OnEvent(u"PreSaveMarkup",
                               [this](DISPPARAMS* params)
                               {
                                   // Positional, the last parameter (Cancel) first.
                                   if (m_refuseSave && params->cArgs == 2 &&
                                       params->rgvarg[0].vt == (VT_BYREF | VT_I4))
                                       *params->rgvarg[0].plVal = 1;
                               }),
                  S_OK);
    }

    std::string DocPath(const std::string& name) const { return (m_root / "docs" / name).string(); }

    // The tool chosen through its method (twice: chosen again), its button
    // the one pressed on the markup tool bar.
    void Choose(const ToolCase& tool, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            ASSERT_EQ(Method(tool.method), S_OK) << tool.name;
        HWND band = MarkupBar();
        ASSERT_NE(band, nullptr);
        HWND bar = Buttons(band);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(SendMessageA(bar, TB_ISBUTTONCHECKED, static_cast<WPARAM>(tool.command), 0))
            << tool.name << " chosen " << times << " times is the pressed tool";
    }

    // The user's gesture for the tool, always at the same place of the
    // view, as quickly as a host's script makes it: each press comes within
    // the double-click time of the one before.
    void Draw(const ToolCase& tool)
    {
        HWND view = ViewWindow();
        ASSERT_NE(view, nullptr);
        if (tool.method == DISPID_KX_NOTETOOL)
            StandInScriptDialog(GetModuleHandleA(KEPLANX_LIBRARY), MAKEINTRESOURCEA(232), {StandInClick(IDOK)});
        StandInMouseEventAt(view, WM_MOUSEMOVE, 60, 60);
        StandInMouseEventAt(view, WM_LBUTTONDOWN, 60, 60);
        if (tool.method != DISPID_KX_TEXTTOOL)
        {
            for (int step = 1; step <= 4; ++step)
                StandInMouseEventAt(view, WM_MOUSEMOVE, 60 + 35 * step, 60 + 20 * step);
            StandInMouseEventAt(view, WM_LBUTTONUP, 200, 140);
        }
        else
        {
            StandInMouseEventAt(view, WM_LBUTTONUP, 60, 60);
        }
        Pump();
        if (tool.method == DISPID_KX_TEXTTOOL)
        {
            StandInTypeText("Noted");
            Pump();
        }
    }

    bool m_refuseSave = false;
};

// A markup file of Ann's with one empty layer, for the document shown.
std::string MakeTemplate(KeplanXMarkupTools& test)
{
    const std::string path = test.DocPath("template.mrk");
    EXPECT_EQ(test.Method(DISPID_KX_NEWMARKUP, {Text("Kept"), Text("")}), S_OK);
    EXPECT_EQ(test.Method(DISPID_KX_SAVEMARKUP, {Text(path)}), S_OK);
    EXPECT_EQ(test.Method(DISPID_KX_CLOSEMARKUP, {Long(0)}), S_OK);
    return path;
}

enum class Road
{
    Discard,       // saved, changed, CloseMarkup(0)
    SaveAndClose,  // CloseMarkup(1): the Save As dialog, or the markup's own file
    SaveCancelled, // CloseMarkup(1) whose save is cancelled, then CloseMarkup(2)
};
enum class Next
{
    NewMarkup,
    OpenMarkup,
};

TEST_F(KeplanXMarkupTools, EveryToolDrawsIntoTheMarkupShownAfterEveryClose)
{
    const struct
    {
        const char* name;
        Road road;
    } roads[] = {{"discard", Road::Discard},
                 {"save and close", Road::SaveAndClose},
                 {"close after a cancelled save", Road::SaveCancelled}};
    const struct
    {
        const char* name;
        Next next;
    } nexts[] = {{"NewMarkup", Next::NewMarkup}, {"OpenMarkup", Next::OpenMarkup}};
    int run = 0;
    for (const auto& road : roads)
        for (const auto& next : nexts)
            for (const ToolCase& tool : kTools)
            {
                SCOPED_TRACE(std::string(road.name) + ", " + next.name + ", " + tool.name);
                ++run;
                Show();
                const std::string kept = MakeTemplate(*this);
                // Three markups in a row: the second and third follow a
                // close of the road's kind.
                for (int round = 0; round < 3; ++round)
                {
                    SCOPED_TRACE("markup " + std::to_string(round + 1));
                    const std::string stem = "run" + std::to_string(run) + "-" + std::to_string(round);
                    std::string own; // the markup's file, once it has one
                    if (next.next == Next::NewMarkup)
                    {
                        ASSERT_EQ(Method(DISPID_KX_NEWMARKUP, {Text("Drawn"), Text("")}), S_OK);
                    }
                    else
                    {
                        own = DocPath(stem + "-opened.mrk");
                        std::filesystem::copy_file(kept, own);
                        ASSERT_EQ(Method(DISPID_KX_OPENMARKUP, {Text(own)}), S_OK);
                    }
                    Pump();
                    Choose(tool, round == 2 ? 2 : 1);
                    Draw(tool);
                    // The markup goes with a second layer active, which the
                    // next one lacks.
                    LONG second = -1;
                    Variant index;
                    ASSERT_EQ(Method(DISPID_KX_NEWEDITABLELAYER, {Text("Second"), Text("")}, &index), S_OK);
                    ASSERT_EQ(Control()->GetActiveLayer(&second), S_OK);
                    ASSERT_EQ(second, 1);

                    const std::string saved = DocPath(stem + ".mrk");
                    switch (road.road)
                    {
                        case Road::Discard:
                        case Road::SaveCancelled:
                            if (road.road == Road::SaveCancelled)
                            {
                                if (own.empty())
                                    StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInCancel()});
                                m_refuseSave = !own.empty();
                                ASSERT_EQ(Method(DISPID_KX_CLOSEMARKUP, {Long(1)}), S_FALSE)
                                    << "the markup stays";
                                m_refuseSave = false;
                            }
                            ASSERT_EQ(Method(DISPID_KX_SAVEMARKUP, {Text(saved)}), S_OK);
                            EXPECT_EQ(TagCount(saved, tool.tag), 1) << FileText(saved);
                            EXPECT_EQ(TagCount(saved, "< LNUM 1 >"), 0) << "drawn on the first layer";
                            ASSERT_EQ(Method(DISPID_KX_RENAMEEDITABLELAYER, {Long(0), Text("Dropped")}), S_OK);
                            // Closed without saving: plainly, or after the cancelled save.
                            ASSERT_EQ(
                                Method(DISPID_KX_CLOSEMARKUP, {Long(road.road == Road::Discard ? 0 : 2)}),
                                S_OK);
                            EXPECT_EQ(FileText(saved).find("Dropped"), std::string::npos) << "discarded";
                            break;
                        case Road::SaveAndClose:
                        {
                            const std::string target = own.empty() ? saved : own;
                            if (own.empty())
                                StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInPath(saved)});
                            ASSERT_EQ(Method(DISPID_KX_CLOSEMARKUP, {Long(1)}), S_OK);
                            EXPECT_EQ(TagCount(target, tool.tag), 1) << FileText(target);
                            EXPECT_EQ(TagCount(target, "< LNUM 1 >"), 0) << "drawn on the first layer";
                            break;
                        }
                    }
                    LONG editable = -1;
                    ASSERT_EQ(Control()->TotalEditableLayers(&editable), S_OK);
                    ASSERT_EQ(editable, 0) << "closed";
                }
                EXPECT_THAT(StandInScriptReport(), testing::ElementsAre());
                CloseControl();
            }
}

// The roads that change the page shown or the view itself: the line tool
// draws on the page shown after a page change, and a view made anew after
// Reset or a FileName put draws into its own new markup.
TEST_F(KeplanXMarkupTools, TheToolDrawsOnThePageShownAfterEveryChangeOfView)
{
    const ToolCase& line = kTools[0];
    const struct
    {
        const char* name;
        std::function<void(KeplanXMarkupTools&)> change;
        int pages; // the pages of the markup saved after the change
    } roads[] = {
        {"the next page",
         [](KeplanXMarkupTools& t) { ASSERT_EQ(t.Put(DISPID_KX_CURRENTPAGE, Long(2)), S_OK); }, 2},
        {"Reset, the document again",
         [](KeplanXMarkupTools& t)
         {
             StandInQueueMessageBoxAnswer(IDNO);
             ASSERT_EQ(t.Method(DISPID_KX_RESET), S_OK);
             ASSERT_EQ(t.PutFileName(t.DocPath("sheet.ktd")), S_OK);
         },
         1},
        {"FileName put of another document",
         [](KeplanXMarkupTools& t)
         {
             StandInQueueMessageBoxAnswer(IDNO);
             ASSERT_EQ(t.PutFileName(t.WriteDocument("other.ktd", Document(2))), S_OK);
         },
         1},
    };
    for (const auto& road : roads)
    {
        SCOPED_TRACE(road.name);
        Show(Document(2));
        ASSERT_EQ(Method(DISPID_KX_NEWMARKUP, {Text("Drawn"), Text("")}), S_OK);
        Pump();
        Choose(line);
        Draw(line);
        StandInClearRecords();
        road.change(*this);
        Pump();
        // The markup drawn before goes with the view, after its question.
        ASSERT_EQ(StandInMessageBoxes().size(), road.pages == 1 ? 1u : 0u);
        if (road.pages == 1)
        {
            EXPECT_EQ(StandInMessageBoxes()[0].text.rfind("Would you like to save", 0), 0u);
            EXPECT_EQ(StandInMessageBoxes()[0].answer, IDNO);
        }
        ASSERT_NE(ViewWindow(), nullptr);
        if (road.pages == 1)
        {
            ASSERT_EQ(Method(DISPID_KX_SETAUTHORNAME, {Text("Ann")}), S_OK);
            ASSERT_EQ(Method(DISPID_KX_NEWMARKUP, {Text("Drawn"), Text("")}), S_OK);
            Pump();
            Choose(line);
        }
        Draw(line);
        const std::string saved = DocPath("after.mrk");
        std::filesystem::remove(saved);
        ASSERT_EQ(Method(DISPID_KX_SAVEMARKUP, {Text(saved)}), S_OK);
        EXPECT_EQ(TagCount(saved, line.tag), road.pages) << FileText(saved);
        EXPECT_EQ(TagCount(saved, "< PAGE "), road.pages) << "one line on each page shown";
        ASSERT_EQ(Method(DISPID_KX_CLOSEMARKUP, {Long(0)}), S_OK);
        CloseControl();
    }
}

} // namespace
} // namespace keplanxtest
