/*
 * The CTextCaret methods keep their counters, flag and size in one function-local CaretState, so
 * every CTextCaret object reads and writes the same values. Create and CreateForFont make the
 * caret on a canvas and restart the show count. Show and Hide pair each canvas call with a count
 * change. The conditional variants look at the created flag and the count before they call the
 * canvas.
 */
#include "text_caret.h"

#include "canvas.h"

namespace
{

struct CaretState
{
    int users = 0;
    int shown = 0;
    bool created = false;
    double width = 0.0;
    double height = 0.0;
};

CaretState& State()
{
    // A function-local static is built on first use, so the first caller already sees zero users,
    // a zero count and no caret.
    static CaretState state;
    return state;
}

} // namespace

void CTextCaret::AddRef()
{
    ++State().users;
}

void CTextCaret::Release()
{
    CaretState& state = State();
    // Only the shared values change here; the canvas is not called.
    state.created = false;
    state.shown = 0;
    --state.users;
}

bool CTextCaret::IsCreated() const
{
    return State().created;
}

void CTextCaret::Create(CCanvas& canvas, double angle)
{
    CaretState& state = State();
    canvas.CreateCaret(state.width, state.height, angle);
    state.created = true;
    state.shown = 0;
}

void CTextCaret::CreateForFont(CCanvas& canvas, const CDRect& size, double angle)
{
    CaretState& state = State();
    state.width = size.Width();
    state.height = size.Height();
    Create(canvas, angle);
    // A new caret is hidden on the device; it counts as shown once, so it
    // is shown there too.
    Show(canvas);
}

void CTextCaret::Show(CCanvas& canvas)
{
    canvas.ShowCaret();
    ++State().shown;
}

void CTextCaret::ShowIfHidden(CCanvas& canvas)
{
    if (State().created && State().shown == 0)
        Show(canvas);
}

int CTextCaret::Hide(CCanvas& canvas)
{
    canvas.HideCaret();
    // The count after the decrement is returned: a caret shown once returns 0.
    return --State().shown;
}

bool CTextCaret::HideIfShown(CCanvas& canvas)
{
    if (!State().created || State().shown <= 0)
        return false;
    Hide(canvas);
    return true;
}

void CTextCaret::MoveTo(CCanvas& canvas, const CDPoint& point)
{
    if (!State().created)
        return;
    canvas.SetCaretPos(point);
    // A count of 0 or below shows the caret, which raises the count by one.
    if (State().shown < 1)
        Show(canvas);
}

bool CTextCaret::Destroy(CCanvas& canvas)
{
    CaretState& state = State();
    if (!state.created)
        return false;
    canvas.DestroyCaret();
    state.created = false;
    state.shown = 0;
    return true;
}

int CTextCaret::UserCount() const
{
    return State().users;
}

int CTextCaret::ShowCount() const
{
    return State().shown;
}

double CTextCaret::Width() const
{
    return State().width;
}

double CTextCaret::Height() const
{
    return State().height;
}
