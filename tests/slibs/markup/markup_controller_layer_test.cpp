// A large paint draws its last entities on a second thread into a layer of
// the canvas: the picture is the one drawn on one thread, byte for byte, and
// a layer that cannot be laid over exactly is drawn again on the canvas.

#include "controller_picture_testing.h"
#include "markup_controller.h"
#include "markup_document_testing.h"
#include "markup_page.h"
#include "markup_set.h"
#include "mrk_document_testing.h"
#include "probe_entity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kSide = 240;
constexpr size_t kNeverSplit = std::numeric_limits<size_t>::max();

// Notes the threads it is drawn on; an inverting one draws pixels that
// depend on those under it.
class CThreadProbe : public CProbeEntity
{
public:
    CThreadProbe(const CDRect& bounds, bool inverts, std::vector<std::thread::id>* threads)
        : CProbeEntity(bounds, CVectEntityProp()), m_inverts(inverts), m_threads(threads)
    {
    }
    void Draw(CCanvas& canvas, const CDRect* region) override
    {
        (void)region;
        m_threads->push_back(std::this_thread::get_id());
        if (m_inverts)
            canvas.InvertRect(Bounds());
    }
    CVectorEntity* Clone(CEntityContainer* container) const override
    {
        return AdoptClone(std::make_unique<CThreadProbe>(*this), container);
    }

private:
    bool m_inverts;
    std::vector<std::thread::id>* m_threads;
};

class ControllerLayer : public MarkupDocumentTest
{
protected:
    // Three documents read from the fixture, the probe last on the one
    // named.
    void Open(const std::string& fixture, bool inverts, const char* probeOn = "c.mrk")
    {
        const std::string text = DocumentFixture(fixture);
        for (const char* name : {"a.mrk", "b.mrk", "c.mrk"})
        {
            CMarkupDocument* document = m_set.Open(name, 1, nullptr);
            ReadInto(*document, text);
            m_names.push_back(name);
        }
        CMarkupPage& page = *m_set.Find(probeOn)->GetPage(0);
        page.AddEntity(std::make_unique<CThreadProbe>(Box(0.2, 0.3, 0.7, 0.6), inverts, &m_threads), false,
                       false);
    }
    void TearDown() override
    {
        for (const std::string& name : m_names)
            m_set.Close(name);
    }

    // The picture the documents paint over a drawing, split from the
    // threshold on among the threads.
    std::vector<uint32_t> Painted(size_t threshold, bool review, size_t threads = 2)
    {
        CControllerPicture window(kSide);
        // A repaint of part of the window, as the host clips it.
        window.canvas.SetClipRectDevice(CLRect(CLPoint(20, 30), CLPoint(220, 200)));
        CMarkupController controller(m_set, window.canvas);
        window.ShowWholePage(controller);
        for (const std::string& name : m_names)
        {
            EXPECT_TRUE(controller.AttachDocument(name));
            if (review)
                controller.SetDocMode(name, CMarkupDocState::kModeReview);
        }
        controller.SetLayerThreshold(threshold);
        controller.SetLayerThreads(threads);
        controller.Paint(nullptr, true);
        return window.picture.AllBits();
    }

    CMarkupSet m_set;
    std::vector<std::string> m_names;
    std::vector<std::thread::id> m_threads;
};

TEST_F(ControllerLayer, SplitPaintsDrawTheSameBytes)
{
    struct Case
    {
        const char* fixture;
        bool review;
        // The probe's drawing spoils the layer: the tail is drawn again.
        bool inverts;
        // The document the probe ends: on the second, entities of the third
        // are drawn over it, in a later layer when there are several.
        const char* probeOn = "c.mrk";
    };
    const Case cases[] = {
        {"every_kind.mrk", false, false}, {"every_kind.mrk", true, false}, {"example.mrk", false, false},
        {"export.mrk", true, false},      {"every_kind.mrk", false, true}, {"every_kind.mrk", true, true},
        {"every_kind.mrk", false, true, "b.mrk"},
    };
    const std::thread::id self = std::this_thread::get_id();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.fixture) + (c.review ? " in review" : "") + (c.inverts ? ", inverting" : "") +
                     " on " + c.probeOn);
        Open(c.fixture, c.inverts, c.probeOn);
        const std::vector<uint32_t> whole = Painted(kNeverSplit, c.review);
        EXPECT_EQ(m_threads, std::vector<std::thread::id>{self});
        m_threads.clear();
        // A probe on the second document is in the middle one of three
        // layers with four threads.
        const bool middle = std::string(c.probeOn) == "b.mrk";
        for (const size_t threads : middle ? std::vector<size_t>{4} : std::vector<size_t>{2, 3})
        {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const std::vector<uint32_t> split = Painted(1, c.review, threads);
            EXPECT_TRUE(split == whole) << "the split paint draws other bytes";
            // Drawn on another thread; drawn again here when the layer failed.
            ASSERT_EQ(m_threads.size(), c.inverts ? 2U : 1U);
            EXPECT_NE(m_threads[0], self);
            if (c.inverts)
            {
                EXPECT_EQ(m_threads[1], self);
            }
            m_threads.clear();
        }
        TearDown();
        m_names.clear();
    }
}

} // namespace
