// The viewer window's markup side: the canvas, the markup controller and the
// tools made at the first paint, the two host hooks of the markup library,
// tool selection, the markup drawn over every paint, the properties and
// font dialogs, and the control's custom commands.

#include "KernView.h"

#include "draw/common_hooks.h"
#include "kern_view_control.h"
#include "kern_view_dialogs.h"
#include "kern_view_strings.h"
#include "markup_file_manager_base.h"

#include <draw_tool.h>
#include <entity_container.h>
#include <entity_note.h>
#include <invariant.h>
#include <markup_arc_tools.h>
#include <markup_box_tools.h>
#include <markup_controller.h>
#include <markup_polyline_tools.h>
#include <markup_select_tool.h>
#include <markup_set.h>
#include <page_extents_caller.h>
#include <markup_page.h>
#include <markup_text_tools.h>
#include <vector_entity.h>
#include <win_canvas.h>

#include <commdlg.h>
#include <standin_names.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <strings.h>
#include <sys/stat.h>

namespace
{

// The markup properties a new view starts with.
constexpr int kDefaultColor = 12;
constexpr double kDefaultTextHeight = 0.03;
// The font dialog's points per text height of kDefaultTextHeight.
constexpr double kPointsPerDefaultHeight = 28.0;

// The faces the view's device offers, TrueType and device fonts only.
struct FaceSearch
{
    // The face to look for; left null, the search only gathers the lowest face.
    const char* wanted = nullptr;
    // Set when any enumerated face equals wanted, compared without regard to case.
    bool found = false;
    // The face whose first byte is lowest as an unsigned char; on a tie the face met first stays.
    std::string lowest;
};

// An enumeration callback that returns 1 for every font, so the enumeration always runs to its
// end.
int CALLBACK CollectFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM lParam)
{
    auto* search = reinterpret_cast<FaceSearch*>(lParam);
    // Raster fonts count neither as a match nor as the lowest face.
    if ((type & (TRUETYPE_FONTTYPE | DEVICE_FONTTYPE)) == 0)
        return 1;
    if (search->wanted != nullptr && strcasecmp(font->lfFaceName, search->wanted) == 0)
        search->found = true;
    if (search->lowest.empty() ||
        static_cast<unsigned char>(font->lfFaceName[0]) < static_cast<unsigned char>(search->lowest[0]))
        search->lowest = font->lfFaceName;
    return 1;
}

// An empty face name with DEFAULT_CHARSET enumerates every face in every character set, so a face
// may reach CollectFace more than once, which changes neither result.
FaceSearch FindFace(HDC dc, const char* face)
{
    FaceSearch search;
    search.wanted = face;
    LOGFONTA all = {};
    all.lfCharSet = DEFAULT_CHARSET;
    ::EnumFontFamiliesExA(dc, &all, &CollectFace, reinterpret_cast<LPARAM>(&search), 0);
    return search;
}

// Copies at most LF_FACESIZE - 1 characters and always terminates, so a longer name is cut short.
void CopyFace(char (&face)[LF_FACESIZE], const std::string& name)
{
    std::strncpy(face, name.c_str(), LF_FACESIZE - 1);
    face[LF_FACESIZE - 1] = '\0';
}

} // namespace

// Null when there is no kern or when its active view is another kind of view.
CKernView* CKernView::ActiveView()
{
    CKern* kern = ::GetKern();
    return kern != nullptr ? dynamic_cast<CKernView*>(kern->GetActiveView()) : nullptr;
}

// Maps a container to the view whose markup set holds its document; anything but a markup page, or
// a document no view holds, falls back to the active view, which may be null.
CKernView* CKernView::ViewOfContainer(const CEntityContainer* container)
{
    CKernView* active = ActiveView();
    const auto* page = dynamic_cast<const CMarkupPage*>(container);
    CKern* kern = ::GetKern();
    if (page == nullptr || kern == nullptr)
        return active;
    const CMarkupDocument* document = &page->Document();
    const auto holds = [document](const CKernView* view)
    {
        if (view == nullptr || view->m_fileManager == nullptr)
            return false;
        const std::vector<CMarkupDocument*>& documents = view->m_fileManager->GetMarkupSet().Documents();
        return std::find(documents.begin(), documents.end(), document) != documents.end();
    };
    // A document open in two views answers to the active one.
    if (holds(active))
        return active;
    // Otherwise the first view in the kern's list that holds the document wins.
    for (CKernViewBase* base : kern->GetViews())
        if (auto* view = dynamic_cast<CKernView*>(base); holds(view))
            return view;
    return active;
}

