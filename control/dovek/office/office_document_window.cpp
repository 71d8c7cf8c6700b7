/*
 * Drives the viewer's window through messages sent synchronously. OpenFile loads a document, and
 * GetPageSize and RenderPageToMetafile size one page and draw it in two metafile passes.
 * StartPaintThread hands a heap parameter to a low-priority worker that counts pages: the worker
 * borrows device contexts from the window, sends one count draw per page, posts each running
 * total, returns the contexts and reports its end, and the window's handler turns each of these
 * messages into state changes on its own thread. A global counter, a module lock and a module
 * reference keep the library loaded while any worker runs. WM_DESTROY clears the worker handle,
 * the lent contexts and the raised priority, so a destroyed window leaves none of them behind.
 */
#include "office_document_window.h"

#include "office_pages.h"

#include "module_lock.h"

#include <libloaderapi.h>
#include <sccvw.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace
{

// Workers started and not yet through their cleanup; it is raised before the thread is created, so
// no running worker goes uncounted.
std::atomic<int> g_workersRunning{0};

constexpr DWORD kWindowStyle = 0x52800000; // WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER
constexpr UINT kWindowId = 777;

// Pixels per inch from a device's pixel count and its size in millimetres: 1920 pixels over 508 mm
// gives 1920 * 254 / 508 / 10 = 96. A size of 0 or less would divide by zero and gives 96 instead.
double PixelsPerInch(HDC dc, int resolution, int millimetres)
{
    int size = GetDeviceCaps(dc, millimetres);
    if (size <= 0)
        return 96;
    return GetDeviceCaps(dc, resolution) * 254.0 / size / 10;
}

// A count or draw record for one page in twips; callers fill in or replace the contexts and pixel
// sizes.
SccViewerDrawPage DrawRecord(int page, int mode, int width, int height, int pixelHeight, int pixelWidth,
                             HDC dc, HDC infoDc)
{
    SccViewerDrawPage record{};
    record.size = sizeof record;
    record.page = page;
    record.mode = mode;
    record.unitsPerInch = kSccViewerTwipsPerInch;
    record.pageWidth = width;
    record.pageHeight = height;
    record.pixelHeight = pixelHeight;
    record.pixelWidth = pixelWidth;
    record.dc = dc;
    record.infoDc = infoDc;
    return record;
}

// SendMessage returns only after the window's thread has answered, so a record on the caller's
// stack stays valid for the whole call.
LRESULT Send(HWND window, UINT message, const void* record)
{
    return SendMessageA(window, message, 0, reinterpret_cast<LPARAM>(record));
}

// The option points at the local on, which lives long enough because Send returns only after the
// viewer has handled it.
void SetMetafilePass(HWND window, uint32_t on)
{
    SccViewerOption option{};
    option.size = sizeof option;
    option.option = SCCVIEWER_OPTION_METAFILE_PASS;
    option.flags = 2;
    option.value = &on;
    Send(window, SCCVIEWER_SET_OPTION, &option);
}

// One metafile pass over the page into the file; false when the metafile
// could not be made or written.
bool MetafilePass(HWND window, HDC reference, const char* path, const RECT& frame, SccViewerDrawPage& record,
                  bool first)
{
    HDC metafile = CreateEnhMetaFileA(reference, path, &frame, nullptr);
    if (metafile == nullptr)
        return false;
    HDC info = CreateCompatibleDC(metafile);
    // Only the first pass sizes the record in pixels, and the second reuses those sizes. The frame
    // is in hundredths of a millimetre, so 21590 / 2540 = 8.5 inches, which at 96 pixels per inch
    // gives 816.
    if (first)
    {
        record.pixelHeight = int(frame.bottom / 2540.0 * PixelsPerInch(metafile, VERTRES, VERTSIZE));
        record.pixelWidth = int(frame.right / 2540.0 * PixelsPerInch(metafile, HORZRES, HORZSIZE));
        // The pass option goes on before the first draw and off after the second, so it spans both
        // passes of one page.
        SetMetafilePass(window, 1);
    }
    record.dc = metafile;
    record.infoDc = info;
    // Cleared before each draw, so the sizes read afterwards come from this draw or stay 0.
    record.drawnHeight = record.drawnWidth = 0;
    Send(window, SCCVIEWER_DRAW_PAGE, &record);
    if (!first)
        SetMetafilePass(window, 0);
    // DeleteEnhMetaFile frees only the handle; the picture stays in the file at path, which the
    // second pass writes over.
    HENHMETAFILE closed = CloseEnhMetaFile(metafile);
    if (closed != nullptr)
        DeleteEnhMetaFile(closed);
    if (info != nullptr)
        DeleteDC(info);
    return closed != nullptr;
}

} // namespace

