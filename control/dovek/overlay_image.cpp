// Overlay images and their registry.

#include "overlay_image.h"

#include <msvcrt.h>

#include <algorithm>
#include <cstring>
#include <utility>

static_assert(sizeof(OverlayPaletteEntry) == 12, "the kernel's palette entries are three 32-bit integers");

namespace
{
COverlayImageRegistry* s_registry = nullptr;
} // namespace

// ---- COverlayImage ----

COverlayImage::COverlayImage(std::string fileName, int id, bool deleteOnClose)
    : m_fileName(std::move(fileName)), m_id(id), m_deleteOnClose(deleteOnClose)
{
}

COverlayImage::~COverlayImage()
{
    // Rasters a driver wrote out for the kernel are nobody else's to remove.
    if (m_deleteOnClose && !m_fileName.empty())
        _unlink(m_fileName.c_str());
}

void COverlayImage::SetPalette(const OverlayPaletteEntry* entries, int count)
{
    m_paletteCount = entries != nullptr ? std::clamp(count, 0, kMaxPaletteEntries) : 0;
    if (m_paletteCount > 0)
        std::memcpy(m_palette, entries, sizeof(OverlayPaletteEntry) * size_t(m_paletteCount));
}

int COverlayImage::AddScanline(const uint8_t*, int, int)
{
    return 0;
}

int COverlayImage::SetRasterSize(int, int, int)
{
    return 0;
}

void COverlayImage::Draw(COverlayDrawRequest&)
{
}

// ---- COverlayImageRegistry ----

COverlayImageRegistry::~COverlayImageRegistry() = default;

int COverlayImageRegistry::Add(const char* fileName, int deleteOnClose)
{
    int id = m_nextId++;
    m_images.push_back(
        std::make_unique<COverlayImage>(fileName != nullptr ? fileName : "", id, deleteOnClose != 0));
    return id;
}

COverlayImage* COverlayImageRegistry::FindById(int id) const
{
    for (const auto& image : m_images)
        if (image->GetId() == id)
            return image.get();
    return nullptr;
}

void COverlayImageRegistry::RemoveById(int id)
{
    auto found = std::find_if(m_images.begin(), m_images.end(),
                              [id](const auto& image) { return image->GetId() == id; });
    if (found != m_images.end())
        m_images.erase(found);
}

int COverlayImageRegistry::NextByDocumentName(COverlayImage*& image, const std::string& documentName) const
{
    auto next = m_images.begin();
    if (image != nullptr)
    {
        next = std::find_if(m_images.begin(), m_images.end(), [image](const auto& i) { return i.get() == image; });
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
    if (s_registry == nullptr)
        s_registry = new COverlayImageRegistry;
    return s_registry;
}

void DeleteOverlayImageRegistry()
{
    delete s_registry;
    s_registry = nullptr;
}
