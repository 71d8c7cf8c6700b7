// The control's events as the container's sinks get them: arguments last
// first with their variant types, names through by-reference strings,
// Cancel passed from sink to sink, and sinks that call the control back.

#include "keplanx_test_support.h"

#include <functional>

namespace keplanxtest
{
namespace
{

// What a sink saw of one event.
struct Seen
{
    std::string event;
    std::vector<VARTYPE> types; // as Invoke got them, the last parameter first
    std::vector<std::string> values;
};

// Each test here begins with a created control that has been given a written document, with
// pending messages pumped before any event is fired.
class KeplanXEvents : public KeplanXTest
{
public:
    void SetUp() override
    {
        KeplanXTest::SetUp();
        ASSERT_EQ(Create(), S_OK);
        ASSERT_EQ(PutFileName(WriteDocument("sheet.ktd", Document(2))), S_OK);
        Pump();
    }

    // Records every event of these names, and runs the action on it.
    void Watch(std::initializer_list<const char16_t*> events,
               std::function<void(const std::string&, DISPPARAMS*)> action = nullptr)
    {
        // One handler is registered per event name. Each handler records into m_seen and then runs
        // the shared action.
        for (const char16_t* event : events)
        {
            std::string name;
            // Each UTF-16 unit is narrowed to a single byte, which keeps ASCII names such as these
            // intact.
            for (const char16_t* c = event; *c != 0; ++c)
                name.push_back(static_cast<char>(*c));
            // The lambda captures name and action by value, so both outlive this call to Watch.
            ASSERT_EQ(host.OnEvent(event,
                                   [this, name, action](DISPPARAMS* params)
                                   {
                                       Seen seen{name, {}, {}};
                                       // A nonzero count of named arguments fails the test,
                                       // because every event is expected to pass its arguments by
                                       // position.
                                       EXPECT_EQ(params->cNamedArgs, 0u) << "positional only";
                                       // IDispatch::Invoke passes rgvarg in reverse order. Index 0
                                       // is therefore the last parameter, which for the Pre events
                                       // is Cancel.
                                       for (UINT i = 0; i < params->cArgs; ++i)
                                       {
                                           seen.types.push_back(params->rgvarg[i].vt);
                                           seen.values.push_back(VariantText(params->rgvarg[i]));
                                       }
                                       m_seen.push_back(seen);
                                       // The action runs after the arguments are recorded, so
                                       // m_seen holds what the control sent and not what the sink
                                       // wrote back.
                                       if (action)
                                           action(name, params);
                                   }),
                      S_OK);
        }
    }

    // The argument must be a VT_BYREF | VT_BSTR variant. The old string is freed and a new one is
    // stored through the reference, which is how the control sees a sink's change. An empty utf8
    // gives a zero-length string.
    static void Replace(VARIANT& argument, const std::string& utf8)
    {
        SysFreeString(*argument.pbstrVal);
        const std::u16string wide = Utf16(utf8);
        *argument.pbstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }

