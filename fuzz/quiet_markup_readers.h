#pragma once

// The markup targets run without the diagnostics their readers give along
// the way: invariant reports (a width far beyond the device makes the view
// map speak) and the readers' word on every entity keyword they do not know
// change nothing and cost the run its speed. Call it first in each input.

#include "invariant.h"

#include <iostream>

inline void QuietMarkupReaders()
{
    static const bool quiet = []
    {
        SetInvariantSink([](const char*, const char*, int) {});
        std::cerr.rdbuf(nullptr);
        return true;
    }();
    (void)quiet;
}
