#pragma once

// A document of a .ktd text attached to a viewport of the process's kernel
// binding the way the view attaches one: a palette in the host record, the
// drawing tables set up and registered, the ax table, then the document.
// Beside it the same with a window and a fake view, rendered into a back
// buffer as the view paints.

#include "draw/back_buffer.h"
#include "draw/common_hooks.h"
#include "draw/draw_functions.h"
#include "draw/view_palette.h"
#include "kern_test_support.h"
#include "vui_kernel.h"

#include "section_pixels.h"
#include "standin_user.h"
#include "win_canvas_support.h"

#include <kernel_standin.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class DrawSessionTest : public KernTest
{
protected:
    void SetUp() override
    {
        KernTest::SetUp();
        CreateKern();
        ASSERT_NE(GetKern(), nullptr);
        ASSERT_NE(GetKern()->GetFolder(), nullptr);
    }
    void TearDown() override
    {
        Close();
        KernTest::TearDown();
    }

    // Attaches the .ktd text's first page to a new viewport of the size; a
    // failure to build or attach fails the test.
    void Open(const std::string& ktd, int width, int height, const std::string& name = "page.ktd")
    {
        Close();
        CVuiDocumentPtr document = Build(Write(name, ktd));
        ASSERT_NE(document, nullptr) << StandInKernelLastMessage();
        int index = document->GetDocIndex();
        document.reset();
        CVuiKernel* kernel = GetKern()->GetKernel();
        RECT rect = {0, 0, width, height};
        viewport = kernel->NewViewport(&rect, int(sizeof(HostRecord)));
        ASSERT_NE(viewport, nullptr);
        host = viewport->GetUserData();
        ASSERT_EQ(palette.Init(256, 1, 1), 1);
        host->palette = &palette;
        host->status = &status;
        tables = std::make_unique<CDrawFunctions>();
        tables->SetViewport(viewport.get());
        tables->SetupAndRegister();
        const VuiAxHook ax[VUI_AX_SLOTS] = {&HookAxFetchFile};
        viewport->SetAxFunctions(ax);
        int load = 0, markup = 0;
        ASSERT_EQ(kernel->AttachDoc(viewport.get(), index, -1, &load, &markup, ""), 0)
            << StandInKernelLastMessage();
        tables->SetupAndRegister();
        host->backgroundIndex = int(viewport->GetBackground() >> 32);
    }

    void Close()
    {
        tables.reset();
        if (viewport)
            GetKern()->GetKernel()->CloseViewport(viewport.get());
        viewport.reset();
        host = nullptr;
    }

    std::unique_ptr<CVuiViewport> viewport;
    HostRecord* host = nullptr;
    CViewPalette palette;
    int status = 0;
    std::unique_ptr<CDrawFunctions> tables;
};

// A window of 400 x 300 pixels whose fake view is the active one, with the
// kernel binding's storage object set.
class PageWindowTest : public DrawSessionTest
{
protected:
    explicit PageWindowTest(const char* windowClass) : m_windowClass(windowClass) {}

    void SetUp() override
    {
        DrawSessionTest::SetUp();
        m_window = wincanvastest::CreatePlainWindow(m_windowClass, 400, 300);
        m_view.window = m_window;
        GetKern()->SetActiveView(&m_view);
        vui_setstorage(0, GetKern()->GetStorage());
    }
    void TearDown() override
    {
        vui_setstorage(0, nullptr);
        GetKern()->ViewDestroyed(&m_view);
        DrawSessionTest::TearDown();
        StandInResetUser();
    }

    // Fills the host record as the view does before a paint, then renders
    // into the back buffer.
    void Render(CBackBuffer& buffer)
    {
        HDC target = GetDC(m_window);
        host->window = m_window;
        host->view = &m_view;
        host->painting = 1;
        RECT rect = {0, 0, 400, 300};
        ASSERT_EQ(buffer.Prepare(viewport.get(), target, rect, 1, 1, 1, 0, 1), 1);
        int parseStatus = 2;
        ASSERT_EQ(buffer.Render(rect, &parseStatus, 1), 1) << StandInKernelLastMessage();
        ReleaseDC(m_window, target);
    }

    static COLORREF Pixel(const CBackBuffer& buffer, int x, int y)
    {
        return PixelColor(*buffer.GetSection(), x, y);
    }

    HWND m_window = nullptr;
    CFakeKernView m_view;

private:
    const char* m_windowClass;
};
