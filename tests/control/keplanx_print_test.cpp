// The control's print methods as a container calls them: the dialog or the
// default printer, PrePrintView with its Cancel, ViewPrinted, and sinks that
// print again or reset the control while the job is being set up.

#include "keplanx_test_support.h"

#include <commdlg.h>
#include <standin.h>

#include <csignal>
#include <sys/resource.h>
#include <filesystem>
#include <functional>

namespace keplanxtest
{
namespace
{

class KeplanXPrint : public KeplanXTest
{
public:
    void SetUp() override
    {
        KeplanXTest::SetUp();
        // The page setup in force before the test is kept here so that TearDown can put it back
        // after the 4 x 3 inch setup below has replaced it.
        m_oldSetup = StandInGetPageSetup();
        m_output = m_root / "printed";
        std::filesystem::create_directories(m_output);
        // Every job of this fixture writes into m_output, which is also the one folder that
        // PrintedPages counts.
        StandInSetPrinterOutputDirectory(m_output.c_str());
        // 4 x 3 inches at 100 dots per inch.
        ASSERT_TRUE(StandInSetPageSetup(StandInPageSetup{1016, 762, false, 100}));
        // With pages kept, each printed page is left in the output folder as a .png file. Those
        // files are what PrintedPages counts, so turning this off leaves it nothing to count.
        StandInKeepPrintedPages(TRUE);
        ASSERT_EQ(Create(), S_OK);
        ASSERT_EQ(PutFileName(WriteDocument("sheet.ktd", Document(2))), S_OK);
        Pump();
        ASSERT_NE(ViewWindow(), nullptr);
        for (const char16_t* event : {u"PrePrintView", u"ViewPrinted"})
        {
            // One handler body serves both events. The first letter is enough to name them, since
            // only PrePrintView begins with 'P'.
            const std::string name = event[0] == u'P' ? "PrePrintView" : "ViewPrinted";
            ASSERT_EQ(host.OnEvent(event,
                                   [this, name](DISPPARAMS* params)
                                   {
                                       // A two-argument call is PrePrintView. DISPPARAMS hold
                                       // arguments last first, so rgvarg[1] is the print flags and
                                       // rgvarg[0] the Cancel by reference. A QuickPrint is
                                       // recorded as "PrePrintView " followed by PD_RETURNDEFAULT
                                       // | PD_RETURNDC in decimal.
                                       m_seen.push_back(params->cArgs == 2
                                                            ? name + " " +
                                                                  std::to_string(params->rgvarg[1].lVal)
                                                            : name);
                                       // The event is recorded before the test's reaction runs, so
                                       // m_seen holds PrePrintView even when the reaction cancels
                                       // the job or resets the control.
                                       if (name == "PrePrintView" && m_onPrePrintView)
                                           m_onPrePrintView(params);
                                   }),
                      S_OK);
        }
    }

    void TearDown() override
    {
        // The base TearDown runs first. Then the page keeping, the output folder and the page
        // setup changed in SetUp are undone, the last from m_oldSetup.
        KeplanXTest::TearDown();
        StandInKeepPrintedPages(FALSE);
        StandInSetPrinterOutputDirectory(nullptr);
        StandInSetPageSetup(m_oldSetup);
    }

    // The pages printed, over every file.
    int PrintedPages() const
    {
        // Only .png files count, one per page. A PDF left in the folder adds nothing.
        int pages = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_output))
            pages += entry.path().extension() == ".png" ? 1 : 0;
        return pages;
    }

    StandInPageSetup m_oldSetup;
    std::filesystem::path m_output;
    std::vector<std::string> m_seen;
    // Empty unless a test sets it. It is called from inside the PrePrintView sink with the event's
    // parameters, so it can set Cancel or call back into the control while the job is being set
    // up.
    std::function<void(DISPPARAMS*)> m_onPrePrintView;
};

