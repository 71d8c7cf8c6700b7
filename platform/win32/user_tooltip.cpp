// The common-controls initialisation and the tool-tip control. The control
// keeps its tools and settings; it never shows a tip.

#include "user_p.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace win32user
{

namespace
{

// The buffer a caller of TTM_GETTOOLINFO and TTM_GETTEXT must provide.
constexpr size_t kTextBuffer = 80;

// Finds the state that WM_NCCREATE stored for this window, or returns null when the window is not
// a live tool-tip control. Every caller here holds Locked while it uses the pointer.
ToolTipState* StateOf(HWND hwnd)
{
    auto& tips = Global().toolTips;
    auto found = tips.find(hwnd);
    return found == tips.end() ? nullptr : &found->second;
}

// A tool is keyed by the pair of its window and its id. The first match in insertion order is
// returned, so a duplicate added later is never reached by a lookup.
StandInToolRecord* FindTool(ToolTipState& tip, const TTTOOLINFOA* info)
{
    for (StandInToolRecord& tool : tip.tools)
    {
        if (tool.hwnd == info->hwnd && tool.id == info->uId)
        {
            return &tool;
        }
    }
    return nullptr;
}

// Any structure at least as large as the first version is accepted; fields past that size, such as
// lParam, are read only once cbSize reaches TTTOOLINFOA_V2_SIZE.
bool ValidInfo(LPARAM lParam)
{
    auto* info = reinterpret_cast<const TTTOOLINFOA*>(lParam);
    return info != nullptr && info->cbSize >= TTTOOLINFOA_V1_SIZE;
}

// Text takes exactly one of three forms: the callback marker, a resource id, or a string copied
// into the record. Clearing textResource and text first keeps a replaced text from leaving an
// older form set; for example, MAKEINTRESOURCEA(101) stores textResource 101 with empty text.
void StoreText(StandInToolRecord& tool, const TTTOOLINFOA& info)
{
    tool.instance = info.hinst;
    tool.textCallback = info.lpszText == LPSTR_TEXTCALLBACKA;
    tool.textResource = 0;
    tool.text.clear();
    if (tool.textCallback)
    {
        return;
    }
    if (IS_INTRESOURCE(info.lpszText))
    {
        tool.textResource = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info.lpszText));
        return;
    }
    tool.text = info.lpszText;
}

// At most size-1 characters are copied and the result is always terminated; "Open file" copied
// into a 5-byte buffer gives "Open". A null buffer or zero size writes nothing.
void CopyText(const StandInToolRecord& tool, LPSTR buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
    {
        return;
    }
    size_t count = std::min(tool.text.size(), size - 1);
    std::memcpy(buffer, tool.text.data(), count);
    buffer[count] = '\0';
}

// Writes a stored tool back into the caller's structure. lParam is written only for structures of
// the second size or larger.
void FillInfo(const StandInToolRecord& tool, TTTOOLINFOA& info)
{
    info.uFlags = tool.flags;
    info.hwnd = tool.hwnd;
    info.uId = tool.id;
    info.rect = tool.rect;
    info.hinst = tool.instance;
    if (tool.textCallback)
    {
        info.lpszText = LPSTR_TEXTCALLBACKA;
    }
    else if (tool.textResource != 0)
    {
        info.lpszText = MAKEINTRESOURCEA(tool.textResource);
    }
    else
    {
        // For a plain-text tool, the caller's lpszText must point at a buffer of at least
        // kTextBuffer bytes.
        CopyText(tool, info.lpszText, kTextBuffer);
    }
    if (info.cbSize >= TTTOOLINFOA_V2_SIZE)
    {
        info.lParam = tool.lParam;
    }
}

// Builds a whole new record, so TTM_SETTOOLINFOA replaces every field, text included, rather than
// merging. A first-version structure leaves lParam at zero.
StandInToolRecord RecordOf(const TTTOOLINFOA& info)
{
    StandInToolRecord tool = {};
    tool.flags = info.uFlags;
    tool.hwnd = info.hwnd;
    tool.id = info.uId;
    tool.rect = info.rect;
    tool.lParam = info.cbSize >= TTTOOLINFOA_V2_SIZE ? info.lParam : 0;
    StoreText(tool, info);
    return tool;
}

