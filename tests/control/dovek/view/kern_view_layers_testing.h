#pragma once

// A viewer window over one page with markup documents put into the
// control's set and attached, as the markup commands will attach them, for
// the tests of the layer lists, the editable layers and the layer dialogs.

#include "kern_view_testing.h"

#include <layer_prop.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kernviewtest
{

// Layer times read in one zone, whatever the machine's.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

// A layer of a markup document: name and author.
using LayerSpec = std::pair<std::string, std::string>;

class KernViewLayersTest : public KernViewTest
{
protected:
    static constexpr const char* kAuthor = "ann";

    void OpenPage()
    {
        ASSERT_NO_FATAL_FAILURE(ShowDocument("page.ktd", kVectorPage));
        ASSERT_NE(m_view->GetMarkupController(), nullptr);
        m_view->SetAuthor(kAuthor);
    }

    CMarkupController& Controller() const { return *m_view->GetMarkupController(); }

    // A document of the layers in the control's set, attached to the view;
    // an editable one is the manager's editable file.
    CMarkupDocument* AttachMarkup(const std::string& name, const std::vector<LayerSpec>& layers,
                                  bool editable)
    {
        CMarkupSet& set = manager.GetMarkupSet();
        CMarkupDocument* document = set.Open(name, 1, nullptr);
        for (const LayerSpec& layer : layers)
            set.AddLayer(name, layer.first, layer.second);
        if (editable)
        {
            set.SetEditable(name, true);
            manager.editableFile = true;
        }
        EXPECT_TRUE(Controller().AttachDocument(name)) << name;
        return document;
    }

    // The markup layer texts, rebuilt.
    std::vector<std::string> MarkupTexts()
    {
        m_view->RefreshMarkupLayerLists();
        return m_view->LayerListTexts(CKernView::kMarkupLayers);
    }

    // The view's own visibility of a document's layer.
    bool LayerShown(int document, int layer) const
    {
        CLayerProp entry("", "", false, 0);
        bool visible = false;
        EXPECT_TRUE(Controller().GetLayer(document, layer, entry, visible)) << document << " " << layer;
        return visible;
    }
};

} // namespace kernviewtest
