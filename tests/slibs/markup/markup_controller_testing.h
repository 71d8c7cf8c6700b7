#pragma once

// The fixture of the markup controller tests: a markup set, a view canvas
// that records (the page over 1024 x 1024 pixels) and a controller over
// both, mapped like the view; an entity that logs how it is drawn, and a
// tool that logs what the controller hands it.

#include "container_faults.h"
#include "draw_tool.h"
#include "markup_controller.h"
#include "markup_document_testing.h"
#include "recording_canvas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace controllertest
{

// Writes to the fixture's log what it is asked to draw: its name, its
// colour and fill colour, whether it draws in review colours and whether
// the canvas was off screen and monochrome at the time.
class CPaintProbe : public CProbeEntity
{
public:
    CPaintProbe(const CDRect& bounds, const CVectEntityProp& prop, std::string name,
                std::vector<std::string>* log)
        : CProbeEntity(bounds, prop, std::move(name)), m_paintLog(log)
    {
    }

    void Draw(CCanvas& canvas, const CDRect* region) override
    {
        (void)region;
        char line[160];
        std::snprintf(line, sizeof line, "draw %s c%d f%d%s%s%s", m_name.c_str(), m_prop.Color(),
                      m_prop.FillColor(), MarkedDrawing() ? " marked" : "",
                      canvas.IsOffscreen() ? " off" : "", canvas.IsMonochrome() ? " mono" : "");
        m_paintLog->push_back(line);
    }
    void DrawHandles(CCanvas& canvas, int mode) override
    {
        (void)canvas;
        m_paintLog->push_back("handles " + m_name + " " + std::to_string(mode));
    }
    void DrawNoteMarker(CCanvas& canvas, bool suppress) override
    {
        (void)canvas;
        m_paintLog->push_back("marker " + m_name + (suppress ? " suppressed" : ""));
    }
    CVectorEntity* Clone(CEntityContainer* container) const override
    {
        return AdoptClone(std::make_unique<CPaintProbe>(*this), container);
    }
    bool RotateAbout(const CDPoint& centre, const CAngle& angle) override
    {
        m_rotations.push_back({centre.X(), centre.Y(), angle.Degrees()});
        return true;
    }

    std::vector<std::vector<double>> m_rotations;

private:
    std::vector<std::string>* m_paintLog;
};

// Logs every event with its page point, and the activations.
class CRecordingTool : public CMouseTool
{
public:
    CRecordingTool(CToolHost* host, std::vector<std::string>* log, bool deselectOnActivate = true)
        : CMouseTool(host), m_log(log)
    {
        m_deselectOnActivate = deselectOnActivate;
    }

    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override
    {
        Log("ldown", point);
        CMouseTool::OnLButtonDown(canvas, point);
    }
    void OnRButtonDown(CCanvas& canvas, const CDPoint& point) override { Log("rdown", point), (void)canvas; }
    void OnLButtonUp(CCanvas& canvas, const CDPoint& point) override
    {
        Log("lup", point);
        CMouseTool::OnLButtonUp(canvas, point);
    }
    void OnRButtonUp(CCanvas& canvas, const CDPoint& point) override { Log("rup", point), (void)canvas; }
    void OnMouseMove(CCanvas& canvas, const CDPoint& point) override { Log("move", point), (void)canvas; }
    void OnLButtonDblClk(CCanvas& canvas, const CDPoint& point) override
    {
        Log("dblclk", point), (void)canvas;
    }
    void OnKeyDown(CCanvas& canvas, int key) override
    {
        m_log->push_back("key " + std::to_string(key)), (void)canvas;
    }
    void OnKeyUp(CCanvas& canvas, int key) override
    {
        m_log->push_back("keyup " + std::to_string(key)), (void)canvas;
    }
    void OnChar(CCanvas& canvas, unsigned int c) override
    {
        m_log->push_back("char " + std::to_string(c)), (void)canvas;
    }
    void Activate(CCanvas& canvas) override { m_log->push_back("activate"), (void)canvas; }
    void Deactivate(CCanvas& canvas) override { m_log->push_back("deactivate"), (void)canvas; }
    void FinishEntity(CCanvas& canvas) override { m_log->push_back("finish"), (void)canvas; }
    bool WantsChars() const override { return m_wantsChars; }
    bool ShowsToolTips() const override { return m_showsToolTips; }

    bool m_wantsChars = false;

private:
    void Log(const char* what, const CDPoint& point)
    {
        char line[96];
        std::snprintf(line, sizeof line, "%s %.6f %.6f", what, point.X(), point.Y());
        m_log->push_back(line);
    }

    std::vector<std::string>* m_log;
};

// The page point the controller hands a tool for a pixel of a page over
// 1024 x 1024 pixels: the pixel's centre.
inline std::string At(const char* what, int x, int y)
{
    char line[96];
    std::snprintf(line, sizeof line, "%s %.6f %.6f", what, (x + 0.5) / 1024.0, 1.0 - (y + 0.5) / 1024.0);
    return line;
}

class ControllerTest : public MarkupDocumentTest
{
protected:
    static constexpr LONG kSize = 1024;

    ControllerTest()
    {
        m_controller = std::make_unique<CMarkupController>(m_set, m_view);
        m_controller->SelectPage(0, WholePage());
        m_controller->SetViewMapFromRect(kSize, kSize, WholePage());
    }

    static COrientedRect WholePage() { return COrientedRect().UnitRect(); }

    // A document of the set with layers "L0", "L1", ... by "me", all shown.
    CMarkupDocument* Open(const std::string& name, int layers = 1, bool editable = false, int pages = 1)
    {
        CMarkupDocument* document = m_set.Open(name, pages, nullptr);
        for (int i = 0; i < layers; ++i)
        {
            char layer[16];
            std::snprintf(layer, sizeof layer, "L%d", i);
            document->AddLayer(layer, "me");
        }
        m_set.SetEditable(name, editable);
        return document;
    }
    // Opened and attached.
    CMarkupDocument* Attach(const std::string& name, int layers = 1, bool editable = false, int pages = 1)
    {
        CMarkupDocument* document = Open(name, layers, editable, pages);
        EXPECT_TRUE(m_controller->AttachDocument(name));
        return document;
    }

    // A painting probe on page 0 of the document, added without undo.
    CPaintProbe& AddPaint(CMarkupDocument* document, const std::string& name, const CDRect& bounds,
                          CVectEntityProp prop = CVectEntityProp(), int page = 0)
    {
        auto probe = std::make_unique<CPaintProbe>(bounds, prop, name, &m_log);
        return static_cast<CPaintProbe&>(*document->GetPage(page)->AddEntity(std::move(probe), false, false));
    }
    static CVectEntityProp Layered(int layer)
    {
        CVectEntityProp prop;
        prop.SetLayer(layer);
        return prop;
    }
    static CVectEntityProp Highlight()
    {
        CVectEntityProp prop;
        prop.SetHighlight(true);
        return prop;
    }
    static CVectEntityProp Hide()
    {
        CVectEntityProp prop;
        prop.SetHide(true);
        return prop;
    }

    CRecordingCanvas& Canvas() const { return static_cast<CRecordingCanvas&>(m_controller->CurrentCanvas()); }
    // The names of the states in order.
    std::vector<std::string> StateNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < m_controller->StateCount(); ++i)
            names.push_back(m_controller->StateAt(i)->m_document->Name());
        return names;
    }
    std::vector<bool> Bits(int state) const { return m_controller->StateAt(state)->m_visibleLayers.Bits(); }

    std::vector<std::string> m_log;
    CMarkupSet m_set;
    CRecordingCanvas m_view{kSize, kSize};
    std::unique_ptr<CMarkupController> m_controller;
};

} // namespace controllertest
