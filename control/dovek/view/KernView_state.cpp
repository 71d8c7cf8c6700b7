// The look of the viewer window: the saved view of an entity note and the
// display settings (background, orientation, monochrome, raster mode,
// layer visibility).

#include "KernView.h"

#include "draw/view_palette.h"
#include "kern_view_control.h"
#include "kern_view_strings.h"
#include "markup_file_manager_base.h"

#include <entity_note.h>
#include <invariant.h>
#include <markup_controller.h>
#include <markup_set.h>

#include <olectl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace
{

// The clip window of a view saved after zoom extents, and after zoom width.
constexpr std::array<double, 4> kExtentsWindow = {0.0, 0.0, 1.0, 1.0};
// Both windows are markers rather than regions: SetViewState compares a note's window with them by
// exact equality and, on a match, replays ZoomExtents or ZoomWidth instead of restoring
// coordinates, so a measured window equal to one of them is read the same way.
constexpr std::array<double, 4> kWidthWindow = {0.0, 1.0, 1.0, 1.0};

// A note comes from a markup file: whatever it holds becomes an int that
// the kernel can take.
int ToInt(double value)
{
    // NaN becomes 0, and values beyond the int range are clamped before the cast, so 3e10 gives
    // 2147483647 and -5e10 gives the int minimum; in-range fractions truncate toward zero, so -2.7
    // gives -2.
    if (std::isnan(value))
        return 0;
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(value, low, high));
}

// Stores a COLORREF as bytes in blue, green, red order; FromBlueGreenRed reverses it, so RGB(10,
// 20, 30) is kept as {30, 20, 10} and comes back unchanged.
std::array<uint8_t, 3> BlueGreenRed(COLORREF color)
{
    return {GetBValue(color), GetGValue(color), GetRValue(color)};
}

COLORREF FromBlueGreenRed(const std::array<uint8_t, 3>& bgr)
{
    return RGB(bgr[2], bgr[1], bgr[0]);
}

// Note codes are 1 for full draw, 2 for scale to gray, and 0 for any other mode, sample draw
// included; SetViewState maps the same three codes back.
int SavedRasterMode(int drawMode)
{
    switch (drawMode)
    {
        case VUI_DRAW_MODE_FULL:
            return 1;
        case VUI_DRAW_MODE_GRAY:
            return 2;
        default:
            return 0;
    }
}

} // namespace

// Scales the oriented paper limits by the document resolution so they can be set against the
// rectangle from GetClip; without a viewport it returns false and leaves extents as it was.
bool CKernView::GetPageExtentsInClipUnits(CDRect& extents)
{
    if (m_viewport == nullptr)
        return false;
    double limits[4] = {};
    m_viewport->GetOrientedPaperLimits(limits);
    const double resolution = vui_get_resolutionDoc(m_viewport->GetHandle());
    extents = CDRect(CDPoint(limits[0] * resolution, limits[1] * resolution),
                     CDPoint(limits[2] * resolution, limits[3] * resolution));
    return true;
}

