#pragma once

// Overlay images: separate raster or metafile files laid over a page of a
// kernel document, kept in one registry per process and shared by every
// view. The kernel registers them through the storage interface while it
// loads a drawing, and in storage mode sends a driver's raster to them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class COverlayDrawRequest;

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

    // The main image name of the document the image was last drawn for.
    const std::string& GetDocumentName() const { return m_documentName; }
    void SetDocumentName(std::string name) { m_documentName = std::move(name); }
    // The views that registered the image; each raise and lower gives the
    // count after it.
    int GetUseCount() const { return m_useCount; }
    int IncrementUseCount() { return ++m_useCount; }
    int DecrementUseCount() { return --m_useCount; }

    // One packed scanline, and the raster's size, for the page's raster; 0
    // when the image has no raster to take them.
    int AddScanline(const uint8_t* data, int length, int pageIndex);
    int SetRasterSize(int pixelsPerScanline, int scanlineCount, int pageIndex);

    // Draws the image's page as the request asks; an image without pages
    // draws nothing.
    void Draw(COverlayDrawRequest& request);

private:
    OverlayPaletteEntry m_palette[kMaxPaletteEntries] = {};
    int m_paletteCount = 0;
    std::string m_fileName;
    std::string m_documentName;
    int m_useCount = 0;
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
    // The first image after the given one (from the first when none) whose
    // document name is the name, exactly: stored in image, its identifier
    // returned; 0 when there is none.
    int NextByDocumentName(COverlayImage*& image, const std::string& documentName) const;

private:
    std::vector<std::unique_ptr<COverlayImage>> m_images;
    int m_nextId = 1;
};

// The process's registry, made on first use; deleting it destroys every image.
COverlayImageRegistry* GetOverlayImageRegistry();
void DeleteOverlayImageRegistry();