COfficeDocumentWindow::COfficeDocumentWindow(COfficePages* pages) : m_pages(pages) {}

COfficeDocumentWindow::~COfficeDocumentWindow()
{
    Destroy();
}

BOOL COfficeDocumentWindow::ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                                 LRESULT& lResult, DWORD)
{
    switch (uMsg)
    {
        case WM_PAINT:
            // Validating the whole window stops WM_PAINT from being sent again; this window draws
            // nothing on screen itself.
            ValidateRect(m_hWnd, nullptr);
            lResult = 0;
            return TRUE;
        case WM_CLOSE:
            CloseViewerFile();
            // FALSE passes the message on to the superclass's default handling once the file is
            // closed.
            return FALSE;
        case WM_DESTROY:
            CloseViewerFile();
            // A count cut short sends no end: what it holds comes back here.
            ReturnContexts();
            if (m_worker != nullptr)
                ForgetWorker();
            RestorePriority();
            return FALSE;
        case WM_OFFICE_PAGE_COUNT:
            if (m_pages != nullptr)
                m_pages->OnOfficePageCount(int(wParam));
            lResult = 0;
            return TRUE;
        case WM_OFFICE_WORKER_ENDED:
            if (m_worker != nullptr)
                ForgetWorker();
            lResult = 0;
            return TRUE;
        case WM_OFFICE_LEND_CONTEXTS:
        {
            auto* contexts = reinterpret_cast<OfficeCountContexts*>(lParam);
            lResult = 0;
            // A request made while a pair is already lent gets 0, so at most one BeginPaint is
            // outstanding.
            if (contexts == nullptr || m_paintDc != nullptr)
                return TRUE;
            // BeginPaint is called outside WM_PAINT so that the contexts are made on the window's
            // thread; the saved state lets ReturnContexts undo whatever the viewer selects into
            // the paint context.
            m_paintDc = BeginPaint(m_hWnd, &m_paint);
            m_windowDc = GetDC(m_hWnd);
            m_savedDc = m_paintDc != nullptr ? SaveDC(m_paintDc) : 0;
            contexts->paint = m_paintDc;
            contexts->window = m_windowDc;
            lResult = 1;
            return TRUE;
        }
        case WM_OFFICE_RETURN_CONTEXTS:
            ReturnContexts();
            lResult = 0;
            return TRUE;
        default:
            return FALSE;
    }
}

bool COfficeDocumentWindow::Create()
{
    RECT empty = {};
    // The window gets an empty rectangle and the desktop as parent, and it is hidden as soon as it
    // exists.
    HWND window = CWindowImpl<COfficeDocumentWindow>::Create(GetDesktopWindow(), &empty, "InsoWindow",
                                                             kWindowStyle, 0, kWindowId);
    if (window == nullptr)
        return false;
    ShowWindow(SW_HIDE);
    return true;
}

bool COfficeDocumentWindow::OpenFile(const char* fileName)
{
    // Cleared first, so any failure below leaves no file marked open.
    m_fileOpen = false;
    if (m_hWnd == nullptr || fileName == nullptr)
        return false;
    // Any document already open is closed first. An open that answers anything other than 0 has
    // failed and gets no opened notice.
    SendMessageA(m_hWnd, SCCVIEWER_CLOSE_FILE, 0, 0);
    SccViewerOpenFile record{};
    record.size = sizeof record;
    record.nameKind = 2;
    record.fileName = fileName;
    if (Send(m_hWnd, SCCVIEWER_OPEN_FILE, &record) != 0)
        return false;
    SendMessageA(m_hWnd, SCCVIEWER_FILE_OPENED, 0, 0);
    m_fileOpen = true;
    return true;
}

void COfficeDocumentWindow::GetPageSize(int page, double& width, double& height, HDC dc1, HDC dc2)
{
    SccViewerSection section{};
    section.size = sizeof section;
    // Without a window, the answer 1 marks the section unknown, so the default size is used.
    LRESULT answer = m_hWnd != nullptr ? Send(m_hWnd, SCCVIEWER_GET_SECTION, &section) : 1;
    SccViewerPageSize size{};
    size.size = sizeof size;
    size.page = page;
    size.unitsPerInch = kSccViewerTwipsPerInch;
    size.dc = dc1;
    size.infoDc = dc2;
    if (m_hWnd != nullptr)
        Send(m_hWnd, SCCVIEWER_GET_PAGE_SIZE, &size);
    bool known = answer == 0 && (section.type == SCCVIEWER_SECTION_WORDPROCESSOR ||
                                 section.type == SCCVIEWER_SECTION_DRAWING ||
                                 section.type == SCCVIEWER_SECTION_PRESENTATION);
    // A page of no size would divide by zero further on.
    if (known && size.width > 0 && size.height > 0)
    {
        width = size.width;
        height = size.height;
        return;
    }
    width = kSccViewerDefaultWidth;
    height = kSccViewerDefaultHeight;
}

