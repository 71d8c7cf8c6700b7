#pragma once

// A viewer window over one page with the control's real markup-file manager
// beneath it, and a control that records the markup events as a container's
// sink sees them and answers their Pre events as a test tells it: for the
// tests of the markup commands and of the manager itself.

#include "kern_view_testing.h"

#include <MarkupFileManager.h>

#include <container_faults.h>
#include <crvfile.h>
#include <layer_prop.h>
#include <markup_round_trip.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kernviewtest
{

// The control's side of the markup events: each is logged with its names
// ("PreOpenMarkup <path> 1"); a Pre event named in `cancel` is cancelled
// after the test's edit of its names.
class CMarkupEventControl : public CRecordingControl
{
public:
    CMarkupEventControl(EventLog& log, CMarkupFileManagerBase& files, CRecordingDialogs* dialogs)
        : CRecordingControl(log, nullptr, dialogs), m_log(log), m_files(files)
    {
    }

    CMarkupFileManagerBase* GetMarkupFileManager() override { return &m_files; }

    bool FirePreNewMarkup(std::string& author, std::string& layer) override
    {
        m_log.push_back("PreNewMarkup " + author + "|" + layer);
        if (editNew)
            editNew(author, layer);
        return cancel.count("PreNewMarkup") != 0;
    }
    void FireNewMarkupCreated(const std::string& author, const std::string& layer) override
    {
        m_log.push_back("NewMarkupCreated " + author + "|" + layer);
    }
    bool FirePreOpenMarkup(std::string& fileName, bool& editing) override
    {
        m_log.push_back("PreOpenMarkup " + fileName + " " + (editing ? "1" : "0"));
        if (editOpen)
            editOpen(fileName, editing);
        return cancel.count("PreOpenMarkup") != 0;
    }
    void FireMarkupOpened(const std::string& fileName, bool editing, bool localFile) override
    {
        m_log.push_back("MarkupOpened " + fileName + " " + (editing ? "1" : "0") + (localFile ? "1" : "0"));
    }
    bool FirePreSaveMarkup(std::string& fileName) override
    {
        m_log.push_back("PreSaveMarkup " + fileName);
        if (editSave)
            editSave(fileName);
        return cancel.count("PreSaveMarkup") != 0;
    }
    void FireMarkupSaved(const std::string& fileName) override { m_log.push_back("MarkupSaved " + fileName); }
    bool FirePreCloseMarkup(bool changed) override
    {
        m_log.push_back(std::string("PreCloseMarkup ") + (changed ? "1" : "0"));
        return cancel.count("PreCloseMarkup") != 0;
    }
    void FireMarkupClosed() override { m_log.push_back("MarkupClosed"); }

    std::set<std::string> cancel;
    std::function<void(std::string&, std::string&)> editNew;
    std::function<void(std::string&, bool&)> editOpen;
    std::function<void(std::string&)> editSave;

private:
    EventLog& m_log;
    CMarkupFileManagerBase& m_files;
};

// The Editable Markup Layers dialog as a script: each run takes the next
// step, which may change the view's layers, and ends with its answer; with
// no step left a run changes nothing and ends with `unscripted`.
class CScriptedDialogs : public CRecordingDialogs
{
public:
    explicit CScriptedDialogs(EventLog& log) : CRecordingDialogs(log), m_log(log) {}

    INT_PTR RunEditableLayersDialog(CKernView& view, HWND) override
    {
        m_log.push_back("EditableLayersDialog");
        if (layerSteps.empty())
            return unscripted;
        std::function<INT_PTR(CKernView&)> step = std::move(layerSteps.front());
        layerSteps.pop_front();
        return step(view);
    }

    std::deque<std::function<INT_PTR(CKernView&)>> layerSteps;
    INT_PTR unscripted = -1;

private:
    EventLog& m_log;
};

// A layer of a markup file: author and name.
struct LayerOf
{
    std::string author;
    std::string name;
};

class KernViewMarkupFilesTest : public KernViewTest
{
protected:
    static constexpr const char* kAuthor = "ann";

    void SetUp() override
    {
        KernViewTest::SetUp();
        events.window = m_parent;
        StandInClearRecords();
    }

    void TearDown() override
    {
        // Whatever a test left open goes without a question.
        if (m_view != nullptr)
            m_view->CloseMarkup(0, 1, 0);
        KernViewTest::TearDown();
        files.CloseFiles();
        EXPECT_THAT(StandInScriptReport(), testing::IsEmpty()) << "every dialog ran its script";
    }

    // The view over a page of the document text, painted and attached, the
    // log emptied.
    void OpenPage(const std::string& text = kVectorPage, const std::string& name = "page.ktd")
    {
        CloseView();
        m_documentPath = WriteDocument(name, text);
        m_view = std::make_unique<CKernView>(GetKern(), &events);
        events.view = m_view.get();
        ASSERT_EQ(m_view->OpenDocument(m_documentPath.c_str()), 1);
        RECT area = {0, 0, kWidth + GetSystemMetrics(SM_CXVSCROLL), kHeight + GetSystemMetrics(SM_CYHSCROLL)};
        m_view->Create(m_parent, area, nullptr, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL);
        Paint();
        ASSERT_TRUE(m_view->IsAttached()) << m_view->GetErrorText();
        m_view->SetAuthor(kAuthor);
        log.clear();
    }

    CMarkupController& Controller() const { return *m_view->GetMarkupController(); }
    CMarkupSet& Set() { return files.GetMarkupSet(); }

    std::string PathOf(const std::string& name) const { return (m_root / name).string(); }

    // A markup file of the layers, each holding `perLayer` rectangles, its
    // edit layer the given one; written by a set of its own, gone before
    // the test opens the file.
    std::string WriteMarkup(const std::string& name, const std::vector<LayerOf>& layers, int perLayer = 1,
                            int editLayer = 0) const
    {
        const std::string path = PathOf(name);
        CMarkupSet writer;
        CMarkupDocument* document = writer.Open(path, 1, nullptr);
        for (const LayerOf& layer : layers)
            writer.AddLayer(path, layer.name, layer.author);
        writer.SetEditLayer(path, editLayer);
        CMarkupPage& page = *document->GetPage(0);
        for (int layer = 0; layer < static_cast<int>(layers.size()); ++layer)
            for (int i = 0; i < perLayer; ++i)
            {
                CVectEntityProp prop;
                prop.SetLayer(layer);
                prop.SetAuthor(layers[static_cast<size_t>(layer)].author.c_str());
                const double at = 0.1 + 0.05 * (layer * perLayer + i);
                page.AddEntity(std::make_unique<CMarkupRectangle>(
                                   CDRect(CDPoint(at, at), CDPoint(at + 0.2, at + 0.1)), prop, &page),
                               false, false);
            }
        FILE* file = std::fopen(path.c_str(), "w+b");
        EXPECT_NE(file, nullptr) << path;
        if (file != nullptr)
        {
            EXPECT_TRUE(writer.SaveMrk(path, file));
            std::fclose(file);
        }
        return path;
    }

    static std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // What a save of the document writes.
    static std::string Written(CMarkupDocument& document)
    {
        std::ostringstream out(std::ios::out | std::ios::binary);
        document.WriteMrk(out);
        return out.str();
    }

    // The live entities of page 0 of the file, read by a set of their own.
    static std::vector<CEntityState> EntitiesOfFile(const std::string& path)
    {
        const std::string name = "probe:" + path;
        CMarkupSet reader;
        CMarkupDocument* document = reader.Open(name, 1, nullptr);
        const int fd = ::open(path.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0) << path;
        reader.LoadFd(name, fd, "reader", "Arial", false);
        ::close(fd);
        return EntitiesOf(*document);
    }

    static std::vector<CEntityState> EntitiesOf(CMarkupDocument& document)
    {
        std::vector<CEntityState> states;
        for (const auto& entity : document.GetPage(0)->Entities())
            if (!entity->IsDeleted())
                states.emplace_back(*entity);
        return states;
    }

    // The first field in which two lists of entities differ; empty when
    // they agree.
    static std::string Difference(const std::vector<CEntityState>& expected,
                                  const std::vector<CEntityState>& actual)
    {
        if (expected.size() != actual.size())
            return std::to_string(expected.size()) + " entities, not " + std::to_string(actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const std::string difference = CEntityState::Difference(expected[i], actual[i]);
            if (!difference.empty())
                return "entity " + std::to_string(i) + ": " + difference;
        }
        return {};
    }

    // What is broken in the pages of every document of the control's set.
    std::vector<std::string> SetFaults()
    {
        std::vector<std::string> faults;
        for (CMarkupDocument* document : Set().Documents())
            for (int page = 0; page < document->PageCount(); ++page)
                for (const std::string& fault : ListContainerFaults(*document->GetPage(page)))
                    faults.push_back(document->Name() + " page " + std::to_string(page) + ": " + fault);
        return faults;
    }

    // The names of the controller's records in attach order.
    std::vector<std::string> Attached() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < Controller().StateCount(); ++i)
            names.push_back(Controller().StateAt(i)->m_document->Name());
        return names;
    }

    // Descriptors of this process open on the file.
    static int OpenDescriptorsOf(const std::string& path)
    {
        const std::filesystem::path wanted = std::filesystem::weakly_canonical(path);
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        {
            std::error_code error;
            const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
            count += !error && target == wanted ? 1 : 0;
        }
        return count;
    }

    // The kernel document's markup and the paths of page 0's images.
    std::string KernelMarkup() const
    {
        CVuiDocumentPtr document = m_view->ShownDocument();
        CVuiPagePtr page = document != nullptr ? document->GetPage(0) : nullptr;
        CVuiImagePtr markup = page != nullptr ? page->GetMarkup() : nullptr;
        return markup != nullptr ? markup->GetPath() : "";
    }
    std::vector<std::string> PageImages() const
    {
        std::vector<std::string> paths;
        CVuiDocumentPtr document = m_view->ShownDocument();
        CVuiPagePtr page = document != nullptr ? document->GetPage(0) : nullptr;
        for (int i = 0; page != nullptr && i < page->GetImageCount(); ++i)
            if (CVuiImagePtr image = page->GetImage(i))
                paths.push_back(image->GetPath());
        return paths;
    }
    bool AddPageImage(const std::string& path, const char* type = "MRK") const
    {
        CVuiDocumentPtr document = m_view->ShownDocument();
        CVuiPagePtr page = document != nullptr ? document->GetPage(0) : nullptr;
        return page != nullptr && page->AddImageToPage(*GetKern()->GetKernel(), path.c_str(), type, -1) != 0;
    }

    // The texts of the message boxes shown, oldest first.
    static std::vector<std::string> BoxTexts()
    {
        std::vector<std::string> texts;
        for (const StandInMessageBoxRecord& box : StandInMessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    // The markup events of the log, in order.
    std::vector<std::string> Events() const
    {
        std::vector<std::string> found;
        for (const std::string& entry : log)
            if (entry.find("Markup") != std::string::npos && entry.rfind("CreateMarkupToolBar", 0) != 0 &&
                entry.rfind("DestroyMarkupToolBar", 0) != 0)
                found.push_back(entry);
        return found;
    }

    // A new markup of the view's author with its one layer "L1".
    void NewMarkup()
    {
        ASSERT_TRUE(m_view->NewMarkup("L1", ""));
        log.clear();
    }

    // A rectangle on the editable markup's active layer, as a tool adds one.
    void AddRectangle(double at = 0.3)
    {
        CMarkupPage* page = Controller().EditablePage();
        ASSERT_NE(page, nullptr);
        CVectEntityProp prop = Controller().CurrentProperties();
        page->AddEntity(std::make_unique<CMarkupRectangle>(
                            CDRect(CDPoint(at, at), CDPoint(at + 0.1, at + 0.1)), prop, page),
                        true, false);
    }

    std::string m_documentPath;
    CMarkupFileManager files;
    CScriptedDialogs scripted{log};
    CMarkupEventControl events{log, files, &scripted};
};

} // namespace kernviewtest
