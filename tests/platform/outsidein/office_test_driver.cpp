// A format driver of office files, as a test crvdrv.ini maps ".txt" to it:
// each file is one page to the kernel; the page of the index it is loaded
// with is rendered through the control's driver interface and its metafile
// laid over the page as an external file reference, removed with its image.

#include "office_page_result.h"

#include <crvdrv.h>

#include <cstdint>
#include <cstring>
#include <string>

// The control's document, handed back to it unread.
class CVuiDocument;

namespace
{

// The interface the control hands ffIFace.
struct DriverInterface
{
    intptr_t version;
    CVuiDocument* document;
    void (*setValue)(CVuiDocument* document, int32_t value);
    int32_t (*getValue)(CVuiDocument* document);
    int (*available)(CVuiDocument* document);
    int (*renderPage)(CVuiDocument* document, const char* fileName, int pageIndex, void* pageResult);
};

constexpr double kUnitsPerInch = 1000;

FFVersionInfo g_version = {"Office test documents", "", "1", nullptr};

struct Context
{
    DuiWord kernel = 0;
    DuiWord image = 0;
    std::string file;
    int page = 0;
    DriverInterface iface{};
};

} // namespace

extern "C"
{

    FFVersionInfo* ffVersion(void)
    {
        return &g_version;
    }

    int ffGetDriverID(void)
    {
        return 97;
    }

    int ffInit(int token, const char* fileName, void** context, int value)
    {
        auto* c = new Context;
        c->kernel = dui_init(token);
        c->file = fileName;
        c->page = value;
        if (c->kernel == 0)
        {
            delete c;
            return FF_OUT_OF_MEMORY;
        }
        *context = c;
        return FF_OK;
    }

    int ffValid(void*)
    {
        return FF_OK;
    }

    int ffPages(void*, int* pages)
    {
        // The control counts the pages itself and appends them.
        *pages = 1;
        return FF_OK;
    }

    int ffHeader(void* context, FFImageHeader* header, int)
    {
        auto* c = static_cast<Context*>(context);
        dui_initImageInfo(DuiWord(header));
        header->kind = VUI_IMAGE_VECTOR;
        header->fileName = c->file.c_str();
        const double extents[4] = {0, 0, 8.5 * kUnitsPerInch, 11 * kUnitsPerInch};
        std::memcpy(header->extents, extents, sizeof extents);
        std::memcpy(header->bounds, extents, sizeof extents);
        header->reserved88[FF_HEADER_RESOLUTION_X] = int32_t(kUnitsPerInch);
        header->reserved88[FF_HEADER_RESOLUTION_Y] = int32_t(kUnitsPerInch);
        c->image = dui_createImage(c->kernel, DuiWord(header));
        return c->image != 0 ? FF_OK : FF_NO_IMAGE;
    }

    int ffContext(void* context, int value)
    {
        dui_updateContext(static_cast<Context*>(context)->kernel, value);
        return FF_OK;
    }

    int ffIFace(void* context, void* record)
    {
        std::memcpy(&static_cast<Context*>(context)->iface, record, sizeof(DriverInterface));
        return FF_OK;
    }

    int ffLoad(void* context, int)
    {
        auto* c = static_cast<Context*>(context);
        if (c->iface.renderPage == nullptr)
            return FF_CANNOT_OPEN;
        OfficePageResult result{};
        if (c->iface.renderPage(c->iface.document, c->file.c_str(), c->page, &result) != 1)
            return FF_CANNOT_OPEN;
        DwfFileReference reference{};
        std::memcpy(reference.path, result.path, sizeof reference.path);
        reference.path[sizeof reference.path - 1] = '\0';
        reference.x1 = result.widthInches * kUnitsPerInch;
        reference.y1 = result.heightInches * kUnitsPerInch;
        reference.attributes.lineStyle = -1;
        return dui_insertExternalFileReference(c->image, c->kernel, DuiWord(&reference), 1);
    }

    int ffExit(void* context)
    {
        auto* c = static_cast<Context*>(context);
        if (c == nullptr)
            return FF_OK;
        if (c->image)
            dui_closeImage(c->image);
        if (c->kernel)
            dui_exit(c->kernel);
        delete c;
        return FF_OK;
    }

} // extern "C"
