// The FileName road: names put into the control, the URL cache, hybrid
// companions, file names beside the document, and the names' limits.

#include "dialog_check.h"
#include "keplanx_test_support.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace keplanxtest
{
namespace
{

// Joins text to itself times times; zero or a negative count gives an empty string.
// Repeat("\xc3\xa9", 130) gives 260 bytes but only 130 characters, which lets a test set byte
// length and character count apart.
std::string Repeat(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// Each test starts with one document, sheet.ktd, written beside the others. Its path in m_sheet is
// the name a control shows first, and it is the name a refused put must leave in place.
class KeplanXFileName : public KeplanXTest
{
protected:
    void SetUp() override
    {
        KeplanXTest::SetUp();
        m_sheet = WriteDocument("sheet.ktd", Document(1));
    }

    bool ShowsTheSheet()
    {
        HWND view = ViewWindow();
        if (view == nullptr)
            return false;
        RECT client{};
        GetClientRect(view, &client);
        for (int x = 0; x < client.right; ++x)
            for (int y = 0; y < client.bottom; ++y)
                if (StandInWindowPixel(view, x, y) == RGB(255, 0, 0))
                    return true;
        return false;
    }

    // Full path of the sheet written in SetUp, compared with the FileName property after each
    // refusal.
    std::string m_sheet;
};

TEST_F(KeplanXFileName, MarkupFilesAreRefusedWithAMessage)
{
    ASSERT_EQ(Create(), S_OK);
    // The sheet is shown first, so each refusal below can be checked against a document that must
    // stay in place.
    ASSERT_EQ(PutFileName(m_sheet), S_OK);
    Pump();
    HWND view = ViewWindow();
    // The first refusal as the person sees it: a stop sign.
    std::string icon;
    // The scripted box records its icon and is answered with OK, so the refusals in the loop need
    // no person to dismiss them.
    StandInScriptMessageBox({StandInCall([&](HWND box) { icon = dialogcheck::MessageBoxIconOf(box); }),
                             StandInClick(IDOK)});
    // The markup extension is matched whatever its case and whatever path comes before it.
    for (const char* name : {"plan.MRK", "/docs/plan.mrk", "x.Mrk"})
    {
        SCOPED_TRACE(name);
        // Counting boxes before each put checks that each refused name adds exactly one box.
        const size_t boxes = StandInMessageBoxes().size();
        // Requests are cleared so the empty check that follows shows the name was refused before
        // any fetch.
        StandInClearUrlCacheRequests();
        EXPECT_EQ(PutFileName(name), S_FALSE);
        ASSERT_EQ(StandInMessageBoxes().size(), boxes + 1);
        const StandInMessageBoxRecord& box = StandInMessageBoxes().back();
        EXPECT_EQ(box.text,
                  "Can't open Markup files this way. Use the Open Markup or Review Markup functions.");
        EXPECT_EQ(box.caption, "KeplanX Control");
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONSTOP | MB_TASKMODAL | MB_SETFOREGROUND));
        EXPECT_TRUE(StandInUrlCacheRequests().empty());
        EXPECT_EQ(GetText(DISPID_KX_FILENAME), m_sheet) << "the document stays";
        EXPECT_EQ(ViewWindow(), view);
    }
    EXPECT_EQ(icon, "stop");
    // A name shorter than the extension is a name, looked for as any other.
    StandInClearUrlCacheRequests();
    // "mrk" has no dot, so it has no markup extension; it reaches the cache as written and fails
    // only because no such file exists.
    EXPECT_EQ(PutFileName("mrk"), S_FALSE) << "not there";
    EXPECT_EQ(StandInUrlCacheRequests(), std::vector<std::string>{"mrk"});
}

// An empty name takes one of two paths. With a view it acts as Reset: the view goes, the name
// empties, and the top bar stays. Without a view both FileName and Src empty and nothing is
// fetched.
TEST_F(KeplanXFileName, AnEmptyNameResetsOrClears)
{
    // With a view: as Reset.
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(PutFileName(m_sheet), S_OK);
    Pump();
    ASSERT_NE(ViewWindow(), nullptr);
    EXPECT_EQ(PutFileName(""), S_OK);
    EXPECT_EQ(ViewWindow(), nullptr);
    EXPECT_EQ(GetText(DISPID_KX_FILENAME), "");
    EXPECT_NE(TopBar(), nullptr) << "the bar over an empty window";
    // The control is closed so the second half starts from a fresh control.
    CloseControl();

    // Without one: the names are cleared.
    ASSERT_EQ(Create(false), S_OK);
    ASSERT_EQ(PutFileName(m_sheet), S_OK);
    StandInClearUrlCacheRequests();
    EXPECT_EQ(PutFileName(""), S_OK);
    EXPECT_EQ(GetText(DISPID_KX_FILENAME), "");
    EXPECT_EQ(GetText(DISPID_KX_SRC), "");
    EXPECT_TRUE(StandInUrlCacheRequests().empty()) << "nothing to fetch";
}

// Putting the name already shown reloads it in full: one vui_buildAutoDoc kernel call, one cache
// request, and a new view window in place of the first.
TEST_F(KeplanXFileName, TheSameNameAgainIsFetchedAndShownAnew)
{
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(PutFileName(m_sheet), S_OK);
    Pump();
    HWND first = ViewWindow();
    CComQIPtr<IPersistStreamInit> persist(host.Control());
    EXPECT_EQ(persist->IsDirty(), S_OK);
    CComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    // Saving with fClearDirty TRUE clears the dirty flag, so the later S_FALSE from IsDirty shows
    // that reloading the same local file leaves the control clean.
    persist->Save(stream, TRUE);

    StandInClearUrlCacheRequests();
    // Recording is on only around the put, so KernelCalls counts just the calls that the put
    // causes.
    StandInKernelRecordCalls(1);
    EXPECT_EQ(PutFileName(m_sheet), S_OK);
    EXPECT_EQ(KernelCalls("vui_buildAutoDoc"), 1);
    StandInKernelRecordCalls(0);
    EXPECT_EQ(StandInUrlCacheRequests(), std::vector<std::string>{m_sheet});
    EXPECT_EQ(persist->IsDirty(), S_FALSE) << "the same local file";
    Pump();
    EXPECT_NE(ViewWindow(), nullptr);
    // IsWindow fails on the old handle once that window has been destroyed.
    EXPECT_FALSE(IsWindow(first)) << "a new view";
    EXPECT_TRUE(ShowsTheSheet());
}

// Each case runs on a fresh control. A name that can be shown comes back from get_FileName exactly
// as it was put. An http URL or a missing file gives S_FALSE, no view, the top bar, one not-found
// message quoting the name, and an empty name.
TEST_F(KeplanXFileName, NamesAsUrlsAndInUtf8)
{
    const std::string accented = WriteDocument("plan\xc3\xa9.ktd", Document(1));
    const struct
    {
        const char* what;
        std::string name;
        bool shown;
    } cases[] = {
        {"a path", m_sheet, true},
        {"a file URL", "file://" + m_sheet, true},
        {"a path holding \xc3\xa9, by its UTF-8 bytes", accented, true},
        {"an http URL: not fetched, kept, not shown", "http://example.invalid/sheet.ktd", false},
        {"a missing file", (m_root / "docs" / "none.ktd").string(), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Create(), S_OK);
        // Records are cleared so the single message box counted below belongs to this case alone.
        StandInClearRecords();
        EXPECT_EQ(PutFileName(c.name), c.shown ? S_OK : S_FALSE);
        Pump();
        EXPECT_EQ(ShowsTheSheet(), c.shown);
        Bstr name;
        ASSERT_EQ(Control()->get_FileName(&name), S_OK);
        // A document that cannot be shown is not named: the container sees
        // the control empty.
        EXPECT_EQ(name.Text(), c.shown ? c.name : "") << "the name as given";
        if (!c.shown)
        {
            EXPECT_EQ(ViewWindow(), nullptr);
            EXPECT_NE(TopBar(), nullptr);
            ASSERT_EQ(StandInMessageBoxes().size(), 1u);
            EXPECT_EQ(StandInMessageBoxes()[0].text, "Can't open \"" + c.name + "\": the file was not found.");
        }
        CloseControl();
    }
}

// Names whose bytes could not form a file name are refused before any fetch. The cases are
// 296+4=300 bytes, 1+255+4=260 bytes, 1+260+4=265 bytes in only 135 characters (each é is two
// bytes, so the limit counts bytes), and an unpaired high surrogate.
TEST_F(KeplanXFileName, NamesThatWouldNameAnotherFileAreRefused)
{
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(PutFileName(m_sheet), S_OK);
    Pump();
    HWND view = ViewWindow();
    const std::u16string lone = u"sheet\xD800.ktd";
    const struct
    {
        const char* what;
        std::u16string name;
    } cases[] = {
        {"300 bytes", Utf16(std::string(296, 'a') + ".ktd")},
        {"260 bytes", Utf16("/" + std::string(255, 'b') + ".ktd")},
        {"135 characters, 265 bytes", Utf16("/" + Repeat("\xc3\xa9", 130) + ".ktd")},
        {"a lone surrogate", lone},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StandInClearUrlCacheRequests();
        Bstr name(c.name);
        // The raw interface is used so the UTF-16 reaches the control as built, lone surrogate
        // included.
        EXPECT_EQ(Control()->put_FileName(name), S_FALSE);
        EXPECT_TRUE(StandInUrlCacheRequests().empty());
        EXPECT_EQ(GetText(DISPID_KX_FILENAME), m_sheet) << "the document stays";
        EXPECT_EQ(ViewWindow(), view);
    }
    // 259 bytes is a name.
    const std::string longest = "/" + std::string(254, 'c') + ".ktd";
    // 1+254+4=259 bytes, one below the refused 260, so it passes the length check, reaches the
    // cache, and fails only as a missing file.
    ASSERT_EQ(longest.size(), 259u);
    EXPECT_EQ(PutFileName(longest), S_FALSE) << "not there";
    EXPECT_EQ(StandInUrlCacheRequests().back(), longest);
}

// Each bad name is put over a shown sheet and gets one message naming its cause. A missing file, a
// folder and a FIFO leave neither a document nor a name. The 5,000-character path is refused
// before anything changes, so the sheet stays, and its message quotes only the first 60 characters
// followed by "...".
TEST_F(KeplanXFileName, ADocumentThatCannotBeOpenedIsToldByNameAndCause)
{
    ASSERT_EQ(Create(), S_OK);
    const std::string folder = (m_root / "plans").string();
    std::filesystem::create_directories(folder);
    const std::string fifo = (m_root / "pipe.ktd").string();
    // Mode 0600 makes a named pipe that exists but is not a regular file; the assert stops the
    // test if the system cannot create one.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = (m_root / "none.ktd").string();
    // 1 + 4995 + 4 = 5000 characters.
    const std::string longPath = "/" + std::string(4995, 'p') + ".ktd";
    const struct
    {
        const char* what;
        std::string name;
        std::string message;
        bool stays;
    } cases[] = {
        {"a missing file", missing, "Can't open \"" + missing + "\": the file was not found.", false},
        {"a folder", folder, "Can't open \"" + folder + "\": it is a folder, not a file.", false},
        {"a FIFO", fifo, "Can't open \"" + fifo + "\": it is not a regular file.", false},
        {"a 5,000-character path", longPath,
         "Can't open \"" + longPath.substr(0, 60) +
             "...\": the name is too long, or holds a character no file name holds.",
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The sheet is shown again first, since earlier cases leave the control empty.
        ASSERT_EQ(PutFileName(m_sheet), S_OK);
        Pump();
        ASSERT_TRUE(ShowsTheSheet());
        StandInClearRecords();
        EXPECT_EQ(PutFileName(c.name), S_FALSE);
        Pump();
        ASSERT_EQ(StandInMessageBoxes().size(), 1u);
        EXPECT_EQ(StandInMessageBoxes()[0].text, c.message);
        // Refused before anything changed, or no document and no name.
        EXPECT_EQ(ShowsTheSheet(), c.stays);
        EXPECT_EQ(GetText(DISPID_KX_FILENAME), c.stays ? m_sheet : "");
    }
}

// A name whose bytes are not UTF-8 travels as UTF-16 with each stray byte in a low surrogate,
// 0xDC00 + 0xE9 = 0xDCE9. The control opens the file by the original bytes and gives back the same
// UTF-16.
TEST_F(KeplanXFileName, ANameThatIsNotUtf8OpensByItsBytes)
{
    ASSERT_EQ(Create(), S_OK);
    // "café.ktd" in Latin-1: the é is the byte E9, carried by U+DCE9.
    const std::string latin1 = (m_root / "caf\xe9.ktd").string();
    // A copy of the sheet gives the Latin-1 name a document that can be shown.
    std::filesystem::copy_file(m_sheet, latin1);
    const std::u16string carried = Utf16((m_root / "caf").string()) + u"\xDCE9.ktd";
    Bstr name(carried);
    StandInClearUrlCacheRequests();
    EXPECT_EQ(Control()->put_FileName(name), S_OK);
    Pump();
    EXPECT_EQ(StandInUrlCacheRequests(), std::vector<std::string>{latin1});
    EXPECT_TRUE(ShowsTheSheet());
    Bstr back;
    ASSERT_EQ(Control()->get_FileName(&back), S_OK);
    // SysStringLen sets the length, so the comparison covers every code unit, the lone surrogate
    // included.
    EXPECT_EQ(std::u16string(back, SysStringLen(back)), carried);
}

// The control reads a name only up to its first NUL. The cache sees only the path before it, and
// "plan.mrk" is refused as markup whatever follows the NUL.
TEST_F(KeplanXFileName, ANameIsReadUpToItsFirstNul)
{
    ASSERT_EQ(Create(), S_OK);
    const std::u16string sheet = Utf16(m_sheet);
    // std::u16string keeps an embedded NUL, so the control is handed the text beyond it too.
    Bstr hidden(sheet + u'\0' + u".mrk");
    StandInClearUrlCacheRequests();
    EXPECT_EQ(Control()->put_FileName(hidden), S_OK);
    EXPECT_EQ(StandInUrlCacheRequests(), std::vector<std::string>{m_sheet});
    Bstr markup(u"plan.mrk" + std::u16string(1, u'\0') + u".ktd");
    EXPECT_EQ(Control()->put_FileName(markup), S_FALSE) << "a markup file, whatever follows";
}

TEST_F(KeplanXFileName, TheExtensionComesFromTheFileNamePart)
{
    ASSERT_EQ(Create(false), S_OK);
    const struct
    {
        std::string name;
        std::string extension;
    } cases[] = {
        {"sheet.ktd", "ktd"},
        {"/plans.v2/sheet", ""},
        {"plan.tiff", "tiff"},
        {"plan.jpeg2000", "jpeg"},
        {"sheet", ""},
        {"C:\\plans.v2\\sheet", ""},
        {"file:///plans.v2/sheet.DWF", "DWF"},
        {"plan.", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without a view each put returns S_OK, even for names that name no file.
        ASSERT_EQ(PutFileName(c.name), S_OK);
        EXPECT_EQ(Seam().GetFileExtension(), c.extension);
    }
}

// With HybridLoadEnabled set and a .dwg name, the drawing is fetched first. Then come companions
// named by the drawing's stem plus each extension under [CadHybrid], in the order RCADRef,
// CADOvlRes, CADOverlay, with empty items skipped. Turning the flag off, or giving a name that is
// not a DWG, fetches none.
TEST_F(KeplanXFileName, HybridDrawingsFetchTheirCompanionsBesideThem)
{
    // The content is not a real drawing; only the requests are checked.
    const std::string drawing = WriteDocument("site.dwg", "not a drawing");
    // Companions are looked for in the drawing's own folder.
    const std::string directory = (m_root / "docs").string() + "/";
    const struct
    {
        const char* what;
        const char* ini;
        LONG hybrid;
        std::string name;
        std::vector<std::string> companions;
    } cases[] = {
        {"RLC, then TIF",
         "RCADRef=RLC\nCADOvlRes=\nCADOverlay=TIF\n",
         1,
         drawing,
         {directory + "site.RLC", directory + "site.TIF"}},
        {"all three in order",
         "RCADRef=RLC\nCADOvlRes=CAL\nCADOverlay=TIF\n",
         1,
         drawing,
         {directory + "site.RLC", directory + "site.CAL", directory + "site.TIF"}},
        {"items of any length, empty ones skipped",
         "RCADRef=TIFF\nCADOvlRes=,,\nCADOverlay=J2\n",
         1,
         drawing,
         {directory + "site.TIFF", directory + "site.J2"}},
        {"nothing listed", "", 1, drawing, {}},
        {"HybridLoadEnabled 0", "RCADRef=RLC\n", 0, drawing, {}},
        {"not a DWG", "RCADRef=RLC\n", 1, m_sheet, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteIni(std::string("[KeplanX]\n[CadHybrid]\n") + c.ini);
        ASSERT_EQ(Create(), S_OK);
        ASSERT_EQ(Put(DISPID_KX_HYBRIDLOADENABLED, Long(c.hybrid)), S_OK);
        StandInClearUrlCacheRequests();
        EXPECT_EQ(PutFileName(c.name), S_OK);
        std::vector<std::string> expected{c.name};
        expected.insert(expected.end(), c.companions.begin(), c.companions.end());
        const std::vector<std::string> requests = StandInUrlCacheRequests();
        // Only the leading requests are compared, so fetches after the companions do not fail the
        // case.
        ASSERT_GE(requests.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + expected.size()), expected);
        CloseControl();
    }
}

// DownloadFile looks for a relative name beside the document and rewrites the caller's buffer with
// the local path on success, leaving it unchanged on failure. Mode 0 with a full path succeeds,
// and mode 2 with the same path gives S_FALSE.
TEST_F(KeplanXFileName, FilesBesideTheDocument)
{
    const std::string overlay = WriteDocument("stamp.tif", "x");
    ASSERT_EQ(Create(false), S_OK);
    const auto fetch = [this](const std::string& name, int mode, std::string& result)
    {
        char buffer[260] = {};
        // snprintf keeps at most 259 characters and always ends the buffer with a NUL.
        std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
        const HRESULT hr = Seam().DownloadFile(buffer, mode);
        result = buffer;
        return hr;
    };
    std::string result;
    // With no document put yet there is no folder to look in, so the result is S_FALSE.
    EXPECT_EQ(fetch("stamp.tif", 1, result), S_FALSE) << "no document yet";
    ASSERT_EQ(PutFileName("file://" + m_sheet), S_OK);
    StandInClearUrlCacheRequests();
    EXPECT_EQ(fetch("stamp.tif", 1, result), S_OK);
    EXPECT_EQ(result, overlay) << "the local file";
    EXPECT_EQ(StandInUrlCacheRequests(),
              std::vector<std::string>{"file://" + (m_root / "docs").string() + "/stamp.tif"})
        << "beside the document as the container named it";
    EXPECT_EQ(fetch("none.tif", 1, result), INET_E_RESOURCE_NOT_FOUND);
    EXPECT_EQ(result, "none.tif") << "unchanged";
    EXPECT_EQ(fetch(overlay, 0, result), S_OK);
    EXPECT_EQ(result, overlay);
    EXPECT_EQ(fetch(overlay, 2, result), S_FALSE);
    // 250 + 4 = 254 bytes fits the buffer alone, but joined to the document's folder it is too
    // long, so the result is S_FALSE.
    EXPECT_EQ(fetch(std::string(250, 'd') + ".tif", 1, result), S_FALSE) << "too long beside the document";
}

} // namespace
} // namespace keplanxtest
