#pragma once

// The kernel's host for one format driver in a benchmark: the exec slots the
// kernel loads a document through, each sent on to the driver's entry point.
// The benchmark fills in the entry points (bound by name, or linked in).

#include "crvdrv.h"
#include "crvkrnl.h"
#include "driver_entry_points.h"

inline CDriverEntryPoints g_benchDriver;

inline int BenchHostLoad(const char*, int, int token, const char* file, void** record, char*, int page)
{
    return g_benchDriver.init(token, file, record, page);
}
inline int BenchHostValid(void* record)
{
    return g_benchDriver.valid(record);
}
inline int BenchHostPages(void* record, int* count)
{
    return g_benchDriver.pages(record, count);
}
inline int BenchHostHeader(void* record, FFImageHeader* header, int page)
{
    return g_benchDriver.header(record, header, page);
}
inline int BenchHostContext(void* record, int value)
{
    return g_benchDriver.context(record, value);
}
inline int BenchHostLoadImage(void* record, int page)
{
    return g_benchDriver.load(record, page);
}
inline int BenchHostUnload(void* record)
{
    return g_benchDriver.exit(record);
}

// Gives the kernel the host's slots and the driver list in ini.
inline void SetBenchDriverHost(VuiHandle kernel, const char* ini)
{
    VuiExecSlot exec[VUI_EXEC_SLOTS] = {};
    exec[VUI_EXEC_LOAD] = reinterpret_cast<VuiExecSlot>(&BenchHostLoad);
    exec[VUI_EXEC_VALID] = reinterpret_cast<VuiExecSlot>(&BenchHostValid);
    exec[VUI_EXEC_PAGES] = reinterpret_cast<VuiExecSlot>(&BenchHostPages);
    exec[VUI_EXEC_HEADER] = reinterpret_cast<VuiExecSlot>(&BenchHostHeader);
    exec[VUI_EXEC_CONTEXT] = reinterpret_cast<VuiExecSlot>(&BenchHostContext);
    exec[VUI_EXEC_LOAD_IMAGE] = reinterpret_cast<VuiExecSlot>(&BenchHostLoadImage);
    exec[VUI_EXEC_UNLOAD] = reinterpret_cast<VuiExecSlot>(&BenchHostUnload);
    vui_setInputDriverExecFuncs(kernel, exec);
    vui_createInputDriverList(kernel, ini);
}
