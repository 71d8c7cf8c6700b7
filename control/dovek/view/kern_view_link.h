#pragma once

// A tie to a viewer window that hears of the window's end. A modal loop run
// over the view (a dialog, a message box) may see the view destroyed under
// it, by a control reset from a timer or an event sink; whatever runs such
// a loop holds a link and, once the view has gone, touches nothing of it.

class CKernView;

class CKernViewLink
{
public:
    // Links to the view; a null view links nothing and is not gone.
    explicit CKernViewLink(CKernView* view);
    virtual ~CKernViewLink();
    CKernViewLink(const CKernViewLink&) = delete;
    CKernViewLink& operator=(const CKernViewLink&) = delete;

    // None once the view has gone.
    CKernView* LinkedView() const { return m_view; }
    bool IsViewGone() const { return m_viewGone; }

    // The view's destructor, once for each link; the link forgets the view.
    virtual void ViewDestroyed();

private:
    CKernView* m_view;
    bool m_viewGone = false;
};
