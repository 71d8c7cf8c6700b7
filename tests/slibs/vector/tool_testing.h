#pragma once

// The fixture of the mouse tool tests: a page with two layers, the first the
// user's and the second another author's, a recording canvas on which the
// page fills 1024 x 1024 pixels (so that pixel edges are exact in page
// units), a tool host over both, and the tool hooks recording.

#include "container_faults.h"
#include "geometry_print.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "test_page.h"
#include "tool_test_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

// A probe that is a note entity, as a changemark is.
class CNoteProbe : public CProbeEntity
{
public:
    using CProbeEntity::CProbeEntity;
    bool IsNote() const override { return true; }
};

class ToolTest : public testing::Test
{
protected:
    static constexpr LONG kSize = 1024;

    ToolTest() : m_containerHooks(nullptr, nullptr, nullptr)
    {
        m_page.m_editAuthor = "me";
    }

    // The page point at the lower-left corner of pixel (x, y).
    static CDPoint Corner(LONG x, LONG y)
    {
        return CDPoint(static_cast<double>(x) / kSize, 1.0 - static_cast<double>(y) / kSize);
    }
    // The page box spanned by the pixels' centres.
    CDRect Span(const CLPoint& a, const CLPoint& b) const { return CDRect(m_host.At(a), m_host.At(b)); }

    // A probe added without an undo record, hit anywhere on its box.
    CProbeEntity& AddProbe(const CDRect& bounds, int layer = 0, const std::string& name = {})
    {
        auto probe = std::make_unique<CProbeEntity>(bounds, ProbeProps(0.0, false, layer), name);
        return static_cast<CProbeEntity&>(*m_page.AddEntity(std::move(probe), false, false));
    }

    void ExpectSound() const { EXPECT_THAT(ListContainerFaults(m_page), testing::IsEmpty()); }

    CContainerHooks m_containerHooks;
    CTestPage m_page{{CVColor(255, 0, 0), CVColor(0, 0, 255)}, {{"mine", "me"}, {"theirs", "other"}}};
    CRecordingCanvas m_canvas{kSize, kSize};
    CTestToolHost m_host{m_page, m_canvas};
    CToolHookRecorder m_hooks;
};
