#pragma once

// The mouse handlers of a viewer window: what the window does with the
// mouse input that does not go to the markup controller. A handler keeps
// the left button, the press point and the pointer, and drives one
// interactive command of the kernel. Each class adds to the one before:
// CViewMouseHandler the bookkeeping and the prompts, CViewCommandHandler the
// kernel command, CViewNavigationHandler the start on the press and the
// page, zoom and scroll keys, CDefaultViewHandler the zoom-and-pan drag that
// starts only once the pointer has left the press point by 10 pixels. The
// window makes a CDefaultViewHandler; the others are its bases.

#include "vui_command.h"

#include <point_rect.h>

#include <windows.h>

#include <cstdint>
#include <memory>

class CKernView;

// The asynchronous state of Ctrl, Alt and Shift: the keys as they are at
// the moment of the call, not as they were when the message was queued.
bool IsControlKeyDown();
bool IsAltKeyDown();
bool IsShiftKeyDown();

class CViewMouseHandler
{
public:
    // Cursor resources and prompt strings of the handlers.
    static constexpr int kNoCursor = -1;
    static constexpr UINT IDS_FIRST_POINT_PROMPT = 47000;
    static constexpr UINT IDS_NEXT_POINT_PROMPT = 47001;
    static constexpr UINT IDS_RELEASE_PROMPT = 47002;

    CViewMouseHandler() = default;
    virtual ~CViewMouseHandler() = default;
    CViewMouseHandler(const CViewMouseHandler&) = delete;
    CViewMouseHandler& operator=(const CViewMouseHandler&) = delete;

    // Points in the view's client pixels; flags as the message's wParam.
    virtual int OnLButtonDown(CKernView& view, const CLPoint* point, WPARAM flags);
    virtual int OnLButtonUp(CKernView& view, const CLPoint* point, WPARAM flags);
    virtual int OnRButtonDown(CKernView& view, const CLPoint* point, WPARAM flags);
    virtual int OnRButtonUp(CKernView& view, const CLPoint* point, WPARAM flags);
    virtual int OnLButtonDblClk(CKernView& view, const CLPoint* point, WPARAM flags);
    // 1 when the handler took the key.
    virtual int OnKey(CKernView& view, int key, WPARAM flags);
    virtual int OnMouseMove(CKernView& view, const CLPoint* point, WPARAM flags);
    // Ends what the handler was doing; 0 when it could not.
    virtual int Cancel(CKernView& view);
    virtual void Redraw(CKernView& view);
    virtual int BeginEdit(CKernView& view);
    virtual int CancelCommand(CKernView& view);
    // The left button is held or a kernel command runs.
    virtual bool IsBusy() const;
    virtual void UpdateDelta();
    virtual bool HasMoved() const;
    virtual int GetCursorId() const;
    // The string id of the prompt for the state the handler is in.
    virtual int GetPrompt(UINT& stringId);
    virtual int PromptInput(int argument);
    virtual int PromptState() const;
    virtual UINT FirstPointPrompt() const;
    virtual UINT NextPointPrompt() const;
    virtual UINT ReleasePrompt() const;

    bool IsLeftDown() const { return m_leftDown != 0; }
    bool IsRightDown() const { return m_rightDown != 0; }
    const CLPoint& PressPoint() const { return m_pressPoint; }
    const CLPoint& AnchorPoint() const { return m_anchorPoint; }
    const CLPoint& CurrentPoint() const { return m_currentPoint; }
    const CLPoint& Delta() const { return m_delta; }
    int PressCount() const { return m_pressCount; }

protected:
    // The mouse goes to the view's window until released.
    static void CaptureFor(const CKernView& view);
    static void ReleaseCaptureOf(const CKernView& view);
    // Current and last point.
    void SetPointer(const CLPoint& point);

    int32_t m_leftDown = 0;
    int32_t m_rightDown = 0;
    int32_t m_moved = 0;
    int32_t m_deltaValid = 0;
    CLPoint m_pressPoint{0, 0};
    CLPoint m_anchorPoint{0, 0};
    CLPoint m_currentPoint{0, 0};
    CLPoint m_lastPoint{0, 0};
    CLPoint m_delta{0, 0};
    int32_t m_promptState = 0;
    int32_t m_pressCount = 0;
};

