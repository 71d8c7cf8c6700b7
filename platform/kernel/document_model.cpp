// Loaders and the small helpers of the document model.

#include "document_model.h"

#include "crvkrnl.h"
#include "driver_p.h"
#include "ktd_reader.h"
#include "standin.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

#include <unistd.h>

namespace crv
{

namespace
{

// The room one freed image left, the largest up to a limit: the limit is
// what a process may hold for an image it does not have.
constexpr size_t kSpareRoomBytes = 16u << 20;

// Set once the room below is destroyed (at exit, or when the kernel's
// library is unloaded): images freed after it keep their memory to
// themselves. Never destroyed itself.
std::atomic<bool> g_spareGone{false};

struct SpareRoom
{
    ~SpareRoom() { g_spareGone = true; }

    std::mutex lock;
    std::vector<double, CRoomAllocator<double>> coords;
    std::vector<Primitive, CRoomAllocator<Primitive>> primitives;
};

// Constant-initialised, so there for the first image whenever it is made;
// destroyed with the library, so that no room outlives it.
SpareRoom g_spare;

SpareRoom* Spare()
{
    return g_spareGone ? nullptr : &g_spare;
}

template <class T>
void LeaveRoom(std::vector<T, CRoomAllocator<T>>& spare, std::vector<T, CRoomAllocator<T>>& room)
{
    if (room.capacity() > spare.capacity() && room.capacity() * sizeof(T) <= kSpareRoomBytes)
    {
        room.clear();
        spare.swap(room); // the smaller goes with the image
    }
}

template <class T>
void TakeRoom(std::vector<T, CRoomAllocator<T>>& spare, std::vector<T, CRoomAllocator<T>>& room, size_t count)
{
    // Not for much less than it holds: the image would keep the rest.
    if (room.empty() && room.capacity() < count && spare.capacity() >= count && spare.capacity() / 4 <= count)
        room.swap(spare);
}


std::vector<std::unique_ptr<CDocumentLoader>>& Loaders()
{
    static std::vector<std::unique_ptr<CDocumentLoader>> loaders = []
    {
        std::vector<std::unique_ptr<CDocumentLoader>> list;
        list.push_back(MakeKtdLoader());
        list.push_back(MakeDriverLoader());
        return list;
    }();
    return loaders;
}

} // namespace

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept
{
    if (this != &other)
    {
        Remove();
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

void TemporaryFile::Remove()
{
    if (!m_path.empty())
        ::unlink(m_path.c_str());
    m_path.clear();
}

int Document::Kinds() const
{
    int kinds = 0;
    for (const auto& page : pages)
        for (const auto& image : page->images)
            kinds |= image->kind;
    return kinds;
}

void AddDocumentLoader(std::unique_ptr<CDocumentLoader> loader)
{
    auto& loaders = Loaders();
    loaders.insert(loaders.begin(), std::move(loader));
}

CDocumentLoader* FindDocumentLoader(const Kernel& kernel, const std::string& type)
{
    if (type.empty())
        return nullptr;
    for (const auto& loader : Loaders())
        if (loader->Reads(kernel, type))
            return loader.get();
    return nullptr;
}

std::string TypeOfExtension(const std::string& extension)
{
    std::string type;
    for (char c : extension)
    {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return "";
        type += char(std::toupper(static_cast<unsigned char>(c)));
    }
    return type.size() < VUI_TYPE_SIZE ? type : "";
}

std::string ExtensionOfPath(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return path.substr(dot + 1);
}

void* AllocateRoom(size_t bytes)
{
    void* block = StandInAllocateLargeBlock(bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void FreeRoom(void* block, size_t bytes) noexcept
{
    StandInFreeLargeBlock(block, bytes);
}

namespace
{

void LeaveImageRoom(Image& image)
{
    SpareRoom* spare = Spare();
    if (!spare)
        return;
    std::vector<Primitive, CRoomAllocator<Primitive>>* largest = nullptr;
    for (Layer& layer : image.layers)
        if (!largest || layer.primitives.capacity() > largest->capacity())
            largest = &layer.primitives;
    std::lock_guard<std::mutex> lock(spare->lock);
    LeaveRoom(spare->coords, image.coords);
    if (largest)
        LeaveRoom(spare->primitives, *largest);
}

template <class Vector>
size_t RoomOf(const Vector& vector)
{
    return vector.capacity() * sizeof(typename Vector::value_type);
}

} // namespace

Image::~Image()
{
    LeaveImageRoom(*this);
}

size_t Raster::HeldBytes() const
{
    return RoomOf(palette) + RoomOf(rowStart) + RoomOf(runBlocks) + RoomOf(packedAt) + RoomOf(packedBlocks) +
           blockBytes;
}

size_t Image::HeldBytes() const
{
    size_t bytes = RoomOf(coords) + RoomOf(layers) + RoomOf(colours) + RoomOf(texts) + RoomOf(hotspots) +
                   RoomOf(overlays);
    for (const Layer& layer : layers)
        bytes += RoomOf(layer.primitives) + layer.name.capacity();
    for (const TextItem& text : texts)
        bytes += RoomOf(text.text) + text.face.capacity() + RoomOf(text.items);
    for (const Hotspot& hotspot : hotspots)
        bytes += hotspot.target.capacity() + hotspot.label.capacity();
    for (const OverlayReference& overlay : overlays)
        bytes += overlay.file.capacity();
    if (raster)
        bytes += sizeof(Raster) + raster->HeldBytes();
    return bytes;
}

void Image::LetGo()
{
    LeaveImageRoom(*this);
    for (Layer& layer : layers)
        decltype(layer.primitives)().swap(layer.primitives);
    decltype(coords)().swap(coords);
    decltype(colours)().swap(colours);
    decltype(texts)().swap(texts);
    decltype(hotspots)().swap(hotspots);
    // The overlays stay, for their identifiers; the files no storage object
    // took are written again.
    for (OverlayReference& overlay : overlays)
        overlay.owned = TemporaryFile();
    raster.reset();
    pending = true;
}

void ReserveCoordinates(std::vector<double, CRoomAllocator<double>>& coords, size_t count)
{
    if (SpareRoom* spare = Spare())
    {
        std::lock_guard<std::mutex> lock(spare->lock);
        TakeRoom(spare->coords, coords, count);
    }
    coords.reserve(count);
}

void ReservePrimitives(std::vector<Primitive, CRoomAllocator<Primitive>>& primitives, size_t count)
{
    if (SpareRoom* spare = Spare())
    {
        std::lock_guard<std::mutex> lock(spare->lock);
        TakeRoom(spare->primitives, primitives, count);
    }
    primitives.reserve(count);
}

} // namespace crv