// Order matters: the controller needs the set and the canvas, and every tool but the pan tool
// takes the controller, so they come after it; m_toolsCreated tells DestroyMarkupTools there is
// something to undo.
void CKernView::CreateMarkupTools(HWND)
{
    m_fileManager = m_control != nullptr ? m_control->GetMarkupFileManager() : nullptr;
    // The markup side stands on the control's markup set.
    if (m_fileManager == nullptr)
        return;
    m_fileManager->SetView(this);

    VASSERT_TEXT(::IsWindow(m_hWnd), "hWnd");
    // The measuring context is taken once and kept across later calls.
    if (m_measureDC == nullptr && ::IsWindow(m_hWnd))
        m_measureDC = ::GetDC(m_hWnd);
    m_canvas = std::make_unique<CWinCanvas>();
    m_canvas->AttachToWindow(m_hWnd, GetResourceInstance(), ViewDC(), m_measureDC);
    std::string fontName;
    // Fails when there is no control or no ambient font name.
    if (!GetDefaultFontName(fontName))
        fontName = "Arial";

    m_controller = std::make_unique<CMarkupController>(m_fileManager->GetMarkupSet(), *m_canvas);

    // These hooks are globals of the markup library: only note editing and page extents go to this
    // class, and the rest are cleared.
    g_editNoteHook = &EditNoteHookOfView;
    g_pageExtentsHook = &PageExtentsHookOfView;
    g_hoverHook = nullptr;
    g_hoverEndHook = nullptr;
    g_noteDoubleClickHook = nullptr;
    g_noteListHook = nullptr;
    g_toolFinishedHook = nullptr;
    g_selectionChangedHook = nullptr;
    g_noteChangedHook = nullptr;

    // Page 0 with a unit rectangle until NewMarkup or openMarkup selects the page shown.
    m_controller->SelectPage(0, COrientedRect().UnitRect());

    CMarkupController* host = m_controller.get();
    m_zoomWindowTool = std::make_unique<CZoomWindowTool>(host, this);
    m_panTool = std::make_unique<CPanTool>(this);
    m_lineTool = std::make_unique<CMarkupLineTool>(host, 0, 1, 1);
    m_selectTool = std::make_unique<CMarkupSelectTool>(host);
    m_rectangleTool = std::make_unique<CMarkupRectangleTool>(host);
    m_ellipseTool = std::make_unique<CMarkupEllipseTool>(host);
    m_arcTool = std::make_unique<CMarkupArcTool>(host);
    m_cloudTool = std::make_unique<CMarkupCloudTool>(host);
    m_changemarkTool = std::make_unique<CMarkupChangemarkTool>(host, false, false);
    m_textTool = std::make_unique<CMarkupTextTool>(host);

    if (m_control != nullptr)
        m_control->SelectTool(0);

    CVectEntityProp properties;
    properties.SetColor(kDefaultColor);
    properties.SetFillColor(kDefaultColor);
    properties.SetLayer(0);
    properties.SetLineWidth(0.0);
    properties.SetAngle(0.0);
    properties.SetLineStyle(1);
    properties.SetTextHeight(kDefaultTextHeight);
    // Stamped with the current time in seconds, cut to 32 bits.
    properties.SetTime(static_cast<int32_t>(std::time(nullptr)));
    properties.SetAuthor(m_author.c_str());
    properties.SetFontFace(fontName.c_str());
    properties.SetHide(false);
    properties.SetHighlight(false);
    properties.SetFilled(true);
    properties.SetBold(false);
    properties.SetItalic(false);
    m_controller->SetProperties(properties);
    m_toolsCreated = 1;
}

