/*
 * Tests how libraries are loaded, counted, found and unloaded, and how each module's resources and
 * version information are read. A name such as standin_test_a.dll resolves to libstandin_test_a.so
 * in the program's directory or in a directory named in PATH, never through the working directory.
 * Each load and each counted GetModuleHandleExA adds to a module's count, and FreeLibrary takes
 * one off. The last free unloads the module, unless the module is linked in or a thread still
 * holds it. Resources are looked up per module and go away with it.
 */
#include "process_test_support.h"
#include "standin_process.h"
#include "standin_resource.h"
#include "standin_user.h"

#include <windows.h>

#include <libloaderapi.h>

#include <png.h>

#include <dlfcn.h>
#include <limits.h>

#include <cstdlib>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <cstring>

// Returns the handle of the library linked into this program, against which the bare-name lookups
// are compared.
extern "C" HMODULE StandInTestModuleHandle(); // of the copy linked in

namespace
{

using TagFunction = const char* (*)();

// The directory of the running program with a trailing slash, where the test libraries are
// expected.
std::string ProgramDirectory()
{
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof(program));
    return std::filesystem::path(program).parent_path().string() + "/";
}

std::string TagOf(HMODULE module)
{
    auto tag = reinterpret_cast<TagFunction>(GetProcAddress(module, "StandInTestModuleTag"));
    return tag != nullptr ? tag() : "<none>";
}

// The colours of the first pixels of a row of a bitmap.
std::vector<COLORREF> Row(HBITMAP bitmap, int y, int count)
{
    // A memory DC lets GetPixel read the bitmap; the old object goes back before DeleteDC so the
    // bitmap leaves the DC before the caller deletes it.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    std::vector<COLORREF> row;
    for (int x = 0; x < count; ++x)
    {
        row.push_back(GetPixel(dc, x, y));
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return row;
}

std::string StringOf(HMODULE module, UINT id)
{
    char buffer[64];
    return LoadStringA(module, id, buffer, sizeof(buffer)) > 0 ? buffer : "<none>";
}

TEST(Libraries, ABareNameFindsTheLibraryAlreadyLinkedIn)
{
    HMODULE linked = StandInTestModuleHandle();
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(GetModuleHandleA("standin_test_linked.dll"), linked);
    // Lookup ignores case, so both spellings reach the one linked module.
    HMODULE loaded = LoadLibraryA("Standin_Test_Linked.DLL");
    EXPECT_EQ(loaded, linked) << "one module, not a second copy";
    EXPECT_EQ(TagOf(loaded), "linked");
    // The free succeeds, yet the linked module stays loaded and its strings stay readable.
    EXPECT_TRUE(FreeLibrary(loaded));
    EXPECT_EQ(StringOf(linked, 100), "Module linked") << "a module linked in stays";
}

TEST(Libraries, TwoLibrariesExportingOneNameEachAnswerTheirOwn)
{
    HMODULE a = LoadLibraryA("standin_test_a.dll");
    // The .ocx name together with LOAD_WITH_ALTERED_SEARCH_PATH still loads library b.
    HMODULE b = LoadLibraryExA("standin_test_b.ocx", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(a, nullptr) << StandInLoadLibraryError();
    ASSERT_NE(b, nullptr) << StandInLoadLibraryError();
    EXPECT_NE(a, b);
    EXPECT_EQ(TagOf(a), "a");
    EXPECT_EQ(TagOf(b), "b");
    EXPECT_EQ(GetModuleHandleA("standin_test_a.dll"), a);

    char file[MAX_PATH];
    DWORD length = GetModuleFileNameA(a, file, sizeof(file));
    EXPECT_EQ(std::string(file, length), ProgramDirectory() + "libstandin_test_a.so");
    // Four bytes take three characters and a terminator; the call returns the full size 4 and sets
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(GetModuleFileNameA(a, file, 4), 4u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(file), ProgramDirectory().substr(0, 3)) << "cut and terminated";

    EXPECT_EQ(GetProcAddress(a, "NoSuchEntryPoint"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(a, "StandInAddStrings"), nullptr) << "an export of a library it uses is not its own";
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_TRUE(FreeLibrary(b));
}

TEST(Libraries, LoadsAreCountedAndTheLastFreeUnloadsTheLibrary)
{
    std::string path = ProgramDirectory() + "libstandin_test_a.so";
    HMODULE first = LoadLibraryA(path.c_str());
    // A full path and a bare name without extension give the same module, counted twice.
    HMODULE second = LoadLibraryA("standin_test_a");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(StringOf(first, 100), "Module a");
    EXPECT_TRUE(FreeLibrary(first));
    // The second free unloads it; a third free of the stale handle fails with
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(GetModuleHandleA("standin_test_a.dll"), nullptr);
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Libraries, AModuleTakenByAddressIsCountedAsOneMoreLoad)
{
    HMODULE loaded = LoadLibraryA("standin_test_a.dll");
    ASSERT_NE(loaded, nullptr) << StandInLoadLibraryError();
    // The export's address serves as an address inside the module.
    const auto tag = reinterpret_cast<LPCSTR>(GetProcAddress(loaded, "StandInTestModuleTag"));
    HMODULE same = nullptr;
    // UNCHANGED_REFCOUNT finds the module without adding a load.
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   tag, &same));
    EXPECT_EQ(same, loaded);
    HMODULE counted = nullptr;
    // Without that flag the lookup counts, so two frees are needed.
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, tag, &counted));
    EXPECT_EQ(counted, loaded);
    EXPECT_TRUE(FreeLibrary(loaded));
    EXPECT_EQ(GetModuleHandleA("standin_test_a.dll"), loaded) << "the second count holds it";
    EXPECT_TRUE(FreeLibrary(counted));
    EXPECT_EQ(GetModuleHandleA("standin_test_a.dll"), nullptr);

    // Preset to non-null to show that a failed lookup writes null.
    HMODULE none = reinterpret_cast<HMODULE>(1);
    EXPECT_FALSE(GetModuleHandleExA(0, "no_such_library.dll", &none));
    EXPECT_EQ(none, nullptr);
    // PIN and UNCHANGED_REFCOUNT together are refused.
    EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                    nullptr, &none));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Flags shared by the test and the library's worker. The test waits for referenced, with module
