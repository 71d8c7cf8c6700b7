// The control's markup files as a container uses them: new markups numbered
// through the process, a file name with letters beyond ASCII through the
// automation members and the events, and the markup of a control that goes.

#include "keplanx_test_support.h"

#include <view/markup_file_manager_base.h>

#include <sys/resource.h>

#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>
#include <functional>

namespace keplanxtest
{
namespace
{

using testing::ElementsAre;

// Reads a whole file as raw bytes; when the file cannot be opened the stream fails at once and the
// result is empty.
std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tests that share one control shown with a sheet and an author, and that record markup events as
// text.
class KeplanXMarkupFiles : public KeplanXTest
{
public:
    // Creates the control, shows a freshly written sheet.ktd and sets the author to ann. An ASSERT
    // in this void helper returns only from the helper, so the calling test goes on after a
    // failure here.
    void Show()
    {
        ASSERT_EQ(Create(), S_OK);
        ASSERT_EQ(PutFileName(WriteDocument("sheet.ktd", Document(1))), S_OK);
        Pump();
        Bstr author("ann");
        ASSERT_EQ(Control()->SetAuthorName(author), S_OK);
    }

    // The name of the control's editable markup document.
    static std::string EditableDocument(IKeplanX* control)
    {
        CKernViewControl& seam = *static_cast<CZEMCtrlView*>(control);
        std::string name;
        if (seam.GetMarkupFileManager() == nullptr ||
            !seam.GetMarkupFileManager()->GetEditableMarkupPath(name))
            return "<none>";
        return name;
    }

    // The markup events a sink sees, with their string and flag arguments.
    void Watch()
    {
        // One handler per markup event records the event name, then each string or integer
        // argument after a space, so a run of events can be compared as plain text.
        for (const char16_t* event : {u"PreOpenMarkup", u"MarkupOpened", u"PreSaveMarkup", u"MarkupSaved"})
        {
            std::string name;
            // Narrowing each UTF-16 unit to char is enough because these event names are plain
            // ASCII.
            for (const char16_t* c = event; *c != 0; ++c)
                name.push_back(static_cast<char>(*c));
            ASSERT_EQ(host.OnEvent(event,
                                   [this, name](DISPPARAMS* params)
                                   {
                                       std::string seen = name;
                                       // Positional, the last parameter first.
                                       for (UINT i = params->cArgs; i-- > 0;)
                                       {
                                           const VARIANT& argument = params->rgvarg[i];
                                           seen.push_back(' ');
                                           // Arguments of any other type add only their space.
                                           if (argument.vt == VT_BSTR)
                                               seen.append(Utf8(argument.bstrVal));
                                           else if (argument.vt == (VT_BYREF | VT_BSTR))
                                               seen.append(Utf8(*argument.pbstrVal));
                                           else if (argument.vt == VT_I4)
                                               seen.append(std::to_string(argument.lVal));
                                           else if (argument.vt == (VT_BYREF | VT_I4))
                                               seen.append(std::to_string(*argument.plVal));
                                       }
                                       m_seen.push_back(seen);
                                   }),
                      S_OK);
        }
    }

