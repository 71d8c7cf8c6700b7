// The driver list, and the road of one image load through the host's
// input-driver table: load, version, valid, pages, header, context,
// interface, load image, unload.

#include "driver_p.h"
#include "held_file_p.h"
#include "kernel_limits_p.h"

#include <standin_names.h>

#include <windows.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

namespace crv
{

namespace
{

template <class Slot>
Slot ExecSlot(const Kernel& kernel, int slot)
{
    return reinterpret_cast<Slot>(kernel.exec[size_t(slot)]);
}

// The library a driver-list value names: its text up to the first comma,
// without blanks; a bare file name, so that the library lies beside the ini.
std::string LibraryOfValue(const std::string& value)
{
    std::string name = value.substr(0, value.find(','));
    size_t first = name.find_first_not_of(" \t");
    size_t last = name.find_last_not_of(" \t");
    if (first == std::string::npos)
        return "";
    name = name.substr(first, last - first + 1);
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
        name == "..")
        return "";
    return name;
}

void SendMessage(const DriverLoad& load, int kind, int status, const std::string& text, int percent)
{
    if (!load.message)
        return;
    VuiKernelMessage message{};
    message.driverRecord = load.record;
    message.kind = kind;
    message.status = status;
    std::strncpy(message.text, text.c_str(), sizeof message.text - 1);
    message.percent = percent;
    load.message(&message);
}

// The page names of a file of several pages: count names, each one usable
// inside "file(name)"; empty when the text does not list them all.
std::vector<std::string> PageNames(const FFVersionInfo* version, int count, const std::string& file)
{
    if (!version || !version->pageNames)
        return {};
    size_t size = strnlen(version->pageNames, kDriverPageNamesBytes);
    if (size == kDriverPageNamesBytes)
        return {};
    std::string text(version->pageNames, size);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::vector<std::string> names;
    size_t at = 0;
    while (at <= text.size() && int(names.size()) <= count)
    {
        size_t end = std::min(text.find('\n', at), text.size());
        std::string name = text.substr(at, end - at);
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
        if (name.empty() || name.find_first_of("()/\\") != std::string::npos ||
            file.size() + name.size() + 2 >= VUI_PATH_SIZE)
            return {};
        names.push_back(std::move(name));
        at = end + 1;
    }
    if (int(names.size()) != count)
        return {};
    return names;
}

struct RoadResult
{
    int status = FF_OK;
    int pages = 1;
    std::vector<std::string> names;
    std::string message;
};

// Loads one image with the driver: the status, and with countPages the
// file's page count and names.
RoadResult RunRoad(Kernel& kernel, Document& document, Page& page, Image& image, const std::string& driver,
                   bool countPages)
{
    RoadResult result;
    for (int slot : {VUI_EXEC_LOAD, VUI_EXEC_CONTEXT, VUI_EXEC_VALID, VUI_EXEC_PAGES, VUI_EXEC_HEADER,
                     VUI_EXEC_LOAD_IMAGE, VUI_EXEC_UNLOAD})
        if (!kernel.exec[size_t(slot)])
        {
            result.status = FF_NO_ENTRY_POINT;
            result.message = "the input-driver table lacks slot " + std::to_string(slot);
            return result;
        }

    // Read again from the bytes read first, or not at all.
    const std::shared_ptr<CHeldFile> held = image.source;
    if (held && held->Read() && held->Changed())
    {
        result.status = FF_CHANGED_ON_DISK;
        result.message = image.path + " changed on disk since it was opened";
        return result;
    }

    DriverLoad load;
    load.kernel = &kernel;
    load.document = &document;
    load.message = ExecSlot<VuiExecMessage>(kernel, VUI_EXEC_MESSAGE);
    load.kept = &image.overlays;
    BeginDriverLoad(load);
    // The host and its driver may call back, but not attach, parse or close what this load works on.
    CCallbackScope scope(nullptr);
    // The first read goes by the name, as the user gave it; those after it
    // are handed the held file for the name by the file layer.
    CHeldLoadScope reading(held && held->Read() ? held : nullptr);
    // The first read takes in the digest of the bytes as it reads them.
    std::optional<CHeldFile::CDigestOfReads> digesting;
    if (held && !held->Read())
        digesting.emplace(*held);

    char errorName[VUI_PATH_SIZE] = {};
    void* record = nullptr;
    int status = ExecSlot<VuiExecLoad>(kernel, VUI_EXEC_LOAD)(driver.c_str(), 0, load.token, image.path.c_str(),
                                                             &record, errorName, image.pageIndex);
    if (status != FF_OK)
    {
        errorName[VUI_PATH_SIZE - 1] = '\0';
        result.message = "the driver " + std::string(errorName[0] ? errorName : driver.c_str()) +
                         " did not load " + image.path + " (status " + std::to_string(status) + ")";
    }
    else
    {
        load.record = record;
        SendMessage(load, VUI_MESSAGE_TEXT, FF_OK, "Loading " + image.path, 0);
        const char* step = "valid";
        auto version = ExecSlot<VuiExecVersion>(kernel, VUI_EXEC_VERSION);
        const FFVersionInfo* info = version ? version(record) : nullptr;
        status = ExecSlot<VuiExecValid>(kernel, VUI_EXEC_VALID)(record);
        if (status == FF_OK)
        {
            step = "pages";
            int count = 0;
            status = ExecSlot<VuiExecPages>(kernel, VUI_EXEC_PAGES)(record, &count);
            if (status == FF_OK && countPages)
            {
                if (count < 1 || count > kKtdPages)
                    status = FF_BAD_PAGE;
                result.pages = count;
                if (status == FF_OK && count > 1)
                    result.names = PageNames(info, count, image.path);
            }
        }
        if (status == FF_OK)
        {
            step = "header";
            FFImageHeader header{};
            status = ExecSlot<VuiExecHeader>(kernel, VUI_EXEC_HEADER)(record, &header, image.pageIndex);
            if (status == FF_OK && !load.image)
                status = FF_NO_IMAGE;
        }
        if (status == FF_OK)
        {
            step = "context";
            status = ExecSlot<VuiExecContext>(kernel, VUI_EXEC_CONTEXT)(record, 1);
        }
        if (status == FF_OK)
        {
            step = "interface";
            if (auto iface = ExecSlot<VuiExecIFace>(kernel, VUI_EXEC_IFACE))
                status = iface(record);
        }
        if (status == FF_OK)
        {
            step = "load";
            status = ExecSlot<VuiExecLoadImage>(kernel, VUI_EXEC_LOAD_IMAGE)(record, image.pageIndex);
        }
        if (status != FF_OK)
        {
            if (load.fault != 0)
                status = load.fault;
            result.message = "the driver stopped at its " + std::string(step) + " step on " + image.path +
                             " (status " + std::to_string(status) + ")";
            SendMessage(load, VUI_MESSAGE_ERROR, status, result.message, 0);
        }
        ExecSlot<VuiExecUnload>(kernel, VUI_EXEC_UNLOAD)(record);
        load.record = nullptr;
    }
    digesting.reset();
    // Bytes that changed while the driver read them, or a name that took
    // another file while it was first read, may have given another file's.
    if (status == FF_OK && held)
    {
        if (held->Changed())
        {
            status = FF_CHANGED_ON_DISK;
            result.message = image.path + " changed on disk while it was read";
        }
        else if (!held->Read() && !held->Named())
        {
            // The driver read the file it opened by the name; the name that
            // no longer opens anything is told as a driver tells it.
            struct stat info;
            const bool another = ::stat(StandInNameToFileSystem(image.path).c_str(), &info) == 0;
            status = another                                ? FF_CHANGED_ON_DISK
                     : errno == ENOENT || errno == ENOTDIR ? FF_NOT_FOUND
                                                            : FF_CANNOT_OPEN;
            result.message = image.path + (another ? " was replaced while it was read"
                                                   : " could no longer be opened after it was read");
        }
        else
        {
            held->SetRead();
        }
    }
    if (status == FF_OK)
        CommitDriverImage(*load.image, page, image);
    EndDriverLoad(load);
    result.status = status;
    return result;
}

class CDriverLoader : public CDocumentLoader
{
public:
    bool Reads(const Kernel& kernel, const std::string& type) const override
    {
        return kernel.drivers.count(type) != 0;
    }

