// Overlay images, their pages and their registry.

#include "overlay_image.h"

#include "draw/overlay_draw_request.h"
#include "draw/view_palette.h"
#include "kern.h"
#include "overlay/RasterEntity.h"
#include "overlay/metafile_entity.h"
#include "paths.h"
#include "view/kern_view_messages.h"

#include <crvdrv.h>
#include <msvcrt.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <utility>

// SetPalette copies the kernel's entries with one memcpy, so this struct must have their layout,
// three 32-bit integers each.
static_assert(sizeof(OverlayPaletteEntry) == 12, "the kernel's palette entries are three 32-bit integers");

namespace
{

// Made by GetOverlayImageRegistry on first use and set back to null by DeleteOverlayImageRegistry.
COverlayImageRegistry* s_registry = nullptr;

// Only these two load codes make Draw post WM_KERNVIEW_IMAGE_REFUSED to the view.
bool RefusedForSize(int status)
{
    return status == FF_OUT_OF_CACHE || status == FF_OUT_OF_MEMORY;
}

bool IsMetafileExtension(const char* extension)
{
    // The extension comes without its dot and is matched ignoring case, so "WMF" and "Emf" count
    // too.
    return strcasecmp(extension, "wmf") == 0 || strcasecmp(extension, "emf") == 0;
}

// The library of an [idrivers] value: from its third character to the
// first comma; empty when the value names none.
std::string DriverLibrary(const char* value)
{
    // A value of two characters or fewer gives an empty name; for "12lib,3" the copy is "lib,3"
    // and the result "lib"; with no comma, find gives npos and substr keeps the whole rest.
    if (std::strlen(value) <= 2)
        return {};
    std::string library = value + 2;
    return library.substr(0, library.find(','));
}

} // namespace

// ---- COverlayPage ----

COverlayPage::COverlayPage() = default;

COverlayPage::~COverlayPage() = default;

void COverlayPage::AddEntity(std::unique_ptr<COverlayEntity> entity)
{
    // The page owns the entity from here; the order of adding is the order Page::Draw uses.
    m_entities.push_back(std::move(entity));
}

CRasterEntity* COverlayPage::FindRasterEntity() const
{
    // The static_cast rests on these two modes being set only on CRasterEntity objects; an entity
    // of any other mode is passed over.
    for (const auto& entity : m_entities)
        if (entity->GetMode() == COverlayEntity::kColorRaster ||
            entity->GetMode() == COverlayEntity::kBiLevelRaster)
            return static_cast<CRasterEntity*>(entity.get());
    return nullptr;
}

void COverlayPage::Draw(COverlayDrawRequest& request)
{
    // Each entity's BeginDraw runs right before its own Draw and EndDraw right after, so a rotated
    // entity can send its drawing to an off-screen bitmap and turn it into the target before the
    // next entity draws.
    for (const auto& entity : m_entities)
    {
        entity->BeginDraw(request);
        entity->Draw(request);
        entity->EndDraw(request);
    }
}

// ---- COverlayImage ----

COverlayImage::COverlayImage(std::string fileName, int id, bool deleteOnClose, bool withPage)
    : m_fileName(std::move(fileName)), m_id(id), m_deleteOnClose(deleteOnClose)
{
    // AddUnnamed passes false, so such an image has no page and GetPage(0) gives null until
    // AddPage or LetGo makes one.
    if (withPage)
        AddPage();
}

COverlayImage::~COverlayImage()
{
    m_pages.clear();
    // Rasters a driver wrote out for the kernel are nobody else's to remove.
    if (m_deleteOnClose && !m_fileName.empty())
        _unlink(m_fileName.c_str());
}

COverlayPage* COverlayImage::AddPage()
{
    // The page lives in its own allocation, so the returned pointer stays valid when the vector
    // grows.
    m_pages.push_back(std::make_unique<COverlayPage>());
    return m_pages.back().get();
}

COverlayPage* COverlayImage::GetPage(int index) const
{
    // The sign is checked before the cast to size_t, so a negative index cannot wrap to a huge
    // one.
    return index >= 0 && size_t(index) < m_pages.size() ? m_pages[size_t(index)].get() : nullptr;
}