// Every message runs under the lock. State exists only from WM_NCCREATE to WM_NCDESTROY; outside
// that span, messages go to DefWindowProcA.
LRESULT CALLBACK ToolTipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Locked lock;
    if (message == WM_NCCREATE)
    {
        // Assigning a fresh state also clears anything left under a reused handle value.
        Global().toolTips[hwnd] = ToolTipState();
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY)
    {
        Global().toolTips.erase(hwnd);
        return 0;
    }
    ToolTipState* tip = StateOf(hwnd);
    if (tip == nullptr)
    {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // This pointer is dereferenced only after ValidInfo has checked it, in the cases that take a
    // TTTOOLINFOA.
    auto* info = reinterpret_cast<TTTOOLINFOA*>(lParam);
    switch (message)
    {
        case TTM_ACTIVATE:
            tip->active = wParam != 0;
            return 0;
        case TTM_ADDTOOLA:
            if (!ValidInfo(lParam))
            {
                return FALSE;
            }
            // Nothing checks for duplicates: a second tool with the same window and id is stored,
            // but FindTool reaches only the first.
            tip->tools.push_back(RecordOf(*info));
            return TRUE;
        case TTM_DELTOOLA:
            if (ValidInfo(lParam))
            {
                // Removes every record with a matching window and id, duplicates included.
                std::erase_if(tip->tools, [&](const StandInToolRecord& tool)
                              { return tool.hwnd == info->hwnd && tool.id == info->uId; });
            }
            return 0;
        case TTM_GETTOOLINFOA:
        case TTM_GETTEXTA:
        {
            if (!ValidInfo(lParam))
            {
                return FALSE;
            }
            StandInToolRecord* tool = FindTool(*tip, info);
            if (tool == nullptr)
            {
                return FALSE;
            }
            if (message == TTM_GETTOOLINFOA)
            {
                FillInfo(*tool, *info);
            }
            else
            {
                // wParam gives the buffer size, and zero falls back to kTextBuffer. Only the
                // stored string is copied, so a callback or resource tool yields an empty string.
                CopyText(*tool, info->lpszText, wParam != 0 ? wParam : kTextBuffer);
            }
            return TRUE;
        }
        case TTM_SETTOOLINFOA:
            if (ValidInfo(lParam))
            {
                // An unknown tool is ignored; the result is zero either way.
                if (StandInToolRecord* tool = FindTool(*tip, info))
                {
                    *tool = RecordOf(*info);
                }
            }
            return 0;
        case TTM_NEWTOOLRECTA:
            if (ValidInfo(lParam))
            {
                if (StandInToolRecord* tool = FindTool(*tip, info))
                {
                    tool->rect = info->rect;
                }
            }
            return 0;
        case TTM_UPDATETIPTEXTA:
            if (ValidInfo(lParam))
            {
                if (StandInToolRecord* tool = FindTool(*tip, info))
                {
                    StoreText(*tool, *info);
                }
            }
            return 0;
        case TTM_GETTOOLCOUNT:
            // The count includes duplicate tools.
            return static_cast<LRESULT>(tip->tools.size());
        case TTM_ENUMTOOLSA:
            // wParam is a zero-based index in insertion order; with three tools, wParam 3 fails.
            if (!ValidInfo(lParam) || wParam >= tip->tools.size())
            {
                return FALSE;
            }
            FillInfo(tip->tools[wParam], *info);
            return TRUE;
        case TTM_RELAYEVENT:
            if (lParam != 0)
            {
                // Relayed messages are only recorded, and the list grows until the control is
                // destroyed.
                tip->relayed.push_back(*reinterpret_cast<const MSG*>(lParam));
            }
            return 0;
        case TTM_SETMAXTIPWIDTH:
        {
            int old = tip->maxWidth;
            // The new width is stored as given, negative values included, and the previous width
            // is returned.
            tip->maxWidth = static_cast<int>(lParam);
            return old;
        }
        case TTM_GETMAXTIPWIDTH:
            return tip->maxWidth;
        case TTM_SETDELAYTIME:
            // Indices above TTDT_INITIAL are ignored. A low word that is negative as a SHORT
            // becomes 0: lParam 0xFFFF reads as -1 and stores 0, while 500 stays 500.
            if (wParam <= TTDT_INITIAL)
            {
                tip->delays[wParam] = static_cast<SHORT>(LOWORD(lParam)) < 0 ? 0 : LOWORD(lParam);
            }
            return 0;
        case TTM_GETDELAYTIME:
            // An out-of-range index reads as 0.
            return wParam <= TTDT_INITIAL ? static_cast<LRESULT>(tip->delays[wParam]) : 0;
        case TTM_POP:
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// The class is registered only when no class of that name is already known, so repeated
// initialisation neither fails nor replaces it.
void RegisterToolTipClass()
{
    WNDCLASSA toolTipClass = {};
    toolTipClass.style = CS_DBLCLKS | CS_SAVEBITS;
    toolTipClass.lpfnWndProc = ToolTipProc;
    toolTipClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    toolTipClass.lpszClassName = TOOLTIPS_CLASSA;
    WNDCLASSA existing;
    if (!GetClassInfoA(nullptr, TOOLTIPS_CLASSA, &existing))
    {
        RegisterClassA(&toolTipClass);
    }
}

bool IsMouseMessage(UINT message)
{
    // This test assumes the mouse messages form one contiguous range.
    return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
}

} // namespace

// A tool added with TTF_SUBCLASS makes the control watch the mouse
// messages of the tool's window, as if they had been relayed.
void RelayToSubclassingToolTips(const MSG& msg)
{
    if (!IsMouseMessage(msg.message))
    {
        return;
    }
    // Each live control is checked; a message is appended once per control, even when several of
    // its subclassing tools share the window.
    for (auto& [hwnd, tip] : Global().toolTips)
    {
        bool watching = std::any_of(tip.tools.begin(), tip.tools.end(),
                                    [&](const StandInToolRecord& tool)
                                    { return (tool.flags & TTF_SUBCLASS) && tool.hwnd == msg.hwnd; });
        if (watching)
        {
            tip.relayed.push_back(msg);
        }
    }
}

} // namespace win32user

