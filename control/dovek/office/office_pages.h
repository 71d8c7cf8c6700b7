#pragma once

// The office pages of one control: the control's markup-file manager owns
// one and hands it each office page the input-driver host asks for. The
// first page starts the outside office viewer on the document; every page
// is rendered to a temporary enhanced metafile; the page count arrives from
// the viewer window's worker and the missing pages are appended to the
// view's kernel document when it ends.

#include "office_document_window.h"

#include <memory>

// What the office pages need of the control's view.
class COfficePagesHost
{
public:
    virtual ~COfficePagesHost() = default;
    // The owner of the pages' message boxes; none without a view.
    virtual HWND GetOfficeMessageOwner() const = 0;
    // The kernel's safe identifier of the view's document; -1 without one.
    virtual int GetOfficeDocSafeId() const = 0;
    // The view's page count becomes count; nothing without a view.
    virtual void SetOfficePageCount(int count) = 0;
};

class COfficePages
{
public:
    explicit COfficePages(COfficePagesHost& host);
    // The office window goes (and with it any count).
    ~COfficePages();
    COfficePages(const COfficePages&) = delete;
    COfficePages& operator=(const COfficePages&) = delete;

    // One page of the office file into a new temporary ".emf" file, whose
    // path goes into the record (OfficePageResult): 1, or 0 when the viewer
    // could not be started on the file, or the page not made. The first
    // page after the viewer opened the file starts the count.
    int RenderOfficePage(const char* fileName, int pageIndex, void* pageResult);
    // Loads "sccvw.dll" and opens the file in a new office window; a
    // failure is told in a message box, and the window object is kept, so
    // that later pages fail at once.
    bool StartOfficeViewer(const char* fileName);
    // A count from the window: the pages so far, or -1 when the count ended
    // (the missing pages are then appended to the view's document).
    void OnOfficePageCount(int count);
    // The user-interface thread's priority from before the count.
    void EndOfficeRendering();
    // Deletes the office window (the manager's CloseFiles).
    void CloseOfficeWindow();

    COfficeDocumentWindow* GetOfficeWindow() const { return m_officeWindow.get(); }
    int GetOfficePageCount() const { return m_officePageCount; }

private:
    void AppendCountedPages();

    COfficePagesHost& m_host;
    std::unique_ptr<COfficeDocumentWindow> m_officeWindow;
    bool m_startCounting = false;
    int m_officePageCount = 0;
};
