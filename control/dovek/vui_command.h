#pragma once

// The kernel's interactive commands, driven by the view's mouse handlers:
// a command is created of a kind, started at the press point, moved and
// ended or cancelled. CZoomPanCommand draws the zoom window or the pan line
// as it moves.

#include <crvkrnl.h>

class CVuiCommand
{
public:
    CVuiCommand() = default;
    // Cancels a started command and frees it.
    virtual ~CVuiCommand();
    CVuiCommand(const CVuiCommand&) = delete;
    CVuiCommand& operator=(const CVuiCommand&) = delete;

    // A new kernel command of the kind; true when the kernel gave one.
    virtual bool Create(VuiHandle kernel, int kind);
    // As the destructor: cancels a started command and frees it.
    virtual void Free();
    // The argument goes to the kernel as it is (the press point).
    virtual int StartViewCmd(VuiHandle viewport, const POINT* argument);
    virtual int TextCharacter(VuiHandle viewport, int character);
    virtual int RectangleMove(VuiHandle viewport, POINT point, int flag);
    virtual int Cancel();
    virtual void Redraw(VuiHandle viewport);
    virtual int StartEditCmd(VuiHandle viewport, int kind);
    virtual int End(VuiHandle viewport, POINT point, int flag);

    VuiHandle GetHandle() const { return m_command; }
    int GetKind() const { return m_kind; }
    bool IsStarted() const { return m_started; }
    bool IsEditing() const { return m_editing; }

protected:
    VuiHandle m_command = 0;
    int m_kind = 0;
    bool m_started = false;
    bool m_editing = false;
};

class CZoomPanCommand : public CVuiCommand
{
public:
    // plain 1: a zoom window; 0: a pan.
    int RectangleMove(VuiHandle viewport, POINT point, int plain) override;
    void Redraw(VuiHandle viewport) override;
    int End(VuiHandle viewport, POINT point, int plain) override;
};
