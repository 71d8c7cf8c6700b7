#pragma once

// The program's document holds nothing of its own: the control holds the
// viewed document. It decides what opening a file does: the control loads
// it, the program records it, and its companion markup, when there is one,
// is opened for editing.

#include <afxwin.h>

class CKeplanView;

class CKeplanDoc : public CDocument
{
    DECLARE_DYNCREATE(CKeplanDoc)
public:
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCTSTR path) override;
    void Serialize(CArchive& archive) override;

    // The markup of the same base name beside the document, else in the
    // markup directory; empty when neither can be read.
    CString FindCompanionMarkup(LPCTSTR path);
    BOOL LoadCompanionMarkup(LPCTSTR path);

    CKeplanView* View() const;
};
