#pragma once

// The control's markup-file manager, made with the control window and kept
// across documents: it owns the markup set the view's markup side stands
// on, hands the kernel its storage interface and hears the view's
// background colour. So far it holds no markup files of its own: there is
// no editable markup to name, and office pages are not rendered.

#include <view/markup_file_manager_base.h>

#include <markup_set.h>

#include <string>

class CMarkupFileManager : public CMarkupFileManagerBase
{
public:
    CMarkupFileManager() = default;
    ~CMarkupFileManager() override = default;
    CMarkupFileManager(const CMarkupFileManager&) = delete;
    CMarkupFileManager& operator=(const CMarkupFileManager&) = delete;

    void SetStorage(int mode, CVuiStorage* storage) override;
    CMarkupSet& GetMarkupSet() override { return m_markupSet; }
    void SetView(CKernView* view) override { m_view = view; }
    CKernView* GetView() const override { return m_view; }
    void SetBackgroundColor(int red, int green, int blue) override;
    void CloseFiles() override {}
    bool HasEditableFile() const override { return false; }

    int32_t GetDriverValue() const override { return m_driverValue; }
    void SetDriverValue(int32_t value) override { m_driverValue = value; }
    int RenderOfficePage(const char* fileName, int pageIndex, void* pageResult) override;

    // The local path of the editable markup; false when there is none.
    bool GetEditableMarkupName(std::string& name) const;

private:
    CMarkupSet m_markupSet;
    CKernView* m_view = nullptr;
    int32_t m_driverValue = 0;
};