    // Events in the order received, for example "MarkupSaved " followed by the path.
    std::vector<std::string> m_seen;
};

// Two controls in one process: the first NewMarkup anywhere is named NewMarkup1 and the next
// NewMarkup2, so the numbering is shared across controls rather than kept per control.
TEST_F(KeplanXMarkupFiles, TheFirstTwoNewMarkupsOfTheProcessAreNumberedOneAndTwo)
{
    Show();
    CStandInControlHost other;
    // The second control sits in the same parent at half size, 20 pixels in.
    RECT rect{20, 20, 20 + kWidth / 2, 20 + kHeight / 2};
    ASSERT_EQ(other.Create(kControlClass, m_parent, rect), S_OK);
    CComPtr<IKeplanX> second;
    ASSERT_EQ(other.Control()->QueryInterface(IID_IKeplanX, reinterpret_cast<void**>(&second)), S_OK);
    // The second control is named through a property put on its own host, as a container would
    // send it.
    ASSERT_EQ(other.CallId(DISPID_KX_FILENAME, DISPATCH_PROPERTYPUT,
                           {Text(WriteDocument("other.ktd", Document(1)))}),
              S_OK);
    Pump();

    Bstr layer("L1");
    Bstr author("ann");
    ASSERT_EQ(Control()->NewMarkup(layer, author), S_OK);
    ASSERT_EQ(second->NewMarkup(layer, author), S_OK);
    EXPECT_EQ(EditableDocument(Control()), "NewMarkup1");
    EXPECT_EQ(EditableDocument(second), "NewMarkup2");
    LONG layers = 0;
    EXPECT_EQ(Control()->TotalMarkupLayers(&layers), S_OK);
    EXPECT_EQ(layers, 1);

    // The second control is taken down in order: markup closed, interface released, host closed,
    // then pending messages pumped.
    ASSERT_EQ(second->CloseMarkup(0), S_OK);
    second.Release();
    other.Close();
    Pump();
}

// A name holding ü and € in UTF-8 survives save, close, reopen and a second save.
// GetEditableMarkupName gives it back byte for byte, the resaved file is unchanged, and every
// event carries it.
TEST_F(KeplanXMarkupFiles, AFileNameBeyondAsciiOpensSavesAndComesBackUnchanged)
{
    Show();
    Watch();
    const std::string name = (m_root / "docs" /
                              "Pr\xc3\xbc"
                              "fung \xe2\x82\xac.mrk")
                                 .string();
    Bstr layer("L1");
    Bstr author("");
    ASSERT_EQ(Control()->NewMarkup(layer, author), S_OK);
    Bstr path(name);
    ASSERT_EQ(Control()->SaveMarkup(path), S_OK);
    ASSERT_TRUE(std::filesystem::exists(name));
    const std::string saved = Bytes(name);
    ASSERT_EQ(Control()->CloseMarkup(-1), S_OK);

    ASSERT_EQ(Control()->OpenMarkup(path), S_OK);
    Bstr local;
    ASSERT_EQ(Control()->GetEditableMarkupName(&local), S_OK);
    EXPECT_EQ(local.Text(), name);
    LONG layers = 0;
    EXPECT_EQ(Control()->TotalMarkupLayers(&layers), S_OK);
    EXPECT_EQ(layers, 1);
    // Saved again unchanged, the file keeps its bytes.
    Bstr empty("");
    // An empty name saves back to the editable markup's own file.
    ASSERT_EQ(Control()->SaveMarkup(empty), S_OK);
    EXPECT_EQ(Bytes(name), saved);
    // The first save, the open and the second save, each as its pair of events.
    EXPECT_THAT(m_seen, ElementsAre("PreSaveMarkup " + name + " 0", "MarkupSaved " + name,
                                    "PreOpenMarkup " + name + " 1 0", "MarkupOpened " + name + " 1 0",
                                    "PreSaveMarkup " + name + " 0", "MarkupSaved " + name));
}

// While the markup is open, exactly one descriptor of the process points at its file. Closing a
// control whose markup is unmodified asks nothing, releases that descriptor and leaves the bytes
// as saved.
TEST_F(KeplanXMarkupFiles, AControlThatGoesLetsGoOfItsMarkupFile)
{
    Show();
    const std::string name = (m_root / "docs" / "kept.mrk").string();
    Bstr layer("L1");
    Bstr author("");
    ASSERT_EQ(Control()->NewMarkup(layer, author), S_OK);
    Bstr path(name);
    ASSERT_EQ(Control()->SaveMarkup(path), S_OK);
    ASSERT_EQ(Control()->CloseMarkup(0), S_OK);
    ASSERT_EQ(Control()->OpenMarkup(path), S_OK);
    const std::string saved = Bytes(name);
    const auto held = [&name]
    {
        int count = 0;
        // Counts descriptors whose link target is the markup path; an entry that cannot be read
        // gives an error and an empty path, so it never matches.
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        {
            std::error_code error;
            count += std::filesystem::read_symlink(entry.path(), error) == name ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(held(), 1) << "the editable markup's file is kept open";
    StandInClearRecords();
    CloseControl();
    EXPECT_TRUE(StandInMessageBoxes().empty()) << "nothing changed, nothing asked";
    EXPECT_EQ(held(), 0);
    EXPECT_EQ(Bytes(name), saved);
}

// A modified markup and each road that would close it, as a container takes
// them, with every answer to the save prompt: the markup closes, with
// MarkupClosed, exactly when the answer lets it; what stays open stays
// modified with its document shown; the file holds the edit exactly when
// it was saved.
TEST_F(KeplanXMarkupFiles, EveryRoadThatClosesAModifiedMarkupHeedsTheAnswer)
{
    struct Road
    {
        const char* what;
        std::function<HRESULT()> take;
        HRESULT kept;           // the answer when the markup stays
        const char* shownAfter; // the file name after a close: "other", "" or "same"
    };
    std::string other;
    // other is captured by reference, so the FileName road puts the document written for the
    // current run.
    const std::vector<Road> roads = {
        {"FileName put", [&] { return PutFileName(other); }, E_ABORT, "other"},
        {"Reset", [&] { return Method(DISPID_KX_RESET); }, S_FALSE, ""},
        {"CloseMarkup", [&] { return Control()->CloseMarkup(-1); }, S_FALSE, "same"},
    };
    enum class Answer
    {
        YesSaved,
        YesFailing,
        YesSaveAsCancelled,
        No,
        Cancel
    };
    const struct
    {
        const char* what;
        Answer answer;
        bool closes;
    } answers[] = {
        {"yes, saved", Answer::YesSaved, true},
        {"yes, the save fails", Answer::YesFailing, false},
        {"yes, Save As cancelled", Answer::YesSaveAsCancelled, false},
        {"no", Answer::No, true},
        {"cancel", Answer::Cancel, false},
    };
    // run numbers each file, so names stay distinct across the 3 × 5 = 15 runs.
    int run = 0;
    for (const Road& road : roads)
        for (const auto& a : answers)
        {
            SCOPED_TRACE(std::string(road.what) + ", " + a.what);
            ++run;
            Show();
            const std::string shown = GetText(DISPID_KX_FILENAME);
            other = WriteDocument("other" + std::to_string(run) + ".ktd", Document(1));
            int closedEvents = 0;
            ASSERT_EQ(host.OnEvent(u"MarkupClosed", [&](DISPPARAMS*) { ++closedEvents; }), S_OK);
            Bstr layer("L1");
            Bstr author("");
            ASSERT_EQ(Control()->NewMarkup(layer, author), S_OK);
            const std::string file = (m_root / "docs" / ("road" + std::to_string(run) + ".mrk")).string();
            // For Save As cancelled the markup is never saved, so it has no file, and a Yes must
            // go through the Save dialog, which is then cancelled.
            if (a.answer != Answer::YesSaveAsCancelled)
            {
                Bstr path(file);
                ASSERT_EQ(Control()->SaveMarkup(path), S_OK);
            }
            // A line drawn with the line tool.
            ASSERT_EQ(Method(DISPID_KX_LINETOOL), S_OK);
            HWND view = ViewWindow();
            ASSERT_NE(view, nullptr);
            // Press at (60,60), four moves of 35 right and 20 down to (200,140), release there: a
            // line from (60,60) to (200,140).
            StandInMouseEventAt(view, WM_MOUSEMOVE, 60, 60);
            StandInMouseEventAt(view, WM_LBUTTONDOWN, 60, 60);
            for (int step = 1; step <= 4; ++step)
                StandInMouseEventAt(view, WM_MOUSEMOVE, 60 + 35 * step, 60 + 20 * step);
            StandInMouseEventAt(view, WM_LBUTTONUP, 200, 140);
            Pump();
            CMarkupFileManagerBase& files = *Seam().GetMarkupFileManager();
            // The drawn line must mark the markup modified, or no save prompt would follow.
            ASSERT_TRUE(files.IsMarkupModified());

            StandInClearRecords();
            // No and Cancel are answered as such; every Yes case answers IDYES and differs only in
            // what the save meets next.
            StandInQueueMessageBoxAnswer(a.answer == Answer::No       ? IDNO
                                         : a.answer == Answer::Cancel ? IDCANCEL
                                                                      : IDYES);
            if (a.answer == Answer::YesSaveAsCancelled)
                StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInCancel()});
            // A full disk: no file may grow past a few bytes.
            struct rlimit before = {};
            ::getrlimit(RLIMIT_FSIZE, &before);
            // SIGXFSZ is ignored so that a write past the size limit fails with an error instead
            // of ending the process.
            const auto handler = std::signal(SIGXFSZ, SIG_IGN);
            if (a.answer == Answer::YesFailing)
            {
                struct rlimit limit = before;
                // A 16-byte soft limit, set only for the failing save, so that save cannot write
                // the file.
                limit.rlim_cur = 16;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            const HRESULT hr = road.take();
            ::setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, handler);
            Pump();

            // A close gives S_OK; a markup that stays gives the road's own kept result.
            EXPECT_EQ(hr, a.closes ? S_OK : road.kept);
            EXPECT_EQ(closedEvents, a.closes ? 1 : 0);
            LONG editable = 0;
            // Without a view, as after a Reset, the count stays 0.
            Control()->TotalEditableLayers(&editable);
            // Editable layers remain exactly when the markup stayed open.
            EXPECT_EQ(editable > 0, !a.closes);
            if (!a.closes)
            {
                EXPECT_TRUE(files.IsMarkupModified());
                EXPECT_EQ(GetText(DISPID_KX_FILENAME), shown) << "the document stays";
                Bstr local;
                // A markup never saved has no file name, so S_FALSE.
                EXPECT_EQ(Control()->GetEditableMarkupName(&local),
                          a.answer == Answer::YesSaveAsCancelled ? S_FALSE : S_OK)
                    << "a markup that stays keeps its file name";
            }
            else
            {
                const std::string after = road.shownAfter;
                // shownAfter picks the expected name: the other document, the same one, or empty
                // after Reset.
                EXPECT_EQ(GetText(DISPID_KX_FILENAME), after == "other"  ? other
                                                       : after == "same" ? shown
                                                                         : "");
            }
            if (a.answer != Answer::YesSaveAsCancelled)
            {
                // The file holds "< LINE " only when Yes saved it; a failed save or No leaves the
                // earlier save without the line.
                EXPECT_EQ(Bytes(file).find("< LINE ") != std::string::npos, a.answer == Answer::YesSaved)
                    << Bytes(file);
            }
            else
            {
                EXPECT_FALSE(std::filesystem::exists(file));
            }
            if (!a.closes)
            {
                // A markup that stayed is closed before the control, so the control is taken down
                // with no markup open.
                EXPECT_EQ(Control()->CloseMarkup(0), S_OK);
            }
            CloseControl();
        }
}

} // namespace
} // namespace keplanxtest
