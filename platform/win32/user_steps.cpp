// Step files: KEPLAN_SCRIPT names a file whose steps drive the program in
// place of a person, one at each point where its main loop falls idle.
// The file is read once, when the window layer first waits for input.

#include "commdlg.h"
#include "kernel_p.h"
#include "standin_names.h"
#include "user_p.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace win32user
{

namespace
{

// The exit status for every step failure, whether from a bad file, a step that cannot run or
// unused answers.
constexpr int kStepFailure = 3;
// The number of moves a `drag` line makes between press and release.
constexpr int kDragMoves = 4;

// What one idle point does: a step of the file is one or more of these.
struct Action
{
    // Every kind except Queue acts on the program and takes one idle point. Queue only prepares
    // answers and runs together with the next act.
    enum class Kind
    {
        Queue,      // a script, box answer or file name for what comes next
        Command,    // WM_COMMAND to the main window
        ButtonDown, // on the tool-bar button of a command
        ButtonUp,
        Mouse, // a mouse message at a client point of the main window
        Key,   // a key pressed and released in the focus window
        Type,  // characters to the focus window
        Png,   // the main window's picture
        Close
    };
    Kind kind = Kind::Queue;
    // The 1-based line in the file, used in failure messages.
    int line = 0;
    std::string source; // the file's line, for messages
    UINT message = 0;   // Mouse
    int id = 0;         // Command, Button*, Key
    // The point in the main window's client coordinates, for Mouse.
    POINT point = {0, 0};
    std::string text;            // Type, Png
    std::function<void()> queue; // Queue
};

// The single state of the step file, kept by Steps for the life of the process.
struct StepFile
{
    // Set once KEPLAN_SCRIPT has been read, whether or not it named a file.
    bool looked = false;
    bool finished = true; // nothing pending until a file is loaded
    std::string path;
    std::deque<Action> actions;
    HWND toolBar = nullptr; // of a button press, for its release
    POINT buttonPoint = {0, 0};
};

// A function-local static, built on first use.
StepFile& Steps()
{
    static StepFile steps;
    return steps;
}

// Reports the failure and ends the process at once. _exit skips the stdio flush at exit, so both
// streams are flushed here first; an empty where prints the reason alone.
[[noreturn]] void Fail(const std::string& where, const std::string& why)
{
    std::fprintf(stderr, "keplan: %s%s%s\n", where.c_str(), where.empty() ? "" : ": ", why.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    _exit(kStepFailure);
}

// Formats a place in the step file as path:line.
std::string Where(const StepFile& steps, int line)
{
    return steps.path + ":" + std::to_string(line);
}

// The words of a line, split at blanks.
std::vector<std::string> Split(const std::string& text)
{
    // Only spaces and tabs separate words, and a run of them counts as one, so "type  12 ab" gives
    // type, 12 and ab. A blank line gives no words.
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string::npos)
    {
        size_t end = text.find_first_of(" \t", at);
        words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return words;
}

// The text after the first `count` words and the one blank that follows
// them, kept as it stands; false when there is none.
bool TextAfter(const std::string& text, size_t count, std::string* rest)
{
    // Only the single blank after the last counted word is skipped: from "type 5  hi" with count 2
    // the text is " hi", its second blank kept. Fewer words than count, or nothing after them,
    // give false.
    size_t at = 0;
    for (size_t i = 0; i < count; ++i)
    {
        at = text.find_first_not_of(" \t", at);
        at = at == std::string::npos ? std::string::npos : text.find_first_of(" \t", at);
        if (at == std::string::npos)
        {
            return false;
        }
    }
    *rest = text.substr(at + 1);
    return !rest->empty();
}

// Base 0 reads decimal, 0x as hexadecimal and a leading 0 as octal, so "0x10" is 16 and "010" is
// 8. The whole word must be a number within the inclusive range; otherwise the result is false and
// value is left untouched.
bool Number(const std::string& word, long minimum, long maximum, long* value)
{
    if (word.empty())
    {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(word.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || parsed < minimum || parsed > maximum)
    {
        return false;
    }
    *value = parsed;
    return true;
}

// A relative path is joined to the current directory, whose name goes through
// StandInNameFromFileSystem like the rest of the file. Absolute and empty paths, and any path when
// the directory cannot be read, come back unchanged.
std::string Absolute(const std::string& path)
{
    if (path.empty() || path[0] == '/')
    {
        return path;
    }
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    return error ? path : StandInNameFromFileSystem(current.string()) + "/" + path;
}

// Accepts a named answer or a number from 1 to 11; 0 means the word is no answer.
int Answer(const std::string& word)
{
    static const struct
    {
        const char* name;
        int answer;
    } answers[] = {{"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
                   {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};
    for (const auto& entry : answers)
    {
        if (word == entry.name)
        {
            return entry.answer;
        }
    }
    long number = 0;
    return Number(word, 1, 11, &number) ? static_cast<int>(number) : 0;
}

// Tries named keys first, then f1 to f24 as VK_F1 onward (f5 is VK_F1 + 4), then a plain number
// from 1 to 255. 0 means no key.
int VirtualKey(const std::string& word)
{
    static const struct
    {
        const char* name;
        int key;
    } keys[] = {{"pagedown", VK_NEXT},  {"pageup", VK_PRIOR},  {"home", VK_HOME},    {"end", VK_END},
                {"left", VK_LEFT},      {"right", VK_RIGHT},   {"up", VK_UP},        {"down", VK_DOWN},
                {"return", VK_RETURN},  {"escape", VK_ESCAPE}, {"tab", VK_TAB},      {"delete", VK_DELETE},
                {"backspace", VK_BACK}, {"space", VK_SPACE},   {"insert", VK_INSERT}};
    for (const auto& entry : keys)
    {
        if (word == entry.name)
        {
            return entry.key;
        }
    }
    long number = 0;
    if (word.size() >= 2 && word[0] == 'f' && Number(word.substr(1), 1, 24, &number))
    {
        return VK_F1 + static_cast<int>(number) - 1;
    }
    return Number(word, 1, 255, &number) ? static_cast<int>(number) : 0;
}

// A step of a dialog's script (the indented lines under `dialog`).
bool DialogStep(const std::string& text, StandInStep* step)
{
    // `type` and `pick` take the rest of the line after the control as text, blanks and all; every
    // other form must have exactly its word count. Control ids range from 0 to 0xFFFF, and a path
    // is made absolute while the file is read.
    const std::vector<std::string> words = Split(text);
    const std::string kind = words.empty() ? std::string() : words[0];
    const size_t count = words.size();
    std::string rest;
    long control = 0;
    long number = 0;
    // Reads word i as a control id into control; false when the word is absent or out of range.
    auto controlAt = [&](size_t i) { return count > i && Number(words[i], 0, 0xFFFF, &control); };
    if (kind == "type" && controlAt(1) && TextAfter(text, 2, &rest))
    {
        *step = StandInType(static_cast<int>(control), rest);
    }
    else if (kind == "tick" && count == 2 && controlAt(1))
    {
        *step = StandInTick(static_cast<int>(control));
    }
    else if (kind == "click" && count == 2 && controlAt(1))
    {
        *step = StandInClick(static_cast<int>(control));
    }
    else if (kind == "select" && count == 3 && controlAt(1) && Number(words[2], 0, 0x7FFFFFFF, &number))
    {
        *step = StandInSelect(static_cast<int>(control), static_cast<int>(number));
    }
    else if (kind == "pick" && controlAt(1) && TextAfter(text, 2, &rest))
    {
        *step = StandInSelectText(static_cast<int>(control), rest);
    }
    else if (kind == "path" && TextAfter(text, 1, &rest))
    {
        *step = StandInPath(Absolute(rest));
    }
    else if (kind == "fail" && count == 2 && Number(words[1], 1, 0xFFFF, &number))
    {
        *step = StandInFail(static_cast<DWORD>(number));
    }
    else if (kind == "escape" && count == 1)
    {
        *step = StandInEscape();
    }
    else if (kind == "close" && count == 1)
    {
        *step = StandInCloseBox();
    }
    else if (kind == "cancel" && count == 1)
    {
        *step = StandInCancel();
    }
    else
    {
        return false;
    }
    return true;
}

// The answer of a `print` line: all, selection or pages FROM-TO, then
// optionally copies N.
bool PrintAnswer(const std::vector<std::string>& words, StandInStep* step)
{
    // words[0] is `print`, and at marks where the optional copies part may start. "print pages 2-5
    // copies 3" prints pages 2 to 5 three times; any other trailing words refuse the line.
    size_t at = 2;
    long from = 0;
    long to = 0;
    if (words.size() >= 2 && words[1] == "all")
    {
        *step = StandInPrintAll();
    }
    else if (words.size() >= 2 && words[1] == "selection")
    {
        *step = StandInPrintSelection();
    }
    else if (words.size() >= 3 && words[1] == "pages")
    {
        const std::string& range = words[2];
        const size_t dash = range.find('-');
        // A range needs a dash, two numbers from 1 to 0xFFFF, and a from no greater than to, so
        // "5-2" and "3" are refused.
        if (dash == std::string::npos || !Number(range.substr(0, dash), 1, 0xFFFF, &from) ||
            !Number(range.substr(dash + 1), 1, 0xFFFF, &to) || from > to)
        {
            return false;
        }
        *step = StandInPrintRange(static_cast<int>(from), static_cast<int>(to));
        at = 3;
    }
    else
    {
        return false;
    }
    long copies = 1;
    // Copies count only as the exact last two words; without them the step keeps the copies its
    // factory gave it.
    if (words.size() == at + 2 && words[at] == "copies" && Number(words[at + 1], 1, 9999, &copies))
    {
        step->copies = static_cast<int>(copies);
        return true;
    }
    return words.size() == at;
}

// The answer of a `font` line: FACE POINTS [bold] [italic], the face being
// the words before the size.
bool FontAnswer(const std::vector<std::string>& words, StandInStep* step)
{
    // italic is stripped before bold, so the words must come in the order bold italic. "font Times
    // New Roman 12 bold" gives the face "Times New Roman" at 12 points in bold, while "12 italic
    // bold" is refused; the face words are joined by single blanks.
    size_t last = words.size();
    bool bold = false;
    bool italic = false;
    if (last > 0 && words[last - 1] == "italic")
    {
        italic = true;
        --last;
    }
    if (last > 0 && words[last - 1] == "bold")
    {
        bold = true;
        --last;
    }
    long points = 0;
    // At least `font`, one face word and the size must remain.
    if (last < 3 || !Number(words[last - 1], 1, 1638, &points))
    {
        return false;
    }
    std::string face = words[1];
    for (size_t k = 2; k + 1 < last; ++k)
    {
        face += " " + words[k];
    }
    *step = StandInFontChoice(face, static_cast<int>(points), bold, italic);
    return true;
}

std::string DialogKey(const std::string& name)
{
    // A number from 1 to 0xFFFF names an integer resource, so "101" gives the key TakeDialogScript
    // makes for dialog id 101. Any other word is a named resource.
    long number = 0;
    if (Number(name, 1, 0xFFFF, &number))
    {
        return win32kernel::ResourceKey(MAKEINTRESOURCE(number));
    }
    return win32kernel::ResourceKey(name.c_str());
}

// Reads the steps of a file's text into actions; false and the line's
// reason when a line is no step.
bool Parse(const std::string& name, const std::string& content, std::deque<Action>& actions,
           std::string* error)
{
    // Lines are split at newlines, a trailing carriage return is dropped, and a NUL anywhere fails
    // the file. Text that ends in a newline gives a last empty line, which counts as blank.
    std::vector<std::string> lines;
    for (size_t start = 0; start <= content.size();)
    {
        size_t end = content.find('\n', start);
        std::string line = content.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        if (line.find('\0') != std::string::npos)
        {
            *error = name + ":" + std::to_string(lines.size() + 1) + ": a line holds a NUL";
            return false;
        }
        lines.push_back(std::move(line));
        if (end == std::string::npos)
        {
            break;
        }
        start = end + 1;
    }
    // A line of only whitespace, or one whose first non-blank character is #, is a comment. Blank
    // lines are skipped before the indent check, so comments may be indented anywhere.
    auto blank = [](const std::string& line) {
        return line.find_first_not_of(" \t") == std::string::npos ||
               line[line.find_first_not_of(" \t")] == '#';
    };
    // An indented line is valid only inside a `dialog` block, which consumes it.
    auto indented = [](const std::string& line)
    { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); };
    // Records the 1-based line and the reason and returns false, so any failure ends the parse at
    // once.
    auto fail = [&](size_t index, const std::string& why)
    {
        *error = name + ":" + std::to_string(index + 1) + ": " + why;
        return false;
    };

    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string& text = lines[i];
        const int number = static_cast<int>(i + 1);
        if (blank(text))
        {
            continue;
        }
        if (indented(text))
        {
            return fail(i, "an indented line belongs under a `dialog` step");
        }
        Action action;
        action.line = number;
        action.source = text;
        const std::vector<std::string> words = Split(text);
        // A non-blank line always has a first word.
        const std::string& kind = words[0];
        const size_t count = words.size();
        std::string rest;
        StandInStep step;
        // Holds up to four numbers from the line; numbers fills them from word 1 on.
        long value[4] = {};
        // Every word after the first must be a number in range, and a fifth number fails.
        auto numbers = [&](long minimum, long maximum)
        {
            for (size_t k = 1; k < count; ++k)
            {
                if (k > 4 || !Number(words[k], minimum, maximum, &value[k - 1]))
                {
                    return false;
                }
            }
            return true;
        };

        // `button` becomes two actions, a press and a release, run at two idle points so the tool
        // bar handles the press before the release.
        if ((kind == "command" || kind == "button") && count == 2 && numbers(1, 0xFFFF))
        {
            action.kind = kind == "command" ? Action::Kind::Command : Action::Kind::ButtonDown;
            action.id = static_cast<int>(value[0]);
            actions.push_back(action);
            if (kind == "button")
            {
                action.kind = Action::Kind::ButtonUp;
                actions.push_back(action);
            }
        }
        else if (kind == "drag" && count == 5 && numbers(-0x7FFF, 0x7FFF))
        {
            // For example, `drag 0 0 100 40` presses at (0,0), moves through (25,10), (50,20),
            // (75,30) and (100,40), and releases at (100,40), each at its own idle point.
            const long x0 = value[0];
            const long y0 = value[1];
            const long x1 = value[2];
            const long y1 = value[3];
            action.kind = Action::Kind::Mouse;
            action.message = WM_LBUTTONDOWN;
            action.point = {static_cast<LONG>(x0), static_cast<LONG>(y0)};
            actions.push_back(action);
            for (int k = 1; k <= kDragMoves; ++k)
            {
                action.message = WM_MOUSEMOVE;
                action.point = {static_cast<LONG>(x0 + (x1 - x0) * k / kDragMoves),
                                static_cast<LONG>(y0 + (y1 - y0) * k / kDragMoves)};
                actions.push_back(action);
            }
            action.message = WM_LBUTTONUP;
            actions.push_back(action);
        }
        else if (kind == "type" && TextAfter(text, 1, &rest))
        {
            action.kind = Action::Kind::Type;
            action.text = rest;
            actions.push_back(action);
        }
        else if (kind == "key" && count == 2 && (action.id = VirtualKey(words[1])) != 0)
        {
            action.kind = Action::Kind::Key;
            actions.push_back(action);
        }
        else if (kind == "png" && TextAfter(text, 1, &rest))
        {
            action.kind = Action::Kind::Png;
            action.text = Absolute(rest);
            actions.push_back(action);
        }
        else if (kind == "close" && count == 1)
        {
            action.kind = Action::Kind::Close;
            actions.push_back(action);
        }
        else if (kind == "box" && count == 2 && Answer(words[1]) != 0)
        {
            const int answer = Answer(words[1]);
            // Queue lambdas change the global queues only when they run, so parsing alone, as
            // StandInCheckStepFile does, leaves those queues untouched.
            action.queue = [answer] { Global().messageBoxAnswers.push_back(answer); };
            actions.push_back(action);
        }
        else if (kind == "path" && TextAfter(text, 1, &rest))
        {
            // File names go to the queue that Open and Save share.
            ScriptSteps script = {StandInPath(Absolute(rest))};
            action.queue = [script] { Global().fileDialogScripts.push_back(script); };
            actions.push_back(action);
        }
        else if (kind == "print" && PrintAnswer(words, &step))
        {
            ScriptSteps script = {step};
            action.queue = [script] { Global().commonDialogScripts[StandInCommonDialog::Print].push_back(script); };
            actions.push_back(action);
        }
        else if (kind == "font" && FontAnswer(words, &step))
        {
            ScriptSteps script = {step};
            action.queue = [script] { Global().commonDialogScripts[StandInCommonDialog::Font].push_back(script); };
            actions.push_back(action);
        }
        else if (kind == "cancel" && count == 2 && (words[1] == "file" || words[1] == "print" || words[1] == "font"))
        {
            // `cancel file` answers the next Open or Save; `print` and `font` cancel only their
            // own dialog.
            ScriptSteps script = {StandInCancel()};
            if (words[1] == "file")
            {
                action.queue = [script] { Global().fileDialogScripts.push_back(script); };
            }
            else
            {
                const StandInCommonDialog dialog =
                    words[1] == "print" ? StandInCommonDialog::Print : StandInCommonDialog::Font;
                action.queue = [script, dialog] { Global().commonDialogScripts[dialog].push_back(script); };
            }
            actions.push_back(action);
        }
        else if (kind == "menu" && count == 2 && numbers(1, 0xFFFF))
        {
            ScriptSteps script = {StandInChoose(static_cast<UINT>(value[0]))};
            action.queue = [script] { Global().menuScripts.push_back(script); };
            actions.push_back(action);
        }
        else if (kind == "dialog" && count == 2)
        {
            // The name is keyed the way TakeDialogScript keys it. The script holds the indented
            // lines that follow, possibly none, and is offered to that dialog from any module.
            const std::string key = DialogKey(words[1]);
            ScriptSteps script;
            // Advancing i here makes the outer loop resume after the block; blank lines inside the
            // block are skipped.
            while (i + 1 < lines.size() && (indented(lines[i + 1]) || blank(lines[i + 1])))
            {
                ++i;
                if (blank(lines[i]))
                {
                    continue;
                }
                StandInStep step;
                if (!DialogStep(lines[i], &step))
                {
                    return fail(i, "not a dialog step: " + lines[i]);
                }
                script.push_back(std::move(step));
            }
            action.queue = [key, script] { Global().stepDialogScripts[key].push_back(script); };
            actions.push_back(action);
        }
        else
        {
            return fail(i, "not a step: " + text);
        }
    }
    return true;
}

void Load(StepFile& steps, const char* path)
{
    // An unreadable file or any bad line ends the process with kStepFailure before a single step
    // runs.
    steps.path = path;
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        Fail(steps.path, std::string("cannot read the step file: ") + std::strerror(errno));
    }
    // Its names and typed texts are the file system's text, as a person
    // writes them in an editor; the steps give them as the system has them.
    const std::string content = StandInNameFromFileSystem(
        std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    std::string error;
    if (!Parse(steps.path, content, steps.actions, &error))
    {
        Fail("", error);
    }
    // Steps count as pending only once the whole file has parsed.
    steps.finished = false;
}

// The window the steps act on: the oldest shown top-level window of the
// thread that has no owner (the program's main frame).
HWND MainWindow()
{
    // A window qualifies only if it is alive and visible, a top-level window of the desktop with
    // no owner and no WS_CHILD, and belongs to this thread; the first such window in the window
    // table wins.
    ThreadQueue& self = CurrentQueue();
    for (const auto& [hwnd, window] : Global().windows)
    {
        if (window && !window->destroyed && !window->destroying && window->parent == Desktop().handle &&
            window->owner == nullptr && (window->style & WS_VISIBLE) && window->thread == &self &&
            !(window->style & WS_CHILD))
        {
            return hwnd;
        }
    }
    return nullptr;
}

bool IsToolBar(HWND hwnd)
{
    // The class name is compared exactly, and longer names are cut to the buffer.
    char name[64] = "";
    return GetClassNameA(hwnd, name, sizeof name) > 0 && std::strcmp(name, TOOLBARCLASSNAMEA) == 0;
}

// A shown tool bar under the window holding an enabled, shown button of
// the command; its index there.
HWND FindButton(HWND parent, int command, int* index)
{
    // Searches depth first through the children, skipping a hidden child along with everything
    // under it. A tool bar counts only if it has the command and that button is neither hidden nor
    // disabled.
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    {
        if (!IsWindowVisible(child))
        {
            continue;
        }
        if (IsToolBar(child))
        {
            LRESULT found = SendMessageA(child, TB_COMMANDTOINDEX, static_cast<WPARAM>(command), 0);
            if (found >= 0 && !SendMessageA(child, TB_ISBUTTONHIDDEN, static_cast<WPARAM>(command), 0) &&
                SendMessageA(child, TB_ISBUTTONENABLED, static_cast<WPARAM>(command), 0))
            {
                *index = static_cast<int>(found);
                return child;
            }
        }
        if (HWND inner = FindButton(child, command, index))
        {
            return inner;
        }
    }
    return nullptr;
}

// Runs one action; an empty text when it ran, else why it could not.
std::string Run(StepFile& steps, Action& action)
{
    // Queue actions run without a window. Type and Key go to the focus, so they alone run when
    // there is no main window.
    if (action.kind == Action::Kind::Queue)
    {
        action.queue();
        return {};
    }
    HWND main = MainWindow();
    if (main == nullptr && action.kind != Action::Kind::Type && action.kind != Action::Kind::Key)
    {
        return "the program shows no main window";
    }
    switch (action.kind)
    {
        case Action::Kind::Command:
            // The command is posted, so it runs when the main loop next reads its queue.
            PostMessageA(main, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(action.id), 0), 0);
            return {};
        case Action::Kind::ButtonDown:
        {
            int index = -1;
            HWND toolBar = FindButton(main, action.id, &index);
            RECT rect = {};
            if (toolBar == nullptr || !SendMessageA(toolBar, TB_GETITEMRECT, static_cast<WPARAM>(index),
                                                    reinterpret_cast<LPARAM>(&rect)))
            {
                return "no tool bar shows an enabled button of command " + std::to_string(action.id);
            }
            // The centre of the button, in the tool bar's client coordinates.
            POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
            // When a window other than the tool bar takes the press, a release at the same point
            // follows before the step fails.
            if (StandInMouseEventAt(toolBar, WM_LBUTTONDOWN, point.x, point.y) != toolBar)
            {
                StandInMouseEventAt(toolBar, WM_LBUTTONUP, point.x, point.y);
                return "the button of command " + std::to_string(action.id) + " is covered";
            }
            // Kept for the ButtonUp action that the parser placed right after this one.
            steps.toolBar = toolBar;
            steps.buttonPoint = point;
            return {};
        }
        case Action::Kind::ButtonUp:
            // Fails if the tool bar was destroyed after the press, or if no window took the
            // release.
            if (!IsWindow(steps.toolBar) ||
                StandInMouseEventAt(steps.toolBar, WM_LBUTTONUP, steps.buttonPoint.x, steps.buttonPoint.y) ==
                    nullptr)
            {
                return "the tool bar went before its button was released";
            }
            return {};
        case Action::Kind::Mouse:
            if (StandInMouseEventAt(main, action.message, action.point.x, action.point.y) == nullptr)
            {
                return "no window takes the mouse at " + std::to_string(action.point.x) + ", " +
                       std::to_string(action.point.y);
            }
            return {};
        case Action::Kind::Key:
            if (StandInKeyDown(action.id) == nullptr)
            {
                return "no window has the focus";
            }
            // Every key is released right after it is pressed.
            StandInKeyUp(action.id);
            return {};
        case Action::Kind::Type:
            if (StandInTypeText(action.text.c_str()) == nullptr)
            {
                return "no window has the focus";
            }
            return {};
        case Action::Kind::Png:
            if (!StandInWriteWindowPicturePng(main, action.text.c_str()))
            {
                return "cannot write " + action.text;
            }
            return {};
        case Action::Kind::Close:
            PostMessageA(main, WM_CLOSE, 0, 0);
            return {};
        // Queue is handled before the switch; the case is here so every kind is listed.
        case Action::Kind::Queue:
            break;
    }
    return {};
}

// What the file queued for dialogs, boxes and menus that never came.
std::string Unused()
{
    // Leftovers are checked in a fixed order, and only the first one found is named.
    State& state = Global();
    auto waiting = [](const auto& queues)
    {
        for (const auto& entry : queues)
        {
            if (!entry.second.empty())
            {
                return true;
            }
        }
        return false;
    };
    if (waiting(state.dialogScripts) || waiting(state.stepDialogScripts))
    {
        return "a dialog script was never used";
    }
    auto common = [&](StandInCommonDialog dialog)
    {
        auto found = state.commonDialogScripts.find(dialog);
        return found != state.commonDialogScripts.end() && !found->second.empty();
    };
    if (common(StandInCommonDialog::Print))
    {
        return "a Print dialog answer was never used";
    }
    if (common(StandInCommonDialog::Font))
    {
        return "a Font dialog answer was never used";
    }
    // Any other common dialog queue, and the file queue of Open and Save, count as a file name
    // never asked for.
    if (waiting(state.commonDialogScripts) || !state.fileDialogScripts.empty())
    {
        return "a file name was never asked for";
    }
    if (!state.menuScripts.empty())
    {
        return "a menu choice was never used";
    }
    if (!state.messageBoxAnswers.empty())
    {
        return "a message box answer was never used";
    }
    return {};
}

void Finish(StepFile& steps)
{
    // Marked finished before the check, so from here on StepsPending is false and FailSteps does
    // nothing.
    steps.finished = true;
    std::string unused = Unused();
    if (!unused.empty())
    {
        Fail(steps.path, "the steps ran out, but " + unused);
    }
}

} // namespace

bool StepsPending()
{
    // The first call reads KEPLAN_SCRIPT; when it is unset or empty, the steps stay finished and
    // every later call returns false.
    StepFile& steps = Steps();
    if (!steps.looked)
    {
        steps.looked = true;
        const char* path = std::getenv("KEPLAN_SCRIPT");
        if (path != nullptr && path[0] != '\0')
        {
            Load(steps, path);
            // What the file queues before its first act is ready for the
            // first prompt, wherever that comes.
            while (!steps.actions.empty() && steps.actions.front().kind == Action::Kind::Queue)
            {
                steps.actions.front().queue();
                steps.actions.pop_front();
            }
        }
    }
    return !steps.finished;
}

bool RunNextStep()
{
    // Queue actions run until one act has run, which uses up this idle point.
    if (!StepsPending())
    {
        return false;
    }
    StepFile& steps = Steps();
    while (!steps.actions.empty())
    {
        Action action = std::move(steps.actions.front());
        steps.actions.pop_front();
        std::string why = Run(steps, action);
        if (!why.empty())
        {
            // A step that cannot run ends the process, naming its file, line and text.
            Fail(Where(steps, action.line), action.source + ": " + why);
        }
        if (action.kind != Action::Kind::Queue)
        {
            return true;
        }
    }
    // Once the list runs out, any queued answers that were never used fail the run.
    Finish(steps);
    return false;
}

void StepsAtQuit()
{
    if (!StepsPending())
    {
        return;
    }
    StepFile& steps = Steps();
    // Any act still waiting when the program quits fails the run.
    for (const Action& action : steps.actions)
    {
        if (action.kind != Action::Kind::Queue)
        {
            Fail(Where(steps, action.line), "the program ended before this step: " + action.source);
        }
    }
    // Remaining Queue actions run first, so what they queue counts as unused: a last `box yes`
    // fails with an unused message box answer.
    while (!steps.actions.empty())
    {
        steps.actions.front().queue();
        steps.actions.pop_front();
    }
    Finish(steps);
}

} // namespace win32user

bool StandInCheckStepFile(const char* text, size_t size, std::string* error)
{
    // Parses without running any queue, so no global state changes, and messages name the file
    // "steps". A null text parses as empty, which is one blank line and passes.
    std::deque<win32user::Action> actions;
    std::string reason;
    bool good = win32user::Parse(
        "steps", std::string(text != nullptr ? text : "", text != nullptr ? size : 0), actions, &reason);
    if (error != nullptr)
    {
        *error = reason;
    }
    return good;
}

namespace win32user
{

void FailSteps(const std::string& why)
{
    // With no step file, or after its steps have finished, this does nothing.
    if (StepsPending())
    {
        Fail(Steps().path, why);
    }
}

bool PersonAnswers()
{
    // Without a display, no person can answer.
    if (!DisplayActive())
    {
        return false;
    }
    if (!StepsPending())
    {
        // With no step file, a person answers every prompt.
        return true;
    }
    // A prompt that the last step brought on stays for the person.
    for (const Action& action : Steps().actions)
    {
        // While an act remains, prompts are left for the steps to answer.
        if (action.kind != Action::Kind::Queue)
        {
            return false;
        }
    }
    return true;
}

} // namespace win32user
