// The resources that modules register, and the calls that read them.

#include "kernel_p.h"
#include "standin_resource.h"
#include "winbase.h"
#include "wingdi.h"
#include "winerror.h"

#include <png.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace
{

// Keeps, per module, the resources registered through the StandInAdd calls, and answers the
// Windows resource calls from them. All state lives in one Resources object whose mutex every
// reader and writer takes. Each module maps to tables of typed byte blobs keyed by type and name,
// numeric string tables, menus and dialogs. Names and types pass through ResourceKey, so an
// integer id and its "#n" spelling reach the same entry. FindResourceA hands out the Resource
// pointer itself, LoadResource passes it back as HGLOBAL, and LockResource and SizeofResource read
// through it once IsLive finds it still registered.
const int kMaxBitmapSide = 8192;

// Its address serves as both HRSRC and HGLOBAL; the unique_ptr keeps that address fixed while the
// map around it changes.
struct Resource
{
    std::vector<BYTE> data;
};

struct ModuleResources
{
    std::map<std::pair<std::string, std::string>, std::unique_ptr<Resource>> typed; // by type and name key
    // Keyed by the numeric id LoadStringA takes, not by ResourceKey.
    std::map<UINT, std::string> strings;
    std::map<std::string, std::vector<StandInMenuItem>> menus;
    std::map<std::string, StandInDialogTemplate> dialogs;
};

struct Resources
{
    // Guards the module map and every table reached through it.
    std::mutex mutex;
    std::map<HMODULE, ModuleResources> modules;
};

// Allocated once and never deleted, so it can still be used while other static objects are being
// destroyed.
Resources& TheResources()
{
    static Resources* resources = new Resources;
    return *resources;
}

// Lookups take a null module as the main module, whereas the registration calls refuse a null
// module.
HMODULE Module(HMODULE module)
{
    return module != nullptr ? module : win32kernel::MainModule();
}

// Finds a typed resource, under the lock; the last error tells a missing one.
Resource* FindTyped(Resources& resources, HMODULE module, LPCSTR name, LPCSTR type)
{
    auto modules = resources.modules.find(Module(module));
    if (modules != resources.modules.end())
    {
        // Type first, then name: AddBytes builds its key in the same order, and the two must
        // match.
        auto found = modules->second.typed.find({win32kernel::ResourceKey(type), win32kernel::ResourceKey(name)});
        if (found != modules->second.typed.end())
        {
            return found->second.get();
        }
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

// Scans every typed resource of every module, so a handle whose module has been forgotten is
// turned away before anything reads through it.
bool IsLive(Resources& resources, const void* resource)
{
    for (auto& [module, registered] : resources.modules)
    {
        for (auto& [key, typed] : registered.typed)
        {
            if (typed.get() == resource)
            {
                return true;
            }
        }
    }
    return false;
}

// Takes the lock itself. Only the first registration of a type and name stores bytes: a later one
// with the same keys keeps the old bytes and still returns TRUE.
BOOL AddBytes(HMODULE module, LPCSTR type, LPCSTR name, std::vector<BYTE> bytes)
{
    if (module == nullptr || type == nullptr || name == nullptr)
    {
        return FALSE;
    }
    Resources& resources = TheResources();
    std::lock_guard<std::mutex> lock(resources.mutex);
    // operator[] creates the module entry and an empty slot on first use, and the slot is filled
    // just below.
    std::unique_ptr<Resource>& resource =
        resources.modules[module].typed[{win32kernel::ResourceKey(type), win32kernel::ResourceKey(name)}];
    if (!resource)
    {
        resource = std::make_unique<Resource>();
        resource->data = std::move(bytes);
    }
    return TRUE;
}

// Menus and dialogs: records kept by name.
template <typename Record>
BOOL AddRecord(HMODULE module, LPCSTR name, std::map<std::string, Record> ModuleResources::*table, Record record)
{
    if (module == nullptr || name == nullptr)
    {
        return FALSE;
    }
    // The emplace below leaves any record already under that name in place, so the first menu or
    // dialog registered wins; TRUE is returned either way.
    Resources& resources = TheResources();
    std::lock_guard<std::mutex> lock(resources.mutex);
    (resources.modules[module].*table).emplace(win32kernel::ResourceKey(name), std::move(record));
    return TRUE;
}

// Copies the record out under the lock, so the caller holds its own copy once the lock is
// released. Returns false for a null name or out pointer, an unknown module or an unknown name.
template <typename Record>
bool FindRecord(HMODULE module, LPCSTR name, std::map<std::string, Record> ModuleResources::*table, Record* record)
{
    if (name == nullptr || record == nullptr)
    {
        return false;
    }
    Resources& resources = TheResources();
    std::lock_guard<std::mutex> lock(resources.mutex);
    auto registered = resources.modules.find(Module(module));
    if (registered == resources.modules.end())
    {
        return false;
    }
    auto found = (registered->second.*table).find(win32kernel::ResourceKey(name));
    if (found == (registered->second.*table).end())
    {
        return false;
    }
    *record = found->second;
    return true;
}

// A packed DIB of 32 bits a pixel, bottom row first as Windows keeps them,
// from pixels whose top row comes first.
std::vector<BYTE> PackedDib(int width, int height, const DWORD* pixels)
{
    // biSizeImage fits a DWORD for the sides StandInAddBitmap allows: 8192 by 8192 pixels of 4
    // bytes is 268435456 bytes.
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
    // The pixels follow the 40-byte header directly, with no colour table, as a 32-bit BI_RGB DIB
    // has none.
    std::vector<BYTE> dib(sizeof(header) + header.biSizeImage);
    std::memcpy(dib.data(), &header, sizeof(header));
    size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
    {
        // Source row y lands at row height-1-y. For height 3, row 0 goes to offset 40 + 2*row and
        // row 2 to offset 40.
        std::memcpy(dib.data() + sizeof(header) + static_cast<size_t>(height - 1 - y) * row,
                    pixels + static_cast<size_t>(y) * static_cast<size_t>(width), row);
    }
    return dib;
}

} // namespace

namespace win32kernel
{

// Values below 0x10000 (MAKEINTRESOURCE ids) become "#" and the decimal number. Names are
// upper-cased, so lookups ignore case, and "#" with one to five digits whose value fits 16 bits is
// read as that id. So MAKEINTRESOURCE(102), "#102" and "#0102" all give "#102", "bitmap" gives
// "BITMAP", and "#70000" stays a name.
std::string ResourceKey(LPCSTR name)
{
    ULONG_PTR number = reinterpret_cast<ULONG_PTR>(name);
    // strlen runs only on a real string pointer; an integer id has no string behind it.
    size_t length = (number >> 16) != 0 ? std::strlen(name) : 0;
    // The length limit allows at most five digits, so strtoul cannot overflow, and the 0xFFFF test
    // keeps values such as 99999 as names.
    if (length > 1 && length <= 6 && name[0] == '#' && std::strspn(name + 1, "0123456789") == length - 1 &&
        std::strtoul(name + 1, nullptr, 10) <= 0xFFFF)
    {
        number = std::strtoul(name + 1, nullptr, 10); // "#102" names what MAKEINTRESOURCE(102) names
    }
    if ((number >> 16) == 0)
    {
        // Appended rather than "#" + to_string(...): GCC 12 at -O3 warns falsely (-Wrestrict) on the latter.
        std::string key = "#";
        key += std::to_string(static_cast<unsigned>(number));
        return key;
    }
    std::string key = name;
    for (char& c : key)
    {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return key;
}

// Drops every resource of the module at once, so handles that FindResourceA gave out for it then
// fail IsLive.
void ForgetModuleResources(HMODULE module)
{
    Resources& resources = TheResources();
    std::lock_guard<std::mutex> lock(resources.mutex);
    resources.modules.erase(module);
}

} // namespace win32kernel

// A null module or table registers nothing. Entries with null text are skipped, and an id already
// present keeps its first text because emplace does not replace it.
void StandInAddStrings(HMODULE module, const StandInString* strings, size_t count)
{
    if (module == nullptr || strings == nullptr)
    {
        return;
    }
    Resources& resources = TheResources();
    std::lock_guard<std::mutex> lock(resources.mutex);
    std::map<UINT, std::string>& table = resources.modules[module].strings;
    for (size_t i = 0; i < count; ++i)
    {
        if (strings[i].text != nullptr)
        {
            table.emplace(strings[i].id, strings[i].text);
        }
    }
}

// Copies the caller's bytes, so the caller's buffer need not outlive the call. A null pointer is
// accepted only with size 0, which gives an empty resource.
BOOL StandInAddResource(HMODULE module, LPCSTR type, LPCSTR name, const void* data, DWORD size)
{
    if (data == nullptr && size != 0)
    {
        return FALSE;
    }
    const BYTE* bytes = static_cast<const BYTE*>(data);
    return AddBytes(module, type, name, std::vector<BYTE>(bytes, bytes + size));
}

// Takes width*height pixels, row by row with the top row first, in the 0x00RRGGBB form the PNG
// path produces, and stores them as a packed DIB under RT_BITMAP.
BOOL StandInAddBitmap(HMODULE module, LPCSTR name, int width, int height, const DWORD* pixels)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
    {
        return FALSE;
    }
    return AddBytes(module, RT_BITMAP, name, PackedDib(width, height, pixels));
}

BOOL StandInAddPngBitmap(HMODULE module, LPCSTR name, const void* png, size_t size)
{
    if (png == nullptr)
    {
        return FALSE;
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    // The simplified libpng API needs the structure zeroed and its version set before begin_read.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png, size))
    {
        return FALSE;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxBitmapSide || image.height > kMaxBitmapSide)
    {
        png_image_free(&image);
        return FALSE;
    }
    // BGRA in memory is 0xAARRGGBB: with the alpha laid over the button
    // face it is the 0x00RRGGBB the packed DIB keeps.
    image.format = PNG_FORMAT_BGRA;
    // Each side is at most 8192 after the check above. finish_read gets stride 0, so rows are
    // packed at exactly width pixels.
    std::vector<DWORD> pixels(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    {
        png_image_free(&image);
        return FALSE;
    }
    // A grey of 192 in each channel, laid beneath pixels that are not fully opaque.
    const DWORD face[3] = {0xC0, 0xC0, 0xC0};
    for (DWORD& pixel : pixels)
    {
        DWORD alpha = pixel >> 24;
        if (alpha == 255)
        {
            // Opaque: the blend below gives the colour itself.
            pixel &= 0x00FFFFFF;
            continue;
        }
        DWORD blended = 0;
        for (int channel = 0; channel < 3; ++channel)
        {
            DWORD value = (pixel >> (8 * channel)) & 0xFF;
            // Rounded blend of the channel over the face. With value 255 and alpha 128 it is
            // (32640 + 24384 + 127) / 255 = 224; alpha 0 gives 192.
            DWORD mixed = (value * alpha + face[channel] * (255 - alpha) + 127) / 255;
            blended |= mixed << (8 * channel);
        }
        pixel = blended;
    }
    // Both sides are at most 8192, so the casts to int keep them, and StandInAddBitmap checks them
    // again.
    return StandInAddBitmap(module, name, static_cast<int>(image.width), static_cast<int>(image.height),
                            pixels.data());
}

// Stores 16-bit words: 1, width, height, the command count, then the commands. Three commands make
// seven words, or 14 bytes. A count over 0xFFFF is refused because the count is kept in one WORD.
BOOL StandInAddToolBar(HMODULE module, LPCSTR name, WORD width, WORD height, const WORD* commands, size_t count)
{
    if ((commands == nullptr && count != 0) || count > 0xFFFF)
    {
        return FALSE;
    }
    std::vector<WORD> words = {1, width, height, static_cast<WORD>(count)};
    words.insert(words.end(), commands, commands + count);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(words.data());
    return AddBytes(module, RT_TOOLBAR, name, std::vector<BYTE>(bytes, bytes + words.size() * sizeof(WORD)));
}

// Copies the ACCEL array byte for byte. An empty table is refused here, whereas StandInAddResource
// accepts zero bytes.
BOOL StandInAddAccelerators(HMODULE module, LPCSTR name, const ACCEL* entries, size_t count)
{
    if (entries == nullptr || count == 0)
    {
        return FALSE;
    }
    const BYTE* bytes = reinterpret_cast<const BYTE*>(entries);
    return AddBytes(module, RT_ACCELERATOR, name, std::vector<BYTE>(bytes, bytes + count * sizeof(ACCEL)));
}

BOOL StandInAddMenu(HMODULE module, LPCSTR name, std::vector<StandInMenuItem> items)
{
    return AddRecord(module, name, &ModuleResources::menus, std::move(items));
}

bool StandInFindMenu(HMODULE module, LPCSTR name, std::vector<StandInMenuItem>* items)
{
    return FindRecord(module, name, &ModuleResources::menus, items);
}

BOOL StandInAddDialog(HMODULE module, LPCSTR name, StandInDialogTemplate dialog)
{
    return AddRecord(module, name, &ModuleResources::dialogs, std::move(dialog));
}

bool StandInFindDialog(HMODULE module, LPCSTR name, StandInDialogTemplate* dialog)
{
    return FindRecord(module, name, &ModuleResources::dialogs, dialog);
}

// Copies the text out under the lock, then fills the buffer outside it; the count returned is
// whatever CopyCut reports for the buffer size. A missing id still leaves an empty string in the
// buffer.
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax)
{
    if (buffer == nullptr || bufferMax <= 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::optional<std::string> text;
    {
        Resources& resources = TheResources();
        std::lock_guard<std::mutex> lock(resources.mutex);
        auto registered = resources.modules.find(Module(instance));
        if (registered != resources.modules.end())
        {
            auto found = registered->second.strings.find(id);
            if (found != registered->second.strings.end())
            {
                text = found->second;
            }
        }
    }
    if (!text)
    {
        buffer[0] = '\0';
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    return static_cast<int>(win32kernel::CopyCut(*text, buffer, static_cast<DWORD>(bufferMax)));
}

// The DIB is copied under the lock so the flip below runs without holding it. Rows are turned back
// to top row first for CreateBitmap, undoing PackedDib.
HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name)
{
    std::vector<BYTE> dib;
    {
        Resources& resources = TheResources();
        std::lock_guard<std::mutex> lock(resources.mutex);
        Resource* resource = FindTyped(resources, instance, name, RT_BITMAP);
        if (resource == nullptr)
        {
            return nullptr;
        }
        dib = resource->data;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof(header));
    size_t row = static_cast<size_t>(header.biWidth) * 4;
    std::vector<BYTE> topDown(row * static_cast<size_t>(header.biHeight));
    for (LONG y = 0; y < header.biHeight; ++y)
    {
        std::memcpy(topDown.data() + static_cast<size_t>(y) * row,
                    dib.data() + sizeof(header) + static_cast<size_t>(header.biHeight - 1 - y) * row, row);
    }
    return CreateBitmap(header.biWidth, header.biHeight, 1, 32, topDown.data());
}

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
    if (name == nullptr || type == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Resources& resources = TheResources();
    std::lock_guard<std::mutex> lock(resources.mutex);
    // The Resource pointer itself becomes the handle; on a miss it is null, with FindTyped's error
    // set.
    return reinterpret_cast<HRSRC>(FindTyped(resources, module, name, type));
}

// The module argument is not used: the handle alone locates the data, and the same pointer comes
// back as HGLOBAL.
HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource)
{
    Resources& resources = TheResources();
    std::lock_guard<std::mutex> lock(resources.mutex);
    if (resource == nullptr || !IsLive(resources, resource))
    {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HGLOBAL>(resource);
}

LPVOID WINAPI LockResource(HGLOBAL data)
{
    Resources& resources = TheResources();
    std::lock_guard<std::mutex> lock(resources.mutex);
    if (data == nullptr || !IsLive(resources, data))
    {
        return nullptr;
    }
    // Returned after the lock is released; it points into the bytes that the module's entry owns.
    return static_cast<Resource*>(data)->data.data();
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource)
{
    Resources& resources = TheResources();
    std::lock_guard<std::mutex> lock(resources.mutex);
    if (resource == nullptr || !IsLive(resources, resource))
    {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    return static_cast<DWORD>(reinterpret_cast<Resource*>(resource)->data.size());
}

// Returns FALSE for every handle.
BOOL WINAPI FreeResource(HGLOBAL)
{
    // Resources live as long as their module.
    return FALSE;
}
