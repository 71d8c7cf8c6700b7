#pragma once

// A small program on the framework for the tests: its resources (strings,
// menu, accelerators, tool bar, dialogs), a document, view, frame and
// application that log who handled which command, and a fixture that gives
// each test a fresh window layer and registry.

#include "afxdlgs.h"
#include "afxext.h"
#include "afxwin.h"
#include "standin_process.h"
#include "standin_resource.h"
#include "standin_user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace mfctest
{

// Commands: one handled by each target on the route, one by both view and
// frame, and the program's own.
enum : UINT
{
    kViewCommand = 100,
    kDocumentCommand = 200,
    kFrameCommand = 300,
    kAppCommand = 400,
    kViewAndFrameCommand = 500,
    kFileOpen = 57601,
    kFilePrint = 57607,
    kMarkupMenu = 32900,
    kPrintView = 32801,
    kZoomExtents = 32781,
    kZoomIn = 32798,
    kZoomOut = 32799,
    kPan = 32791,
    kBackColor = 32787,
    kMonochrome = 32786,
    kResource = 128,
    kToolBar = 152,
    kGoToDialog = 130,
    kDirectoryDialog = 21000,
    kOpenFileMessage = 0x3F2,
};

inline std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// Registers the program's resources once.
void AddResources();

class CTestDoc : public CDocument
{
    DECLARE_DYNCREATE(CTestDoc)
public:
    BOOL OnOpenDocument(LPCTSTR path) override;
    std::vector<std::string> m_opened;

protected:
    afx_msg void OnDocumentCommand() { Log().push_back("document"); }
    DECLARE_MESSAGE_MAP()
};

class CTestView : public CView
{
    DECLARE_DYNCREATE(CTestView)
public:
    void OnDraw(CDC*) override {}
    void OnInitialUpdate() override
    {
        ++m_initialUpdates;
        CView::OnInitialUpdate();
    }
    BOOL m_zoomEnabled = TRUE;
    int m_zoomChecked = 0;
    int m_initialUpdates = 0;

protected:
    afx_msg void OnViewCommand() { Log().push_back("view"); }
    afx_msg void OnBoth() { Log().push_back("view"); }
    afx_msg void OnFileOpen() { Log().push_back("open"); }
    afx_msg void OnFilePrint() { Log().push_back("print"); }
    afx_msg void OnZoomIn() { Log().push_back("zoom in"); }
    afx_msg void OnUpdateZoomIn(CCmdUI* cmdUI)
    {
        cmdUI->Enable(m_zoomEnabled);
        cmdUI->SetCheck(m_zoomChecked);
    }
    DECLARE_MESSAGE_MAP()
};

class CTestFrame : public CFrameWnd
{
    DECLARE_DYNCREATE(CTestFrame)
public:
    CToolBar m_toolBar;
    std::vector<std::string> m_handedOver;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnFrameCommand() { Log().push_back("frame"); }
    afx_msg void OnBoth() { Log().push_back("frame"); }
    afx_msg LRESULT OnOpenFileMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CTestApp : public CWinApp
{
public:
    CTestApp() : CWinApp("Keplan") {}
    BOOL InitInstance() override;
    // The arguments after the program's name.
    void SetArguments(std::vector<std::string> arguments);
    CTestDoc* Document() const;
    CTestFrame* Frame() const { return static_cast<CTestFrame*>(m_pMainWnd); }
    CTestView* View() const { return static_cast<CTestView*>(Frame()->GetActiveView()); }

protected:
    afx_msg void OnAppCommand() { Log().push_back("application"); }
    DECLARE_MESSAGE_MAP()
};

class MfcTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    std::filesystem::path m_dir;
};

} // namespace mfctest