    std::vector<Seen> m_seen;
};

// Cancel flags and other values a sink may change arrive as references to longs. Names a sink may
// change arrive as references to BSTRs.
constexpr VARTYPE kLongRef = VT_BYREF | VT_I4;
constexpr VARTYPE kBstrRef = VT_BYREF | VT_BSTR;

TEST_F(KeplanXEvents, ArgumentsArriveLastFirstWithTheirTypes)
{
    Watch({u"CustomMenuCommand", u"KeyPress", u"Redraw", u"PreNewMarkup", u"NewMarkupCreated",
           u"PreOpenMarkup", u"MarkupOpened", u"PreSaveMarkup", u"MarkupSaved", u"PreCloseMarkup",
           u"MarkupClosed", u"PrePrintView", u"ViewPrinted", u"ItemClicked"});
    // Seam exposes the control's Fire methods, so events can be raised without going through the
    // view.
    CKernViewControl& control = Seam();
    std::string author = "Ann";
    std::string layer = "Checks";
    // A file name of the system (in its code page) goes to the sinks as the
    // file system names it.
    std::string markup = "/plans/plan\xe9.mrk";
    bool editing = true;
    // In each case the types and values are listed last parameter first. A leading & marks a
    // by-reference value. The Pre events carry an extra last argument, Cancel, which starts at 0.
    // For example, FirePreNewMarkup(author, layer) arrives as Cancel, layer, author, and
    // FireMarkupOpened(markup, false, true) arrives as 1, 0, markup.
    const struct
    {
        const char* event;
        std::function<void()> fire;
        std::vector<VARTYPE> types;
        std::vector<std::string> values;
    } cases[] = {
        {"CustomMenuCommand", [&] { control.FireCustomMenuCommand(40001); }, {VT_I4}, {"40001"}},
        {"KeyPress", [&] { control.FireKeyPress(VK_NEXT); }, {VT_I4}, {"34"}},
        {"Redraw", [&] { control.FireRedraw(); }, {}, {}},
        {"PreNewMarkup",
         [&] { control.FirePreNewMarkup(author, layer); },
         {kLongRef, kBstrRef, kBstrRef},
         {"&0", "&Checks", "&Ann"}},
        {"NewMarkupCreated",
         [&] { control.FireNewMarkupCreated(author, layer); },
         {VT_BSTR, VT_BSTR},
         {"Checks", "Ann"}},
        {"PreOpenMarkup",
         [&] { control.FirePreOpenMarkup(markup, editing); },
         {kLongRef, kLongRef, kBstrRef},
         {"&0", "&1", "&/plans/plan\xc3\xa9.mrk"}},
        {"MarkupOpened",
         [&] { control.FireMarkupOpened(markup, false, true); },
         {VT_I4, VT_I4, VT_BSTR},
         {"1", "0", "/plans/plan\xc3\xa9.mrk"}},
        {"PreSaveMarkup",
         [&] { control.FirePreSaveMarkup(markup); },
         {kLongRef, kBstrRef},
         {"&0", "&/plans/plan\xc3\xa9.mrk"}},
        {"MarkupSaved", [&] { control.FireMarkupSaved(markup); }, {VT_BSTR}, {"/plans/plan\xc3\xa9.mrk"}},
        {"PreCloseMarkup", [&] { control.FirePreCloseMarkup(true); }, {kLongRef, VT_I4}, {"&0", "1"}},
        {"MarkupClosed", [&] { control.FireMarkupClosed(); }, {}, {}},
        {"PrePrintView", [&] { control.FirePrePrintView(0x42); }, {kLongRef, VT_I4}, {"&0", "66"}},
        {"ViewPrinted", [&] { control.FireViewPrinted(); }, {}, {}},
        {"ItemClicked",
         [&] { SendMessageA(TopBar(), WM_COMMAND, MAKEWPARAM(32835, 1), 0); },
         {kLongRef, VT_I4},
         {"&0", std::to_string(MAKEWPARAM(32835, 1))}},
    };
    // The count of live BSTRs is taken once, before any event is fired. It must be the same after
    // every event.
    const size_t live = StandInLiveBstrCount();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.event);
        m_seen.clear();
        c.fire();
        // Exactly one recording is expected, so an event must reach its sink once and only under
        // its own name.
        ASSERT_EQ(m_seen.size(), 1u);
        EXPECT_EQ(m_seen[0].event, c.event);
        EXPECT_EQ(m_seen[0].types, c.types);
        EXPECT_EQ(m_seen[0].values, c.values);
        EXPECT_EQ(StandInLiveBstrCount(), live) << "the wrapper freed what it made";
    }
    // Unchanged by sinks that only look.
    EXPECT_EQ(author, "Ann");
    EXPECT_EQ(layer, "Checks");
    EXPECT_EQ(markup, "/plans/plan\xe9.mrk");
    EXPECT_TRUE(editing);
}

