#pragma once

// A hidden window of the outside office viewer's class "SCCVIEWER" through
// which the control opens one office document, draws any of its pages into
// an enhanced metafile file, and counts its pages on a worker thread.
//
// The worker runs at the lowest priority and the user-interface thread at
// the highest while it counts. Every draw request of the worker is a
// message sent to the window, so the viewer works on the window's thread
// only; the worker borrows its counting contexts from the window the same
// way. It reports by posting the count so far (then -1) to the window and
// ends at the next page once the window is gone. Nothing waits for it.

#include "office_page_result.h"

#include <atlwin.h>

class COfficePages;

// The window's own messages.
inline constexpr UINT WM_OFFICE_PAGE_COUNT =
    1031; // posted: wParam the pages so far, then -1; lParam 1 while pages follow
inline constexpr UINT WM_OFFICE_WORKER_ENDED = 1032;    // sent by the worker as it ends
inline constexpr UINT WM_OFFICE_LEND_CONTEXTS = 1033;   // sent: lParam OfficeCountContexts*; 1 when lent
inline constexpr UINT WM_OFFICE_RETURN_CONTEXTS = 1034; // sent: the lent contexts are freed

// The contexts the worker counts with.
struct OfficeCountContexts
{
    HDC paint;
    HDC window;
};

// What the starter hands the worker, which deletes it.
struct OfficePaintParameter
{
    HWND window;
    int width; // twips
    int height;
    // The worker's own reference to the library it runs in, given up as the
    // thread ends; null when none could be taken.
    HMODULE module = nullptr;
};

class COfficeDocumentWindow : public CWindowImpl<COfficeDocumentWindow>
{
public:
    DECLARE_WND_SUPERCLASS(nullptr, "SCCVIEWER")

    // The page counts go to pages (not owned).
    explicit COfficeDocumentWindow(COfficePages* pages);
    // Destroy.
    virtual ~COfficeDocumentWindow();
    COfficeDocumentWindow(const COfficeDocumentWindow&) = delete;
    COfficeDocumentWindow& operator=(const COfficeDocumentWindow&) = delete;

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    // The hidden window, a child of the desktop; false when the viewer's
    // class is not there.
    bool Create();
    // Closes what is open and opens the file: whether the viewer opened it.
    bool OpenFile(const char* fileName);
    bool IsFileOpen() const { return m_fileOpen; }
    // The page's size in twips: the viewer's for the section types whose
    // size it knows (and not 0), else 12240 by 15840.
    void GetPageSize(int page, double& width, double& height, HDC dc1, HDC dc2);
    // Draws the page into the metafile file the record names (which is
    // rewritten) and fills the rest of the record. False, the record's sizes
    // untouched, without an open file or when the metafile cannot be made.
    bool RenderPageToMetafile(int page, OfficePageResult& record);

    // Starts the counting worker, once while it runs: the calling thread
    // goes to the highest priority until RestorePriority (at once when the
    // worker cannot start).
    void StartPaintThread();
    // Lets the worker go (it ends by itself) and closes the viewer's file.
    void StopPaintThread();
    bool IsCounting() const { return m_worker != nullptr; }
    // The priority from before the count, when it was raised.
    void RestorePriority();
    void CloseViewerFile();
    // StopPaintThread, and the window destroyed.
    void Destroy();

private:
    void ReturnContexts();
    void ForgetWorker();

    COfficePages* m_pages;
    int m_savedPriority = 0;
    bool m_priorityRaised = false;
    HANDLE m_worker = nullptr;
    bool m_fileOpen = false;
    // Lent to the worker, made and freed on the window's thread.
    PAINTSTRUCT m_paint = {};
    HDC m_paintDc = nullptr;
    HDC m_windowDc = nullptr;
    int m_savedDc = 0;
};

// A thread made suspended, given the priority, then resumed; null when it
// cannot start.
HANDLE CreatePriorityThread(LPTHREAD_START_ROUTINE start, void* parameter, int priority);
// The counting worker (OfficePaintParameter): always 0.
DWORD WINAPI OfficePaintThreadProc(LPVOID parameter);
// Counting workers started and not yet ended: the library that holds their
// code must stay loaded meanwhile.
int OfficeWorkersRunning();
