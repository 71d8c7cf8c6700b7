// Two controls in one process, each with its view over its own document:
// the kernel-wide and markup-library hooks serve the view that owns what
// the call names, not merely the view made last, and the survivor's hooks
// keep working when the other view goes.

#include "kern_test_support.h"
#include "kern_view_testing.h"

#include "draw/common_hooks.h"
#include "pfusrdrv.h"

#include <draw_tool.h>
#include <entity_container.h>
#include <entity_note.h>
#include <markup_changemark.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace kernviewtest;

// A page of 6 by 2 inches, unlike kVectorPage's 4 by 3.
const char* const kWidePage = "ktd 1\n"
                              "paper 0 0 6 2\n"
                              "resolution 100\n"
                              "page\n"
                              "image vector\n"
                              "line 0.5 1 5.5 1\n";

class KernViewTwoViewsTest : public KernViewTest
{
protected:
    void SetUp() override
    {
        KernViewTest::SetUp();
        m_secondParent = CreateWindowExA(0, "STATIC", "second control", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                         kHeight, nullptr, nullptr, nullptr, nullptr);
        secondControl.window = m_secondParent;
    }

    void TearDown() override
    {
        CloseSecond();
        DestroyWindow(m_secondParent);
        KernViewTest::TearDown();
    }

    // The first control's view over the 4 by 3 page, then the second's
    // over the 6 by 2 page (made last, so the active view); both painted,
    // each with a changemark in an editable markup of its own set.
    void OpenBoth()
    {
        ASSERT_NO_FATAL_FAILURE(ShowDocument("first.ktd", kVectorPage));
        ASSERT_NO_FATAL_FAILURE(ShowSecond("second.ktd", kWidePage));
        ASSERT_EQ(GetKern()->GetActiveView(), m_second.get());
        m_firstMark = AddChangemark(*m_view, manager, "first.mrk");
        m_secondMark = AddChangemark(*m_second, secondManager, "second.mrk");
    }

    static CVectorEntity* AddChangemark(CKernView& view, CRecordingFileManager& owner, const char* name)
    {
        CMarkupSet& set = owner.GetMarkupSet();
        CMarkupDocument* document = set.Open(name, 1, nullptr);
        document->AddLayer("L0", view.GetAuthor());
        set.SetEditable(name, true);
        EXPECT_TRUE(view.GetMarkupController()->AttachDocument(name));
        CMarkupPage& page = *document->GetPage(0);
        return page.AddEntity(std::make_unique<CMarkupChangemark>(
                                  CDRect(CDPoint(0.2, 0.2), CDPoint(0.3, 0.3)), CVectEntityProp(), &page),
                              false, false);
    }

    // The second control's view over the wide page, made and painted.
    void ShowSecond(const char* name, const char* text)
    {
        m_second = std::make_unique<CKernView>(GetKern(), &secondControl);
        secondControl.view = m_second.get();
        ASSERT_EQ(m_second->OpenDocument(WriteDocument(name, text).c_str()), 1);
        RECT area = {0, 0, kWidth + GetSystemMetrics(SM_CXVSCROLL), kHeight + GetSystemMetrics(SM_CYHSCROLL)};
        m_second->Create(m_secondParent, area, nullptr, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL);
        UpdateWindow(m_second->m_hWnd);
        StandInPumpUntilIdle();
        ASSERT_TRUE(m_second->IsAttached()) << m_second->GetErrorText();
    }

    void CloseSecond()
    {
        m_second.reset();
        secondControl.view = nullptr;
    }

    HWND m_secondParent = nullptr;
    EventLog secondLog;
    CRecordingFileManager secondManager{secondLog};
    CRecordingDialogs secondDialogs{secondLog};
    CRecordingControl secondControl{secondLog, &secondManager, &secondDialogs};
    std::unique_ptr<CKernView> m_second;
    CVectorEntity* m_firstMark = nullptr;
    CVectorEntity* m_secondMark = nullptr;
};