using namespace win32user;

void WINAPI InitCommonControls()
{
    // Both classes are registered with no flags to choose.
    Locked lock;
    RegisterToolTipClass();
    RegisterToolBarClass();
}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    Locked lock;
    // dwSize must equal the structure size exactly; a larger or smaller size fails.
    if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX))
    {
        return FALSE;
    }
    // Each of these families brings the tool-tip class. ICC_TAB_CLASSES alone registers tool tips
    // but not the toolbar, while ICC_BAR_CLASSES registers both.
    constexpr DWORD kWithToolTips =
        ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES;
    if (init->dwICC & kWithToolTips)
    {
        RegisterToolTipClass();
    }
    if (init->dwICC & ICC_BAR_CLASSES)
    {
        RegisterToolBarClass();
    }
    return TRUE;
}

// Returns a copy, so the caller can read it after the lock is released; an unknown window gives an
// empty vector.
std::vector<StandInToolRecord> StandInToolTipTools(HWND toolTip)
{
    Locked lock;
    ToolTipState* tip = StateOf(toolTip);
    return tip ? tip->tools : std::vector<StandInToolRecord>();
}

bool StandInToolTipActive(HWND toolTip)
{
    Locked lock;
    ToolTipState* tip = StateOf(toolTip);
    return tip != nullptr && tip->active;
}

int StandInToolTipMaxWidth(HWND toolTip)
{
    Locked lock;
    ToolTipState* tip = StateOf(toolTip);
    return tip ? tip->maxWidth : -1;
}

std::vector<MSG> StandInToolTipRelayed(HWND toolTip)
{
    Locked lock;
    ToolTipState* tip = StateOf(toolTip);
    return tip ? tip->relayed : std::vector<MSG>();
}

// Resolves the text a tool would show, from a resource, the stored string, or its window's
// TTN_NEEDTEXTA reply. The result is empty when the control or tool is unknown, or when loading
// fails.
std::string StandInToolTipText(HWND toolTip, HWND hwnd, UINT_PTR id)
{
    Locked lock;
    ToolTipState* tip = StateOf(toolTip);
    if (tip == nullptr)
    {
        return "";
    }
    TTTOOLINFOA key = {};
    key.hwnd = hwnd;
    key.uId = id;
    StandInToolRecord* found = FindTool(*tip, &key);
    if (found == nullptr)
    {
        return "";
    }
    // The record is copied so the steps below, which send a message to the tool's window, do not
    // depend on the record staying in place.
    StandInToolRecord tool = *found;
    if (tool.textResource != 0)
    {
        char text[kTextBuffer * 4];
        // LoadStringA truncates to the buffer and terminates it, so a positive count leaves a
        // usable string.
        return LoadStringA(tool.instance, tool.textResource, text, sizeof text) > 0 ? text : "";
    }
    if (!tool.textCallback)
    {
        return tool.text;
    }
    // The tool's window answers TTN_NEEDTEXTA.
    NMTTDISPINFOA info = {};
    info.hdr.hwndFrom = toolTip;
    // With TTF_IDISHWND, idFrom is the tool's window handle rather than its id; the same value
    // goes out as the message's wParam.
    info.hdr.idFrom = (tool.flags & TTF_IDISHWND) ? reinterpret_cast<UINT_PTR>(tool.hwnd) : tool.id;
    info.hdr.code = TTN_NEEDTEXTA;
    // The pointer starts at the structure's own buffer, so a handler can either fill szText or
    // point lpszText elsewhere.
    info.lpszText = info.szText;
    info.uFlags = tool.flags;
    info.lParam = tool.lParam;
    SendMessageA(tool.hwnd, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    if (info.lpszText == nullptr || info.lpszText == LPSTR_TEXTCALLBACKA)
    {
        return "";
    }
    if (IS_INTRESOURCE(info.lpszText))
    {
        char text[kTextBuffer * 4];
        UINT resource = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info.lpszText));
        return LoadStringA(info.hinst, resource, text, sizeof text) > 0 ? text : "";
    }
    if (info.lpszText == info.szText)
    {
        // Forcing the last byte to zero bounds the read when a handler fills szText without
        // terminating it.
        info.szText[sizeof info.szText - 1] = '\0';
    }
    return info.lpszText;
}