// Fills the note from the live viewport and returns 1 on every path; without a viewport the note
// is left untouched and m_valid is not set.
int CKernView::GetViewState(CEntityNote& note, int scrolled)
{
    if (m_viewport == nullptr)
        return 1;
    const VuiHandle viewport = m_viewport->GetHandle();
    RECT clip = {0, 0, 0, 0};
    const int orientation = m_viewport->GetClip(&clip);
    // After a scroll or a pan, the stored zoom flags are ignored and kScrolled is used, so the
    // clip is saved as a page region rather than as a zoom marker.
    const int zoomKind = scrolled || m_viewMoved ? kScrolled : GetZoomFlags();

    CDRect page;
    if (zoomKind & kZoomExtentsFlag)
    {
        note.m_clipWindow = kExtentsWindow;
    }
    else if (zoomKind & kZoomWidthFlag)
    {
        note.m_clipWindow = kWidthWindow;
    }
    else if (GetPageExtentsInClipUnits(page) && page.Width() != 0.0 && page.Height() != 0.0)
    {
        // A page without area has no share to save; the window stays.
        note.m_clipWindow[0] = (clip.left - page.MinX()) / page.Width();
        // Each edge is saved as a share of the page: with page MinX 0, width 1000 and clip.left
        // 250 the first entry is 0.25, and with MinY 0, height 800 and clip.top 200 this one is
        // 0.25; clip edges beyond the page give values outside 0 to 1.
        note.m_clipWindow[1] = (clip.top - page.MinY()) / page.Height();
        note.m_clipWindow[2] = (clip.right - page.MinX()) / page.Width();
        note.m_clipWindow[3] = (clip.bottom - page.MinY()) / page.Height();
    }

    // The value returned by GetClip is taken as the orientation; anything outside 1 to 3 is saved
    // as 0.
    note.m_orientation = orientation >= 1 && orientation <= 3 ? orientation : 0;
    note.m_rasterMode = SavedRasterMode(m_viewport->GetDrawMode());
    note.m_monochrome = m_viewport->GetPaletteType() == 1;
    note.m_invert = vui_get_invert(viewport) != 0;
    note.m_viewedPage = GetCurrentPage();
    // Enabled is saved as 2 and disabled as 1; SetViewState leaves the setting alone for any other
    // code.
    note.m_ccrMode = vui_get_enableCCR(viewport) != 0 ? 2 : 1;

    // The high 32 bits of GetBackground are used as a palette index; without a palette the note
    // keeps whatever background it already held.
    const int backgroundIndex = static_cast<int>(m_viewport->GetBackground() >> 32);
    if (m_palette != nullptr)
        note.m_background = BlueGreenRed(m_palette->GetColor(backgroundIndex));
    note.m_foreground = BlueGreenRed(m_viewport->GetImageRgb(0));

    int layers = m_viewport->CountImageLayer(0);
    if (layers <= 0)
        layers = 1;
    // At least one entry is written, all zero while image 0 is hidden, so SetViewState's all-zero
    // test hides the image again on restore.
    note.m_layerStates.assign(static_cast<size_t>(layers), 0);
    if (vui_get_image_state(viewport, 0) != 0)
    {
        for (int layer = 0; layer < layers; ++layer)
        {
            int visible = 0;
            m_viewport->InquireImageLayerVisible(&visible, 0, layer);
            note.m_layerStates[static_cast<size_t>(layer)] = visible != 0 ? 1 : 0;
        }
    }
    note.m_valid = true;
    return 1;
}

