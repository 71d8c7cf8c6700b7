#pragma once

// CKeplanX: the KeplanX control as the program holds it, made by its class
// identifier and called only late bound, by DISPID, with no event sink.
// Numbers go through InvokeHelper; file names through the host's CallId as
// UTF-8, because InvokeHelper's strings convert with the program's code
// page and a name beyond ASCII would reach the control as another file.
// A call the control refuses (or a control that is gone) answers as an
// empty one: the control tells the user of its own failures.

#include <afxwin.h>

class CKeplanX : public CWnd
{
public:
    using CWnd::Create;
    BOOL Create(LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    CString GetFileName();
    void SetFileName(LPCTSTR fileName);
    void Reset();
    long GetCurrentPage();
    void SetCurrentPage(long page);
    long GetTotalPages();
    void SetToolbarEnabled(long enabled);
    void ZoomExtents();
    void ZoomIn();
    void ZoomOut();
    void ZoomWidth();
    void RotateOrtho(long* orientation);
    long ToggleMonochrome();
    long TotalLayers();
    long TotalMarkupLayers();
    long TotalEditableLayers();
    void DefaultZoomTool();
    void NewMarkup(LPCTSTR layerName, LPCTSTR author);
    void OpenMarkup(LPCTSTR fileName);
    void ViewMarkup(LPCTSTR fileName);
    void SaveMarkup(LPCTSTR fileName);
    void CloseMarkup(long layer);
    void VisibleMarkupLayers();
    void EditMarkupLayers();
    void SelectMarkups();
    void PrintCurrentPage();
    void Print();
    long GetMarkupEnabled();
    void VisibleLayersDlg();
    CString GetEditableMarkupName();
    long GetHybridLoadEnabled();
    void SetHybridLoadEnabled(long enabled);
    void PanTool();
    long DocumentIsOfficeDocument();
    long RedrawView();
    COLORREF GetBackColor();
    void SetBackColor(COLORREF colour);

    // A document counts as loaded when FileName reads back non-empty.
    bool IsLoaded() { return !GetFileName().IsEmpty(); }

private:
    void Call(DISPID id, WORD flags);
    long CallLong(DISPID id, WORD flags);
    void PutLong(DISPID id, long value);
    // A file name (UTF-8) in, and one out when result is given.
    void CallFileName(DISPID id, WORD flags, LPCTSTR argument, CString* result);
};
