// Office text documents drawn into their pages as the control draws them
// for a view: the outside viewer (its stand-in library, found on the PATH)
// opens the file in the hidden office document window, each page asked
// for is drawn in its metafile passes into a temporary metafile, which is
// then played into a bitmap as a view plays an office page; the first page
// starts the page-count worker, whose counts are served by the message
// loop until it ends.
//
// Input: a byte of switches (the section type the viewer gives, a refused
// section request, pages or drawings of no size, the window closed while
// the count runs), a byte of the pages asked for (the first, then up to
// three among the first three and one far past the end), then the
// document's text.

#include "office/office_pages.h"
#include "office/office_page_result.h"

#include <sccvw.h>
#include <standin_process.h>
#include <standin_user.h>
#include <windows.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

class CHost : public COfficePagesHost
{
public:
    HWND GetOfficeMessageOwner() const override { return nullptr; }
    int GetOfficeDocSafeId() const override { return -1; }
    void SetOfficePageCount(int count) override { counts.push_back(count); }

    std::vector<int> counts;
};

std::filesystem::path g_root;

// The viewer's switches, once its library is loaded.
SccViewerTestSwitches* Switches()
{
    HMODULE module = GetModuleHandleA("libsccvw.so");
    auto testing =
        module ? reinterpret_cast<SccViewerTestingProc>(GetProcAddress(module, "SccViewerTesting")) : nullptr;
    return testing ? testing() : nullptr;
}

// Plays the page's metafile into a small bitmap, as a view draws it.
void Play(const char* path)
{
    HENHMETAFILE metafile = GetEnhMetaFileA(path);
    if (metafile == nullptr)
        return;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 64, 48);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT bounds{0, 0, 64, 48};
    PlayEnhMetaFile(dc, metafile, &bounds);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteEnhMetaFile(metafile);
}

// Serves the worker until it and its messages are done.
void RunCount()
{
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    StandInWaitForThreads();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char root[] = "/tmp/keplan-office-fuzz-XXXXXX";
    if (mkdtemp(root) == nullptr)
        std::abort();
    g_root = root;
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(g_root, ignored);
        });
    setenv("KEPLAN_DISPLAY", "headless", 1);
    setenv("TMPDIR", (g_root / "tmp").c_str(), 1);
    setenv("PATH", KEPLAN_SCCVW_DIR, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    StandInResetUser();
    // A worker that does not end is a fault, not a hang of the fuzzer.
    StandInSetMessageWaitLimit(10000);
    std::error_code ignored;
    std::filesystem::remove_all(g_root / "tmp", ignored);
    std::filesystem::create_directories(g_root / "tmp", ignored);
    const std::string file = (g_root / "document.txt").string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data + 2), std::streamsize(size - 2));

    const uint8_t switches = data[0];
    const uint8_t asked = data[1];
    if (LoadLibraryA("sccvw.dll") == nullptr)
        std::abort();
    if (SccViewerTestSwitches* viewer = Switches())
    {
        static const int kSections[] = {0, SCCVIEWER_SECTION_DRAWING, SCCVIEWER_SECTION_PRESENTATION, 4};
        *viewer = {kSections[switches & 3], (switches & 4) != 0 ? 1 : 0, (switches & 8) != 0 ? 1 : 0,
                   (switches & 16) != 0 ? 1 : 0, 0};
    }
    {
        CHost host;
        COfficePages pages(host);
        // The pages asked for: the first, then up to three more, each of
        // the first three or (3) far past the end.
        std::vector<int> indexes{0};
        for (int i = 0; i < (asked & 3); ++i)
        {
            const int index = (asked >> (2 + 2 * i)) & 3;
            indexes.push_back(index == 3 ? 100000 : index);
        }
        for (int index : indexes)
        {
            OfficePageResult result{};
            if (pages.RenderOfficePage(file.c_str(), index, &result) == 1)
                Play(result.path);
        }
        // The window may go while the count runs, or stay until it ends.
        if ((switches & 32) != 0)
            pages.CloseOfficeWindow();
        RunCount();
        pages.EndOfficeRendering();
    }
    RunCount();
    if (SccViewerTestSwitches* viewer = Switches())
        *viewer = {};
    return 0;
}
