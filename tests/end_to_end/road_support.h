#pragma once

// The review road as a container drives it: the control's library
// registered by its own DllRegisterServer into a registry of the road's own,
// the control made by its class identifier, hosted over a container window
// and called only late bound by DISPID; every event the control raises is
// recorded, and the Pre* events are answered.

#include <keplanx_ids.h>

#include <oleauto.h>
#include <standin_host.h>
#include <windef.h>

#include "automation_text.h"
#include "outside_program.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace road
{

// A sample drawing, read in place.
std::string Sample(const std::string& name);
// A fixture of tests/data.
std::string Fixture(const std::string& name);


// A VARIANT that clears itself.
struct CVariant : VARIANT
{
    CVariant() { VariantInit(this); }
    ~CVariant() { VariantClear(this); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
};
VARIANT Long(LONG value);
VARIANT Text(const std::string& utf8);
VARIANT Double(double value);

// The scratch world of the road: a private directory (cache, registry,
// documents), the drivers and the control's library found through PATH,
// COM started, and the control's class registered by its own library.
class CRoadWorld
{
public:
    CRoadWorld();
    ~CRoadWorld();
    CRoadWorld(const CRoadWorld&) = delete;
    CRoadWorld& operator=(const CRoadWorld&) = delete;

    // False with the reason when the world could not be set up.
    const testing::AssertionResult& Ready() const { return m_ready; }
    std::string Path(const std::string& name) const { return m_scratch.Path(name); }
    const std::string& Directory() const { return m_scratch.Directory(); }

private:
    COutsideScratch m_scratch;
    std::unique_ptr<ScopedEnv> m_cache;
    std::unique_ptr<ScopedEnv> m_registry;
    std::unique_ptr<ScopedEnv> m_path;
    testing::AssertionResult m_ready = testing::AssertionSuccess();
};

// One event as a sink saw it: its name and its arguments in the order of
// the event's parameters ("&" before a by-reference value).
struct CRoadEvent
{
    std::string name;
    std::vector<std::string> arguments;
};

// A control over a container window of its own.
class CRoadControl
{
public:
    CRoadControl(int width, int height, int x = 0, int y = 0);
    ~CRoadControl();
    CRoadControl(const CRoadControl&) = delete;
    CRoadControl& operator=(const CRoadControl&) = delete;

    testing::AssertionResult Created() const;

    HRESULT Put(DISPID id, VARIANT value);
    HRESULT Method(DISPID id, std::vector<VARIANT> arguments = {}, VARIANT* result = nullptr);
    HRESULT Get(DISPID id, VARIANT* result);
    // A property or a method with a long result; the failure names the member.
    testing::AssertionResult GetLong(DISPID id, LONG& value, std::vector<VARIANT> arguments = {});
    testing::AssertionResult GetText(DISPID id, std::string& value, std::vector<VARIANT> arguments = {});
    // FileName put, then the view painted.
    testing::AssertionResult Open(const std::string& path);

    // The answer a Pre* event's handler gives: it may change the by-reference
    // arguments (the last parameter first, as Invoke gets them).
    typedef std::function<void(DISPPARAMS*)> Answer;
    void AnswerWith(const std::string& event, Answer answer) { m_answers[event] = std::move(answer); }
    void ClearAnswers() { m_answers.clear(); }
    const std::vector<CRoadEvent>& Events() const { return m_events; }
    void ClearEvents() { m_events.clear(); }
    // The names of the events since the last clear, without Redraw.
    std::vector<std::string> EventNames() const;

    HWND Container() const { return m_container; }
    HWND ControlWindow() const { return m_host.ControlWindow(); }
    // The view window of the control (the visible one).
    HWND ViewWindow() const;

    // The visible page area as GetCurrentView gives it: (x0, y0) the corner
    // with the smaller page coordinates, (x1, y1) the other.
    struct CView
    {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    testing::AssertionResult CurrentView(CView& view);
    // The view's client point that shows the page point (in the page's unit
    // square, y upwards) when the page is turned by quarter turns.
    testing::AssertionResult DevicePoint(double pageX, double pageY, int quarterTurns, POINT& point);

    // Mouse gestures at page points, each message delivered before the next.
    testing::AssertionResult Click(double pageX, double pageY, int quarterTurns);
    testing::AssertionResult Drag(double fromX, double fromY, double toX, double toY, int quarterTurns);

    CStandInControlHost& Host() { return m_host; }

private:
    void Record(const std::string& name, DISPPARAMS* params);

    HWND m_container = nullptr;
    CStandInControlHost m_host;
    HRESULT m_created = E_FAIL;
    std::vector<CRoadEvent> m_events;
    std::map<std::string, Answer> m_answers;
};

// Runs the queue until nothing is left to do.
void Pump();

// The picture of the window compared exactly with tests/data/end_to_end/
// <name>.png. Without a reference the picture becomes the reference and the
// check fails, so that a person looks at it before it is committed; on a
// difference the actual picture is written beside the reference
// (<name>.png.actual) and the message says how many pixels differ.
testing::AssertionResult MatchesReference(HWND window, const std::string& name);
// The same for a PNG file written elsewhere.
testing::AssertionResult FileMatchesReference(const std::string& png, const std::string& name);

} // namespace road