CRasterEntity* COverlayImage::CreateRasterEntity(int pageIndex)
{
    COverlayPage* page = GetPage(pageIndex);
    if (page == nullptr)
        return nullptr;
    auto entity = std::make_unique<CRasterEntity>();
    // The mode is chosen once, when the entity is made: a palette set after the first scanline of
    // the page does not change it.
    if (m_paletteCount > 0)
    {
        entity->SetMode(COverlayEntity::kColorRaster);
        entity->SetDrawAll(0);
    }
    CRasterEntity* made = entity.get();
    page->AddEntity(std::move(entity));
    m_contentFlags |= kHasPicture;
    return made;
}

bool COverlayImage::LoadMetafile(const std::string& fileName, int pageIndex)
{
    COverlayPage* page = GetPage(pageIndex);
    // The entity is made before the page is checked; on failure it is destroyed here with whatever
    // metafile it got.
    auto entity = std::make_unique<CMetafileEntity>();
    if (page == nullptr || !entity->LoadFile(fileName.c_str()))
        return false;
    page->AddEntity(std::move(entity));
    m_contentFlags |= kHasPicture;
    return true;
}

CRasterEntity* COverlayImage::FindRasterEntity(int pageIndex) const
{
    COverlayPage* page = GetPage(pageIndex);
    return page != nullptr ? page->FindRasterEntity() : nullptr;
}

void COverlayImage::SetPalette(const OverlayPaletteEntry* entries, int count)
{
    // A null list gives 0 whatever the count; a count of 300 is cut to 256 and -5 to 0.
    m_paletteCount = entries != nullptr ? std::clamp(count, 0, kMaxPaletteEntries) : 0;
    if (m_paletteCount > 0)
        std::memcpy(m_palette, entries, sizeof(OverlayPaletteEntry) * size_t(m_paletteCount));
}

int COverlayImage::AddScanline(const uint8_t* data, int length, int pageIndex)
{
    // The first call for a page makes its raster entity; every later call adds to that one.
    CRasterEntity* raster = FindRasterEntity(pageIndex);
    if (raster == nullptr)
        raster = CreateRasterEntity(pageIndex);
    if (raster == nullptr)
        return 0;
    raster->AddScanline(data, length);
    return 1;
}

int COverlayImage::SetRasterSize(int pixelsPerScanline, int scanlineCount, int pageIndex)
{
    CRasterEntity* raster = FindRasterEntity(pageIndex);
    if (raster == nullptr)
        raster = CreateRasterEntity(pageIndex);
    if (raster == nullptr)
        return 0;
    // A negative size is no size: nothing is drawn.
    raster->SetRasterSize(uint32_t(std::max(pixelsPerScanline, 0)), uint32_t(std::max(scanlineCount, 0)));
    return 1;
}

bool COverlayImage::HasIndexedRaster() const
{
    // Bit 0 of the flags is ignored and any other bit besides kHasPicture makes this false: flags
    // 3 pass, flags 6 do not.
    CRasterEntity* raster = (m_contentFlags & ~1) == kHasPicture ? FindRasterEntity(0) : nullptr;
    return raster != nullptr && raster->GetMode() == COverlayEntity::kColorRaster;
}

bool COverlayImage::Load()
{
    // An image marked unloadable returns its last result with no new attempt.
    if (!m_loadable)
        return m_loaded;
    char extension[kExtBytes] = {};
    SplitPathEx(m_fileName.c_str(), nullptr, nullptr, nullptr, extension);
    // The split may keep the leading dot; the driver key and the metafile check want it without.
    const char* bare = extension[0] == '.' ? extension + 1 : extension;
    if (IsMetafileExtension(bare))
    {
        m_loaded = LoadMetafile(m_fileName, 0);
        // A metafile brings no palette, so MapPalette maps no entries for it.
        m_paletteCount = 0;
        return m_loaded;
    }
    CKern* kern = GetKern();
    // Returning here leaves m_loadable set, so the next draw tries again.
    if (kern == nullptr)
        return m_loaded;
    std::string ini;
    CKern::GetIniPath(ini);
    char value[260] = {};
    GetPrivateProfileStringA("idrivers", bare, "", value, sizeof value, ini.c_str());
    std::string library = DriverLibrary(value);
    if (library.empty())
        return m_loaded;
    CKernStorage* storage = kern->GetStorage();
    // Storage is switched on for this image's identifier only around the driver's run; the path
    // through here always reaches the switch-off below.
    vui_setstorage(1, storage);
    vui_setstoragehandle(m_id);
    m_loader.SetLibraryName(library);
    if (m_loader.Load())
    {
        m_loaded = m_loader.Run(m_fileName.c_str(), &m_header);
        if (!m_loaded)
            m_refusal = m_loader.GetLastStatus();
        // A raster of a size past the limits keeps nothing to draw.
        const CRasterEntity* raster = FindRasterEntity(0);
        if (m_loaded && raster != nullptr && raster->IsRefused())
        {
            m_loaded = false;
            m_refusal = FF_OUT_OF_CACHE;
        }
        if (!m_loaded)
            m_loadable = false;
        m_loader.Unload();
    }
    else
    {
        m_loadable = false;
    }
    vui_setstorage(0, storage);
    return m_loaded;
}

