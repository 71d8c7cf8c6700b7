#pragma once

// A format driver's entry points, bound by name from its library as the
// control's direct loader binds them, and the direct loader's run of them.

#include "crvdrv.h"

#include <dlfcn.h>

#include <string>

struct CDriverEntryPoints
{
    FFInitProc init = nullptr;
    FFVersionProc version = nullptr;
    FFValidProc valid = nullptr;
    FFPagesProc pages = nullptr;
    FFHeaderProc header = nullptr;
    FFContextProc context = nullptr;
    FFLoadProc load = nullptr;
    FFExitProc exit = nullptr;

    // From a library dlopen loaded: true when all eight are there.
    bool Bind(void* module)
    {
        init = reinterpret_cast<FFInitProc>(dlsym(module, "ffInit"));
        version = reinterpret_cast<FFVersionProc>(dlsym(module, "ffVersion"));
        valid = reinterpret_cast<FFValidProc>(dlsym(module, "ffValid"));
        pages = reinterpret_cast<FFPagesProc>(dlsym(module, "ffPages"));
        header = reinterpret_cast<FFHeaderProc>(dlsym(module, "ffHeader"));
        context = reinterpret_cast<FFContextProc>(dlsym(module, "ffContext"));
        load = reinterpret_cast<FFLoadProc>(dlsym(module, "ffLoad"));
        exit = reinterpret_cast<FFExitProc>(dlsym(module, "ffExit"));
        return init && version && valid && pages && header && context && load && exit;
    }

    // ffInit (1, file, context, page) to ffLoad, each step only after a
    // success, then ffExit when ffInit gave a context: the status. The page
    // count ffPages gave goes to pageCount.
    int RunDirect(const std::string& file, int page = 0, int* pageCount = nullptr) const
    {
        void* driverContext = nullptr;
        int status = init(1, file.c_str(), &driverContext, page);
        int ownCount = 0;
        int& count = pageCount ? *pageCount : ownCount;
        FFImageHeader imageHeader{};
        if (status == FF_OK)
            status = valid(driverContext);
        if (status == FF_OK)
            status = pages(driverContext, &count);
        if (status == FF_OK)
            status = header(driverContext, &imageHeader, 0);
        if (status == FF_OK)
            status = context(driverContext, 1);
        if (status == FF_OK)
            status = load(driverContext, 0);
        if (driverContext)
            exit(driverContext);
        return status;
    }
};
