#pragma once

// A format driver for tests: its nine entry points write down their calls
// and answer as the test sets them; its header and load steps run what the
// test hands them. By default it reads any file as a vector image of 1000
// by 1000 kernel units holding one line.

#include "crvdrv.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

struct TestDriverState
{
    std::vector<std::string> calls;      // "ffInit file 0", "ffHeader 2", ...
    std::map<std::string, int> statuses; // an entry point's answer instead of its own
    int pages = 1;
    std::string pageNames;
    int exits = 0;
    // The header step after dui_initImageInfo: makes the image (its handle
    // into image); the load step sends the image's content. Each answers a status.
    std::function<int(DuiWord kernel, FFImageHeader* header, int page, DuiWord& image)> header;
    std::function<int(DuiWord kernel, DuiWord image, int page)> load;

    void Reset()
    {
        *this = TestDriverState();
    }
};

extern "C" TestDriverState* TestDriver();

// The default steps, for tests that change one of them.
int TestDriverVectorHeader(DuiWord kernel, FFImageHeader* header, int page, DuiWord& image);
int TestDriverLineLoad(DuiWord kernel, DuiWord image, int page);