// filled in, and then sets go to release the worker. Afterwards it expects unwound set and ranOn
// clear.
struct StandInTestWorkerState
{
    std::atomic<bool> referenced{false};
    std::atomic<bool> go{false};
    std::atomic<bool> unwound{false};
    std::atomic<bool> ranOn{false};
    HMODULE module = nullptr;
};

TEST(Libraries, AThreadGivesUpItsLibraryOnlyAfterLeavingIt)
{
    HMODULE loaded = LoadLibraryA("standin_test_a.dll");
    ASSERT_NE(loaded, nullptr) << StandInLoadLibraryError();
    auto worker = reinterpret_cast<LPTHREAD_START_ROUTINE>(GetProcAddress(loaded, "StandInTestModuleWorker"));
    ASSERT_NE(worker, nullptr);
    StandInTestWorkerState state;
    HANDLE thread = CreateThread(nullptr, 0, worker, &state, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Spin until the worker holds its reference, so the free below cannot be the one that unloads.
    while (!state.referenced)
        std::this_thread::yield();
    EXPECT_EQ(state.module, loaded);
    // The last load of the program goes while the thread still runs there.
    EXPECT_TRUE(FreeLibrary(loaded));
    EXPECT_EQ(GetModuleHandleA("standin_test_a.dll"), loaded) << "the thread's reference holds it";
    // Releases the worker; its thread ending drops the last reference.
    state.go = true;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(thread);
    EXPECT_TRUE(state.unwound) << "the thread's objects went first";
    EXPECT_FALSE(state.ranOn) << "nothing after the call runs";
    EXPECT_EQ(GetModuleHandleA("standin_test_a.dll"), nullptr) << "unloaded as the thread ended";
}

TEST(Libraries, TheModuleOfAnAddressIsTheObjectHoldingItAndNamesItsFile)
{
    // Aligned to a page, the variable starts the program's data a page
    // past where its code ends: the loader then keeps the program as
    // separate segments, and the module must still be the program's start.
    alignas(4096) static int kModuleProbeData = 7;
    // Addresses in the library providing LoadLibraryA, in libpng, in the C library, in the
    // program's data, and inside a function rather than at its start.
    const void* addresses[] = {reinterpret_cast<const void*>(&LoadLibraryA), reinterpret_cast<const void*>(&png_create_read_struct),
                               reinterpret_cast<const void*>(&std::strlen), &kModuleProbeData,
                               reinterpret_cast<const char*>(&LoadLibraryA) + 16};
    for (const void* address : addresses)
    {
        Dl_info info;
        ASSERT_NE(dladdr(address, &info), 0);
        HMODULE module = StandInModuleOf(address);
        // The module handle must be the load base that dladdr reports for the object.
        EXPECT_EQ(module, static_cast<HMODULE>(info.dli_fbase)) << info.dli_fname;
        char file[PATH_MAX] = {};
        ASSERT_GT(GetModuleFileNameA(module, file, sizeof(file)), 0u) << info.dli_fname;
        // The loader's name of the file, made absolute where it is not.
        const bool program = module == GetModuleHandleA(nullptr);
        // The program's own name comes from /proc/self/exe and a relative loader name goes through
        // realpath; an absolute name is compared as it is.
        char* absolute = program || info.dli_fname[0] != '/'
                             ? realpath(program ? "/proc/self/exe" : info.dli_fname, nullptr)
                             : nullptr;
        EXPECT_STREQ(file, absolute != nullptr ? absolute : info.dli_fname);
        std::free(absolute);
    }
    int onTheStack = 0;
    // Stack memory and null belong to no module and give null.
    EXPECT_EQ(StandInModuleOf(&onTheStack), nullptr);
    EXPECT_EQ(StandInModuleOf(nullptr), nullptr);
}

TEST(Libraries, AMissingLibraryGivesAnErrorAndAText)
{
    EXPECT_EQ(LoadLibraryA("no_such_library.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // The error text names the file the library name was mapped to.
    EXPECT_NE(StandInLoadLibraryError().find("libno_such_library.so"), std::string::npos);
    char text[256];
    EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_MOD_NOT_FOUND, 0, text, sizeof(text), nullptr),
              0u);
    // A full path to an absent file and an empty name both fail as well.
    EXPECT_EQ(LoadLibraryA((ProgramDirectory() + "libno_such_library.so").c_str()), nullptr);
    EXPECT_EQ(LoadLibraryA(""), nullptr);
}

TEST(Libraries, ADirectoryPutInPathAtRunTimeIsSearched)
{
    const char* name = "standin_test_path.dll";
    // PATH is saved to be restored; an unset PATH counts as empty.
    std::string old = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // Neither the working directory nor PATH's empty and relative entries,
    // which stand for it.
    const std::filesystem::path oldDirectory = std::filesystem::current_path();
    std::filesystem::current_path(PATH_MODULE_DIR);
    // "." and an empty entry refer to the working directory, which holds the library, yet neither
    // it nor a "./" path may load it.
    SetEnvironmentVariableA("PATH", (".:;" + old).c_str());
    EXPECT_EQ(LoadLibraryA(name), nullptr);
    EXPECT_EQ(LoadLibraryA("./libstandin_test_path.so"), nullptr);
    std::filesystem::current_path(oldDirectory);

    // As the kernel binding puts the directory of crvdrv.ini in front.
    SetEnvironmentVariableA("PATH", (std::string(PATH_MODULE_DIR) + ";" + old).c_str());
    HMODULE module = LoadLibraryA(name);
    SetEnvironmentVariableA("PATH", old.c_str());
    ASSERT_NE(module, nullptr) << StandInLoadLibraryError();
    EXPECT_EQ(TagOf(module), "path");
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(Resources, EachModuleHasItsOwnTables)
{
    HMODULE a = LoadLibraryA("standin_test_a.dll");
    HMODULE b = LoadLibraryA("standin_test_b.dll");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(StringOf(a, 100), "Module a");
    EXPECT_EQ(StringOf(b, 100), "Module b");
    EXPECT_EQ(StringOf(nullptr, 100), "<none>") << "the program registered nothing";

    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    // Six bytes hold five characters and the terminator; the count excludes it and byte 6 stays
    // untouched.
    EXPECT_EQ(LoadStringA(a, 101, buffer, 6), 5);
    EXPECT_STREQ(buffer, "The s");
    EXPECT_EQ(buffer[6], 'x');
    // A missing id returns 0 and leaves an empty string.
    EXPECT_EQ(LoadStringA(a, 999, buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "");

    HRSRC script = FindResourceA(b, MAKEINTRESOURCE(102), "registry");
    ASSERT_NE(script, nullptr);
    // The "#102" form matches the integer id, and type names compare without regard to case.
    EXPECT_EQ(FindResourceA(b, "#102", "REGISTRY"), script);
    const char* text = static_cast<const char*>(LockResource(LoadResource(b, script)));
    // SizeofResource counts exactly the text, with no terminator.
    EXPECT_EQ(std::string(text, SizeofResource(b, script)), "HKCR { b }");
    EXPECT_EQ(FindResourceA(b, MAKEINTRESOURCE(103), "REGISTRY"), nullptr);

    HBITMAP bitmap = LoadBitmapA(a, MAKEINTRESOURCE(200));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(Row(bitmap, 0, 3), (std::vector<COLORREF>{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}));
    EXPECT_EQ(Row(bitmap, 1, 3), (std::vector<COLORREF>{RGB(255, 255, 255), RGB(0, 0, 0), RGB(128, 128, 128)}));
    DeleteObject(bitmap);

    FreeLibrary(a);
    FreeLibrary(b);
    // b's handle no longer finds anything once the module is freed.
    EXPECT_EQ(FindResourceA(b, MAKEINTRESOURCE(102), "REGISTRY"), nullptr) << "gone with the module";
}

TEST(Resources, PngBitmapsAreLaidOverTheButtonFace)
{
    // Opaque red, transparent, half-transparent black.
    const BYTE rgba[] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 128};
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    std::vector<BYTE> png(1024);
    png_alloc_size_t size = png.size();
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba, 0, nullptr));
    HMODULE module = StandInRegisterModule("keplanx-png");
    ASSERT_TRUE(StandInAddPngBitmap(module, "ZOOMIN", png.data(), size));
    // Eight bytes are not a whole PNG image, so it is refused.
    EXPECT_FALSE(StandInAddPngBitmap(module, "BROKEN", png.data(), 8));

    // Names are matched without regard to case.
    HBITMAP bitmap = LoadBitmapA(module, "zoomin");
    ASSERT_NE(bitmap, nullptr);
    BITMAP info;
    ASSERT_EQ(GetObjectA(bitmap, sizeof(info), &info), static_cast<int>(sizeof(info)));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 1);
    // The transparent pixel shows the face colour 192; black at alpha 128 over 192 gives about
    // half of it, 96.
    EXPECT_EQ(Row(bitmap, 0, 3), (std::vector<COLORREF>{RGB(255, 0, 0), RGB(192, 192, 192), RGB(96, 96, 96)}));
    DeleteObject(bitmap);
    EXPECT_EQ(LoadBitmapA(module, "BROKEN"), nullptr);
}