class CViewCommandHandler : public CViewMouseHandler
{
public:
    CViewCommandHandler() = default;
    ~CViewCommandHandler() override;

    int Cancel(CKernView& view) override;
    void Redraw(CKernView& view) override;
    int BeginEdit(CKernView& view) override;
    bool IsBusy() const override;

    // 1 with Shift down.
    virtual int CommandFlag(CKernView& view);
    // A new command in place of the one held; true when the kernel gave one.
    virtual bool CreateCommand();
    virtual int StartCommand(CKernView& view);
    virtual int CommandAvailable(CKernView& view);
    virtual int StartEditCommand(CKernView& view);
    virtual int MoveCommand(CKernView& view);
    // The kernel's command has nothing to track or query: 0.
    virtual int TrackCommand(CKernView& view);
    virtual int EndCommand(CKernView& view);
    virtual void RedrawCommand(CKernView& view);
    virtual int QueryCommand(CKernView& view);
    virtual void AbortCommand();
    virtual void DestroyCommand();
    // The command the handler drives; none by default.
    virtual std::unique_ptr<CVuiCommand> MakeCommand();

    // The command exists and is started.
    bool IsCommandActive() const;
    CVuiCommand* GetCommand() const { return m_command.get(); }

protected:
    std::unique_ptr<CVuiCommand> m_command;
    int32_t m_startedByEdit = 0;
    int32_t m_commandMode = 0;
};

class CViewNavigationHandler : public CViewCommandHandler
{
public:
    // Keys of the key table beyond the virtual keys.
    static constexpr int kKeyZoomExtents = static_cast<int>(0x80000000u);
    static constexpr int kKeyZoomAtCursor = static_cast<int>(0x80000001u);
    static constexpr int kKeyScrollLeft = static_cast<int>(0x80000002u);
    static constexpr int kKeyScrollUp = static_cast<int>(0x80000003u);
    static constexpr int kKeyScrollRight = static_cast<int>(0x80000004u);
    static constexpr int kKeyScrollDown = static_cast<int>(0x80000005u);

    CViewNavigationHandler() = default;
    ~CViewNavigationHandler() override = default;

    int OnLButtonDown(CKernView& view, const CLPoint* point, WPARAM flags) override;
    int OnLButtonUp(CKernView& view, const CLPoint* point, WPARAM flags) override;
    int OnKey(CKernView& view, int key, WPARAM flags) override;
    int OnMouseMove(CKernView& view, const CLPoint* point, WPARAM flags) override;
    int Cancel(CKernView& view) override;

    virtual bool GetNavigationFlag() const { return m_navigationFlag != 0; }
    virtual void SetNavigationFlag() { m_navigationFlag = 1; }
    virtual void ClearNavigationFlag() { m_navigationFlag = 0; }

private:
    int32_t m_navigationFlag = 0;
};

class CDefaultViewHandler : public CViewNavigationHandler
{
public:
    // The pointer must leave the press point by this much before the drag
    // starts the kernel's command.
    static constexpr double kDragThreshold = 10.0;
    // Cursor resources.
    static constexpr int kCursorPlain = 400;
    static constexpr int kCursorAlt = 401;
    static constexpr int kCursorMoved = 402;
    static constexpr int kCursorControl = 403;

    CDefaultViewHandler() = default;
    ~CDefaultViewHandler() override = default;

    int OnLButtonDown(CKernView& view, const CLPoint* point, WPARAM flags) override;
    int OnLButtonUp(CKernView& view, const CLPoint* point, WPARAM flags) override;
    int OnLButtonDblClk(CKernView& view, const CLPoint* point, WPARAM flags) override;
    int OnMouseMove(CKernView& view, const CLPoint* point, WPARAM flags) override;
    int GetCursorId() const override;

    int MoveCommand(CKernView& view) override;
    int EndCommand(CKernView& view) override;
    std::unique_ptr<CVuiCommand> MakeCommand() override;

private:
    // 1 when neither Alt nor Ctrl is down: the kernel zooms to the window
    // dragged; else it pans.
    static int PlainFlag();
};
