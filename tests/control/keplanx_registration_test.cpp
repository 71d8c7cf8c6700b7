// The control's library as a COM server: its entry points, registration on
// an empty registry with the confirmation dialog scripted, unregistration,
// and a library that really goes when it is freed.

#include "dialog_check.h"
#include "keplanx_test_support.h"
#include "param_name.h"

#include <keplanx_ids.h>

#include <standin_resource.h>
#include <winreg.h>

#include <dlfcn.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The ATL headers name a server's module, and the compiler may reach their
// inline members through the interfaces this program calls; the control's
// own module is in its library, which is loaded at run time.
CComModule _Module;

namespace keplanxtest
{
namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

// The file types as the registration is to write them.
const std::pair<const char*, const char*> kFileTypes[] = {
    {".DWG", "DWG AutoCad Drawing"},
    {".DWF", "DWF DWF Drawing"},
    {".DXF", "DXF Data Exchange Format"},
    {".906", "906 Plot File"},
    {".907", "907 Plot File"},
    {".CAL", "CAL CALS Group IV"},
    {".CG4", "CG4 CALS Group IV"},
    {".CGM", "CGM Computer Graphics Metafile Group IV"},
    {".CIT", "CIT Intergraph Group IV File"},
    {".CMI", "CMI HP CAD ME10"},
    {".DGN", "DGN Intergraph Drawing"},
    {".DLS", "DLS Corvan Display List"},
    {".EDC", "EDC EDCARS"},
    {".EDM", "EDM EDMICS"},
    {".GP4", "GP4 CALS Group IV"},
    {".HGL", "HGL HPGL Plot"},
    {".HPGL", "HGL HPGL Plot"},
    {".ISO", "ISO ISO 8613/CALS"},
    {".MI", "MI HP CAD ME10"},
    {".MIL", "MIL CALS Group IV"},
    {".MOT", "MOT Motorola"},
    {".PCX", "PCX PC Paint"},
    {".PLT", "HPGL Plot File"},
    {".PRT", "PRT Cadkey"},
    {".RLC", "RLC CAD Overlay"},
    {".RLE", "RLE Intergraph Runlength"},
    {".SLDDRW", "SLDDRW SolidWorks Drawing"},
    {".TIF", "TIF Tagged Image File"},
    {".TIFF", "TIF Tagged Image File"},
    {".DFT", "DFT Solid Edge Drawing"},
    {".DSN", "DSN Orcad Design"},
    {".IDW", "IDW Inventor Drawing"},
    {".IGS", "IGS Initial Graphics Exchange Specification Drawing"},
    {".IGES", "IGES Initial Graphics Exchange Specification Drawing"},
};
// This is the content type registration writes for each extension it takes. An extension left to
// its owner keeps that owner's type instead.
constexpr const char* kOurs = "application/x-KeplanX";
const std::string kControlKey = std::string("CLSID\\") + kClsidKeplanXText;
const std::string kPageKey = std::string("CLSID\\") + kClsidKeplanXPropText;
const std::string kMimeKey = "MIME\\DataBase\\Content Type\\application/x-KeplanX";

// Reads a string value under HKEY_CLASSES_ROOT, or the default value when name is null. It gives
// nullopt both for a missing key and for a missing value, so Exists is the check for the key
// alone.
std::optional<std::string> Value(const std::string& key, const char* name = nullptr)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    char data[1024] = {};
    DWORD size = sizeof data;
    const LSTATUS status =
        RegQueryValueExA(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS ? std::optional<std::string>(data) : std::nullopt;
}

bool Exists(const std::string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

// Lists the direct subkeys by index until the enumeration stops succeeding. An empty key name
// opens root itself, and a key that cannot be opened gives an empty list.
std::vector<std::string> Subkeys(HKEY root, const std::string& key)
{
    std::vector<std::string> names;
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.empty() ? nullptr : key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return names;
    char name[512];
    for (DWORD i = 0;; ++i)
    {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(handle, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    RegCloseKey(handle);
    return names;
}

// Creates the key when it is absent and sets a REG_SZ whose size counts the closing NUL. An ASSERT
// failure here returns only from this helper, not from the test calling it.
void Write(const std::string& key, const char* name, const std::string& value)
{
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(handle);
}

// Another program's extension: its own description and content type.
void OwnedByAnother(const char* extension, const char* contentType)
{
    // This gives the extension a description and a content type that are not the control's, so
    // registration meets it as another program's.
    Write(extension, nullptr, "another viewer's file");
    Write(extension, "Content Type", contentType);
}

bool Mapped()
{
    // RTLD_NOLOAD only finds a library that is already mapped; it never loads one. The handle it
    // returns adds a reference, so it is closed at once to leave the count as it was.
    void* handle = dlopen(KEPLANX_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// This is the system's text for an error code, which the control's boxes are expected to show word
// for word.
std::string SystemMessage(DWORD error)
{
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, 0, text, sizeof text, nullptr);
    return text;
}

// The library loaded by name over an empty registry of its own.
class KeplanXServerTest : public KeplanXTest
{
protected:
    using Export = HRESULT (*)();
    using RegisterExport = HRESULT (*)(int);

    // Each test gets its own registry under m_root and checks that it is empty before the library
    // loads. Whatever the test finds there was written by this test alone.
    void SetUp() override
    {
        KeplanXTest::SetUp();
        StandInSetRegistryRoot((m_root / "empty-registry").c_str());
        ASSERT_THAT(Subkeys(HKEY_CLASSES_ROOT, ""), IsEmpty());
        Load();
    }
    void TearDown() override
    {
        // The library is freed first. The test then fails if any dialog came up with no script for
        // it.
        Free();
        EXPECT_THAT(StandInScriptReport(), ElementsAre());
        KeplanXTest::TearDown();
    }
    void Load()
    {
        m_library = LoadLibraryA(KEPLANX_LIBRARY);
        ASSERT_NE(m_library, nullptr);
    }
    // Clearing m_library makes a second call do nothing, which matters when a test has already
    // called Free itself.
    void Free()
    {
        if (m_library != nullptr)
            FreeLibrary(m_library);
        m_library = nullptr;
    }
    FARPROC Proc(const char* name) const { return GetProcAddress(m_library, name); }
    HRESULT Register() const { return reinterpret_cast<Export>(Proc("DllRegisterServer"))(); }
    // RegisterServer takes a force value. The cases below show that 1 takes every extension
    // without asking and 2 asks as DllRegisterServer does.
    HRESULT RegisterForced(int force) const
    {
        return reinterpret_cast<RegisterExport>(Proc("RegisterServer"))(force);
    }
    HRESULT Unregister() const { return reinterpret_cast<Export>(Proc("DllUnregisterServer"))(); }
    HRESULT CanUnloadNow() const { return reinterpret_cast<Export>(Proc("DllCanUnloadNow"))(); }

    // One run of the confirmation dialog: the message it showed, then the
    // steps.
    void ScriptConfirmation(std::vector<std::string>& messages, std::vector<StandInStep> steps) const
    {
        // The capture step goes first so that control 265's text is read before any scripted
        // answer closes the dialog. messages is captured by reference and must outlive the
        // registration that shows the dialog.
        steps.insert(steps.begin(), StandInCall(
                                        [&messages](HWND dialog)
                                        {
                                            char text[1024] = {};
                                            GetDlgItemTextA(dialog, 265, text, sizeof text);
                                            messages.push_back(text);
                                        }));
        // Each call queues one showing of dialog 260 from the library. Calls are used in order,
        // one for each question the registration asks.
        StandInScriptDialog(m_library, MAKEINTRESOURCEA(260), std::move(steps));
    }
    // This builds the exact question expected. For .TIF it reads: The extension ".TIF" (TIF Tagged
    // Image File) is registered with "image/tiff". ...
    static std::string Asked(const char* extension, const char* description, const char* owner)
    {
        return std::string("The extension \"") + extension + "\" (" + description +
               ") is registered with \"" + owner +
               "\". Do you want KeplanX to become the associated Active-X control for this extension?";
    }

    HMODULE m_library = nullptr;
};

TEST_F(KeplanXServerTest, TheFirstRegistrationWritesEveryKeyWithoutADialog)
{
    // On an empty registry no extension has an owner, so neither a question nor a box may appear.
    EXPECT_EQ(Register(), S_OK);
    EXPECT_THAT(StandInMessageBoxes(), IsEmpty());

    const std::string module = KEPLANX_LIBRARY;
    const std::string toolboxBitmap = module + ", 1";
    const struct
    {
        std::string key;
        const char* name;
        const char* value;
    } values[] = {
        {"KeplanX", nullptr, "KeplanX Control"},
        {"KeplanX\\CLSID", nullptr, kClsidKeplanXText},
        {"KeplanX\\CurVer", nullptr, "KeplanX"},
        {kControlKey, nullptr, "KeplanX Control"},
        {kControlKey + "\\ProgID", nullptr, "KeplanX"},
        {kControlKey + "\\VersionIndependentProgID", nullptr, "KeplanX"},
        {kControlKey + "\\InprocServer32", nullptr, module.c_str()},
        {kControlKey + "\\ToolboxBitmap32", nullptr, toolboxBitmap.c_str()},
        {kControlKey + "\\MiscStatus", nullptr, "0"},
        {kControlKey + "\\MiscStatus\\1", nullptr, "131473"},
        {kControlKey + "\\TypeLib", nullptr, kLibidKeplanXLibText},
        {kControlKey + "\\Version", nullptr, "1.0"},
        {"ViewProp.ViewProp", nullptr, "ViewProp Class"},
        {"ViewProp.ViewProp\\CLSID", nullptr, kClsidKeplanXPropText},
        {"ViewProp.ViewProp\\CurVer", nullptr, "ViewProp.ViewProp"},
        {kPageKey, nullptr, "ViewProp Class"},
        {kPageKey + "\\InprocServer32", nullptr, module.c_str()},
        {kPageKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {kMimeKey, "CLSID", kClsidKeplanXText},
    };
    for (const auto& v : values)
        EXPECT_EQ(Value(v.key, v.name), std::optional<std::string>(v.value)) << v.key;
    for (const char* empty : {"\\Programmable", "\\Control", "\\Insertable"})
        EXPECT_TRUE(Exists(kControlKey + empty)) << empty;
    EXPECT_TRUE(Exists(kPageKey + "\\Programmable"));
    // Unlike the page's server, which is Apartment, the control's InprocServer32 carries no
    // ThreadingModel value.
    EXPECT_EQ(Value(kControlKey + "\\InprocServer32", "ThreadingModel"), std::nullopt);
    EXPECT_TRUE(Exists(std::string("TypeLib\\") + kLibidKeplanXLibText));

    // Each extension in kFileTypes also gets a subkey under EnableFullPage, and the set must match
    // exactly, in any order.
    std::vector<std::string> fullPage;
    for (const auto& [extension, description] : kFileTypes)
    {
        EXPECT_EQ(Value(extension), std::optional<std::string>(description)) << extension;
        EXPECT_EQ(Value(extension, "Content Type"), std::optional<std::string>(kOurs)) << extension;
        fullPage.push_back(extension);
    }
    EXPECT_THAT(Subkeys(HKEY_CLASSES_ROOT, kControlKey + "\\EnableFullPage"),
                testing::UnorderedElementsAreArray(fullPage));
}

TEST_F(KeplanXServerTest, RegisteringAgainAsksNothingAndRewritesNoDescription)
{
    ASSERT_EQ(Register(), S_OK);
    // The user changes the description between the two registrations. The second registration has
    // to leave that change in place while the content type stays the control's.
    Write(".DWG", nullptr, "a description of the user's");
    EXPECT_EQ(Register(), S_OK);
    EXPECT_EQ(Value(".DWG"), std::optional<std::string>("a description of the user's"));
    EXPECT_EQ(Value(".DWG", "Content Type"), std::optional<std::string>(kOurs));
    EXPECT_THAT(StandInMessageBoxes(), IsEmpty());
}

// .TIF and .TIFF (rows 27 and 28) belong to other programs; the user
// answers the dialog.
struct ConflictCase
{
    const char* what;
    int force; // -1: DllRegisterServer
    // There is one list of steps for each showing of the dialog, in order.
    std::vector<std::vector<StandInStep>> answers;
    // These are the extensions whose question is expected to be read, in order.
    std::vector<const char*> asked;
    // What .TIF and .TIFF hold afterwards, and whether the rows after them
    // were reached.
    const char* tif;
    const char* tiff;
    bool laterRowsWritten;
    // This counts the dialogs expected with no script. In "a dialog ended otherwise is No" both
    // questions come up unscripted and each counts as No, giving 2.
    size_t unscripted = 0;
};

// Failure messages name the parameter by its case, not by its bytes.
void PrintTo(const ConflictCase& c, std::ostream* out)
{
    *out << c.what;
}

// Take "No with Apply To All": .TIF is answered No with box 259 ticked. .TIFF is never asked, both
// keep their owners' types, and the rows from .DFT on are not written. With Yes and the tick, both
// are taken and the later rows are written.
const ConflictCase kConflicts[] = {
    {"No, then No",
     -1,
     {{StandInClick(IDNO)}, {StandInClick(IDNO)}},
     {".TIF", ".TIFF"},
     "image/tiff",
     "image/x-tiff",
     true},
    {"No with Apply To All",
     -1,
     {{StandInTick(259), StandInClick(IDNO)}},
     {".TIF"},
     "image/tiff",
     "image/x-tiff",
     false},
    {"Yes with Apply To All", -1, {{StandInTick(259), StandInClick(IDYES)}}, {".TIF"}, kOurs, kOurs, true},
    {"Yes, then No",
     -1,
     {{StandInClick(IDYES)}, {StandInClick(IDNO)}},
     {".TIF", ".TIFF"},
     kOurs,
     "image/x-tiff",
     true},
    {"Esc and the close box answer nothing",
     -1,
     {{StandInEscape(), StandInCloseBox(), StandInClick(IDNO)}, {StandInClick(IDNO)}},
     {".TIF", ".TIFF"},
     "image/tiff",
     "image/x-tiff",
     true},
    {"a dialog ended otherwise is No", -1, {}, {}, "image/tiff", "image/x-tiff", true, 2},
    {"force 1 takes every extension", 1, {}, {}, kOurs, kOurs, true},
    {"force 2 asks as DllRegisterServer does",
     2,
     {{StandInClick(IDNO)}, {StandInClick(IDYES)}},
     {".TIF", ".TIFF"},
     "image/tiff",
     kOurs,
     true},
};

class KeplanXConflictTest : public KeplanXServerTest, public testing::WithParamInterface<ConflictCase>
{
protected:
    // The user's script is reset before the base TearDown, so the base's check for an empty report
    // does not fail cases that expect unscripted dialogs.
    void TearDown() override
    {
        // What an unscripted dialog reported is the case's to check.
        StandInResetUser();
        KeplanXServerTest::TearDown();
    }
};

TEST_P(KeplanXConflictTest, ExtensionsOfOtherProgramsAreTakenOnlyWhenTheUserSaysSo)
{
    const ConflictCase& c = GetParam();
    // Another program owns both TIF rows before registration runs, so each of them reaches the
    // question.
    OwnedByAnother(".TIF", "image/tiff");
    OwnedByAnother(".TIFF", "image/x-tiff");
    std::vector<std::string> messages;
    for (const std::vector<StandInStep>& answer : c.answers)
        ScriptConfirmation(messages, answer);
    // A force of -1 calls DllRegisterServer; any other value calls RegisterServer with that value.
    EXPECT_EQ(c.force < 0 ? Register() : RegisterForced(c.force), S_OK);
    std::vector<std::string> expected;
    for (const char* extension : c.asked)
        expected.push_back(Asked(extension, "TIF Tagged Image File",
                                 std::string(extension) == ".TIF" ? "image/tiff" : "image/x-tiff"));
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(Value(".TIF", "Content Type"), std::optional<std::string>(c.tif));
    EXPECT_EQ(Value(".TIFF", "Content Type"), std::optional<std::string>(c.tiff));
    // Even a taken extension keeps the other program's description; only its Content Type changes.
    EXPECT_EQ(Value(".TIF"), std::optional<std::string>("another viewer's file")) << "not its description";
    EXPECT_EQ(Value(".SLDDRW", "Content Type"), std::optional<std::string>(kOurs)) << "the row before";
    // .DFT is the row right after .TIFF in kFileTypes, so its key shows whether the rows went on
    // past the conflicts.
    EXPECT_EQ(Exists(".DFT"), c.laterRowsWritten);
    EXPECT_EQ(StandInScriptReport().size(), c.unscripted);
    EXPECT_THAT(StandInMessageBoxes(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Answers, KeplanXConflictTest, testing::ValuesIn(kConflicts), PrintedParamName());

// The question as a person meets it: every control of its template shows
// whole in its picture, and Tab goes round its buttons and its box.
TEST_F(KeplanXServerTest, TheQuestionShowsEveryControlAndTakesTab)
{
    OwnedByAnother(".TIF", "image/tiff");
    OwnedByAnother(".TIFF", "image/x-tiff");
    std::vector<std::string> messages;
    bool looked = false;
    // The first showing, for .TIF, is inspected while it is open and then answered No. The second,
    // for .TIFF, is answered No at once.
    ScriptConfirmation(messages, {StandInCall(
                                      [&](HWND dialog)
                                      {
                                          looked = true;
                                          StandInDialogTemplate question;
                                          // The template is looked up in the library again so that
                                          // the live dialog can be compared with what it declares.
                                          ASSERT_TRUE(StandInFindDialog(m_library, MAKEINTRESOURCEA(260), &question));
                                          EXPECT_TRUE(dialogcheck::HoldsTheTemplate(dialog, question));
                                          EXPECT_TRUE(dialogcheck::ShowsEveryControl(dialog));
                                          EXPECT_TRUE(dialogcheck::MatchesReference(
                                              dialog, std::string(KEPLAN_TEST_DATA) + "/dialogs/registration.png"));
                                          EXPECT_EQ(dialogcheck::WalkTheFocus(dialog),
                                                    dialogcheck::TabStopsOf(dialog, question));
                                      }),
                                  StandInClick(IDNO)});
    ScriptConfirmation(messages, {StandInClick(IDNO)});
    EXPECT_EQ(Register(), S_OK);
    // looked shows that the inspecting step ran; a question that never came up would leave it
    // false.
    EXPECT_TRUE(looked);
}

TEST_F(KeplanXServerTest, AFailedWriteShowsOneBoxAndTheScriptsResultStands)
{
    OwnedByAnother(".TIF", "image/tiff");
    OwnedByAnother(".TIFF", "image/x-tiff");
    std::vector<std::string> messages;
    // The key goes while the control holds it open.
    ScriptConfirmation(messages,
                       {StandInCall([](HWND) { EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ".TIF"), 0); }),
                        StandInClick(IDYES)});
    EXPECT_EQ(Register(), S_OK);
    EXPECT_EQ(messages.size(), 1u);
    ASSERT_EQ(StandInMessageBoxes().size(), 1u);
    const StandInMessageBoxRecord& box = StandInMessageBoxes().front();
    EXPECT_EQ(box.owner, nullptr);
    // The caption names the error number and the extension, and the text is the system message for
    // that error.
    EXPECT_EQ(box.caption, "Error 1018 registering Extension '.TIF'");
    EXPECT_EQ(box.text, SystemMessage(ERROR_KEY_DELETED));
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
    EXPECT_EQ(Value(".TIFF", "Content Type"), std::optional<std::string>("image/x-tiff"))
        << "the rows end there";
    // The failed row undoes nothing already written, and Register still answers S_OK.
    EXPECT_TRUE(Exists(kControlKey));
}

TEST_F(KeplanXServerTest, ARegistryThatCannotBeWrittenFailsTheScriptsWithABox)
{
    // The registry's directory cannot be made: a file stands in its way.
    WriteDocument("in-the-way", "");
    // A path below a plain file cannot become a directory, so the registry cannot be written at
    // all.
    StandInSetRegistryRoot((m_root / "docs" / "in-the-way" / "registry").c_str());
    // Any failing HRESULT passes here; the exact code is not checked.
    const HRESULT result = Register();
    EXPECT_TRUE(FAILED(result)) << std::hex << result;
    ASSERT_EQ(StandInMessageBoxes().size(), 1u);
    const StandInMessageBoxRecord& box = StandInMessageBoxes().front();
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.caption, "KeplanX Control");
    EXPECT_EQ(box.text, "Module.RegisterServer - failed");
    // This clears the user's record of the box before TearDown checks the report.
    StandInResetUser();
}

TEST_F(KeplanXServerTest, WithoutMimeTypesOnlyTheScriptsAndTheTypeLibraryAreRegistered)
{
    // RegisterMIMETypes=0 turns off the extensions, the MIME key and EnableFullPage, leaving the
    // scripts and the type library.
    WriteIni("[KeplanX]\nRegisterMIMETypes=0\n");
    // This extension already carries the control's content type, to show that unregistering with
    // MIME types off leaves it alone.
    Write(".DWG", "Content Type", kOurs);
    EXPECT_EQ(Register(), S_OK);
    EXPECT_TRUE(Exists(kControlKey));
    EXPECT_TRUE(Exists(kPageKey));
    EXPECT_TRUE(Exists(std::string("TypeLib\\") + kLibidKeplanXLibText));
    EXPECT_FALSE(Exists(kMimeKey));
    EXPECT_FALSE(Exists(".DWF"));
    EXPECT_FALSE(Exists(kControlKey + "\\EnableFullPage"));

    EXPECT_EQ(Unregister(), S_OK);
    EXPECT_FALSE(Exists(kControlKey));
    EXPECT_FALSE(Exists("KeplanX"));
    EXPECT_FALSE(Exists("ViewProp.ViewProp"));
    // The type library outlives unregistration here, as it does with MIME types on.
    EXPECT_TRUE(Exists(std::string("TypeLib\\") + kLibidKeplanXLibText));
    EXPECT_EQ(Value(".DWG", "Content Type"), std::optional<std::string>(kOurs)) << "extensions untouched";
    EXPECT_THAT(StandInMessageBoxes(), IsEmpty());
}

TEST_F(KeplanXServerTest, UnregisteringLeavesWhatOthersWroteAndTwiceWarns)
{
    // .DWG another program also uses; .DGN of a program that wrote only its
    // own association.
    Write(".DWG", "PerceivedType", "document");
    Write(".DWG\\ShellNew", "NullFile", "");
    // .DGN carries only another program's default value. Registration keeps that value, and
    // unregistration leaves it while removing the Content Type.
    Write(".DGN", nullptr, "Intergraph.Drawing");
    ASSERT_EQ(Register(), S_OK);
    ASSERT_EQ(Value(".DGN", "Content Type"), std::optional<std::string>(kOurs));

    EXPECT_EQ(Unregister(), S_OK);
    EXPECT_THAT(StandInMessageBoxes(), IsEmpty());
    EXPECT_EQ(Value(".DWG", "PerceivedType"), std::optional<std::string>("document"));
    EXPECT_TRUE(Exists(".DWG\\ShellNew"));
    EXPECT_EQ(Value(".DWG", "Content Type"), std::nullopt);
    EXPECT_EQ(Value(".DGN"), std::optional<std::string>("Intergraph.Drawing"));
    EXPECT_EQ(Value(".DGN", "Content Type"), std::nullopt);
    // Every other extension key is removed entirely, since the control's values were all it held.
    for (const auto& [extension, description] : kFileTypes)
    {
        const bool others = std::string(extension) == ".DWG" || std::string(extension) == ".DGN";
        EXPECT_EQ(Exists(extension), others) << extension;
    }
    EXPECT_FALSE(Exists(kMimeKey));
    EXPECT_FALSE(Exists(kControlKey));
    EXPECT_FALSE(Exists(kPageKey));
    EXPECT_FALSE(Exists("KeplanX"));
    EXPECT_FALSE(Exists("ViewProp.ViewProp"));
    EXPECT_TRUE(Exists(std::string("TypeLib\\") + kLibidKeplanXLibText)) << "the type library stays";

    // A second unregistration finds its keys gone. It warns once with the not-found text and still
    // answers S_OK.
    EXPECT_EQ(Unregister(), S_OK);
    ASSERT_EQ(StandInMessageBoxes().size(), 1u);
    const StandInMessageBoxRecord& box = StandInMessageBoxes().front();
    EXPECT_EQ(box.caption, "KeplanX Control");
    EXPECT_EQ(box.text, SystemMessage(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    StandInResetUser();
}

TEST_F(KeplanXServerTest, UnregisteringSkipsAMissingExtensionAndLetsGoOfAllTheOthers)
{
    // Each run uses a registry of its own so the runs cannot see each other's keys. The four cover
    // the first row, two inner rows and the last row.
    for (const char* missing : {".DWG", ".906", ".PLT", ".IGES"})
    {
        StandInSetRegistryRoot((m_root / (std::string("registry") + missing)).c_str());
        ASSERT_EQ(Register(), S_OK) << missing;
        // Removed by hand between the two.
        ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, missing), ERROR_SUCCESS) << missing;
        EXPECT_EQ(Unregister(), S_OK) << missing;
        EXPECT_THAT(StandInMessageBoxes(), IsEmpty()) << missing;
        for (const auto& [extension, description] : kFileTypes)
            EXPECT_FALSE(Exists(extension)) << missing << ": " << extension;
        EXPECT_FALSE(Exists(kMimeKey)) << missing;
        EXPECT_FALSE(Exists(kControlKey)) << missing;
        // The user is reset after each run so one run's boxes and report do not reach the next.
        StandInResetUser();
    }
}

// This is a global because the write hook takes a plain function pointer, which cannot capture a
// counter.
int g_hiveWrites = 0;

void CountHiveWrites(const char* step)
{
    // Of the steps the hook reports, only "rename" is counted, so the tally is one for each write.
    g_hiveWrites += std::string(step) == "rename";
}

TEST_F(KeplanXServerTest, ARegistrationAndAnUnregistrationAreEachOneWrite)
{
    const struct
    {
        const char* what;
        bool unregister;
        int writes;
    } cases[] = {
        {"the first registration", false, 1},
        {"a registration that changes nothing", false, 0},
        {"an unregistration", true, 1},
        {"a second registration", false, 1},
    };
    StandInSetRegistryWriteHook(CountHiveWrites);
    for (const auto& c : cases)
    {
        g_hiveWrites = 0;
        EXPECT_EQ(c.unregister ? Unregister() : Register(), S_OK) << c.what;
        EXPECT_EQ(g_hiveWrites, c.writes) << c.what;
    }
    // The hook is cleared so that nothing done later is counted.
    StandInSetRegistryWriteHook(nullptr);
    EXPECT_THAT(StandInMessageBoxes(), IsEmpty());
}

TEST_F(KeplanXServerTest, TheStringTableHoldsEachTextUnderItsOwnNumber)
{
    const struct
    {
        UINT id;
        const char* text;
    } strings[] = {
        {100, "KeplanX Control"},
        {54639, "You can only work with layers you own."},
        {54648, "Untitled"},
        {54530, "View"},
        {54531, " "},
        {54532, "View Properties"},
        {54641,
         "The extension \"%s\" (%s) is registered with \"%s\". Do you want KeplanX to become the associated "
         "Active-X control for this extension?"},
    };
    // Each id must load as a non-empty string that matches exactly. 54641 is the format the
    // question is built from, its three %s being extension, description and owner.
    for (const auto& s : strings)
    {
        char text[512] = {};
        EXPECT_GT(LoadStringA(m_library, s.id, text, sizeof text), 0) << s.id;
        EXPECT_STREQ(text, s.text) << s.id;
    }
}

TEST_F(KeplanXServerTest, ClassFactoriesOfTheControlAndThePageOnly)
{
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
    auto get = reinterpret_cast<GetClassObject>(Proc("DllGetClassObject"));
    // For each class, a live object and a LockServer(TRUE) each keep DllCanUnloadNow at S_FALSE.
    // It answers S_OK only once both are gone.
    for (const CLSID* clsid : {&CLSID_KeplanX, &CLSID_KeplanXProp})
    {
        IClassFactory* factory = nullptr;
        ASSERT_EQ(get(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        IUnknown* object = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
        EXPECT_EQ(CanUnloadNow(), S_FALSE) << "an object lives";
        object->Release();
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);
        EXPECT_EQ(CanUnloadNow(), S_FALSE) << "the server is locked";
        EXPECT_EQ(factory->LockServer(FALSE), S_OK);
        factory->Release();
        EXPECT_EQ(CanUnloadNow(), S_OK);
    }
    IPropertyPage* page = nullptr;
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(CLSID_KeplanXProp, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // The page class must also hand out IPropertyPage, not only IUnknown.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
    page->Release();
    factory->Release();
    // none starts out non-null so the check can see the export clear the out pointer when it
    // refuses.
    void* none = reinterpret_cast<void*>(1);
    // The type library's id is not a class this server makes.
    EXPECT_EQ(get(LIBID_KeplanXLib, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
}

TEST_F(KeplanXServerTest, AWorkerHoldingTheLibraryKeepsItLoaded)
{
    ASSERT_EQ(Register(), S_OK);
    // The test's own load is freed so that only the control holds the library.
    Free();
    ASSERT_EQ(Create(false), S_OK);
    void* handle = dlopen(KEPLANX_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    // What the office page worker takes while it runs.
    auto lock = reinterpret_cast<void (*)()>(dlsym(handle, "_Z10LockModulev"));
    auto unlock = reinterpret_cast<void (*)()>(dlsym(handle, "_Z12UnlockModulev"));
    // The handle is dropped at once. The two function pointers stay usable only while something
    // else keeps the library loaded.
    dlclose(handle);
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(unlock, nullptr);
    // The lock is taken before the control closes, so CoFreeUnusedLibraries still finds the module
    // held.
    lock();
    CloseControl();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(Mapped()) << "held by the worker";
    // Once the lock goes, nothing holds the library, and the next CoFreeUnusedLibraries unmaps it.
    unlock();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(Mapped());
}

TEST_F(KeplanXServerTest, RegisteredFreedAndLoadedAgainByClassTheKernelHasItsDrivers)
{
    // This ini entry is what the kernel's drivers are set up from when a control is created.
    WriteIni("[crvkrnl]\npng=libcrvraster.so\n");
    StandInKernelRecordCalls(1);
    Free();
    Load();
    EXPECT_EQ(KernelCalls("vui_createInputDriverList"), 0) << "the class is not registered yet";
    ASSERT_EQ(Register(), S_OK);
    Free();
    EXPECT_FALSE(Mapped()) << "FreeLibrary unmapped it";

    // The driver ini the kernel is expected to be pointed at, given in quotes in the
    // vui_setInputDriverIni call.
    const std::string ini = (m_root / "bin" / "crvdrv.ini").string();
    // Both routes, the class string and the ProgID, must resolve to CLSID_KeplanX. Each loads the
    // library afresh and binds the kernel once.
    for (const char16_t* name : {kControlClass, u"KeplanX"})
    {
        SCOPED_TRACE(name == kControlClass ? "by class" : "by ProgID");
        StandInKernelRecordCalls(1);
        CLSID clsid{};
        ASSERT_EQ(name == kControlClass ? CLSIDFromString(name, &clsid) : CLSIDFromProgID(name, &clsid),
                  S_OK);
        EXPECT_EQ(clsid, CLSID_KeplanX);
        IUnknown* control = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&control)),
                  S_OK);
        EXPECT_TRUE(Mapped());
        EXPECT_EQ(KernelCalls("vui_createInputDriverList"), 1) << "a new kernel binding";
        EXPECT_THAT(KernelCallsOf("vui_setInputDriverIni"),
                    ElementsAre(testing::HasSubstr("\"" + ini + "\"")));
        control->Release();
        // Releasing the only object lets CoFreeUnusedLibraries unmap the library, so the second
        // route also starts from an unloaded library.
        CoFreeUnusedLibraries();
        EXPECT_FALSE(Mapped());
    }
    // Call recording is turned off so the tests that follow are not recorded.
    StandInKernelRecordCalls(0);
}

} // namespace
} // namespace keplanxtest
