#pragma once

// Overlay images: separate raster or metafile files laid over a page of a
// kernel document, kept in one registry per process and shared by every
// view. The kernel registers them through the storage interface while it
// loads a drawing, and in storage mode sends a driver's raster to them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One palette entry as the kernel and the drivers hand it over.
struct OverlayPaletteEntry
{
    int32_t red, green, blue; // 0 to 255
};

class COverlayImage
{
public:
    static constexpr int kMaxPaletteEntries = 256;

    COverlayImage(std::string fileName, int id, bool deleteOnClose);
    // Removes the file when the image was registered delete-on-close.
    virtual ~COverlayImage();
    COverlayImage(const COverlayImage&) = delete;
    COverlayImage& operator=(const COverlayImage&) = delete;

    const std::string& GetFileName() const { return m_fileName; }
    int GetId() const { return m_id; }
    bool GetDeleteOnClose() const { return m_deleteOnClose; }

    // Copies count entries, at most 256; none for a null list.
    void SetPalette(const OverlayPaletteEntry* entries, int count);
    const OverlayPaletteEntry* GetPalette() const { return m_palette; }
    int GetPaletteCount() const { return m_paletteCount; }

    // One packed scanline, and the raster's size, for the page's raster; 0
    // when the image has no raster to take them.
    int AddScanline(const uint8_t* data, int length, int pageIndex);
    int SetRasterSize(int pixelsPerScanline, int scanlineCount, int pageIndex);

private:
    OverlayPaletteEntry m_palette[kMaxPaletteEntries] = {};
    int m_paletteCount = 0;
    std::string m_fileName;
    int m_id;
    bool m_deleteOnClose;
};

class COverlayImageRegistry
{
public:
    COverlayImageRegistry() = default;
    // Destroys every image.
    virtual ~COverlayImageRegistry();
    COverlayImageRegistry(const COverlayImageRegistry&) = delete;
    COverlayImageRegistry& operator=(const COverlayImageRegistry&) = delete;

    // A new image for the file (null counts as empty): its identifier,
    // counted from 1.
    int Add(const char* fileName, int deleteOnClose);
    COverlayImage* FindById(int id) const;
    // Takes the image out and destroys it; nothing for an unknown identifier.
    void RemoveById(int id);

private:
    std::vector<std::unique_ptr<COverlayImage>> m_images;
    int m_nextId = 1;
};

// The process's registry, made on first use; deleting it destroys every image.
COverlayImageRegistry* GetOverlayImageRegistry();
void DeleteOverlayImageRegistry();