// Does nothing until CreateMarkupTools has run to its end.
void CKernView::DestroyMarkupTools()
{
    if (!m_toolsCreated)
        return;
    if (m_fileManager != nullptr && m_control != nullptr && m_control->GetMarkupFileManager() != nullptr)
    {
        // Offers Yes/No/Cancel, or only Yes/No while the control is being destroyed; a saveChoice
        // of -1 means the user is asked.
        CloseMarkup(0, m_control->IsDestroying() ? 0 : 1, -1);
        m_fileManager->CloseFiles();
    }
    // The manager outlives the view: it must not keep looking at it.
    if (m_fileManager != nullptr && m_fileManager->GetView() == this)
        m_fileManager->SetView(nullptr);
    m_fileManager = nullptr;
    // The controller lets go of its tool before the tools are freed, so it keeps no pointer to a
    // freed one.
    if (m_controller != nullptr)
        m_controller->SetTool(nullptr, false);
    // Every slot is emptied through MarkupTools, which lists all ten.
    for (std::unique_ptr<CMouseTool>* tool : MarkupTools())
        tool->reset();
    m_canvas.reset();
    m_controller.reset();
    m_toolsCreated = 0;
}

CMouseTool* CKernView::GetToolForCommand(int command) const
{
    switch (command)
    {
        case ID_SELECT_TOOL:
            return m_selectTool.get();
        case ID_ELLIPSE_TOOL:
            return m_ellipseTool.get();
        case ID_RECTANGLE_TOOL:
            return m_rectangleTool.get();
        case ID_LINE_TOOL:
            return m_lineTool.get();
        case ID_ARC_TOOL:
            return m_arcTool.get();
        case ID_CHANGEMARK_TOOL:
            return m_changemarkTool.get();
        case ID_CLOUD_TOOL:
            return m_cloudTool.get();
        case ID_TEXT_TOOL:
            return m_textTool.get();
        case ID_PAN_TOOL:
            return m_panTool.get();
        default:
            // Any other command, 0 included, gives the zoom window tool, so SelectTool(0) selects
            // zooming.
            return m_zoomWindowTool.get();
    }
}

CKernView& CKernView::SelectTool(int command)
{
    CMouseTool* tool = GetToolForCommand(command);
    // The command is recorded even when there is no controller yet to take the tool.
    m_currentToolCommand = command;
    SetControllerTool(tool);
    return *this;
}

// Pointers to the ten tool slots rather than the tools, so callers can reset them in place.
std::array<std::unique_ptr<CMouseTool>*, 10> CKernView::MarkupTools()
{
    return {&m_zoomWindowTool, &m_panTool, &m_lineTool,  &m_selectTool,     &m_rectangleTool,
            &m_ellipseTool,    &m_arcTool, &m_cloudTool, &m_changemarkTool, &m_textTool};
}

void CKernView::ForgetToolPages()
{
    // Slots not yet filled are skipped.
    for (const std::unique_ptr<CMouseTool>* tool : MarkupTools())
        if (*tool != nullptr)
            (*tool)->SetDocument(nullptr);
}

void CKernView::SetControllerTool(CMouseTool* tool)
{
    // Before the controller exists nothing changes and m_toolSelected keeps its value.
    if (m_controller == nullptr)
        return;
    m_controller->SetTool(tool, true);
    // From now on the mouse goes to the controller.
    m_toolSelected = 1;
}