// Each of four events gets two sinks. The first records the Cancel it sees and sets it to 1. The
// second records the Cancel it sees and then writes secondWrites unless that is -1.
TEST_F(KeplanXEvents, TheSecondSinkSeesTheFirstsCancel)
{
    std::vector<LONG> cancels;
    LONG secondWrites = -1; // -1: the second sink leaves it
    for (const char16_t* event : {u"PrePrintView", u"PreCloseMarkup", u"PreSaveMarkup", u"ItemClicked"})
    {
        ASSERT_EQ(host.OnEvent(event,
                               [&](DISPPARAMS* params)
                               {
                                   // rgvarg[0] is Cancel, the last parameter, and it is a
                                   // reference to a long.
                                   cancels.push_back(*params->rgvarg[0].plVal);
                                   *params->rgvarg[0].plVal = 1;
                               }),
                  S_OK);
        ASSERT_EQ(host.OnEvent(event,
                               [&](DISPPARAMS* params)
                               {
                                   cancels.push_back(*params->rgvarg[0].plVal);
                                   if (secondWrites >= 0)
                                       *params->rgvarg[0].plVal = secondWrites;
                               }),
                  S_OK);
    }
    const struct
    {
        const char* what;
        LONG secondWrites;
        bool cancelled;
    } cases[] = {{"the second leaves it: cancelled", -1, true},
                 {"the second clears it: goes ahead", 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        cancels.clear();
        secondWrites = c.secondWrites;
        std::string name = "/plans/a.mrk";
        // A Fire method returns whether the final Cancel is nonzero once every sink has run, so
        // the second sink's write decides.
        EXPECT_EQ(Seam().FirePrePrintView(0), c.cancelled);
        EXPECT_EQ(Seam().FirePreCloseMarkup(false), c.cancelled);
        EXPECT_EQ(Seam().FirePreSaveMarkup(name), c.cancelled);
        SendMessageA(TopBar(), WM_COMMAND, 32835, 0); // the tool bar offers its commands
        // There are two entries per event: 0 as the first sink found it, then 1 as the second sink
        // found it. The list is the same in both cases, because the second sink writes only after
        // it has read.
        EXPECT_EQ(cancels, (std::vector<LONG>{0, 1, 0, 1, 0, 1, 0, 1})) << "each second sink saw the first's";
    }
}

// Sinks overwrite the referenced names and flags. The test checks what the control's own strings
// and flags hold after each Fire call.
TEST_F(KeplanXEvents, SinksEditNamesThroughTheirReferences)
{
    std::string replacement;
    LONG editing = -1;
    Watch({u"PreNewMarkup", u"PreOpenMarkup", u"PreSaveMarkup"},
          [&](const std::string& event, DISPPARAMS* params)
          {
              if (event == "PreNewMarkup")
              {
                  // With Cancel at index 0, PreNewMarkup's layer is at index 1 and its author at
                  // index 2.
                  Replace(params->rgvarg[2], replacement); // the author
                  Replace(params->rgvarg[1], replacement + " layer");
              }
              else if (event == "PreOpenMarkup")
              {
                  // For PreOpenMarkup, index 2 is the name, index 1 the editing flag and index 0
                  // Cancel. An editing value of -1 leaves the flag untouched.
                  Replace(params->rgvarg[2], replacement);
                  if (editing >= 0)
                  {
                      *params->rgvarg[1].plVal = editing;
                  }
              }
              else
              {
                  // For PreSaveMarkup, the name is at index 1.
                  Replace(params->rgvarg[1], replacement);
              }
          });

    // Texts in the system code page, used up to 259 characters.
    const struct
    {
        std::string put;
        std::string author;
        std::string layer;
    } texts[] = {{"Zo\xc3\xab", "Zo\xeb", "Zo\xeb layer"},
                 {std::string(300, 'a'), std::string(259, 'a'), std::string(259, 'a')},
                 {"", "", " layer"}};
    // A 300-character replacement comes back cut to 259 characters. An empty replacement empties
    // the author and leaves the layer as " layer". None of these rows cancels.
    for (const auto& t : texts)
    {
        replacement = t.put;
        std::string author = "Ann";
        std::string layer = "Checks";
        EXPECT_FALSE(Seam().FirePreNewMarkup(author, layer));
        EXPECT_EQ(author, t.author);
        EXPECT_EQ(layer, t.layer);
    }

    // File names as the file system has them, in UTF-8, come back in the
    // system's code page; one that does not fit cancels the operation.
    const std::string longest = std::string("/").append(254, 'm').append(".mrk");
    const struct
    {
        const char* what;
        std::string put;
        LONG editing;
        bool cancelled;
        std::string name;
        bool editable;
    } names[] = {
        {"another path, for review", "/review/r\xc3\xa9vis\xc3\xa9.mrk", 0, false, "/review/r\xe9vis\xe9.mrk",
         false},
        {"left for editing", "/edit/e.mrk", -1, false, "/edit/e.mrk", true},
        {"259 bytes", longest, -1, false, longest, true},
        {"260 bytes", longest + "x", -1, true, "/plans/a.mrk", true},
    };
    for (const auto& n : names)
    {
        SCOPED_TRACE(n.what);
        replacement = n.put;
        editing = n.editing;
        std::string name = "/plans/a.mrk";
        bool editable = true;
        // The same replacement is used by both PreOpenMarkup and PreSaveMarkup, so each row checks
        // the open and the save together.
        EXPECT_EQ(Seam().FirePreOpenMarkup(name, editable), n.cancelled);
        EXPECT_EQ(name, n.name);
        EXPECT_EQ(editable, n.editable);
        std::string saved = "/plans/a.mrk";
        EXPECT_EQ(Seam().FirePreSaveMarkup(saved), n.cancelled);
        EXPECT_EQ(saved, n.name);
    }
}

// With no sinks attached, every Pre event reports that it was not cancelled, no argument changes,
// and no BSTR is left alive.
TEST_F(KeplanXEvents, WithoutSinksNothingHappens)
{
    CKernViewControl& control = Seam();
    std::string author = "Ann";
    std::string layer = "Checks";
    std::string name = "/plans/a.mrk";
    bool editing = true;
    const size_t live = StandInLiveBstrCount();
    control.FireRedraw();
    control.FireKeyPress(13);
    control.FireCustomMenuCommand(40001);
    EXPECT_FALSE(control.FirePreNewMarkup(author, layer));
    control.FireNewMarkupCreated(author, layer);
    EXPECT_FALSE(control.FirePreOpenMarkup(name, editing));
    control.FireMarkupOpened(name, editing, false);
    EXPECT_FALSE(control.FirePreSaveMarkup(name));
    control.FireMarkupSaved(name);
    EXPECT_FALSE(control.FirePreCloseMarkup(true));
    control.FireMarkupClosed();
    EXPECT_FALSE(control.FirePrePrintView(0));
    control.FireViewPrinted();
    EXPECT_EQ(author, "Ann");
    EXPECT_EQ(layer, "Checks");
    EXPECT_EQ(name, "/plans/a.mrk");
    EXPECT_TRUE(editing);
    EXPECT_EQ(StandInLiveBstrCount(), live);
}

// Each way of painting is counted by the Redraws it raises. The check is equality, so the exact
// count is expected.
TEST_F(KeplanXEvents, RedrawAfterEveryPaint)
{
    int redraws = 0;
    ASSERT_EQ(host.OnEvent(u"Redraw", [&](DISPPARAMS*) { ++redraws; }), S_OK);
    const struct
    {
        const char* what;
        std::function<void()> paint;
        int atLeast;
    } cases[] = {
        {"a clean paint: the back buffer copied",
         [&]
         {
             // The whole view is invalidated without erasing, and Pump delivers the resulting
             // paint.
             InvalidateRect(ViewWindow(), nullptr, FALSE);
             Pump();
         },
         1},
        {"a dirty paint",
         [&]
         {
             // The zoom change makes the next paint a full one rather than a copy.
             Control()->ZoomIn();
             Pump();
         },
         1},
        {"the container draws the control into a metafile: the control, then the view",
         [&]
         {
             RECT bounds{0, 0, 100, 100};
             // Passing all nulls gives a memory-based enhanced metafile. Closing it and deleting
             // the returned handle frees it once the draw is done.
             HDC metafile = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
             host.Draw(metafile, bounds);
             DeleteEnhMetaFile(CloseEnhMetaFile(metafile));
         },
         2},
        {"RedrawView",
         [&]
         {
             // RedrawView reports through its out parameter that it redrew once.
             LONG redrawn = 0;
             Control()->RedrawView(&redrawn);
             EXPECT_EQ(redrawn, 1);
         },
         1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int before = redraws;
        c.paint();
        EXPECT_EQ(redraws - before, c.atLeast);
    }
}

// The first Redraw makes the sink reset the control from inside the paint, and the reset flag
// keeps any later Redraw from repeating this.
TEST_F(KeplanXEvents, ASinkResettingDuringThePaintEndsItCleanly)
{
    bool reset = false;
    ASSERT_EQ(host.OnEvent(u"Redraw",
                           [&](DISPPARAMS*)
                           {
                               if (!reset)
                               {
                                   reset = true;
                                   EXPECT_EQ(Control()->Reset(), S_OK);
                                   EXPECT_EQ(ViewWindow(), nullptr) << "hidden at once";
                                   LONG pages = 0;
                                   EXPECT_EQ(Control()->get_TotalPages(&pages), S_FALSE)
                                       << "and no longer there";
                               }
                           }),
              S_OK);
    // The handle is kept so the test can check whether the window still exists after the reset.
    HWND view = ViewWindow();
    LONG redrawn = 0;
    EXPECT_EQ(Control()->RedrawView(&redrawn), S_OK);
    EXPECT_TRUE(reset);
    EXPECT_EQ(redrawn, 1);
    // The view window must survive until its paint has returned, and it goes only once the queued
    // messages are pumped.
    EXPECT_TRUE(IsWindow(view)) << "kept while its paint ran";
    Pump();
    EXPECT_FALSE(IsWindow(view)) << "deleted once it returned";
    // After the reset, no file name is left and the top bar still exists.
    EXPECT_EQ(GetText(DISPID_KX_FILENAME), "");
    EXPECT_NE(TopBar(), nullptr);
}

// Putting a file name from inside the first paint's Redraw replaces the view that is painting.
// After the pump, a new view shows the other document's single page.
TEST_F(KeplanXEvents, ASinkPuttingAnotherNameDuringAPaintShowsIt)
{
    const std::string other = WriteDocument("other.ktd", Document(1));
    bool put = false;
    ASSERT_EQ(host.OnEvent(u"Redraw",
                           [&](DISPPARAMS*)
                           {
                               if (!put)
                               {
                                   put = true;
                                   EXPECT_EQ(PutFileName(other), S_OK);
                               }
                           }),
              S_OK);
    HWND first = ViewWindow();
    InvalidateRect(first, nullptr, FALSE);
    Pump();
    EXPECT_TRUE(put);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_NE(ViewWindow(), nullptr);
    EXPECT_EQ(GetText(DISPID_KX_FILENAME), other);
    EXPECT_EQ(GetLong(DISPID_KX_TOTALPAGES), 1);
}

// The PreOpenMarkup sink resets the control, which removes the view. No sink sets Cancel, yet the
// event must still report cancelled because its view is gone.
TEST_F(KeplanXEvents, APreEventWhoseViewIsTakenAwayEndsItsOperation)
{
    ASSERT_EQ(host.OnEvent(u"PreOpenMarkup", [&](DISPPARAMS*) { EXPECT_EQ(Control()->Reset(), S_OK); }),
              S_OK);
    std::string name = "/plans/a.mrk";
    bool editing = true;
    HWND view = ViewWindow();
    // As the view raises it, with its code still to run after it.
    LONG redrawn = 0;
    ASSERT_EQ(host.OnEvent(u"Redraw",
                           [&](DISPPARAMS*)
                           {
                               // The post-increment makes only the first Redraw fire
                               // PreOpenMarkup, so the reset happens once while the paint is still
                               // running.
                               if (redrawn++ == 0)
                               {
                                   EXPECT_TRUE(Seam().FirePreOpenMarkup(name, editing)) << "cancelled";
                               }
                           }),
              S_OK);
    InvalidateRect(view, nullptr, FALSE);
    Pump();
    EXPECT_FALSE(IsWindow(view));
    EXPECT_EQ(ViewWindow(), nullptr);
}

} // namespace
} // namespace keplanxtest
