#pragma once

// Overlay images: separate raster or metafile files laid over a page of a
// kernel document, kept in one registry per process and shared by every
// view. The kernel registers them through the storage interface while it
// loads a drawing, and in storage mode sends a driver's raster to them.
//
// An image is read at its first draw: an enhanced metafile directly, any
// other file by the driver crvdrv.ini names for its extension in
// [idrivers], run through the direct loader while the kernel's raster
// output goes to this image. A driver that fails is not tried again; a file
// without a driver is tried again at the next draw. An image refused for
// its size (out of image cache space, or of memory) says so to the view
// it was drawn for, once; so does one that does not fit the budget beside
// the images drawn before it in the same drawing, which is not read again.

#include "pfusrdrv.h"

#include <crvdrv.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class COverlayDrawRequest;
class COverlayEntity;
class CRasterEntity;
class CViewPalette;

// One palette entry as the kernel and the drivers hand it over.
struct OverlayPaletteEntry
{
    int32_t red, green, blue; // 0 to 255
};

// The entities of one page of an image, drawn in list order.
class COverlayPage
{
public:
    COverlayPage();
    virtual ~COverlayPage();
    COverlayPage(const COverlayPage&) = delete;
    COverlayPage& operator=(const COverlayPage&) = delete;

    void AddEntity(std::unique_ptr<COverlayEntity> entity);
    const std::vector<std::unique_ptr<COverlayEntity>>& GetEntities() const { return m_entities; }
    // The first raster entity (colour or bi-level), or null.
    CRasterEntity* FindRasterEntity() const;
    // Each entity's begin-draw, draw and end-draw.
    void Draw(COverlayDrawRequest& request);

private:
    std::string m_name;
    std::vector<std::unique_ptr<COverlayEntity>> m_entities;
};

class COverlayImage
{
public:
    static constexpr int kMaxPaletteEntries = 256;
    // Content flags.
    static constexpr int kHasPicture = 2;

    // An image of the file with one empty page; an unnamed one (no file)
    // gets no page.
    COverlayImage(std::string fileName, int id, bool deleteOnClose, bool withPage = true);
    // Removes the file when the image was registered delete-on-close.
    virtual ~COverlayImage();
    COverlayImage(const COverlayImage&) = delete;
    COverlayImage& operator=(const COverlayImage&) = delete;

    const std::string& GetFileName() const { return m_fileName; }
    int GetId() const { return m_id; }
    bool GetDeleteOnClose() const { return m_deleteOnClose; }
    bool IsLoaded() const { return m_loaded; }
    bool IsLoadable() const { return m_loadable; }
    int GetContentFlags() const { return m_contentFlags; }
    const FFImageHeader& GetHeader() const { return m_header; }

    // The main image name of the document the image was last drawn for.
    const std::string& GetDocumentName() const { return m_documentName; }
    void SetDocumentName(std::string name) { m_documentName = std::move(name); }
    // The views that registered the image; each raise and lower gives the
    // count after it.
    int GetUseCount() const { return m_useCount; }
    int IncrementUseCount() { return ++m_useCount; }
    int DecrementUseCount() { return --m_useCount; }

    COverlayPage* AddPage();
    // The page at the 0-based index, or null.
    COverlayPage* GetPage(int index) const;
    int GetPageCount() const { return int(m_pages.size()); }

    // A raster entity appended to the page (colour, nearest row only, when
    // the image has a palette); null without that page.
    CRasterEntity* CreateRasterEntity(int pageIndex);
    // The file's metafile appended to the page: false when the file is not
    // a metafile or the page does not exist.
    bool LoadMetafile(const std::string& fileName, int pageIndex);
    CRasterEntity* FindRasterEntity(int pageIndex) const;

    // Copies count entries, at most 256; none for a null list.
    void SetPalette(const OverlayPaletteEntry* entries, int count);
    const OverlayPaletteEntry* GetPalette() const { return m_palette; }
    int GetPaletteCount() const { return m_paletteCount; }

    // One packed scanline, and the raster's size, for the page's raster
    // entity (made when there is none): 1, or 0 without the page.
    int AddScanline(const uint8_t* data, int length, int pageIndex);
    int SetRasterSize(int pixelsPerScanline, int scanlineCount, int pageIndex);
    // A raster in palette colours on page 0.
    bool HasIndexedRaster() const;