TEST_F(KernViewTwoViewsTest, EachNoteDialogRunsOverTheViewThatHoldsTheNote)
{
    ASSERT_NO_FATAL_FAILURE(OpenBoth());
    ASSERT_NE(g_editNoteHook, nullptr);
    struct Case
    {
        CVectorEntity* mark;
        CRecordingDialogs* owner;
        CRecordingDialogs* other;
        const CKernView* view;
    } cases[] = {
        {m_firstMark, &dialogs, &secondDialogs, m_view.get()},
        {m_secondMark, &secondDialogs, &dialogs, m_second.get()},
    };
    for (const Case& c : cases)
    {
        dialogs.notes.clear();
        secondDialogs.notes.clear();
        dialogs.noteResult = secondDialogs.noteResult = IDOK;
        EXPECT_TRUE(g_editNoteHook(c.mark, true, true, true, false));
        ASSERT_EQ(c.owner->notes.size(), 1u);
        EXPECT_EQ(c.owner->notes[0].entity, c.mark);
        EXPECT_EQ(c.owner->notes[0].view, c.view) << "the note keeps its own view";
        EXPECT_TRUE(c.other->notes.empty());
    }

    // A note saved with its view, opened to show that view again, turns the
    // view that holds it, not the view made last.
    m_view->SetOrientation(1);
    CEntityNote saved;
    ASSERT_EQ(m_view->GetViewState(saved, 0), 1);
    ASSERT_EQ(saved.m_orientation, 1);
    m_firstMark->SetNote(1, saved);
    m_view->SetOrientation(0);
    m_second->SetOrientation(0);
    EXPECT_TRUE(g_editNoteHook(m_firstMark, false, true, true, true));
    EXPECT_EQ(m_view->GetOrient(), 1);
    EXPECT_EQ(m_second->GetOrient(), 0);

    // The view made last goes: the first view's notes still open.
    CloseSecond();
    dialogs.notes.clear();
    EXPECT_TRUE(g_editNoteHook(m_firstMark, false, true, true, false));
    ASSERT_EQ(dialogs.notes.size(), 1u);
    EXPECT_EQ(dialogs.notes[0].view, m_view.get());
}

TEST_F(KernViewTwoViewsTest, EachMarkupLaysOutOnItsOwnPage)
{
    ASSERT_NO_FATAL_FAILURE(OpenBoth());
    struct Case
    {
        const CVectorEntity* mark;
        double width, height;
    } cases[] = {{m_firstMark, 4.0, 3.0}, {m_secondMark, 6.0, 2.0}};
    for (const Case& c : cases)
    {
        CDRect extents;
        ASSERT_TRUE(c.mark->Container()->PageExtents(0, extents, 0));
        EXPECT_DOUBLE_EQ(extents.MaxX() / extents.MaxY(), c.width / c.height) << c.width;
    }
    CloseSecond();
    CDRect extents;
    ASSERT_TRUE(m_firstMark->Container()->PageExtents(0, extents, 0)) << "the survivor still answers";
    EXPECT_DOUBLE_EQ(extents.MaxX() / extents.MaxY(), 4.0 / 3.0);
}

TEST_F(KernViewTwoViewsTest, TheDriverInterfaceServesTheNamedDocumentsView)
{
    ASSERT_NO_FATAL_FAILURE(OpenBoth());
    // The document records each view's drivers are handed.
    CVuiDocument* first = GetKern()->DriverDocument(m_view.get());
    CVuiDocument* second = GetKern()->DriverDocument(m_second.get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);

    DrvIfaceSetValue(first, 11);
    DrvIfaceSetValue(second, 22);
    EXPECT_EQ(manager.GetDriverValue(), 11);
    EXPECT_EQ(secondManager.GetDriverValue(), 22);
    EXPECT_EQ(DrvIfaceGetValue(first), 11);
    EXPECT_EQ(DrvIfaceGetValue(second), 22);

    int firstPages = 0;
    int secondPages = 0;
    manager.renderOfficePage = [&](const char*, int, void*)
    {
        ++firstPages;
        return 1;
    };
    secondManager.renderOfficePage = [&](const char*, int, void*)
    {
        ++secondPages;
        return 1;
    };
    char result[300] = {};
    EXPECT_EQ(DrvIfaceRenderPage(first, "a.doc", 0, result), 1);
    EXPECT_EQ(firstPages, 1);
    EXPECT_EQ(secondPages, 0);
    EXPECT_EQ(m_view->GetOfficeDocument(), 1);
    EXPECT_EQ(m_second->GetOfficeDocument(), 0);

    CloseSecond();
    DrvIfaceSetValue(first, 33);
    EXPECT_EQ(DrvIfaceGetValue(first), 33) << "the survivor still answers";
}

