/*
 * Opening a file hands its name to the view's control and acts on the outcome. Markup already open
 * must close first. If the control reports back a different name, that counts as failure, and a
 * document the control no longer holds turns the title back to untitled. On success, the
 * recent-file list, the title and the LastDir profile value are updated, and the view is
 * initialised again. A companion markup is then sought beside the file and in the saved markup
 * directory. A title equal to IDS_SINGLE_INSTANCE is never replaced.
 */
#include "KeplanDoc.h"

#include "AppPaths.h"
#include "Keplan.h"
#include "KeplanView.h"

#include "resource.h"
#include <standin_names.h>

#include <cstdio>

IMPLEMENT_DYNCREATE(CKeplanDoc, CDocument)

namespace
{

bool Readable(const CString& path)
{
    FILE* file = std::fopen(StandInNameToFileSystem(static_cast<const char*>(path)).c_str(), "r");
    if (file == nullptr)
    {
        return false;
    }
    std::fclose(file);
    return true;
}

} // namespace

CKeplanView* CKeplanDoc::View() const
{
    for (CView* view : m_views)
    {
        if (view->IsKindOf(RUNTIME_CLASS(CKeplanView)))
        {
            return static_cast<CKeplanView*>(view);
        }
    }
    return nullptr;
}

BOOL CKeplanDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
    {
        return FALSE;
    }
    CKeplanApp* app = KeplanApp();
    if (app != nullptr && app->SingleInstance())
    {
        SetTitle(ResourceString(IDS_SINGLE_INSTANCE));
    }
    return TRUE;
}

void CKeplanDoc::Serialize(CArchive&)
{
    // Never read or written through an archive.
}

BOOL CKeplanDoc::OnOpenDocument(LPCTSTR path)
{
    CKeplanView* view = View();
    if (view == nullptr || !CDocument::OnOpenDocument(path))
    {
        return FALSE;
    }
    // A kept markup keeps its document.
    if (!view->CloseMarkupFirst())
    {
        return FALSE;
    }
    CKeplanX& control = view->Control();
    control.SetFileName(path);
    // The control rejects a file by not taking its name; the case-insensitive comparison is how a
    // failed load is detected.
    if (control.GetFileName().CompareNoCase(path) != 0)
    {
        // The control has said why; a document it dropped is no longer
        // named in the title nor served by the menus.
        if (!control.IsLoaded())
        {
            if (!(GetTitle() == ResourceString(IDS_SINGLE_INSTANCE)))
            {
                SetTitle(ResourceString(IDS_UNTITLED));
            }
            view->UpdateMenus();
        }
        return FALSE;
    }
    CWinApp* app = AfxGetApp();
    if (app != nullptr)
    {
        app->AddToRecentFileList(path);
    }
    if (!(GetTitle() == ResourceString(IDS_SINGLE_INSTANCE)))
    {
        SetTitle(FileTitle(path));
    }
    if (app != nullptr)
    {
        app->WriteProfileString("Settings", "LastDir", DirectoryOf(path));
    }
    // OnInitialUpdate restarts the start timer and resets hybrid load and the background colour
    // from the profile for the new document.
    view->OnInitialUpdate();
    LoadCompanionMarkup(path);
    return TRUE;
}

CString CKeplanDoc::FindCompanionMarkup(LPCTSTR path)
{
    // For /plans/site.dwg the first candidate is /plans/site.mrk; the profile's MarkupDirectory,
    // given a separator, is tried second.
    CString name = BaseName(path) + ".mrk";
    CString beside = DirectoryOf(path) + name;
    if (Readable(beside))
    {
        return beside;
    }
    CWinApp* app = AfxGetApp();
    CString directory = app != nullptr ? app->GetProfileString("Settings", "MarkupDirectory") : CString();
    if (!directory.IsEmpty())
    {
        CString candidate = WithSeparator(directory) + name;
        if (Readable(candidate))
        {
            return candidate;
        }
    }
    return CString();
}

BOOL CKeplanDoc::LoadCompanionMarkup(LPCTSTR path)
{
    CString companion = FindCompanionMarkup(path);
    CKeplanView* view = View();
    if (companion.IsEmpty() || view == nullptr)
    {
        return FALSE;
    }
    // The document is drawn before its markup loads.
    view->Control().RedrawView();
    view->Control().OpenMarkup(companion);
    return TRUE;
}
