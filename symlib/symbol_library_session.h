#pragma once

// One drawing opened through the toolkit for the length of one call: the
// toolkit started, the drawing loaded, its header copied and a view of it
// handed to the vectorizer. Closing (or leaving the scope) frees it all but
// the drawing, which stays loaded for the next session while its file keeps
// its path, device, inode, size and modification time.

#include "opendwg.h"

#include <unordered_map>
#include <vector>

class CSymbolLibrarySession
{
public:
    static constexpr size_t kPathSize = 256;

    CSymbolLibrarySession() = default;
    ~CSymbolLibrarySession() { Close(); }
    CSymbolLibrarySession(const CSymbolLibrarySession&) = delete;
    CSymbolLibrarySession& operator=(const CSymbolLibrarySession&) = delete;

    // 1 when the drawing loaded; refuses a second drawing, and paths that are
    // null, empty or longer than kPathSize - 1 bytes.
    int Open(const char* initFile, const char* drawing);
    // 1 when a drawing was open.
    int Close();
    // Fits the device rectangle to the collector's extents and hands the
    // view to the toolkit. The view shows the header's extents of the space
    // the drawing selects, or viewExtents when given.
    void SetupView(const double* viewExtents = nullptr);
    void InstallGeometryCallbacks();
    void InstallOverlayCallbacks();
    bool IsSymbolBlock(const void* blockHeader);
    bool BlockHasDrawables(const void* blockHeader);

    DwgDrawing* Drawing() const { return m_drawing; }
    const unsigned char* Header() const { return m_header; }

private:
    // What one walk over a block's entities found.
    struct BlockContents
    {
        bool drawable = false;
        std::vector<DwgHandle> inserted;
    };
    const BlockContents& Contents(DwgHandle block);

    char m_drawingPath[kPathSize] = {};
    char m_initPath[kPathSize] = {};
    DwgDrawing* m_drawing = nullptr;
    unsigned char m_header[kDwgHeaderSize] = {};
    int m_device[4] = {0, 0, 0, 0};
    unsigned char m_view[kDwgViewRecordSize] = {};
    DwgViewState m_viewState{};
    std::unordered_map<DwgHandle, BlockContents> m_contents;
    std::unordered_map<DwgHandle, bool> m_hasDrawables;
};

// True when text is not null and fits a field of size bytes with its
// terminator.
bool FitsField(const char* text, size_t size);

// Starts the toolkit quietly (its messages are not for our callers' users);
// false when it does not start.
bool StartToolkit(const char* initFile);
