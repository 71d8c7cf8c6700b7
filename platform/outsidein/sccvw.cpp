// The office viewer's window class: one document per window, read whole
// when opened, its pages drawn a line at a time.

#include "sccvw.h"

#include "text_document.h"

#include <standin_names.h>
#include <standin_process.h>
#include <winnls.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

namespace
{

// The switches the handlers read on each message, so a change through SccViewerTesting shows on
// the next call; all zero leaves the viewer's own answers.
SccViewerTestSwitches g_switches{};

// Per-window state: document is only drawn or measured while open is true.
struct Viewer
{
    bool open = false;
    sccvw::TextDocument document;
};

// Creates the window's Viewer on the first message that needs it and keeps it in the one LONG_PTR
// of extra window bytes; WM_NCDESTROY frees it.
Viewer* ViewerOf(HWND hwnd)
{
    auto* viewer = reinterpret_cast<Viewer*>(GetWindowLongPtrA(hwnd, 0));
    if (viewer == nullptr)
    {
        viewer = new Viewer;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(viewer));
    }
    return viewer;
}

// The record behind lParam when its size field is the size of its kind.
template <class Record>
Record* RecordOf(LPARAM lParam)
{
    auto* record = reinterpret_cast<Record*>(lParam);
    // A null pointer or a wrong size field gives nullptr, which each handler answers with
    // SCCVIEWER_ERROR.
    return record != nullptr && record->size == sizeof(Record) ? record : nullptr;
}

// Reads the whole file in binary into text; a length above kMaxDocumentBytes is refused, and a
// failed tellg gives -1, which the negative check also refuses.
bool ReadFile(const char* path, std::string& text)
{
    std::ifstream in(StandInNameToFileSystem(path), std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    std::streamoff length = in.tellg();
    if (length < 0 || uint64_t(length) > sccvw::kMaxDocumentBytes)
        return false;
    in.seekg(0);
    text.resize(size_t(length));
    return bool(in.read(text.data(), length));
}

LRESULT OpenFile(Viewer& viewer, const SccViewerOpenFile* record)
{
    // A nonzero openResult is returned before anything else, so open and the current document stay
    // as they were.
    if (g_switches.openResult != 0)
        return g_switches.openResult;
    // Cleared first so a failed open leaves nothing drawable, even when an earlier document was
    // loaded.
    viewer.open = false;
    std::string text, error;
    if (record == nullptr || record->nameKind != 2 || record->fileName == nullptr ||
        !ReadFile(record->fileName, text) || !sccvw::ReadTextDocument(text, viewer.document, error))
        return SCCVIEWER_ERROR;
    viewer.open = true;
    return 0;
}

LRESULT GetSection(const Viewer& viewer, SccViewerSection* record)
{
    if (record == nullptr || !viewer.open)
        return SCCVIEWER_ERROR;
    if (g_switches.sectionResult != 0)
        return g_switches.sectionResult;
    // With no sectionType switch the answer is always the word-processor type.
    record->type = g_switches.sectionType != 0 ? g_switches.sectionType : SCCVIEWER_SECTION_WORDPROCESSOR;
    return 0;
}

LRESULT GetPageSize(const Viewer& viewer, SccViewerPageSize* record)
{
    // A zero or negative unitsPerInch is refused before it reaches MulDiv.
    if (record == nullptr || !viewer.open || record->unitsPerInch <= 0)
        return SCCVIEWER_ERROR;
    bool zero = g_switches.zeroPageSize != 0;
    // Twips scaled to the caller's units: a 12240-twip width at 96 units per inch gives 12240 * 96
    // / 1440 = 816.
    record->width = zero ? 0 : MulDiv(viewer.document.width, record->unitsPerInch, kSccViewerTwipsPerInch);
    record->height = zero ? 0 : MulDiv(viewer.document.height, record->unitsPerInch, kSccViewerTwipsPerInch);
    return 0;
}

void DrawLines(const std::vector<std::string>& lines, const SccViewerDrawPage& record)
{
    // Line height is 1/66 of the box height, at least 1 (a 1056-pixel box gives 16); the left
    // margin is 1/12 of the width and the top margin 1/16 of the height.
    int lineHeight = std::max(1, record.pixelHeight / 66);
    int left = record.left + record.pixelWidth / 12;
    int top = record.top + record.pixelHeight / 16;
    int bottom = record.top + record.pixelHeight;
    // The font is made per call and deleted only after the old font, mode, colour and alignment
    // are put back, leaving the caller's DC as it was.
    HFONT font =
        CreateFontA(lineHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
    HGDIOBJ oldFont = SelectObject(record.dc, font);
    int oldMode = SetBkMode(record.dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(record.dc, RGB(0, 0, 0));
    UINT oldAlign = SetTextAlign(record.dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
    std::wstring wide;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        int y = top + int(i) * lineHeight;
        // The first line that would cross the box's bottom ends the page; it and all later lines
        // are not drawn.
        if (y + lineHeight > bottom)
            break;
        const std::string& line = lines[i];
        if (line.empty())
            continue;
        int length = MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0);
        // A line that does not convert from UTF-8 is skipped.
        if (length <= 0)
            continue;
        wide.resize(size_t(length));
        MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), wide.data(), length);
        ExtTextOutW(record.dc, left, y, 0, nullptr, wide.data(), UINT(length), nullptr);
    }
    SetTextAlign(record.dc, oldAlign);
    SetTextColor(record.dc, oldColour);
    SetBkMode(record.dc, oldMode);
    SelectObject(record.dc, oldFont);
    DeleteObject(font);
}