bool COfficeDocumentWindow::RenderPageToMetafile(int page, OfficePageResult& record)
{
    // Nothing is drawn without an open file or a live window.
    if (!m_fileOpen || !IsWindow())
        return false;
    // Cutting the path at its last byte keeps the metafile calls from reading past the buffer.
    record.path[sizeof record.path - 1] = '\0';
    HDC dc = ::GetDC(m_hWnd);
    double width = 0, height = 0;
    GetPageSize(page, width, height, dc, dc);
    double widthInches = width / kSccViewerTwipsPerInch, heightInches = height / kSccViewerTwipsPerInch;
    // A 12240-twip width is 8.5 inches, so frame.right is 21590 hundredths of a millimetre.
    RECT frame = {0, 0, int(widthInches * 2540), int(heightInches * 2540)};
    SccViewerDrawPage draw =
        DrawRecord(page, SCCVIEWER_DRAW_METAFILE, int(width), int(height), 0, 0, nullptr, nullptr);
    // The first pass finds how much of the page the viewer draws; the second redraws into a frame
    // of that size, writing over the same file.
    bool made = MetafilePass(m_hWnd, dc, record.path, frame, draw, true);
    if (made)
    {
        // The frame takes what was drawn; nothing drawn keeps the page.
        if (draw.drawnHeight > 0 && draw.pixelHeight > 0)
            frame.bottom = int(frame.bottom * (double(draw.drawnHeight) / draw.pixelHeight));
        // A drawnWidth of 408 against a pixelWidth of 816 shrinks frame.right from 21590 to 10795.
        if (draw.drawnWidth > 0 && draw.pixelWidth > 0)
            frame.right = int(frame.right * (double(draw.drawnWidth) / draw.pixelWidth));
        made = MetafilePass(m_hWnd, dc, record.path, frame, draw, false);
    }
    else
    {
        // The first pass may have switched the pass option on before it failed, so the option is
        // switched off whatever went wrong.
        SetMetafilePass(m_hWnd, 0);
    }
    ::ReleaseDC(m_hWnd, dc);
    if (!made)
        return false;
    // The reserved bytes and sizes are written only on success, and the sizes are the full page in
    // inches, not the cropped frame.
    std::memset(record.reserved264, 0, sizeof record.reserved264);
    record.widthInches = widthInches;
    record.heightInches = heightInches;
    return true;
}

void COfficeDocumentWindow::StartPaintThread()
{
    // Only one worker is started at a time, and none without a window.
    if (m_worker != nullptr || m_hWnd == nullptr)
        return;
    HANDLE self = GetCurrentThread();
    // The priority is saved only when it is not already raised, so a second raise before
    // RestorePriority keeps the original value.
    if (!m_priorityRaised)
    {
        m_savedPriority = GetThreadPriority(self);
        m_priorityRaised = true;
    }
    SetThreadPriority(self, THREAD_PRIORITY_HIGHEST);
    // The worker owns the parameter and deletes it; it counts with the default page size.
    auto* parameter = new OfficePaintParameter{m_hWnd, kSccViewerDefaultWidth, kSccViewerDefaultHeight};
    ++g_workersRunning;
    // The library stays loaded while the worker runs in it: the lock keeps
    // a container from asking to unload it, and the worker's reference keeps
    // it mapped until the thread has left its last instruction here.
    LockModule();
    // Called without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, this takes a reference on the
    // module that holds g_workersRunning, and the worker gives that reference up in
    // FreeLibraryAndExitThread.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&g_workersRunning),
                       &parameter->module);
    m_worker = CreatePriorityThread(&OfficePaintThreadProc, parameter, THREAD_PRIORITY_LOWEST);
    if (m_worker == nullptr)
    {
        // It never ran: nothing else will end the count.
        --g_workersRunning;
        UnlockModule();
        if (parameter->module != nullptr)
            FreeLibrary(parameter->module);
        delete parameter;
        RestorePriority();
    }
}

void COfficeDocumentWindow::StopPaintThread()
{
    if (m_worker == nullptr)
        return;
    // Clearing m_worker lets a later StartPaintThread start a new worker even while this one is
    // still finishing.
    ForgetWorker();
    CloseViewerFile();
}

void COfficeDocumentWindow::RestorePriority()
{
    if (!m_priorityRaised)
        return;
    // The flag is cleared here, so a second call does nothing.
    SetThreadPriority(GetCurrentThread(), m_savedPriority);
    m_priorityRaised = false;
}

