// The viewer program's one application object; mfc_main runs it.

#include "Keplan.h"

#include <standin.h>

namespace
{

// Before the application object, whose resources are the first large
// blocks: documents come and go in megabytes, each page of them a fault.
const bool g_heapKept = []
{
    StandInKeepHeap();
    return true;
}();

} // namespace

CKeplanApp theApp;
