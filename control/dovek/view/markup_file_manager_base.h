#pragma once

// The control's markup-file manager as the viewer window sees it: it owns
// the markup set the window's markup side is made on, stands between the
// kernel and its storage interface, and hears the window's background
// colour. The control's CMarkupFileManager derives from it.

#include <crvkrnl.h>

#include <cstdint>

class CKernView;
class CMarkupSet;

class CMarkupFileManagerBase
{
public:
    virtual ~CMarkupFileManagerBase() = default;

    // Hands the storage interface to the kernel (mode 1 on, 0 off).
    virtual void SetStorage(int mode, CVuiStorage* storage) = 0;
    // The markup documents open for the control's view.
    virtual CMarkupSet& GetMarkupSet() = 0;
    // The view served, which the view's markup side sets; none when the view
    // goes.
    virtual void SetView(CKernView* view) = 0;
    virtual CKernView* GetView() const = 0;
    // Each channel 0 to 255.
    virtual void SetBackgroundColor(int red, int green, int blue) = 0;
    // Lets go of the office viewer and of the editable markup's file.
    virtual void CloseFiles() = 0;
    // The editable markup's file is set: opened, or a new markup not saved
    // yet.
    virtual bool HasEditableFile() const = 0;

    // What the format-driver hosts reach through the view: a value a driver
    // keeps, and one office page rendered to a metafile (1 or 0; the result
    // record's first 260 bytes receive the metafile's path).
    virtual int32_t GetDriverValue() const = 0;
    virtual void SetDriverValue(int32_t value) = 0;
    virtual int RenderOfficePage(const char* fileName, int pageIndex, void* pageResult) = 0;
};