    // Reads the file (see above): whether the image is loaded.
    bool Load();
    // The load code of the driver's refusal, or of a raster whose size was
    // refused; 0 while none was.
    int GetRefusal() const { return m_refusal; }
    // Lets what was read go, to be read again from the file at the next draw.
    void LetGo();
    // The memory what was read takes (its rasters' scanlines), and when it
    // was last drawn (a count that only grows).
    size_t GetHeldBytes() const { return m_heldBytes; }
    uint64_t GetLastDrawn() const { return m_lastDrawn; }
    // Loads the image when it is not (the view's drawing is off meanwhile)
    // and draws the request's page with the image's palette mapped onto the
    // request's view palette.
    void Draw(COverlayDrawRequest& request);
    // The view-palette index of each palette entry, made again when the
    // view palette or its number of colours changed.
    void MapPalette(CViewPalette* palette);
    const uint8_t* GetIndexMap() const { return m_indexMap; }

private:
    FFImageHeader m_header = {};
    OverlayPaletteEntry m_palette[kMaxPaletteEntries] = {};
    int m_paletteCount = 0;
    uint8_t m_indexMap[kMaxPaletteEntries] = {};
    CViewPalette* m_mappedPalette = nullptr;
    int m_mappedColors = 0;
    bool m_loaded = false;
    bool m_loadable = true;
    int m_refusal = 0;
    bool m_refusalTold = false;
    int m_contentFlags = 0;
    std::string m_fileName;
    std::string m_documentName;
    int m_id;
    CDirectDriver m_loader;
    int m_useCount = 0;
    bool m_deleteOnClose;
    std::vector<std::unique_ptr<COverlayPage>> m_pages;
    size_t m_heldBytes = 0;
    uint64_t m_lastDrawn = 0;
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
    // An image without file or page.
    int AddUnnamed();
    COverlayImage* FindById(int id) const;
    // The first image of the file name, exactly; null when none.
    COverlayImage* FindByName(const std::string& fileName) const;
    // Takes the image out and destroys it; nothing for an unknown identifier.
    void RemoveById(int id);
    // Keeps what the loaded images hold within the budget, the image being
    // drawn aside: those least recently drawn are let go first, but not
    // those the view's drawing under way drew. False when the image being
    // drawn does not fit beside those: it is to be refused, not let go and
    // read again at every drawing.
    bool LetGoPastBudget(const COverlayImage* drawing);
    // A view's drawing begins and ends (COverlayDrawing).
    void BeginDrawing();
    void EndDrawing() { m_drawing = false; }
    // The draws so far, counted over every image.
    uint64_t CountDraw() { return ++m_draws; }
    // What the loaded images may hold, in bytes (tests lower it).
    void SetHeldBudget(size_t bytes) { m_heldBudget = bytes; }
    void RemoveByName(const std::string& fileName);
    // The first image after the given one (from the first when none) whose
    // document name is the name, exactly: stored in image, its identifier
    // returned; 0 when there is none.
    int NextByDocumentName(COverlayImage*& image, const std::string& documentName) const;

private:
    std::vector<std::unique_ptr<COverlayImage>> m_images;
    // The images by identifier: a sheet's overlay articles each look theirs up.
    std::unordered_map<int, COverlayImage*> m_byId;
    int m_nextId = 1;
    // As much as the kernel lets the sheets no view shows keep: the rasters
    // a sheet embeds go with their sheet's budget, not with the view.
    size_t m_heldBudget = size_t(256) << 20;
    uint64_t m_draws = 0;
    // Within a view's drawing: the draws from m_drawingFrom on are its own.
    bool m_drawing = false;
    uint64_t m_drawingFrom = 0;
};

// The images a view draws while this lives are its drawing's: those past
// the budget beside them are refused once rather than let go in turn.
class COverlayDrawing
{
public:
    COverlayDrawing();
    ~COverlayDrawing();
    COverlayDrawing(const COverlayDrawing&) = delete;
    COverlayDrawing& operator=(const COverlayDrawing&) = delete;
};

// The process's registry, made on first use; deleting it destroys every image.
COverlayImageRegistry* GetOverlayImageRegistry();
void DeleteOverlayImageRegistry();