void CKernView::UpdateMarkupMap(const RECT& rect)
{
    // A zero-sized or inverted rectangle, such as a 0 by 0 client area, leaves the map as it was.
    if (m_controller == nullptr || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    m_controller->SetViewMap(CLRect(rect), GetCurrentView());
    // The current tool follows the view's turn.
    if (CMouseTool* tool = m_controller->CurrentTool())
        tool->SetViewAngle(OrientationDegrees(), m_controller->CurrentCanvas());
}

void CKernView::UpdateMarkupMapFromClient()
{
    RECT client = {0, 0, 0, 0};
    // With no window the rectangle stays empty and UpdateMarkupMap returns at once.
    if (::IsWindow(m_hWnd))
        GetClientRect(&client);
    UpdateMarkupMap(client);
}

void CKernView::DrawMarkupOverlay(HDC dc, const RECT& rect)
{
    if (m_controller == nullptr)
        return;
    // Paint gets null to draw the whole view, or the clip box as the dirty area.
    WithMarkupCanvas(dc, rect, [this](const CLRect* dirty) { m_controller->Paint(dirty, true); });
}

// True only once the controller has begun reading ahead; barFirst reports a tool bar made here and
// can be true even on a false return, so the caller can take the bar down if the open fails.
bool CKernView::BeginMarkupReadAhead(const std::string& path, bool& barFirst)
{
    barFirst = false;
    struct stat status = {};
    // Read-ahead needs an attached window and a regular file whose size the controller accepts.
    if (m_controller == nullptr || m_control == nullptr || !m_attached || !::IsWindow(m_hWnd) ||
        ::stat(StandInNameToFileSystem(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        !m_controller->ReadAheadApplies(static_cast<uintmax_t>(status.st_size)))
        return false;
    if (!m_control->HasMarkupToolBar())
    {
        m_control->CreateMarkupToolBar(1);
        barFirst = true;
    }
    HDC dc = ViewDC();
    // A metafile context cannot take the read-ahead drawing.
    if (dc == nullptr || (::GetObjectType(dc) & OBJ_METADC) != 0)
        return false;
    RECT client = {0, 0, 0, 0};
    GetClientRect(&client);
    // The context as a paint leaves it to the markup.
    HPALETTE oldPalette = SelectViewPalette(dc);
    bool begun = false;
    WithMarkupCanvas(dc, client,
                     [&](const CLRect* dirty)
                     {
                         // Read-ahead begins only when the whole client area is to be drawn, not a
                         // clipped part of it.
                         begun = dirty == nullptr &&
                                 m_controller->BeginReadAhead(static_cast<uintmax_t>(status.st_size));
                     });
    if (oldPalette != nullptr)
        ::SelectPalette(dc, oldPalette, TRUE);
    return begun;
}

// Expects m_controller to be set, as it is used without a check.
void CKernView::WithMarkupCanvas(HDC dc, const RECT& rect, const std::function<void(const CLRect*)>& work)
{
    CCanvas& canvas = m_controller->CurrentCanvas();
    canvas.SetMonochrome(m_monochromeMarkup != 0);
    // The controller's own flag follows the view's monochrome setting.
    m_controller->m_monochrome = m_monochromeMarkup;
    canvas.SetContrastColors(m_officeDocument == 0);

    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
    // A font made for this call and deleted once the work is done.
    HFONT font = CreateHookFont(dc, 0, nullptr);
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkColor(dc, m_backgroundColor);

    // The page canvas draws on this context for this paint.
    auto* pageCanvas = dynamic_cast<CWinCanvas*>(&canvas);
    // The view's canvas and the controller's current one, which may be the same canvas or not a
    // CWinCanvas at all, both draw on dc with palette maps rebuilt for it.
    for (CWinCanvas* target : {m_canvas.get(), pageCanvas})
    {
        if (target == nullptr)
            continue;
        target->SetDeviceContext(dc);
        target->BuildPaletteRemap();
    }
    UpdateMarkupMap(rect);

    RECT clipBox = {0, 0, 0, 0};
    const int clipKind = ::GetClipBox(dc, &clipBox);
    // A clip box that is empty, fails or equals rect means the whole view: with rect 0,0,800,600
    // and the same clip, work gets null; a clip of 100,100,200,200 is passed as the dirty area.
    if (clipKind == NULLREGION || clipKind == ERROR || ::IsRectEmpty(&clipBox) ||
        ::EqualRect(&clipBox, &rect))
    {
        work(nullptr);
    }
    else
    {
        const CLRect dirty(clipBox);
        work(&dirty);
    }

    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);

    // Tool feedback between paints goes to the view's own context, never to
    // a printer or a context that is gone.
    HDC own = ViewDC();
    // When dc is already the view's own context, the canvases stay on it.
    if (dc != own)
    {
        for (CWinCanvas* target : {m_canvas.get(), pageCanvas})
        {
            if (target == nullptr)
                continue;
            target->SetDeviceContext(own);
            target->BuildPaletteRemap();
        }
    }
}

// ---- Hooks ----

bool CKernView::EditNoteHookOfView(CVectorEntity* entity, bool isNew, bool editable, bool hasView,
                                   bool applyView)
{
    // Refused without an entity or a view to show the dialog.
    if (entity == nullptr)
        return false;
    CKernView* view = ViewOfContainer(entity->Container());
    if (view == nullptr)
        return false;
    int flags = 0;
    if (isNew)
        flags += CKernViewDialogs::kNoteNew;
    if (!editable)
        flags += CKernViewDialogs::kNoteReadOnly;
    if (hasView)
    {
        flags += CKernViewDialogs::kNoteWithView;
        CEntityNote note;
        // Only an existing note whose view state is to be applied moves the view before the dialog
        // opens.
        if (!isNew && applyView && entity->GetNote(nullptr, &note))
        {
            view->SetViewState(note);
            view->Refresh();
        }
    }
    else
    {
        flags += CKernViewDialogs::kNoteWithoutView;
    }
    CKernViewDialogs* dialogs = view->m_control != nullptr ? view->m_control->GetViewDialogs() : nullptr;
    // With no dialogs the result counts as a cancel.
    const INT_PTR result = dialogs != nullptr ? dialogs->RunNoteDialog(*entity, isNew, editable, flags, *view,
                                                                       ::GetActiveWindow())
                                              : IDCANCEL;
    // A read-only note always reports success; an editable one only when the dialog ends with OK.
    return result == IDOK || !editable;
}

bool CKernView::PageExtentsHookOfView(int, CDRect& extents, int)
{
    // The view is found through the container PageExtentsCaller reports, not through the
    // arguments.
    CKernView* view = ViewOfContainer(PageExtentsCaller());
    if (view == nullptr || view->m_viewport == nullptr)
        return false;
    // The page's own extents, whichever way the view turns it: the markup
    // lies in the page's frame, and texts keep their proportions by them.
    double limits[4] = {};
    view->m_viewport->GetOrientedPaperLimits(limits);
    const double resolution = vui_get_resolutionDoc(view->m_viewport->GetHandle());
    // The limits are paired as two corners and scaled: 0, 0, 8.5, 11 at a resolution of 200 give
    // the corners 0,0 and 1700,2200.
    extents = CDRect(CDPoint(limits[0] * resolution, limits[1] * resolution),
                     CDPoint(limits[2] * resolution, limits[3] * resolution));
    return true;
}

// ---- Dialogs and commands ----

LRESULT CKernView::OnMarkupProperties()
{
    // Does nothing without a controller or the control's dialogs.
    CKernViewDialogs* dialogs = m_control != nullptr ? m_control->GetViewDialogs() : nullptr;
    if (m_controller != nullptr && dialogs != nullptr)
        dialogs->RunMarkupPropertiesDialog(*m_controller, *this, ::GetActiveWindow());
    return 0;
}

LRESULT CKernView::OnFontSettings(HWND owner)
{
    if (m_controller == nullptr)
        return 0;
    CCanvas& canvas = m_controller->CurrentCanvas();
    // The text tool is deactivated for the dialog and activated again after it, whatever the
    // dialog returns.
    if (m_textTool != nullptr)
        m_textTool->Deactivate(canvas);

    CVectEntityProp properties = m_controller->CurrentProperties();
    CVectEntityProp selection;
    CVectEntityPropMask common;
    m_controller->GetSelectionProperties(selection, common);
    // Values the whole selection shares override the current properties, so the dialog opens on
    // the selection.
    properties.CopyMasked(selection, common);

    // Height scales to points: 0.015 gives 14, 0.1 gives 93 and is clamped to 72, and 0.001
    // truncates to 0 and becomes 5.
    int points = static_cast<int>(properties.TextHeight() / kDefaultTextHeight * kPointsPerDefaultHeight);
    if (points > 72)
        points = 72;
    if (points < 1)
        points = 5;

    HDC memory = ::CreateCompatibleDC(ViewDC());
    // Pixels per inch of a memory context compatible with the view's.
    const int pixelsPerInch = ::GetDeviceCaps(memory, LOGPIXELSY);
    ::DeleteDC(memory);

    LOGFONTA font = {};
    // Negative so the font is matched by character height: 14 points at 96 pixels per inch give
    // -18.
    font.lfHeight = -(points * pixelsPerInch / 72);
    font.lfWeight = properties.IsBold() ? FW_BOLD : 0;
    font.lfItalic = properties.IsItalic() ? 1 : 0;
    font.lfCharSet = DEFAULT_CHARSET;
    CopyFace(font.lfFaceName, properties.FontFace());

    CHOOSEFONTA choice = {};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = owner;
    choice.hInstance = GetResourceInstance();
    choice.lpLogFont = &font;
    choice.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE | CF_FORCEFONTEXIST | CF_TTONLY |
                   CF_NOSCRIPTSEL;
    choice.nFontType = SCREEN_FONTTYPE;
    choice.nSizeMin = 0;
    // The dialog's sizes are in points, here from 0 to ten times the start, 140 for 14.
    choice.nSizeMax = 10 * points;
    // A cancel leaves no extended error and so shows no message.
    if (::ChooseFontA(&choice))
        ApplyFontChoice(font, pixelsPerInch);
    else if (::CommDlgExtendedError() != 0)
        ::MessageBoxA(m_hWnd, "Selected name invalid.\n Operation canceled.", kKernViewCaption, MB_OK);

    if (m_textTool != nullptr)
        m_textTool->Activate(canvas);
    return 0;
}

// Reverses OnFontSettings: -18 at 96 pixels per inch gives MulDiv(72, 18, 96), 14 points after
// rounding, and 14 / 28 * 0.03 gives 0.015.
void CKernView::ApplyFontChoice(const LOGFONTA& font, int pixelsPerInch)
{
    CVectEntityProp properties = m_controller->CurrentProperties();
    const int height = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
    const int points = pixelsPerInch > 0 ? ::MulDiv(72, height, pixelsPerInch) : 0;
    const double textHeight = points / kPointsPerDefaultHeight * kDefaultTextHeight;
    // A height of zero or an unknown pixel count keeps the old height and leaves it out of the
    // mask.
    if (textHeight > 0.0)
        properties.SetTextHeight(textHeight);
    // Only a weight of exactly FW_BOLD counts as bold.
    properties.SetBold(font.lfWeight == FW_BOLD);
    properties.SetItalic(font.lfItalic != 0);
    const std::string face(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE - 1));
    properties.SetFontFace(face.c_str());
    CVectEntityPropMask mask(false);
    mask.SetTextHeight(textHeight > 0.0);
    mask.SetBold(true);
    mask.SetItalic(true);
    mask.SetFontFace(true);
    m_controller->ApplyProperties(properties, mask);
}

// Returns 1 when the control has the item and its command is fired, else 0.
int CKernView::OnCustomCommand(int command)
{
    if (m_control == nullptr || !m_control->HasCustomMenuItem(command))
        return 0;
    m_control->FireCustomMenuCommand(command);
    return 1;
}

// Fails only without a control or an ambient name; a name the view's device lacks becomes Arial if
// present, else the lowest face found, and an empty result becomes Arial.
bool CKernView::GetDefaultFontName(std::string& name)
{
    std::string ambient;
    if (m_control == nullptr || !m_control->GetAmbientFontName(ambient))
        return false;
    name = ambient;
    HDC dc = ViewDC();
    // With no view context the ambient name is kept unchecked.
    if (dc != nullptr && !FindFace(dc, name.c_str()).found)
    {
        const FaceSearch arial = FindFace(dc, "Arial");
        name = arial.found ? std::string("Arial") : arial.lowest;
    }
    if (name.empty())
        name = "Arial";
    return true;
}
