// Scripts of the modal loops: the queues that tests fill and the report of
// what was left over.

#include "commdlg.h"
#include "kernel_p.h"
#include "user_p.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>

namespace win32user
{

namespace
{

// Builds a step with only its kind set; the factories below fill the fields their kind uses.
StandInStep Step(StandInStep::Kind kind)
{
    StandInStep step;
    step.kind = kind;
    return step;
}

// Scripts are used first in, first out. On an empty queue, steps is left as it was.
bool Take(std::deque<ScriptSteps>& queue, ScriptSteps* steps)
{
    if (queue.empty())
    {
        return false;
    }
    *steps = std::move(queue.front());
    queue.pop_front();
    return true;
}

} // namespace

// A null name reads as "(none)"; any other name goes through the kernel's resource key, the same
// key the script maps use.
std::string ResourceName(LPCSTR name)
{
    return name == nullptr ? std::string("(none)") : win32kernel::ResourceKey(name);
}

// Scripts set for this module and name come first, and a null module means the main module.
// Failing those, a script from a step file is used, keyed by name alone for any module.
bool TakeDialogScript(HMODULE module, LPCSTR name, ScriptSteps* steps)
{
    if (name == nullptr)
    {
        return false;
    }
    auto& scripts = Global().dialogScripts;
    auto found = scripts.find({module ? module : win32kernel::MainModule(), win32kernel::ResourceKey(name)});
    if (found != scripts.end() && Take(found->second, steps))
    {
        return true;
    }
    auto any = Global().stepDialogScripts.find(win32kernel::ResourceKey(name));
    return any != Global().stepDialogScripts.end() && Take(any->second, steps);
}

// A script set for this very dialog wins. Open and Save then fall back to the shared file queue
// that the step file's `path` lines fill.
bool TakeCommonDialogScript(StandInCommonDialog dialog, ScriptSteps* steps)
{
    if (Take(Global().commonDialogScripts[dialog], steps))
    {
        return true;
    }
    return (dialog == StandInCommonDialog::Open || dialog == StandInCommonDialog::Save) &&
           Take(Global().fileDialogScripts, steps);
}

bool TakeMenuScript(ScriptSteps* steps)
{
    return Take(Global().menuScripts, steps);
}

bool TakeMessageBoxScript(ScriptSteps* steps)
{
    return Take(Global().messageBoxScripts, steps);
}

// While a step file runs, FailSteps ends the process first, so the report entry and the stderr
// line appear only when no step file is running.
void ReportScript(const std::string& line)
{
    FailSteps(line);
    Global().scriptReport.push_back(line);
    // Each reported line also goes to stderr with the program's prefix, so it shows during the
    // run.
    std::fprintf(stderr, "keplan: %s\n", line.c_str());
}

} // namespace win32user

using namespace win32user;

StandInStep StandInType(int control, std::string text)
{
    StandInStep step = Step(StandInStep::Kind::Type);
    step.control = control;
    step.text = std::move(text);
    return step;
}

StandInStep StandInTick(int control)
{
    StandInStep step = Step(StandInStep::Kind::Tick);
    step.control = control;
    return step;
}

StandInStep StandInClick(int control)
{
    StandInStep step = Step(StandInStep::Kind::Click);
    step.control = control;
    return step;
}

StandInStep StandInSelect(int control, int index)
{
    StandInStep step = Step(StandInStep::Kind::Select);
    step.control = control;
    step.index = index;
    return step;
}

// Uses the Select kind with text in place of an index, so the index keeps its default.
StandInStep StandInSelectText(int control, std::string text)
{
    StandInStep step = Step(StandInStep::Kind::Select);
    step.control = control;
    step.text = std::move(text);
    return step;
}

StandInStep StandInEscape()
{
    return Step(StandInStep::Kind::Escape);
}

StandInStep StandInCloseBox()
{
    return Step(StandInStep::Kind::Close);
}

StandInStep StandInPath(std::string path)
{
    StandInStep step = Step(StandInStep::Kind::Path);
    step.text = std::move(path);
    return step;
}

StandInStep StandInFontChoice(std::string face, int points, bool bold, bool italic)
{
    StandInStep step = Step(StandInStep::Kind::Font);
    step.text = std::move(face);
    step.points = points;
    step.bold = bold;
    step.italic = italic;
    return step;
}

StandInStep StandInCancel()
{
    return Step(StandInStep::Kind::Cancel);
}

StandInStep StandInPrintAll(int copies)
{
    StandInStep step = Step(StandInStep::Kind::Print);
    step.pages = PD_ALLPAGES;
    step.copies = copies;
    return step;
}

StandInStep StandInPrintRange(int from, int to, int copies)
{
    StandInStep step = Step(StandInStep::Kind::Print);
    step.pages = PD_PAGENUMS;
    step.fromPage = from;
    step.toPage = to;
    step.copies = copies;
    return step;
}

StandInStep StandInPrintSelection()
{
    StandInStep step = Step(StandInStep::Kind::Print);
    step.pages = PD_SELECTION;
    return step;
}

StandInStep StandInPrintSetup(const StandInPageSetup& setup)
{
    StandInStep step = Step(StandInStep::Kind::Setup);
    step.setup = setup;
    return step;
}

StandInStep StandInFail(DWORD error)
{
    StandInStep step = Step(StandInStep::Kind::Fail);
    step.error = error;
    return step;
}

// The command travels in the control field.
StandInStep StandInChoose(UINT command)
{
    StandInStep step = Step(StandInStep::Kind::Choose);
    step.control = static_cast<int>(command);
    return step;
}

StandInStep StandInCall(std::function<void(HWND)> call)
{
    StandInStep step = Step(StandInStep::Kind::Call);
    step.call = std::move(call);
    return step;
}

// Each call appends one script for the module and name, so a dialog shown several times takes them
// in order, one per showing. A null module stands for the main module, as in TakeDialogScript.
void StandInScriptDialog(HMODULE module, LPCSTR name, std::vector<StandInStep> steps)
{
    Locked lock;
    if (name == nullptr)
    {
        return;
    }
    Global().dialogScripts[{module ? module : win32kernel::MainModule(), win32kernel::ResourceKey(name)}].emplace_back(steps.begin(), steps.end());
}

void StandInScriptCommonDialog(StandInCommonDialog dialog, std::vector<StandInStep> steps)
{
    Locked lock;
    // Scripts are kept per common dialog; Open and Save can also take from the shared file queue.
    Global().commonDialogScripts[dialog].emplace_back(steps.begin(), steps.end());
}

void StandInScriptMenu(std::vector<StandInStep> steps)
{
    Locked lock;
    Global().menuScripts.emplace_back(steps.begin(), steps.end());
}

void StandInScriptMessageBox(std::vector<StandInStep> steps)
{
    Locked lock;
    Global().messageBoxScripts.emplace_back(steps.begin(), steps.end());
}

// Returns the lines reported while no step file was running, in the order they were reported.
const std::vector<std::string>& StandInScriptReport()
{
    Locked lock;
    return Global().scriptReport;
}