TEST_F(KernViewTwoViewsTest, AnOfficeDriverRendersThroughTheControlWhoseDocumentItLoads)
{
    // The kernel again, with a crvdrv.ini that reads ".txt" with the office
    // test driver, before either view is made.
    const std::filesystem::path drivers = m_root / "drivers";
    std::filesystem::create_directories(drivers);
    std::ofstream(drivers / "crvdrv.ini") << "[crvkrnl]\ntxt=libofficetestdrv.so\n";
    std::filesystem::create_symlink(KEPLAN_OFFICE_DRIVER, drivers / "libofficetestdrv.so");
    const char* const path = std::getenv("PATH");
    const std::optional<std::string> savedPath = path ? std::optional<std::string>(path) : std::nullopt;
    setenv("PATH", (drivers.string() + ":" + KEPLAN_SCCVW_DIR).c_str(), 1);
    RegisterKeplanXClass();
    DeleteKern();
    CreateKern();
    ASSERT_NE(GetKern()->GetFolder(), nullptr);

    // Each control's office viewer writes down the files it is asked for
    // and renders nothing, so the pages stay undrawn.
    std::vector<std::string> firstFiles;
    std::vector<std::string> secondFiles;
    manager.renderOfficePage = [&](const char* file, int, void*)
    {
        firstFiles.push_back(std::filesystem::path(file).filename().string());
        return 0;
    };
    secondManager.renderOfficePage = [&](const char* file, int, void*)
    {
        secondFiles.push_back(std::filesystem::path(file).filename().string());
        return 0;
    };
    // The first view is made first; the second (the active view) is made
    // and painted before the first attaches its document.
    OpenView(WriteDocument("first.txt", "First memo\n"));
    m_second = std::make_unique<CKernView>(GetKern(), &secondControl);
    secondControl.view = m_second.get();
    m_second->OpenDocument(WriteDocument("second.txt", "Second memo\n").c_str());
    RECT area = {0, 0, kWidth + GetSystemMetrics(SM_CXVSCROLL), kHeight + GetSystemMetrics(SM_CYHSCROLL)};
    m_second->Create(m_secondParent, area, nullptr, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL);
    UpdateWindow(m_second->m_hWnd);
    StandInPumpUntilIdle();
    Paint();
    if (savedPath)
        setenv("PATH", savedPath->c_str(), 1);
    else
        unsetenv("PATH");

    ASSERT_FALSE(firstFiles.empty()) << "the first control's office viewer was asked";
    ASSERT_FALSE(secondFiles.empty()) << "the second control's office viewer was asked";
    for (const std::string& file : firstFiles)
        EXPECT_EQ(file, "first.txt");
    for (const std::string& file : secondFiles)
        EXPECT_EQ(file, "second.txt");
}

TEST_F(KernViewTwoViewsTest, TheDrawHooksMarkTheViewOfTheirHostRecord)
{
    ASSERT_NO_FATAL_FAILURE(OpenBoth());
    HostRecord host{};
    host.view = m_view.get();
    DrawRecord record{};
    record.host = &host;
    m_view->SetDrawBusy(0);
    m_second->SetDrawBusy(0);
    HookBeginDraw(&record);
    EXPECT_EQ(m_view->GetDrawBusy(), 1);
    EXPECT_EQ(m_second->GetDrawBusy(), 0);
    HookEndDraw(&record);
    EXPECT_EQ(m_view->GetDrawBusy(), 0);
}

TEST_F(KernViewTwoViewsTest, ACompanionFileIsFetchedByTheControlWhoseDocumentNamesIt)
{
    const std::string overlay = "overlay \"stamp.png\" 0.5 0.5 1 1\n";
    const auto fetches = [](const EventLog& events)
    { return std::count(events.begin(), events.end(), std::string("DownloadFile stamp.png 1")); };
    // The first view is made first; it attaches its document while the
    // second view (the active view) is made and painted.
    ASSERT_EQ(OpenView(WriteDocument("first.ktd", std::string(kVectorPage) + overlay)), 1);
    ASSERT_NO_FATAL_FAILURE(ShowSecond("second.ktd", kWidePage));
    Paint();
    ASSERT_TRUE(m_view->IsAttached()) << m_view->GetErrorText();
    EXPECT_EQ(fetches(log), 1) << "the first control fetches its own companion file";
    EXPECT_EQ(fetches(secondLog), 0);

    // The view made last goes: the first control's files are still fetched.
    CloseSecond();
    ASSERT_EQ(GetKern()->GetActiveView(), nullptr);
    ASSERT_EQ(m_view->OpenDocument(WriteDocument("again.ktd", std::string(kVectorPage) + overlay).c_str()),
              1);
    Repaint();
    ASSERT_TRUE(m_view->IsAttached()) << m_view->GetErrorText();
    EXPECT_EQ(fetches(log), 2);
}

} // namespace