// Order matters: the page is attached first, then the clip is restored against that page, then the
// draw settings, colours and layers are applied, and the tool is reselected last. PDF notes and a
// missing viewport return 1 with nothing changed.
int CKernView::SetViewState(const CEntityNote& note)
{
    if (note.m_isPdfView || m_viewport == nullptr)
        return 1;
    const VuiHandle viewport = m_viewport->GetHandle();
    // Kept before the zoom calls below, which select tool 0, so the user's tool can be put back at
    // the end.
    const int toolCommand = m_currentToolCommand;
    // The max lets page 1 through even when the page count is 0.
    if (note.m_viewedPage < 1 || note.m_viewedPage > std::max(m_pageCount, 1))
    {
        // The number comes from a file: a page the document lacks is neither
        // attached nor made room for; the rest of the view is restored on
        // the page shown.
        char text[160];
        std::snprintf(text, sizeof text, "The note's view is on page %d, which this document does not have.",
                      note.m_viewedPage);
        ::MessageBoxA(m_hWnd, text, kKernViewCaption, MB_OK | MB_ICONWARNING);
    }
    else if (note.m_viewedPage != GetCurrentPage())
    {
        AttachPage(note.m_viewedPage);
    }
    // Same clamping as GetViewState: any saved orientation outside 1 to 3 restores as 0.
    const int orientation = note.m_orientation >= 1 && note.m_orientation <= 3 ? note.m_orientation : 0;

    CDRect page;
    if (note.m_clipWindow == kExtentsWindow)
    {
        SetOrientation(orientation);
        ZoomExtents();
    }
    else if (note.m_clipWindow == kWidthWindow)
    {
        SetOrientation(orientation);
        ZoomWidth();
    }
    else if (GetPageExtentsInClipUnits(page))
    {
        // Shares go back to clip units: with page MinX 0 and width 1000, a share of 0.25 gives
        // 250; a NaN share gives 0 through ToInt.
        const double left = ToInt(page.MinX() + note.m_clipWindow[0] * page.Width());
        const double top = ToInt(page.MinY() + note.m_clipWindow[1] * page.Height());
        const double right = ToInt(page.MinX() + note.m_clipWindow[2] * page.Width());
        const double bottom = ToInt(page.MinY() + note.m_clipWindow[3] * page.Height());

        // The window's aspect as the current clip shows it.
        RECT current = {0, 0, 0, 0};
        const int currentOrientation = m_viewport->GetClip(&current);
        const double currentWidth = static_cast<double>(current.right) - current.left;
        const double currentHeight = static_cast<double>(current.bottom) - current.top;
        double aspect = 1.0;
        // For orientation 1 or 3 the clip is turned a quarter, so the aspect is taken as height
        // over width.
        if ((currentOrientation == 1 || currentOrientation == 3) && currentWidth != 0.0)
            aspect = currentHeight / currentWidth;
        else if (currentHeight != 0.0)
            aspect = currentWidth / currentHeight;
        // A zero, negative, NaN or infinite aspect falls back to 1.
        if (!(aspect > 0.0) || !std::isfinite(aspect))
            aspect = 1.0;

        // The saved region keeps its centre and widens to that aspect.
        double width = right - left;
        double height = bottom - top;
        const CDPoint centre(left + width / 2.0, top + height / 2.0);
        // The region grows on one axis only. With orientation 0, aspect 1.5 and a saved region 300
        // wide and 100 high, 1.5 is at most 3, so the height becomes 300 / 1.5 = 200 around the
        // same centre.
        if ((orientation == 1 || orientation == 3) && width != 0.0)
        {
            if (aspect <= height / width)
                width = height / aspect;
            else
                height = width * aspect;
        }
        else if (height != 0.0)
        {
            if (aspect <= width / height)
                height = width / aspect;
            else
                width = height * aspect;
        }
        const RECT target = {ToInt(centre.X() - width / 2.0), ToInt(centre.Y() - height / 2.0),
                             ToInt(centre.X() + width / 2.0), ToInt(centre.Y() + height / 2.0)};
        m_viewport->SetClip(&target, orientation);
        // Marks the view as scrolled, so a later GetViewState saves it as a region again.
        SetZoomFlags(kScrolled);
    }

    // Codes 0 to 2 mirror SavedRasterMode; any other code keeps the current draw mode.
    switch (note.m_rasterMode)
    {
        case 0:
            m_viewport->SetDrawMode(VUI_DRAW_MODE_SAMPLE);
            break;
        case 1:
            m_viewport->SetDrawMode(VUI_DRAW_MODE_FULL);
            break;
        case 2:
            m_viewport->SetDrawMode(VUI_DRAW_MODE_GRAY);
            break;
        default:
            break;
    }
    m_viewport->SetPaletteType(note.m_monochrome ? 1 : 0);
    vui_set_invert(viewport, note.m_invert ? 1 : 0);
    if (note.m_ccrMode == 1)
        vui_set_enableCCR(viewport, 0);
    else if (note.m_ccrMode == 2)
        vui_set_enableCCR(viewport, 1);
    m_viewport->SetBackgroundRgb(FromBlueGreenRed(note.m_background));
    m_viewport->SetImageRgb(0, FromBlueGreenRed(note.m_foreground));

    // Only layers both present in the viewport and listed in the note are touched: extra note
    // entries are ignored, and layers beyond the list keep their state.
    const int layerCount =
        std::min(m_viewport->CountImageLayer(0), static_cast<int>(note.m_layerStates.size()));
    const auto first = note.m_layerStates.begin();
    // When every listed layer is off, the whole image is hidden instead; an empty list takes the
    // other branch, which shows the image and changes no layer.
    if (layerCount >= 1 && std::all_of(first, first + layerCount, [](uint8_t state) { return state == 0; }))
    {
        m_viewport->SetImageState(0, 0);
    }
    else
    {
        m_viewport->SetImageState(0, 1);
        for (int layer = 0; layer < layerCount; ++layer)
            SetImageLayerState(0, layer, note.m_layerStates[static_cast<size_t>(layer)]);
    }

    if (m_fileManager != nullptr && m_palette != nullptr)
    {
        // The background is read back after SetBackgroundRgb, so the file manager gets the palette
        // colour the view really shows.
        const COLORREF background = m_palette->GetColor(static_cast<int>(m_viewport->GetBackground() >> 32));
        m_fileManager->SetBackgroundColor(GetRValue(background), GetGValue(background),
                                          GetBValue(background));
    }
    // The zoom commands above reset the control's tool.
    if (m_control != nullptr)
        m_control->SelectTool(toolCommand);
    return 1;
}

// Indices below the image count are kernel images; higher ones go to the markup controller as a
// document number, so with 3 images index 4 is document 1. For -1, a false result from
// FindEditable changes nothing.
void CKernView::SetImageLayerState(int image, int layer, int state)
{
    if (m_viewport == nullptr || m_kern == nullptr || m_kern->GetKernel() == nullptr)
        return;
    const int imageCount = m_viewport->GetImageCount();
    if (image != -1 && image < imageCount)
    {
        m_kern->GetKernel()->ChangeImageLayer(state, image, layer, m_viewport.get());
        return;
    }
    if (m_controller == nullptr)
        return;
    int document = image - imageCount;
    if (image == -1 && !m_controller->FindEditable(document))
        return;
    m_controller->SetLayerVisible(document, layer, state != 0);
}

