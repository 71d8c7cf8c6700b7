#pragma once

// A controller painting into a real picture: grey stripes under the markup,
// so that a drawing that read the pixels under it would show, and a canvas
// on it with a measuring context of its own.

#include "markup_controller.h"
#include "win_canvas_support.h"

#include <gtest/gtest.h>

struct CControllerPicture
{
    explicit CControllerPicture(int side) : side(side), picture(side, side)
    {
        HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
        for (int y = 10; y < side; y += 40)
        {
            const RECT line = {0, y, side, y + 3};
            FillRect(picture.DC(), &line, grey);
        }
        DeleteObject(grey);
        wincanvastest::Wire(canvas, picture);
        canvas.SetMeasureContext(measure.DC());
    }

    // The controller shows page 0 whole over the picture.
    void ShowWholePage(CMarkupController& controller) const
    {
        controller.SelectPage(0, COrientedRect().UnitRect());
        EXPECT_TRUE(controller.SetViewMapFromRect(side, side, COrientedRect().UnitRect()));
    }

    int side;
    wincanvastest::CPicture picture;
    wincanvastest::CPicture measure{8, 8};
    CWinCanvas canvas;
};
