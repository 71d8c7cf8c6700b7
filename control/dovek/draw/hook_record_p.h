#pragma once

// What every hook answers the kernel: the view's drawing status word, which
// the host record points to; 1 when the record or its host record is missing.

#include <crvkrnl.h>

namespace dovekdraw
{

inline int HostStatus(const DrawRecord* record)
{
    if (!record || !record->host)
        return 1;
    return record->host->status ? *record->host->status : 0;
}

} // namespace dovekdraw