void COverlayImage::LetGo()
{
    // Clearing the pages destroys every entity; one empty page is put back so a later Load has
    // page 0 to fill, while m_loadable is kept so the next draw reads the file again.
    m_pages.clear();
    AddPage();
    m_loaded = false;
    m_contentFlags = 0;
    m_heldBytes = 0;
}

void COverlayImage::Draw(COverlayDrawRequest& request)
{
    COverlayImageRegistry* registry = GetOverlayImageRegistry();
    // The stamp is taken before any load, so this draw already counts as part of a drawing under
    // way.
    m_lastDrawn = registry->CountDraw();
    if (!m_loaded)
    {
        // The view's drawing goes off while a driver loads an image, and on again.
        if (request.window != nullptr)
            SendMessageA(request.window, WM_KERNVIEW_DRAWING_OFF, 0, 0);
        Load();
        if (request.window != nullptr)
            SendMessageA(request.window, WM_KERNVIEW_DRAWING_ON, 0, 0);
        if (m_loaded)
        {
            m_heldBytes = 0;
            // Only raster entities of every page are counted; a metafile entity adds nothing.
            for (const auto& page : m_pages)
                for (const auto& entity : page->GetEntities())
                    if (entity->GetMode() == COverlayEntity::kColorRaster ||
                        entity->GetMode() == COverlayEntity::kBiLevelRaster)
                        m_heldBytes += static_cast<const CRasterEntity&>(*entity).HeldBytes();
            // When the new image cannot fit beside those kept, what was just read is dropped and
            // the image is marked unloadable, so it is not read and refused again at every draw.
            if (!registry->LetGoPastBudget(this))
            {
                LetGo();
                m_loadable = false;
                m_refusal = FF_OUT_OF_CACHE;
            }
        }
        if (!m_loaded)
        {
            // Told after the paint, not inside it.
            if (RefusedForSize(m_refusal) && !m_refusalTold && request.window != nullptr)
                m_refusalTold =
                    PostMessageA(request.window, WM_KERNVIEW_IMAGE_REFUSED, WPARAM(m_refusal), 0) != FALSE;
            return;
        }
    }
    MapPalette(request.palette);
    const uint8_t* savedMap = request.colorMap;
    // The request points at this image's index map only while its page draws; the caller's map is
    // put back afterwards.
    request.colorMap = m_indexMap;
    if (COverlayPage* page = GetPage(request.pageIndex))
        page->Draw(request);
    request.colorMap = savedMap;
}

void COverlayImage::MapPalette(CViewPalette* palette)
{
    // A null palette keeps the map made before; the same palette with the same number of used
    // colours needs no new mapping.
    if (palette == nullptr || (palette == m_mappedPalette && palette->GetUsedCount() == m_mappedColors))
        return;
    for (int i = 0; i < m_paletteCount; ++i)
    {
        const OverlayPaletteEntry& entry = m_palette[i];
        // Each channel is kept to its low byte, so 256 becomes 0.
        COLORREF color = RGB(entry.red & 0xFF, entry.green & 0xFF, entry.blue & 0xFF);
        m_indexMap[i] = uint8_t(palette->FindNearest(color));
    }
    m_mappedPalette = palette;
    m_mappedColors = palette->GetUsedCount();
}

// ---- COverlayImageRegistry ----

COverlayImageRegistry::~COverlayImageRegistry() = default;

int COverlayImageRegistry::Add(const char* fileName, int deleteOnClose)
{
    // Identifiers only grow and are never reused, so 0 is free to mean none in NextByDocumentName.
    int id = m_nextId++;
    m_images.push_back(
        std::make_unique<COverlayImage>(fileName != nullptr ? fileName : "", id, deleteOnClose != 0));
    // The map holds a raw pointer to the image the vector owns; RemoveById erases both together.
    m_byId[id] = m_images.back().get();
    return id;
}