void COfficeDocumentWindow::CloseViewerFile()
{
    m_fileOpen = false;
    if (m_hWnd == nullptr)
        return;
    SendMessageA(m_hWnd, SCCVIEWER_CLOSE_FILE, 0, 0);
    SendMessageA(m_hWnd, SCCVIEWER_CLOSE_NOTICE, 0, 0);
}

void COfficeDocumentWindow::Destroy()
{
    StopPaintThread();
    // DestroyWindow sends WM_DESTROY, whose handler closes the file again and returns any lent
    // contexts.
    if (IsWindow())
        DestroyWindow();
}

void COfficeDocumentWindow::ReturnContexts()
{
    if (m_paintDc == nullptr && m_windowDc == nullptr)
        return;
    if (m_paintDc != nullptr)
    {
        // The paint context's state is restored before EndPaint releases it; the window context
        // from GetDC is released on its own.
        RestoreDC(m_paintDc, m_savedDc);
        EndPaint(m_hWnd, &m_paint);
    }
    if (m_windowDc != nullptr)
        ::ReleaseDC(m_hWnd, m_windowDc);
    m_paint = {};
    m_paintDc = m_windowDc = nullptr;
    m_savedDc = 0;
}

void COfficeDocumentWindow::ForgetWorker()
{
    // Closing the handle does not stop the thread; it only drops this object's reference to it.
    CloseHandle(m_worker);
    m_worker = nullptr;
}

HANDLE CreatePriorityThread(LPTHREAD_START_ROUTINE start, void* parameter, int priority)
{
    // The thread is made suspended so its priority is in force before it runs any code. A thread
    // that cannot be resumed has its handle closed and is reported as not started.
    HANDLE thread = CreateThread(nullptr, 0, start, parameter, CREATE_SUSPENDED, nullptr);
    if (thread == nullptr)
        return nullptr;
    SetThreadPriority(thread, priority);
    if (ResumeThread(thread) == DWORD(-1))
    {
        CloseHandle(thread);
        return nullptr;
    }
    return thread;
}

DWORD WINAPI OfficePaintThreadProc(LPVOID parameter)
{
    auto* paint = static_cast<OfficePaintParameter*>(parameter);
    HWND window = paint->window;
    OfficeCountContexts contexts{};
    // A window already gone answers 0: nothing to count.
    if (SendMessageA(window, WM_OFFICE_LEND_CONTEXTS, 0, reinterpret_cast<LPARAM>(&contexts)) == 1)
    {
        // Count mode draws each page into the lent contexts to learn whether more pages follow;
        // each step reuses the same record with the next page.
        SccViewerDrawPage record = DrawRecord(0, SCCVIEWER_DRAW_COUNT, paint->width, paint->height, 100, 100,
                                              contexts.paint, contexts.window);
        bool last = false;
        bool gone = false;
        for (int page = 0; !last; ++page)
        {
            if (!IsWindow(window))
            {
                gone = true;
                break;
            }
            record.page = page;
            LRESULT answer = Send(window, SCCVIEWER_DRAW_PAGE, &record);
            // The answer of a window destroyed meanwhile says nothing.
            if (!IsWindow(window))
            {
                gone = true;
                break;
            }
            // A failed draw ends the count the same way the last page does.
            last = answer == SCCVIEWER_LAST_PAGE || answer == SCCVIEWER_FAILED;
            // Pages 0, 1 and 2, with the third answering last, post 1, 2 and 3, with lParam 1 for
            // the first two and 0 for the third.
            PostMessageA(window, WM_OFFICE_PAGE_COUNT, WPARAM(page + 1), last ? 0 : 1);
        }
        // A window that is gone gets no final -1.
        if (!gone)
            PostMessageA(window, WM_OFFICE_PAGE_COUNT, WPARAM(-1), last ? 1 : 0);
        // The contexts are returned even after the window is gone: SendMessage to a destroyed
        // window does nothing, and WM_DESTROY has already returned them.
        SendMessageA(window, WM_OFFICE_RETURN_CONTEXTS, 0, 0);
    }
    // Because this is sent, the handler has run before the worker frees its parameter and releases
    // its counts.
    SendMessageA(window, WM_OFFICE_WORKER_ENDED, 0, 0);
    // The module is read before the parameter that holds it is deleted.
    HMODULE module = paint->module;
    delete paint;
    --g_workersRunning;
    UnlockModule();
    // From here the library may be asked to unload: its code is left while
    // the thread's own reference still holds it.
    if (module != nullptr)
        FreeLibraryAndExitThread(module, 0);
    // Reached only when no module reference could be taken.
    return 0;
}

int OfficeWorkersRunning()
{
    return g_workersRunning;
}
