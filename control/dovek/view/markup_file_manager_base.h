#pragma once

// The control's markup-file manager as the viewer window sees it: it owns
// the markup set the window's markup side is made on, keeps the editable
// markup's file open, reads and writes markup files for the window's markup
// commands, registers nothing with the kernel itself but brings the set into
// line with what the kernel document lists, stands between the kernel and
// its storage interface, and hears the window's background colour. The
// control's CMarkupFileManager derives from it.
//
// Markup documents are named in the set by the local path of their file
// (UTF-8), a new one by "NewMarkup<n>".

#include <crvkrnl.h>

#include <cstdint>
#include <string>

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

    // ---- Markup files ----

    // A new editable markup of one layer for the view's document, one page
    // per document page, made the kernel document's markup; its name out.
    // False without a document.
    virtual bool NewMarkup(const std::string& layerName, const std::string& author, std::string& name) = 0;
    // Reads the file into the set (review) or makes it the editable markup,
    // keeping its file open; a path the set holds is not read again. False,
    // with the user told why, when the file cannot be opened or read.
    virtual bool OpenMarkup(const std::string& path, bool editable) = 0;
    // Reads the editable markup again from its file, losing its changes.
    virtual void ReloadEditableMarkup() = 0;
    // Writes the editable markup into its file: false, the file keeping its
    // old bytes, when it could not be written.
    virtual bool SaveMarkup() = 0;
    // Writes the editable markup into the file (made when missing, never
    // emptied first), then makes it the editable markup's file and name.
    // False, with the binding, the modified state and an existing file as
    // they were and a made file removed again, when it cannot be written or
    // when another markup holds it (IsHeldByAnother).
    virtual bool SaveMarkupAs(const std::string& path) = 0;
    // The path names a markup the set holds other than the editable one, or
    // that file by another path, or a markup open in another control.
    virtual bool IsHeldByAnother(const std::string& path) const = 0;
    // Whether the file at path is no longer the one the editable markup was
    // read from or last saved to (another program wrote or replaced it), so
    // that a save would lose its bytes. False when nothing is there.
    virtual bool EditableFileChanged(const std::string& path) const
    {
        (void)path;
        return false;
    }
    // Closes the set's documents that the kernel document no longer lists
    // and reads those it lists but the set lacks; a listed markup file that
    // cannot be read leaves the kernel document.
    virtual void SyncMarkupsWithDocument() = 0;

    // The names the editable markup was opened under: the local file and
    // the name asked for (a path or a URL).
    virtual void AddMarkupName(const std::string& localName, const std::string& remoteName) = 0;
    virtual void SetLocalMarkupName(const std::string& name) = 0;
    // The first local name; false, the name unchanged, when none is listed.
    virtual bool GetEditableMarkupName(std::string& name) const = 0;
    virtual void ClearMarkupNames() = 0;

    // The set's editable document: its name, and whether it was never read
    // from or saved to a file. False without one.
    virtual bool GetEditableMarkupPath(std::string& name) const = 0;
    virtual bool GetEditableMarkupInfo(std::string& name, bool& unsaved) const = 0;
    virtual bool IsMarkupModified() const = 0;

    // What the format-driver hosts reach through the view: a value a driver
    // keeps, and one office page rendered to a metafile (1 or 0; the result
    // record's first 260 bytes receive the metafile's path).
    virtual int32_t GetDriverValue() const = 0;
    virtual void SetDriverValue(int32_t value) = 0;
    virtual int RenderOfficePage(const char* fileName, int pageIndex, void* pageResult) = 0;
};