TEST(Resources, MenusDialogsToolBarsAndAcceleratorsKeepWhatWasRegistered)
{
    HMODULE module = StandInRegisterModule("keplanx-resources");
    // One popup holding a command, a separator, and a command with a tab-separated shortcut.
    StandInAddMenu(module, MAKEINTRESOURCE(143),
                   {StandInMenuItem::Popup("StdViewPopUp", {StandInMenuItem::Command("P&an", 32988),
                                                            StandInMenuItem::Separator(),
                                                            StandInMenuItem::Command("Zoom &Extent\t*", 32774)})});
    std::vector<StandInMenuItem> menu;
    ASSERT_TRUE(StandInFindMenu(module, MAKEINTRESOURCE(143), &menu));
    ASSERT_EQ(menu.size(), 1u);
    ASSERT_EQ(menu[0].items.size(), 3u);
    EXPECT_EQ(menu[0].items[2].text, "Zoom &Extent\t*");
    EXPECT_TRUE(menu[0].items[1].separator);
    EXPECT_FALSE(StandInFindMenu(module, MAKEINTRESOURCE(144), &menu));

    StandInDialogTemplate dialog;
    dialog.caption = "KeplanX Register";
    dialog.cx = 294;
    // The third field is the control id, read back below.
    dialog.items.push_back({"BUTTON", "&Yes", 6, 0, 0, 54, 54, 53, 14});
    StandInAddDialog(module, MAKEINTRESOURCE(260), dialog);
    StandInDialogTemplate found;
    ASSERT_TRUE(StandInFindDialog(module, MAKEINTRESOURCE(260), &found));
    EXPECT_EQ(found.caption, "KeplanX Register");
    EXPECT_EQ(found.items.at(0).id, 6);

    const WORD buttons[] = {57601, 32900, 0, 32781};
    // Stored as RT_TOOLBAR data: a leading 1, the 16 by 15 button size and the count 4, then the
    // ids, eight words or 16 bytes.
    StandInAddToolBar(module, MAKEINTRESOURCE(152), 16, 15, buttons, 4);
    HRSRC toolBar = FindResourceA(module, MAKEINTRESOURCE(152), RT_TOOLBAR);
    ASSERT_EQ(SizeofResource(module, toolBar), 16u);
    const WORD* words = static_cast<const WORD*>(LockResource(LoadResource(module, toolBar)));
    EXPECT_EQ(std::vector<WORD>(words, words + 8), (std::vector<WORD>{1, 16, 15, 4, 57601, 32900, 0, 32781}));

    const ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'O', 57601}, {FVIRTKEY | FCONTROL, 'P', 57607}};
    StandInAddAccelerators(module, MAKEINTRESOURCE(128), keys, 2);
    HRSRC table = FindResourceA(module, MAKEINTRESOURCE(128), RT_ACCELERATOR);
    // The two ACCEL entries are kept as given, back to back.
    ASSERT_EQ(SizeofResource(module, table), 2 * sizeof(ACCEL));
    EXPECT_EQ(static_cast<const ACCEL*>(LockResource(LoadResource(module, table)))[1].cmd, 57607);
}