    int Load(Kernel& kernel, Document& document, std::string& message) override
    {
        auto page = std::make_shared<Page>();
        auto image = std::make_shared<Image>();
        image->path = document.path;
        image->type = document.type;
        image->pending = true;
        image->source = CHeldFile::Open(document.path);
        page->images.push_back(image);
        document.pages.assign(1, page);
        RoadResult road = RunRoad(kernel, document, *page, *image, kernel.drivers.at(document.type), true);
        if (road.status != FF_OK)
        {
            message = road.message;
            return road.status;
        }
        // The other pages of the file load when they are first attached:
        // members by name, else the file with their index.
        for (int i = 1; i < road.pages; ++i)
        {
            auto next = std::make_shared<Page>();
            next->paper = page->paper;
            next->resolution = page->resolution;
            auto member = std::make_shared<Image>();
            member->type = document.type;
            member->pending = true;
            member->source = image->source;
            if (road.names.empty())
            {
                member->path = document.path;
                member->pageIndex = i;
            }
            else
            {
                member->path = document.path + "(" + road.names[size_t(i)] + ")";
            }
            next->images.push_back(member);
            document.pages.push_back(next);
        }
        return 0;
    }

    int LoadImage(Kernel& kernel, Document& document, Page& page, Image& image, std::string& message) override
    {
        auto driver = kernel.drivers.find(image.type);
        if (driver == kernel.drivers.end())
        {
            image.pending = false;
            return 0;
        }
        if (!image.source)
            image.source = HeldFile(document, image.path);
        RoadResult road = RunRoad(kernel, document, page, image, driver->second, false);
        message = road.message;
        return road.status == FF_OK ? 0 : road.status;
    }

