// The viewer window's mouse handlers and the key-state helpers.

#include "view_mouse_handler.h"

#include "KernView.h"
#include "kern.h"
#include "vui_command.h"

#include <windows.h>

#include <cmath>
#include <new>

// Turns the viewer window's mouse and key messages into one held kernel command. CViewMouseHandler
// records the press, anchor and current points, the offset from the press, the button and moved
// marks and a press count, and chooses a prompt from them. CViewCommandHandler owns at most one
// CVuiCommand and creates, starts, moves, ends, redraws, cancels and frees it.
// CViewNavigationHandler starts that command on the press, ends it on the release and maps page,
// zoom and scroll keys to the view. CDefaultViewHandler starts a zoom-pan command only once a drag
// passes the threshold, and frees it on release.
bool IsControlKeyDown()
{
    return (::GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
}

bool IsAltKeyDown()
{
    return (::GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
}

bool IsShiftKeyDown()
{
    return (::GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
}

namespace
{

// A zero handle stands for no viewport; StartCommand and StartEditCommand refuse to start on it,
// while the move and end calls pass it on to the command as it is.
VuiHandle ViewportOf(const CKernView& view)
{
    return view.GetViewport() != nullptr ? view.GetViewport()->GetHandle() : 0;
}

POINT AsPoint(const CLPoint& point)
{
    return POINT{point.X(), point.Y()};
}

} // namespace

// ---- CViewMouseHandler ----

void CViewMouseHandler::CaptureFor(const CKernView& view)
{
    if (::GetCapture() != view.m_hWnd)
        ::SetCapture(view.m_hWnd);
}

// Only a capture this window holds is released, so a capture taken by another window is left
// alone, and a null window handle does nothing.
void CViewMouseHandler::ReleaseCaptureOf(const CKernView& view)
{
    if (::GetCapture() == view.m_hWnd && view.m_hWnd != nullptr)
        ::ReleaseCapture();
}

void CViewMouseHandler::SetPointer(const CLPoint& point)
{
    m_currentPoint = point;
    m_lastPoint = point;
}

// A press with no point is ignored entirely. Otherwise press, anchor and pointer all become the
// press point, so UpdateDelta yields a zero offset, and the press count rises, which moves
// PromptState from 1 to 2 once the button is up again.
int CViewMouseHandler::OnLButtonDown(CKernView& view, const CLPoint* point, WPARAM)
{
    if (point == nullptr)
        return 0;
    m_pressPoint = *point;
    m_anchorPoint = *point;
    SetPointer(*point);
    UpdateDelta();
    m_leftDown = 1;
    m_moved = 0;
    ++m_pressCount;
    CaptureFor(view);
    return 0;
}

int CViewMouseHandler::OnLButtonUp(CKernView& view, const CLPoint* point, WPARAM)
{
    if (point != nullptr)
        SetPointer(*point);
    m_leftDown = 0;
    m_moved = 0;
    UpdateDelta();
    ReleaseCaptureOf(view);
    return 0;
}

int CViewMouseHandler::OnRButtonDown(CKernView&, const CLPoint*, WPARAM)
{
    m_rightDown = 1;
    return 0;
}

int CViewMouseHandler::OnRButtonUp(CKernView&, const CLPoint*, WPARAM)
{
    m_rightDown = 0;
    return 0;
}

int CViewMouseHandler::OnLButtonDblClk(CKernView&, const CLPoint* point, WPARAM)
{
    ::OutputDebugStringA("Double Click Detected\n");
    if (point != nullptr)
        SetPointer(*point);
    return 0;
}

// Both keys cancel through the virtual Cancel and report the key as taken whatever Cancel returns;
// any other key is left to the caller.
int CViewMouseHandler::OnKey(CKernView& view, int key, WPARAM)
{
    // Ctrl-C and Esc.
    if (key == 3 || key == VK_ESCAPE)
    {
        CancelCommand(view);
        return 1;
    }
    return 0;
}

int CViewMouseHandler::OnMouseMove(CKernView&, const CLPoint* point, WPARAM)
{
    if (point != nullptr)
        SetPointer(*point);
    m_moved = 1;
    UpdateDelta();
    return 0;
}

// The anchor goes to the origin, but the press and current points are kept. The base always
// returns 1, which the derived Cancel methods need before they undo their own work.
int CViewMouseHandler::Cancel(CKernView&)
{
    m_anchorPoint = CLPoint(0, 0);
    m_leftDown = 0;
    m_rightDown = 0;
    m_moved = 0;
    m_deltaValid = 0;
    m_promptState = 0;
    m_pressCount = 0;
    return 1;
}

void CViewMouseHandler::Redraw(CKernView&) {}

int CViewMouseHandler::BeginEdit(CKernView&)
{
    return 0;
}

int CViewMouseHandler::CancelCommand(CKernView& view)
{
    return Cancel(view);
}

bool CViewMouseHandler::IsBusy() const
{
    return m_leftDown != 0;
}

// The offset from the press point to the pointer: with a press at (10, 10) and the pointer at (25,
// 4) it is (15, -6).
void CViewMouseHandler::UpdateDelta()
{
    m_deltaValid = 1;
    m_delta = m_currentPoint - m_pressPoint;
}

bool CViewMouseHandler::HasMoved() const
{
    return m_moved != 0;
}

int CViewMouseHandler::GetCursorId() const
{
    return kNoCursor;
}

// Before any press PromptState gives 1 and the first-point prompt is chosen; while the button is
// held it gives 3 and the release prompt; after a release it gives 2 and the next-point prompt.
// For a state with no case stringId keeps its value, yet the state is still stored and 0 returned.
int CViewMouseHandler::GetPrompt(UINT& stringId)
{
    const int state = PromptState();
    switch (state)
    {
        case 0:
        case 1:
            stringId = FirstPointPrompt();
            break;
        case 2:
            stringId = NextPointPrompt();
            break;
        case 3:
            stringId = ReleasePrompt();
            break;
        default:
            break;
    }
    m_promptState = state;
    return 0;
}

int CViewMouseHandler::PromptInput(int)
{
    return 0;
}

int CViewMouseHandler::PromptState() const
{
    if (m_leftDown)
        return 3;
    return m_pressCount > 0 ? 2 : 1;
}

UINT CViewMouseHandler::FirstPointPrompt() const
{
    return IDS_FIRST_POINT_PROMPT;
}

UINT CViewMouseHandler::NextPointPrompt() const
{
    return IDS_NEXT_POINT_PROMPT;
}

UINT CViewMouseHandler::ReleasePrompt() const
{
    return IDS_RELEASE_PROMPT;
}

// ---- CViewCommandHandler ----

CViewCommandHandler::~CViewCommandHandler()
{
    DestroyCommand();
}

// Redraw comes before abort because RedrawCommand acts only on a started command and AbortCommand
// clears that mark.
int CViewCommandHandler::Cancel(CKernView& view)
{
    if (!CViewMouseHandler::Cancel(view))
        return 0;
    RedrawCommand(view);
    AbortCommand();
    return 1;
}

void CViewCommandHandler::Redraw(CKernView& view)
{
    RedrawCommand(view);
}

int CViewCommandHandler::BeginEdit(CKernView& view)
{
    if (!CreateCommand())
        return 0;
    m_startedByEdit = 1;
    m_commandMode = 1;
    return StartEditCommand(view);
}

bool CViewCommandHandler::IsBusy() const
{
    return m_leftDown != 0 || m_commandMode != 0;
}

int CViewCommandHandler::CommandFlag(CKernView&)
{
    return IsShiftKeyDown() ? 1 : 0;
}

// The held command is cancelled and freed first, so on any failure the handler is left with none.
bool CViewCommandHandler::CreateCommand()
{
    DestroyCommand();
    CKern* kern = GetKern();
    if (kern == nullptr || kern->GetKernel() == nullptr)
        return false;
    m_command = MakeCommand();
    if (m_command == nullptr)
        return false;
    // A command the kernel refused is no command: nothing may start it.
    if (!m_command->Create(kern->GetKernel()->GetHandle(), 0))
    {
        m_command.reset();
        return false;
    }
    return true;
}

int CViewCommandHandler::StartCommand(CKernView& view)
{
    if (m_command == nullptr || ViewportOf(view) == 0)
        return 0;
    const POINT press = AsPoint(m_pressPoint);
    return m_command->StartViewCmd(ViewportOf(view), &press);
}

int CViewCommandHandler::CommandAvailable(CKernView&)
{
    return 1;
}

int CViewCommandHandler::StartEditCommand(CKernView& view)
{
    if (m_command == nullptr || ViewportOf(view) == 0)
        return 0;
    return m_command->StartEditCmd(ViewportOf(view), 0);
}

int CViewCommandHandler::MoveCommand(CKernView& view)
{
    if (m_command == nullptr)
        return 0;
    return m_command->RectangleMove(ViewportOf(view), AsPoint(m_currentPoint), CommandFlag(view));
}

int CViewCommandHandler::TrackCommand(CKernView&)
{
    return 0;
}

int CViewCommandHandler::EndCommand(CKernView& view)
{
    if (m_command == nullptr)
        return 0;
    return m_command->End(ViewportOf(view), AsPoint(m_currentPoint), CommandFlag(view));
}

void CViewCommandHandler::RedrawCommand(CKernView& view)
{
    if (IsCommandActive())
        m_command->Redraw(ViewportOf(view));
}

int CViewCommandHandler::QueryCommand(CKernView&)
{
    return 0;
}

void CViewCommandHandler::AbortCommand()
{
    if (IsCommandActive())
        m_command->Cancel();
}

void CViewCommandHandler::DestroyCommand()
{
    if (m_command == nullptr)
        return;
    AbortCommand();
    m_command.reset();
}

// The base makes no command, so CreateCommand fails for any class that does not override this.
std::unique_ptr<CVuiCommand> CViewCommandHandler::MakeCommand()
{
    return nullptr;
}

bool CViewCommandHandler::IsCommandActive() const
{
    return m_command != nullptr && m_command->IsStarted();
}

// ---- CViewNavigationHandler ----

int CViewNavigationHandler::OnLButtonDown(CKernView& view, const CLPoint* point, WPARAM flags)
{
    // The base call comes first so the press point is recorded before StartCommand passes it. The
    // command is made on the first press and kept between presses, and a press while one is still
    // started does not restart it.
    CViewMouseHandler::OnLButtonDown(view, point, flags);
    if (m_command == nullptr)
        CreateCommand();
    int result = 0;
    if (m_command != nullptr && !IsCommandActive())
        result = StartCommand(view);
    CaptureFor(view);
    return result;
}

int CViewNavigationHandler::OnLButtonUp(CKernView& view, const CLPoint* point, WPARAM flags)
{
    CViewMouseHandler::OnLButtonUp(view, point, flags);
    int result = 0;
    if (IsCommandActive())
        result = EndCommand(view);
    ReleaseCaptureOf(view);
    return result;
}

// Page Up and Page Down step one page, or go to the first or last page with Shift. The zoom keys
// are taken even when the zoom flags forbid the zoom, so they never reach the base; unlisted keys
// fall through to it, where Esc and Ctrl-C cancel.
int CViewNavigationHandler::OnKey(CKernView& view, int key, WPARAM flags)
{
    switch (key)
    {
        case VK_PRIOR:
            if (IsShiftKeyDown())
                view.FirstPage();
            else
                view.PrevPage();
            return 1;
        case VK_NEXT:
            if (IsShiftKeyDown())
                view.LastPage();
            else
                view.NextPage();
            return 1;
        case '+':
            if (view.GetZoomFlags() & CKernView::kZoomInFlag)
                view.ZoomIn();
            return 1;
        case '-':
            if (view.GetZoomFlags() & CKernView::kZoomOutFlag)
                view.ZoomOut();
            return 1;
        case kKeyZoomExtents:
            view.ZoomExtents();
            return 1;
        case kKeyZoomAtCursor:
            view.ZoomAtCursor();
            return 1;
        case kKeyScrollLeft:
            view.HScroll(SB_LINEUP, 0);
            return 1;
        case kKeyScrollUp:
            view.VScroll(SB_LINEUP, 0);
            return 1;
        case kKeyScrollRight:
            view.HScroll(SB_LINEDOWN, 0);
            return 1;
        case kKeyScrollDown:
            view.VScroll(SB_LINEDOWN, 0);
            return 1;
        default:
            return CViewCommandHandler::OnKey(view, key, flags);
    }
}

int CViewNavigationHandler::OnMouseMove(CKernView& view, const CLPoint* point, WPARAM flags)
{
    CViewMouseHandler::OnMouseMove(view, point, flags);
    if (IsCommandActive())
        MoveCommand(view);
    return 0;
}

int CViewNavigationHandler::Cancel(CKernView& view)
{
    if (!CViewCommandHandler::Cancel(view))
        return 0;
    AbortCommand();
    ReleaseCaptureOf(view);
    return 1;
}

// ---- CDefaultViewHandler ----

int CDefaultViewHandler::PlainFlag()
{
    // With Ctrl or Alt held the flag is 0 and the kernel pans; with neither it is 1 and it zooms
    // to a window.
    return !IsAltKeyDown() && !IsControlKeyDown() ? 1 : 0;
}

int CDefaultViewHandler::OnLButtonDown(CKernView& view, const CLPoint* point, WPARAM flags)
{
    // The command waits for the drag.
    CaptureFor(view);
    return CViewMouseHandler::OnLButtonDown(view, point, flags);
}

int CDefaultViewHandler::OnLButtonDblClk(CKernView& view, const CLPoint* point, WPARAM flags)
{
    return OnLButtonDown(view, point, flags);
}

// The drag starts on distance from the press point: a press at (100, 100) and the pointer at (106,
// 108) give hypot(6, 8) = 10, not below the threshold. Along an axis the plain difference is used.
// Shorter moves, or moves without the button, only update the pointer, so m_moved stays 0. As
// distance is measured from the press each time, coming back within 10 pixels stops moves reaching
// the command.
int CDefaultViewHandler::OnMouseMove(CKernView& view, const CLPoint* point, WPARAM flags)
{
    if (point == nullptr)
        return 0;
    SetPointer(*point);
    const double dx = static_cast<double>(m_currentPoint.X()) - m_pressPoint.X();
    const double dy = static_cast<double>(m_currentPoint.Y()) - m_pressPoint.Y();
    double distance = 0.0;
    if (std::fabs(dx) < 1e-7)
        distance = std::fabs(dy);
    else if (std::fabs(dy) < 1e-7)
        distance = std::fabs(dx);
    else
        distance = std::hypot(dx, dy);
    if (distance < kDragThreshold || !m_leftDown)
        return 0;

    CViewMouseHandler::OnMouseMove(view, point, flags);
    int result = 0;
    if (!IsCommandActive())
    {
        // Without a command of the kernel the drag does nothing.
        if (!CreateCommand())
            return 0;
        result = StartCommand(view);
    }
    MoveCommand(view);
    return result;
}

// A release without a recorded press is ignored. The command is ended at the release point and
// freed, the view refreshes only on a nonzero result, and Cancel then resets the marks and press
// count and releases capture; with the command gone its redraw and abort do nothing.
int CDefaultViewHandler::OnLButtonUp(CKernView& view, const CLPoint* point, WPARAM flags)
{
    if (!m_leftDown)
        return 0;
    CViewMouseHandler::OnLButtonUp(view, point, flags);
    int result = 0;
    if (IsCommandActive())
    {
        result = EndCommand(view);
        DestroyCommand();
    }
    if (result != 0)
        view.Refresh();
    Cancel(view);
    return result;
}

// Alt is checked before Ctrl, and the moved cursor appears only after a drag passes the threshold,
// since only then is m_moved set.
int CDefaultViewHandler::GetCursorId() const
{
    const bool alt = IsAltKeyDown();
    const bool control = IsControlKeyDown();
    if (alt)
        return m_moved ? kCursorMoved : kCursorAlt;
    if (control)
        return m_moved ? kCursorMoved : kCursorControl;
    return kCursorPlain;
}

// PlainFlag takes the place of the Shift flag, so Alt or Ctrl rather than Shift chooses pan over
// zoom window.
int CDefaultViewHandler::MoveCommand(CKernView& view)
{
    if (m_command == nullptr)
        return 0;
    return m_command->RectangleMove(ViewportOf(view), AsPoint(m_currentPoint), PlainFlag());
}

int CDefaultViewHandler::EndCommand(CKernView& view)
{
    if (m_command == nullptr)
        return 0;
    return m_command->End(ViewportOf(view), AsPoint(m_currentPoint), PlainFlag());
}

std::unique_ptr<CVuiCommand> CDefaultViewHandler::MakeCommand()
{
    return std::unique_ptr<CVuiCommand>(new (std::nothrow) CZoomPanCommand);
}