TEST(Versions, AreReadFromTheFileWithoutLoadingIt)
{
    const std::string path = std::string(PATH_MODULE_DIR) + "/libstandin_test_path.so";
    // The file is not loaded before the queries and is still not loaded after them.
    ASSERT_EQ(GetModuleHandleA(path.c_str()), nullptr);
    // Preset to 7 to show that the call zeroes it.
    DWORD handle = 7;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "read, not loaded";

    // As the About box reads it.
    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translation),
                               &length));
    // The translation is two words, language and code page, which form the hex key of the string
    // table.
    ASSERT_EQ(length, 4u);
    char query[64];
    std::snprintf(query, sizeof(query), "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0], translation[1]);
    EXPECT_STREQ(query, "\\StringFileInfo\\040904b0\\FileVersion");
    char* version = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), query, reinterpret_cast<LPVOID*>(&version), &length));
    EXPECT_STREQ(version, "1, 2, 3, path");
    // The length counts the terminator.
    EXPECT_EQ(length, std::strlen(version) + 1);
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\Comments",
                                reinterpret_cast<LPVOID*>(&version), &length));
    // A buffer one byte short of the reported size is refused.
    EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, size - 1, block.data()));

    struct Case
    {
        std::string file;
        DWORD error;
    };
    processtest::ScratchDirectory scratch;
    char layer[MAX_PATH];
    // The file of the library holding LoadLibraryA, which has no version resource.
    GetModuleFileNameA(StandInModuleOf(reinterpret_cast<const void*>(&LoadLibraryA)), layer, sizeof(layer));
    const Case failures[] = {
        {scratch.File("missing.dll"), ERROR_FILE_NOT_FOUND},
        {scratch.Write("text.dll", "not a library"), ERROR_BAD_FORMAT},
        {layer, ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const Case& c : failures)
    {
        EXPECT_EQ(GetFileVersionInfoSizeA(c.file.c_str(), &handle), 0u) << c.file;
        EXPECT_EQ(GetLastError(), c.error) << c.file;
    }
    EXPECT_GT(GetFileVersionInfoSizeA("standin_test_b.dll", &handle), 0u) << "a bare name is sought as a library";
}

} // namespace
