// The event wrappers: the rest of the control raises its events through
// them with its own types, 8-bit texts in the system code page and file
// names in UTF-8, which they turn into BSTRs and back.

#include "ZEMCtrlView.h"

#include "ZEMCtrlView_p.h"
#include "bstr_text.h"

namespace
{

// A BSTR of the wrapper's own, freed when the event is over; a sink may
// have replaced it meanwhile.
class CEventString
{
public:
    explicit CEventString(BSTR text) : m_text(text) {}
    ~CEventString() { SysFreeString(m_text); }
    CEventString(const CEventString&) = delete;
    CEventString& operator=(const CEventString&) = delete;

    BSTR* operator&() { return &m_text; }
    operator BSTR() const { return m_text; }

private:
    BSTR m_text;
};

} // namespace

void CZEMCtrlView::FireRedraw()
{
    {
        COutsideCall call(*this);
        Fire_Redraw();
    }
    // The document is attached by the time the view has painted it.
    if (m_pageRequestPending && ::IsWindow(m_hWnd))
        PostMessage(WM_SHOW_REQUESTED_PAGE);
}

void CZEMCtrlView::FireCustomMenuCommand(int command)
{
    COutsideCall call(*this);
    Fire_CustomMenuCommand(command);
}

void CZEMCtrlView::FireKeyPress(int key)
{
    COutsideCall call(*this);
    Fire_KeyPress(key);
}

bool CZEMCtrlView::FirePreNewMarkup(std::string& author, std::string& layer)
{
    CEventString authorName(BstrFromText(author));
    CEventString layerName(BstrFromText(layer));
    LONG cancel = 0;
    const unsigned generation = m_viewGeneration;
    {
        COutsideCall call(*this);
        Fire_PreNewMarkup(&authorName, &layerName, &cancel);
    }
    author = TextFromBstr(authorName);
    layer = TextFromBstr(layerName);
    // The view that raised it is gone: its operation ends here.
    return cancel != 0 || generation != m_viewGeneration;
}

void CZEMCtrlView::FireNewMarkupCreated(const std::string& author, const std::string& layer)
{
    CEventString authorName(BstrFromText(author));
    CEventString layerName(BstrFromText(layer));
    COutsideCall call(*this);
    Fire_NewMarkupCreated(authorName, layerName);
}

bool CZEMCtrlView::FirePreOpenMarkup(std::string& fileName, bool& editing)
{
    CEventString name(BstrFromFileName(fileName));
    LONG editable = editing ? 1 : 0;
    LONG cancel = 0;
    const unsigned generation = m_viewGeneration;
    {
        COutsideCall call(*this);
        Fire_PreOpenMarkup(&name, &editable, &cancel);
    }
    editing = editable != 0;
    // A name that does not fit would name another file.
    const bool fits = FileNameFromBstr(name, fileName);
    return cancel != 0 || !fits || generation != m_viewGeneration;
}

void CZEMCtrlView::FireMarkupOpened(const std::string& fileName, bool editing, bool localFile)
{
    CEventString name(BstrFromFileName(fileName));
    COutsideCall call(*this);
    Fire_MarkupOpened(name, editing ? 1 : 0, localFile ? 1 : 0);
}

bool CZEMCtrlView::FirePreSaveMarkup(std::string& fileName)
{
    CEventString name(BstrFromFileName(fileName));
    LONG cancel = 0;
    const unsigned generation = m_viewGeneration;
    {
        COutsideCall call(*this);
        Fire_PreSaveMarkup(&name, &cancel);
    }
    const bool fits = FileNameFromBstr(name, fileName);
    return cancel != 0 || !fits || generation != m_viewGeneration;
}

void CZEMCtrlView::FireMarkupSaved(const std::string& fileName)
{
    CEventString name(BstrFromFileName(fileName));
    COutsideCall call(*this);
    Fire_MarkupSaved(name);
}

bool CZEMCtrlView::FirePreCloseMarkup(bool changed)
{
    const unsigned generation = m_viewGeneration;
    const bool cancelled = FireCancellable(&CZEMCtrlView::Fire_PreCloseMarkup, changed ? 1 : 0);
    return cancelled || generation != m_viewGeneration;
}

void CZEMCtrlView::FireMarkupClosed()
{
    COutsideCall call(*this);
    Fire_MarkupClosed();
}

bool CZEMCtrlView::FirePrePrintView(int flags)
{
    const unsigned generation = m_viewGeneration;
    const bool cancelled = FireCancellable(&CZEMCtrlView::Fire_PrePrintView, flags);
    return cancelled || generation != m_viewGeneration;
}

void CZEMCtrlView::FireViewPrinted()
{
    COutsideCall call(*this);
    Fire_ViewPrinted();
}

bool CZEMCtrlView::FireItemClicked(int command)
{
    return FireCancellable(&CZEMCtrlView::Fire_ItemClicked, command);
}

bool CZEMCtrlView::FireCancellable(void (CZEMCtrlView::*fire)(LONG, LONG*), LONG value)
{
    LONG cancel = 0;
    COutsideCall call(*this);
    (this->*fire)(value, &cancel);
    return cancel != 0;
}