void CKernView::SetBackgroundColor(OLE_COLOR color, int refresh)
{
    // The colour is always stored; it reaches the viewport only once the view is attached.
    m_backgroundColor = color;
    if (!m_attached || m_viewport == nullptr)
        return;
    COLORREF rgb = 0;
    ::OleTranslateColor(color, m_palette != nullptr ? m_palette->GetPalette() : nullptr, &rgb);
    const int red = GetRValue(rgb);
    const int green = GetGValue(rgb);
    const int blue = GetBValue(rgb);
    vui_set_background_rgb(m_viewport->GetHandle(), red, green, blue);
    // Without a palette the index is 0, and the shown colour below is the translated one.
    const int index = m_palette != nullptr ? m_palette->FindIndex(rgb, 0) : 0;
    if (m_controller != nullptr && m_fileManager != nullptr)
    {
        VASSERT_TEXT(red < 256 && green < 256 && blue < 256, "r<256 && g<256 && b<256");
        m_fileManager->GetMarkupSet().SetBackgroundColor(CVColor(red, green, blue));
    }
    const COLORREF shown = m_palette != nullptr ? m_palette->GetColor(index) : rgb;
    // The channel sum runs from 0 to 765. Images whose colour index matches the background's are
    // switched to white below 377 and to black otherwise, so a background of RGB(0, 0, 128), with
    // sum 128, turns them white.
    const int brightness = GetRValue(shown) + GetGValue(shown) + GetBValue(shown);
    const int imageCount = m_viewport->GetImageCount();
    for (int image = 0; image < imageCount; ++image)
    {
        const int imageIndex = static_cast<int>(m_viewport->GetImageColor(image) >> 32);
        if (imageIndex == index)
            m_viewport->SetImageRgb(image, brightness < 377 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    }
    if (refresh)
    {
        if (m_viewport->GetDrawMode() == VUI_DRAW_MODE_GRAY)
            m_viewport->SetDrawMode(VUI_DRAW_MODE_GRAY);
        Refresh();
    }
}

// The view is repainted only when SetOrient reports a change; the rotate methods below follow the
// same rule.
void CKernView::SetOrientation(int orientation)
{
    if (m_viewport != nullptr && m_viewport->SetOrient(orientation))
        Refresh();
}

void CKernView::RotateNext()
{
    if (m_viewport != nullptr && m_viewport->SetOrientNext())
        Refresh();
}

void CKernView::RotatePrevious()
{
    if (m_viewport != nullptr && m_viewport->SetOrientPrevious())
        Refresh();
}

int CKernView::OrientationDegrees()
{
    const int orientation = GetOrient();
    // Orientations 0 to 3 give 0, 90, 180 and 270 degrees; any other value asserts and returns 0.
    if (orientation >= 0 && orientation <= 3)
        return orientation * 90;
    VASSERT_TEXT(false, "0");
    return 0;
}

int CKernView::ToggleMonochrome()
{
    if (m_viewport == nullptr)
        return 0;
    // Returns 2 after switching to colour (palette type 0), 1 after switching to monochrome, and 0
    // without a viewport.
    int result = 1;
    if (m_viewport->GetPaletteType() != 0)
    {
        m_viewport->SetPaletteType(0);
        result = 2;
    }
    else
    {
        m_viewport->SetPaletteType(1);
    }
    Refresh();
    return result;
}

int CKernView::SetRasterMode(int mode)
{
    int drawMode = VUI_DRAW_MODE_SAMPLE;
    int result = 0;
    // Both the note codes 1 to 3 and the menu command IDs are accepted; any other value selects
    // sample draw and returns 0. The palette is registered and the view repainted even without a
    // viewport.
    switch (mode)
    {
        case 1:
        case ID_SAMPLE_DRAW:
            result = 1;
            break;
        case 2:
        case ID_FULL_DRAW:
            drawMode = VUI_DRAW_MODE_FULL;
            result = 2;
            break;
        case 3:
        case ID_SCALE_TO_GRAY:
            drawMode = VUI_DRAW_MODE_GRAY;
            result = 3;
            break;
        default:
            break;
    }
    if (m_viewport != nullptr)
        m_viewport->SetDrawMode(drawMode);
    RegisterPalette(1);
    Refresh();
    return result;
}
