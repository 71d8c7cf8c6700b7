// Types a text into a markup text with the viewer's text tool, character by
// character as a person does: the markup controller over a window of the
// headless window layer, each character's repaint done before the next one
// comes, as the viewer's message loop does it. The process whose time and
// peak resident size text_typing_bench measures. Exits 0 when the text
// reads back whole.
//   text_typing type <characters> <blank every>
//   text_typing drag <characters> <blank every>
//   text_typing set <characters> <blank every>
// "type" types the characters one by one into a text opened by a click,
// which grows with what is typed; "drag" types them into a box of 120 x 60
// pixels dragged open, which wraps words at its width and grows downwards,
// and grows with a single word up to the page edge, where it breaks it;
// "set" hands the same text to a clicked text at once and lays it out and
// paints it once: what holding the text costs without typing it. A blank
// every 0 characters makes one word.

#include "markup_controller.h"
#include "markup_document.h"
#include "markup_page.h"
#include "markup_set.h"
#include "markup_text_tools.h"
#include "standin_user.h"
#include "vector_text.h"
#include "win_canvas.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{

constexpr int kSide = 1000;
// The box a user drags open, in pixels.
constexpr int kBoxWidth = 120;
constexpr int kBoxHeight = 60;
constexpr const char* kClass = "KeplanTypingView";
constexpr const char* kName = "typing.mrk";
// Small enough that 100,000 characters of one word stay on the page, whose
// bottom would refuse the next character.
constexpr double kTextHeight = 0.0025;

CMarkupController* g_controller = nullptr;

// The viewer's paint of the markup: the part the edits invalidated.
LRESULT CALLBACK TypingViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT && g_controller != nullptr)
    {
        PAINTSTRUCT paint;
        BeginPaint(hwnd, &paint);
        const CLRect dirty(paint.rcPaint);
        g_controller->Paint(&dirty, true);
        EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

std::string TextOf(long characters, long blankEvery)
{
    std::string text;
    text.reserve(static_cast<size_t>(characters));
    for (long i = 0; i < characters; ++i)
        text.push_back(blankEvery > 0 && i % blankEvery == blankEvery - 1 ? ' ' : static_cast<char>('a' + i % 26));
    return text;
}

enum class Mode
{
    Type,
    Drag,
    Set
};

int Run(Mode mode, const std::string& text)
{
    WNDCLASSA viewClass = {};
    viewClass.lpfnWndProc = TypingViewProc;
    viewClass.lpszClassName = kClass;
    RegisterClassA(&viewClass);
    HMODULE module = StandInRegisterModule("keplanx");
    HWND hwnd = CreateWindowExA(0, kClass, "view", WS_POPUP | WS_VISIBLE, 0, 0, kSide, kSide, nullptr, nullptr,
                                nullptr, nullptr);
    if (hwnd == nullptr)
        return 1;
    SetFocus(hwnd);
    HDC drawDC = GetDC(hwnd);
    HDC measureDC = GetDC(hwnd);
    CWinCanvas canvas;
    canvas.AttachToWindow(hwnd, module, drawDC, measureDC);

    CMarkupSet set;
    set.SetBackgroundColor(CVColor(255, 255, 255));
    CMarkupDocument* document = set.Open(kName, 1, nullptr);
    document->AddLayer("Notes", "typist");
    set.SetEditable(kName, true);
    bool whole = false;
    {
        CMarkupController controller(set, canvas);
        controller.SelectPage(0, COrientedRect().UnitRect());
        if (!controller.SetViewMapFromRect(kSide, kSide, COrientedRect().UnitRect()) ||
            !controller.AttachDocument(kName))
            return 1;
        CVectEntityProp prop;
        prop.SetLayer(0);
        prop.SetAuthor("typist");
        prop.SetTextHeight(kTextHeight);
        controller.SetProperties(prop);
        CMarkupTextTool tool(&controller);
        controller.SetTool(&tool, true);
        g_controller = &controller;
        StandInPumpUntilIdle();

        // A click: a text that grows with what is typed; a drag: a box.
        const int left = kSide / 20;
        const int top = kSide / 20;
        const int right = mode == Mode::Drag ? left + kBoxWidth : left;
        const int bottom = mode == Mode::Drag ? top + kBoxHeight : top;
        controller.OnLButtonDown(left, top);
        controller.OnMouseMove(right, bottom, true);
        controller.OnLButtonUp(right, bottom);
        StandInPumpUntilIdle();
        CVectorText* current = tool.CurrentText();
        if (current == nullptr || current->IsAutoSize() != (mode != Mode::Drag))
            return 1;
        if (mode != Mode::Set)
        {
            for (const char c : text)
            {
                controller.OnChar(static_cast<unsigned char>(c));
                StandInPumpUntilIdle();
            }
        }
        else
        {
            current->SetText(text);
            current->Invalidate(controller.CurrentCanvas());
            StandInPumpUntilIdle();
        }
        const CMarkupPage& page = *document->GetPage(0);
        whole = page.EntityCount() == 1 && tool.CurrentText() == current && current->Text() == text;
        controller.SetTool(nullptr, true);
        g_controller = nullptr;
    }
    DeleteObject(SelectObject(drawDC, GetStockObject(BLACK_PEN)));
    DeleteObject(SelectObject(drawDC, GetStockObject(WHITE_BRUSH)));
    ReleaseDC(hwnd, drawDC);
    ReleaseDC(hwnd, measureDC);
    DestroyWindow(hwnd);
    set.Close(kName);
    return whole ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: text_typing type|drag|set <characters> <blank every>\n");
        return 2;
    }
    Mode mode = Mode::Type;
    if (std::strcmp(argv[1], "drag") == 0)
        mode = Mode::Drag;
    else if (std::strcmp(argv[1], "set") == 0)
        mode = Mode::Set;
    else if (std::strcmp(argv[1], "type") != 0)
        return 2;
    const long characters = std::atol(argv[2]);
    const long blankEvery = std::atol(argv[3]);
    if (characters <= 0 || blankEvery < 0)
        return 2;
    return Run(mode, TextOf(characters, blankEvery));
}
