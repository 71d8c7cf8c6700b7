#pragma once

// Format drivers for the tests of the driver hosts, built from one source:
// "full" exports every entry point and ffIFace, "noiface" all but ffIFace,
// "noload" all but ffLoad and ffIFace. Their entry points write down their
// calls into one state that lives in a library of its own, so that it
// outlasts a driver library the host unloads.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

struct HostDriverState
{
    // "ffInit <file> <kernel argument> <value>", then "ffValid #1",
    // "ffHeader #1 <value>", ...: contexts by their number, "null" for none.
    std::vector<std::string> calls;
    std::map<std::string, int> statuses; // an entry point's answer instead of 2
    std::set<std::string> throws;        // entry points that throw (ffInit once it stored its context)
    bool nullVersion = false;            // ffVersion answers null
    std::string pageNames;
    int pages = 1;
    bool changeRounding = false;      // every entry point leaves the rounding mode upward
    std::vector<int> roundingAtEntry; // fegetround () as each entry point began
    int liveContexts = 0;
    int contexts = 0;            // contexts made so far
    std::vector<intptr_t> iface; // the six words ffIFace was handed
    std::function<void(void* iface)> insideIFace;

    void Reset() { *this = HostDriverState(); }
};

extern "C" HostDriverState* HostDriver();