LRESULT DrawPage(const Viewer& viewer, SccViewerDrawPage* record)
{
    if (record == nullptr || !viewer.open || record->page < 0)
        return SCCVIEWER_ERROR;
    size_t count = viewer.document.pages.size();
    size_t page = size_t(record->page);
    // Only metafile mode on an existing page draws; count mode and pages past the end still fill
    // the drawn size and answer.
    if (record->mode == SCCVIEWER_DRAW_METAFILE && page < count)
    {
        if (record->dc == nullptr || record->pixelWidth <= 0 || record->pixelHeight <= 0)
            return SCCVIEWER_FAILED;
        DrawLines(viewer.document.pages[page], *record);
    }
    bool zero = g_switches.zeroDrawnSize != 0;
    record->drawnHeight = zero ? 0 : record->pixelHeight;
    record->drawnWidth = zero ? 0 : record->pixelWidth;
    // Page index 2 of 3 pages answers SCCVIEWER_LAST_PAGE, as does any page past the end or page 0
    // of an empty document.
    return page + 1 >= count ? SCCVIEWER_LAST_PAGE : 0;
}

LRESULT CALLBACK ViewerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
        case SCCVIEWER_OPEN_FILE:
            return OpenFile(*ViewerOf(hwnd), RecordOf<SccViewerOpenFile>(lParam));
        case SCCVIEWER_FILE_OPENED:
        case SCCVIEWER_CLOSE_NOTICE:
            return 0;
        case SCCVIEWER_CLOSE_FILE:
        {
            Viewer* viewer = ViewerOf(hwnd);
            viewer->open = false;
            viewer->document = sccvw::TextDocument();
            return 0;
        }
        case SCCVIEWER_GET_SECTION:
            return GetSection(*ViewerOf(hwnd), RecordOf<SccViewerSection>(lParam));
        case SCCVIEWER_GET_PAGE_SIZE:
            return GetPageSize(*ViewerOf(hwnd), RecordOf<SccViewerPageSize>(lParam));
        case SCCVIEWER_SET_OPTION:
            // A well-sized option is accepted and ignored.
            return RecordOf<SccViewerOption>(lParam) != nullptr ? 0 : SCCVIEWER_ERROR;
        case SCCVIEWER_DRAW_PAGE:
            return DrawPage(*ViewerOf(hwnd), RecordOf<SccViewerDrawPage>(lParam));
        case WM_NCDESTROY:
            // SetWindowLongPtrA hands back the stored Viewer while clearing the slot, so it is
            // detached and deleted in one step.
            delete reinterpret_cast<Viewer*>(SetWindowLongPtrA(hwnd, 0, 0));
            break;
        default:
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The class lives as long as the library is loaded.
struct ClassRegistration
{
    // A namespace-scope object, so the class is registered when the library loads and unregistered
    // when it unloads.
    ClassRegistration()
    {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = &ViewerProc;
        windowClass.cbWndExtra = sizeof(LONG_PTR);
        windowClass.hInstance = StandInCurrentModule();
        windowClass.lpszClassName = kSccViewerClass;
        RegisterClassA(&windowClass);
    }
    ~ClassRegistration() { UnregisterClassA(kSccViewerClass, StandInCurrentModule()); }
} g_registration;

} // namespace

// Exported under this name so a caller can find it in the loaded library and change the switches
// the handlers read.
extern "C" __attribute__((visibility("default"))) SccViewerTestSwitches* SccViewerTesting()
{
    return &g_switches;
}