    // The driver reads the image's file (or page) again as it read it
    // first, from the file held since.
    bool ReadsAgain(const Kernel& kernel, const Image& image) const override
    {
        return kernel.drivers.count(image.type) != 0 && image.source;
    }

private:
    // The file an image added to the document reads: the one the document
    // already holds by that name, or the file opened now.
    static std::shared_ptr<CHeldFile> HeldFile(const Document& document, const std::string& path)
    {
        for (const auto& page : document.pages)
            for (const auto& image : page->images)
                if (image->source && image->source->Path() == path)
                    return image->source;
        return CHeldFile::Open(path);
    }
};

} // namespace

bool ReadDriverList(Kernel& kernel, const std::string& ini)
{
    std::vector<char> keys(1 << 16);
    DWORD size = GetPrivateProfileStringA("crvkrnl", nullptr, "", keys.data(), DWORD(keys.size()), ini.c_str());
    if (size == 0)
        return false;
    std::string directory = ini.substr(0, ini.find_last_of('/') + 1);
    if (directory.empty())
        directory = "./";
    std::map<std::string, std::string> drivers;
    for (const char* key = keys.data(); *key; key += std::strlen(key) + 1)
    {
        char value[VUI_PATH_SIZE] = {};
        GetPrivateProfileStringA("crvkrnl", key, "", value, sizeof value, ini.c_str());
        std::string type = TypeOfExtension(key);
        std::string library = LibraryOfValue(value);
        if (type.empty() || library.empty() || directory.size() + library.size() >= VUI_PATH_SIZE)
            continue;
        drivers[type] = directory + library;
    }
    kernel.drivers = std::move(drivers);
    return true;
}

std::unique_ptr<CDocumentLoader> MakeDriverLoader()
{
    return std::make_unique<CDriverLoader>();
}

} // namespace crv
