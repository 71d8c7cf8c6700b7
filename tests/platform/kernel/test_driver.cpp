// The test driver (test_driver.h).

#include "test_driver.h"

#include <cstdio>

namespace
{

// The one state all the entry points share. Tests reach it through TestDriver, set statuses,
// pages, pageNames and the two steps before the driver runs, and read calls and exits afterwards.
TestDriverState g_state;
// Only the fixed fields are set here. ffVersion points the page names at g_state on each call.
FFVersionInfo g_version = {"Test drawings", "", "1", nullptr};

// The context ffInit allocates and hands back. kernel comes from dui_init; image is written by the
// header step and used by ffLoad. ffExit closes both and deletes the context.
struct Context
{
    DuiWord kernel = 0;
    DuiWord image = 0;
};

// Returns the status a test stored under entry, otherwise own. For example, with
// statuses["ffPages"] = 3, ffPages still writes *pages but answers 3.
int Answer(const std::string& entry, int own)
{
    auto it = g_state.statuses.find(entry);
    return it == g_state.statuses.end() ? own : it->second;
}

} // namespace

extern "C" TestDriverState* TestDriver()
{
    return &g_state;
}

int TestDriverVectorHeader(DuiWord kernel, FFImageHeader* header, int, DuiWord& image)
{
    header->kind = VUI_IMAGE_VECTOR;
    // The third and fourth extents are set to 1000, the size in kernel units that the header
    // comment gives for the default image.
    header->extents[2] = header->extents[3] = 1000;
    image = dui_createImage(kernel, DuiWord(header));
    // A zero handle from dui_createImage is answered as FF_NO_IMAGE.
    return image ? FF_OK : FF_NO_IMAGE;
}

int TestDriverLineLoad(DuiWord, DuiWord image, int)
{
    // Two points, (100, 100) and (900, 900), so the one line lies inside the 1000 by 1000 image.
    const double points[] = {100, 100, 900, 900};
    DwfPolyRecord poly{points, 2, {0, 0, -1, 0, 0}};
    return dui_insertPlineD(image, DuiWord(&poly));
}

extern "C" {

FFVersionInfo* ffVersion(void)
{
    // The pointer is the state string's buffer, so it can go stale once pageNames is assigned
    // again or Reset runs.
    g_version.pageNames = g_state.pageNames.c_str();
    g_state.calls.push_back("ffVersion");
    return &g_version;
}

int ffGetDriverID(void)
{
    return 99;
}

int ffInit(int token, const char* fileName, void** context, int value)
{
    g_state.calls.push_back("ffInit " + std::string(fileName) + " " + std::to_string(value));
    auto* c = new Context;
    c->kernel = dui_init(token);
    // A stored status overrides even a successful dui_init. On any answer other than FF_OK the
    // kernel is exited and the context freed, so *context is left unset.
    int status = Answer("ffInit", c->kernel ? FF_OK : FF_OUT_OF_MEMORY);
    if (status != FF_OK)
    {
        if (c->kernel)
            dui_exit(c->kernel);
        delete c;
        return status;
    }
    *context = c;
    return FF_OK;
}

int ffValid(void*)
{
    g_state.calls.push_back("ffValid");
    return Answer("ffValid", FF_OK);
}

int ffPages(void*, int* pages)
{
    g_state.calls.push_back("ffPages");
    *pages = g_state.pages;
    return Answer("ffPages", FF_OK);
}

int ffHeader(void* context, FFImageHeader* header, int page)
{
    auto* c = static_cast<Context*>(context);
    g_state.calls.push_back("ffHeader " + std::to_string(page));
    dui_initImageInfo(DuiWord(header));
    // A test's header step replaces the default vector header. Either one writes the image handle
    // into the context, where ffLoad and ffExit find it.
    int status = g_state.header ? g_state.header(c->kernel, header, page, c->image)
                                : TestDriverVectorHeader(c->kernel, header, page, c->image);
    return Answer("ffHeader", status);
}

int ffContext(void* context, int value)
{
    g_state.calls.push_back("ffContext " + std::to_string(value));
    dui_updateContext(static_cast<Context*>(context)->kernel, value);
    return Answer("ffContext", FF_OK);
}

int ffLoad(void* context, int page)
{
    auto* c = static_cast<Context*>(context);
    g_state.calls.push_back("ffLoad " + std::to_string(page));
    int status = g_state.load ? g_state.load(c->kernel, c->image, page) : TestDriverLineLoad(c->kernel, c->image, page);
    return Answer("ffLoad", status);
}

int ffExit(void* context)
{
    auto* c = static_cast<Context*>(context);
    g_state.calls.push_back("ffExit");
    // Counted for tests. The image is closed before the kernel it was made from.
    ++g_state.exits;
    if (c->image)
        dui_closeImage(c->image);
    if (c->kernel)
        dui_exit(c->kernel);
    delete c;
    return FF_OK;
}

} // extern "C"