int COverlayImageRegistry::AddUnnamed()
{
    int id = m_nextId++;
    m_images.push_back(std::make_unique<COverlayImage>("", id, false, false));
    m_byId[id] = m_images.back().get();
    return id;
}

COverlayImage* COverlayImageRegistry::FindById(int id) const
{
    auto found = m_byId.find(id);
    return found != m_byId.end() ? found->second : nullptr;
}

COverlayImage* COverlayImageRegistry::FindByName(const std::string& fileName) const
{
    for (const auto& image : m_images)
        if (image->GetFileName() == fileName)
            return image.get();
    return nullptr;
}

void COverlayImageRegistry::RemoveById(int id)
{
    // Erasing the vector's element destroys the image, which removes its file when it is
    // delete-on-close.
    auto found = std::find_if(m_images.begin(), m_images.end(),
                              [id](const auto& image) { return image->GetId() == id; });
    if (found != m_images.end())
    {
        m_byId.erase(id);
        m_images.erase(found);
    }
}

void COverlayImageRegistry::RemoveByName(const std::string& fileName)
{
    if (COverlayImage* image = FindByName(fileName))
        RemoveById(image->GetId());
}

bool COverlayImageRegistry::LetGoPastBudget(const COverlayImage* drawing)
{
    size_t held = 0;
    size_t kept = drawing->GetHeldBytes();
    std::vector<COverlayImage*> others;
    for (const auto& image : m_images)
        if (image->IsLoaded())
        {
            // Held counts the image being drawn too, since it is loaded by the time Draw calls
            // this.
            held += image->GetHeldBytes();
            if (image.get() == drawing)
                continue;
            // Outside a drawing every other loaded image may be let go; inside one, those stamped
            // from m_drawingFrom on are kept.
            if (m_drawing && image->GetLastDrawn() >= m_drawingFrom)
                kept += image->GetHeldBytes();
            else
                others.push_back(image.get());
        }
    if (held <= m_heldBudget)
        return true;
    if (kept > m_heldBudget)
        return false;
    // Least recently drawn first. Example: budget 100, drawn image 40, A 30 drawn in this drawing,
    // B 50 at draw 3, C 20 at draw 5: held 140, kept 70, so B goes and held falls to 90.
    std::sort(others.begin(), others.end(),
              [](const COverlayImage* a, const COverlayImage* b)
              { return a->GetLastDrawn() < b->GetLastDrawn(); });
    for (COverlayImage* image : others)
    {
        // Checked before each let-go, so only as many images go as the budget needs.
        if (held <= m_heldBudget)
            break;
        held -= image->GetHeldBytes();
        image->LetGo();
    }
    return true;
}

void COverlayImageRegistry::BeginDrawing()
{
    m_drawing = true;
    // The next CountDraw returns exactly this value: with 10 draws so far, the drawing's first
    // draw is stamped 11 and counts as its own.
    m_drawingFrom = m_draws + 1;
}

COverlayDrawing::COverlayDrawing()
{
    GetOverlayImageRegistry()->BeginDrawing();
}

COverlayDrawing::~COverlayDrawing()
{
    // Drawing ends here even if an enclosing COverlayDrawing still lives, since the registry keeps
    // one flag and no depth.
    GetOverlayImageRegistry()->EndDrawing();
}

int COverlayImageRegistry::NextByDocumentName(COverlayImage*& image, const std::string& documentName) const
{
    auto next = m_images.begin();
    if (image != nullptr)
    {
        next = std::find_if(m_images.begin(), m_images.end(),
                            [image](const auto& i) { return i.get() == image; });
        // When the given image is not in the list, the search starts at the end and gives 0.
        if (next != m_images.end())
            ++next;
    }
    for (; next != m_images.end(); ++next)
    {
        if ((*next)->GetDocumentName() == documentName)
        {
            image = next->get();
            return image->GetId();
        }
    }
    image = nullptr;
    return 0;
}

COverlayImageRegistry* GetOverlayImageRegistry()
{
    // After DeleteOverlayImageRegistry, the next call makes a new, empty registry.
    if (s_registry == nullptr)
        s_registry = new COverlayImageRegistry;
    return s_registry;
}

void DeleteOverlayImageRegistry()
{
    // Destroying the registry destroys every image, so delete-on-close files are removed here.
    delete s_registry;
    s_registry = nullptr;
}