TEST_F(KeplanXPrint, TheThreeMethodsPrintWhatTheyName)
{
    // These are the flags each method is expected to hand PrePrintView, as decimal text. The
    // dialog methods ask for a device context, PrintCurrentPage adds PD_SELECTION, and QuickPrint
    // adds PD_RETURNDEFAULT.
    const std::string dialog = std::to_string(PD_RETURNDC);
    const std::string selection = std::to_string(PD_RETURNDC | PD_SELECTION);
    const std::string quick = std::to_string(PD_RETURNDEFAULT | PD_RETURNDC);
    const struct
    {
        const char* name;
        std::vector<StandInStep> steps;
        std::function<HRESULT(IKeplanX*)> call;
        std::string flags;
        // The shown sheet prints as 2 pages when all pages are chosen, and as 1 for the current
        // page or for QuickPrint.
        int pages;
    } cases[] = {
        {"Print", {StandInPrintAll()}, [](IKeplanX* c) { return c->Print(); }, dialog, 2},
        {"PrintCurrentPage",
         {StandInPrintSelection()},
         [](IKeplanX* c) { return c->PrintCurrentPage(); },
         selection,
         1},
        {"QuickPrint", {}, [](IKeplanX* c) { return c->QuickPrint(); }, quick, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_seen.clear();
        // The folder is emptied before each case so that PrintedPages sees only that case's
        // output.
        std::filesystem::remove_all(m_output);
        std::filesystem::create_directories(m_output);
        // The report grows when a dialog comes up that no step was scripted for. Its size must be
        // the same after the call, so QuickPrint, which has no steps, must open no Print dialog.
        const size_t reports = StandInScriptReport().size();
        if (!c.steps.empty())
            StandInScriptCommonDialog(StandInCommonDialog::Print, c.steps);
        EXPECT_EQ(c.call(Control()), S_OK);
        Pump();
        EXPECT_EQ(m_seen, (std::vector<std::string>{"PrePrintView " + c.flags, "ViewPrinted"}));
        EXPECT_EQ(PrintedPages(), c.pages);
        EXPECT_EQ(StandInScriptReport().size(), reports);
    }
}

// The window class of the print progress goes with the library: a host that
// lets the library go and loads it again prints through the library it now
// has.
TEST_F(KeplanXPrint, TheLibraryLetGoTakesItsPrintWindowClassAlong)
{
    WNDCLASSA found = {};
    // One print makes the library register its progress window class, which the next line then
    // finds.
    ASSERT_EQ(Control()->QuickPrint(), S_OK);
    Pump();
    ASSERT_TRUE(GetClassInfoA(nullptr, "KeplanPrintProgress", &found));
    CloseControl();
    // With the control closed, CoFreeUnusedLibraries unloads the library, and the class is
    // expected to go with it.
    CoFreeUnusedLibraries();
    ASSERT_EQ(StandInLoadedServerCount(), 0u);
    EXPECT_FALSE(GetClassInfoA(nullptr, "KeplanPrintProgress", &found));

    std::filesystem::remove_all(m_output);
    std::filesystem::create_directories(m_output);
    // A new control loads the library again. QuickPrint then has to register the class afresh
    // before it can print its one page.
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(PutFileName(WriteDocument("sheet.ktd", Document(2))), S_OK);
    Pump();
    EXPECT_EQ(Control()->QuickPrint(), S_OK);
    Pump();
    EXPECT_EQ(PrintedPages(), 1);
}

TEST_F(KeplanXPrint, ACancelInPrePrintViewPrintsNothing)
{
    // Setting Cancel to 1 stops the job after PrePrintView: no ViewPrinted follows and no page is
    // written, yet Print still answers S_OK.
    m_onPrePrintView = [](DISPPARAMS* params) { *params->rgvarg[0].plVal = 1; };
    StandInScriptCommonDialog(StandInCommonDialog::Print, {StandInPrintAll()});
    EXPECT_EQ(Control()->Print(), S_OK);
    EXPECT_EQ(m_seen, (std::vector<std::string>{"PrePrintView " + std::to_string(PD_RETURNDC)}));
    EXPECT_EQ(PrintedPages(), 0);
}

TEST_F(KeplanXPrint, SinksThatPrintAgainOrResetTheControlEndTheJobCleanly)
{
    // The nested QuickPrint answers S_OK but raises no events and prints nothing. The folder ends
    // with only the outer Print's two pages.
    m_onPrePrintView = [this](DISPPARAMS*) { EXPECT_EQ(Control()->QuickPrint(), S_OK); };
    StandInScriptCommonDialog(StandInCommonDialog::Print, {StandInPrintAll()});
    EXPECT_EQ(Control()->Print(), S_OK);
    EXPECT_EQ(m_seen,
              (std::vector<std::string>{"PrePrintView " + std::to_string(PD_RETURNDC), "ViewPrinted"}))
        << "the print asked for in the sink is refused";
    EXPECT_EQ(PrintedPages(), 2);

    m_seen.clear();
    std::filesystem::remove_all(m_output);
    std::filesystem::create_directories(m_output);
    // A Reset inside the sink takes the view away in the middle of the setup. The job ends without
    // ViewPrinted or pages, and a later Print answers S_FALSE.
    m_onPrePrintView = [this](DISPPARAMS*) { EXPECT_EQ(Control()->Reset(), S_OK); };
    EXPECT_EQ(Control()->QuickPrint(), S_OK);
    Pump();
    EXPECT_EQ(m_seen,
              (std::vector<std::string>{"PrePrintView " + std::to_string(PD_RETURNDEFAULT | PD_RETURNDC)}));
    EXPECT_EQ(PrintedPages(), 0);
    EXPECT_EQ(ViewWindow(), nullptr);
    EXPECT_EQ(Control()->Print(), S_FALSE) << "no view";
}

// A job whose output cannot be written, because its folder is not there or
// because its file grows past what the process may write (as on a full
// disk), says why in a box, leaves no file, raises no ViewPrinted, and the
// print method answers E_FAIL; the next print prints.
TEST_F(KeplanXPrint, APrintThatCannotWriteSaysWhyAndAnswersFailure)
{
    // With pages not kept the job writes a PDF, so the size limit below is met while that file is
    // being written.
    StandInKeepPrintedPages(FALSE);
    const std::filesystem::path missing = m_root / "missing";
    // This is the file a job of this sheet writes. The too-large message is expected to name it.
    const std::string pdf = (m_output / "sheet-1.pdf").string();
    const struct
    {
        const char* name;
        std::function<HRESULT(IKeplanX*)> call;
        std::vector<StandInStep> steps;
        std::string flags;
        bool missingFolder; // else the file may not grow past 512 bytes
        std::string text;
    } cases[] = {
        {"Print into a missing folder", [](IKeplanX* c) { return c->Print(); }, {StandInPrintAll()},
         std::to_string(PD_RETURNDC), true, "Print failed: the folder \"" + missing.string() + "\" was not found."},
        {"QuickPrint into a missing folder", [](IKeplanX* c) { return c->QuickPrint(); }, {},
         std::to_string(PD_RETURNDEFAULT | PD_RETURNDC), true,
         "Print failed: the folder \"" + missing.string() + "\" was not found."},
        {"Print past the file size", [](IKeplanX* c) { return c->Print(); }, {StandInPrintAll()},
         std::to_string(PD_RETURNDC), false,
         "Print failed: \"" + pdf + "\" could not be written: the file is too large."},
        {"PrintCurrentPage past the file size", [](IKeplanX* c) { return c->PrintCurrentPage(); },
         {StandInPrintSelection()}, std::to_string(PD_RETURNDC | PD_SELECTION), false,
         "Print failed: \"" + pdf + "\" could not be written: the file is too large."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_seen.clear();
        std::filesystem::remove_all(m_output);
        std::filesystem::create_directories(m_output);
        // The output folder is pointed at a path that is never created. It is set back right after
        // the call.
        if (c.missingFolder)
            StandInSetPrinterOutputDirectory(missing.c_str());
        if (!c.steps.empty())
            StandInScriptCommonDialog(StandInCommonDialog::Print, c.steps);
        const size_t boxes = StandInMessageBoxes().size();
        rlimit before = {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        // SIGXFSZ is ignored so that a write past RLIMIT_FSIZE fails with an error instead of
        // ending the test process. The missing-folder cases keep the old limit.
        void (*oldSignal)(int) = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        limited.rlim_cur = c.missingFolder ? before.rlim_cur : 512;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const HRESULT result = c.call(Control());
        // The limit and the signal are put back straight after the call, before Pump, so nothing
        // else runs under the 512-byte cap.
        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, oldSignal);
        StandInSetPrinterOutputDirectory(m_output.c_str());
        Pump();
        EXPECT_EQ(result, E_FAIL);
        EXPECT_EQ(m_seen, (std::vector<std::string>{"PrePrintView " + c.flags}));
        // The count taken before the call makes this check that exactly one new box came up.
        ASSERT_EQ(StandInMessageBoxes().size(), boxes + 1);
        EXPECT_EQ(StandInMessageBoxes().back().text, c.text);
        EXPECT_EQ(StandInMessageBoxes().back().caption, "KeplanX Control");

        // A partly written PDF must be removed, and the failed job must not create the missing
        // folder.
        EXPECT_TRUE(std::filesystem::is_empty(m_output)) << "no file is left";
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
    m_seen.clear();
    // Pages are kept again so that the final QuickPrint's page is counted, showing that printing
    // works after each kind of failure.
    StandInKeepPrintedPages(TRUE);
    EXPECT_EQ(Control()->QuickPrint(), S_OK);
    Pump();
    EXPECT_EQ(m_seen, (std::vector<std::string>{"PrePrintView " + std::to_string(PD_RETURNDEFAULT | PD_RETURNDC),
                                                "ViewPrinted"}));
    EXPECT_EQ(PrintedPages(), 1);
}

} // namespace
} // namespace keplanxtest
