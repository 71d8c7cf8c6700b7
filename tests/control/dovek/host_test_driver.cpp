// The host test drivers (host_test_driver.h). HOST_DRIVER_NO_IFACE leaves
// ffIFace out, HOST_DRIVER_NO_LOAD ffLoad and ffIFace.

#include "host_test_driver.h"

#include <crvdrv.h>

#include <cfenv>
#include <initializer_list>
#include <stdexcept>

namespace
{

// pageNames is left null here; ffVersion points it at the shared state's string on each call.
FFVersionInfo g_version = {"Host test drawings", "", "1", nullptr};

// Numbered from the shared count of contexts made, so the first context is named "#1".
struct Context
{
    int number;
};

HostDriverState& State()
{
    // The state lives in a library of its own, so what is recorded outlasts this driver being
    // unloaded.
    return *HostDriver();
}

// A call as the tests read it: the words joined with blanks. (Appended
// one by one: gcc 12 warns wrongly about a literal added to a string.)
std::string Call(std::initializer_list<std::string> words)
{
    std::string call;
    for (const std::string& word : words)
    {
        if (!call.empty())
            call += ' ';
        call += word;
    }
    return call;
}

// Gives "null" for a missing context and otherwise "#" and the context's number, as the recorded
// calls show them.
std::string Name(void* context)
{
    if (context == nullptr)
        return "null";
    std::string name(1, '#');
    name += std::to_string(static_cast<Context*>(context)->number);
    return name;
}

// Writes the call down; the entry point's answer, or its exception.
int Enter(const std::string& entry, const std::string& call)
{
    HostDriverState& state = State();
    // The rounding mode is recorded before it may be changed, so a test can see whether the host
    // restored it between entry points.
    state.roundingAtEntry.push_back(std::fegetround());
    if (state.changeRounding)
        std::fesetround(FE_UPWARD);
    // The call is written down before any throw, so a throwing entry point still appears in calls.
    state.calls.push_back(call);
    if (state.throws.count(entry) != 0)
        throw std::runtime_error(entry);
    auto answer = state.statuses.find(entry);
    // An entry point without a configured status answers FF_OK.
    return answer != state.statuses.end() ? answer->second : FF_OK;
}

void Free(void* context)
{
    if (context == nullptr)
        return;
    delete static_cast<Context*>(context);
    // liveContexts lets a test check that every context made by ffInit was freed.
    --State().liveContexts;
}

} // namespace

extern "C"
{

    FFVersionInfo* ffVersion(void)
    {
        Enter("ffVersion", "ffVersion");
        if (State().nullVersion)
            return nullptr;
        g_version.pageNames = State().pageNames.c_str();
        return &g_version;
    }

    int ffGetDriverID(void)
    {
        return 98;
    }

    int ffInit(int kernelArgument, const char* fileName, void** context, int value)
    {
        HostDriverState& state = State();
        // The context is stored in *context before Enter, so a throwing ffInit leaves it in the
        // caller's hands.
        auto* made = new Context{++state.contexts};
        ++state.liveContexts;
        *context = made;
        int status = Enter("ffInit",
                           Call({"ffInit", fileName, std::to_string(kernelArgument), std::to_string(value)}));
        // On a failing status the context is freed and the caller gets null, so the host has
        // nothing to pass to ffExit.
        if (status != FF_OK)
        {
            Free(made);
            *context = nullptr;
        }
        return status;
    }

    int ffValid(void* context)
    {
        return Enter("ffValid", Call({"ffValid", Name(context)}));
    }

    int ffPages(void* context, int* pageCount)
    {
        int status = Enter("ffPages", Call({"ffPages", Name(context)}));
        *pageCount = State().pages;
        return status;
    }

    int ffHeader(void* context, FFImageHeader*, int value)
    {
        return Enter("ffHeader", Call({"ffHeader", Name(context), std::to_string(value)}));
    }

    int ffContext(void* context, int value)
    {
        return Enter("ffContext", Call({"ffContext", Name(context), std::to_string(value)}));
    }

#ifndef HOST_DRIVER_NO_LOAD
    int ffLoad(void* context, int value)
    {
        return Enter("ffLoad", Call({"ffLoad", Name(context), std::to_string(value)}));
    }
#endif

    int ffExit(void* context)
    {
        // The name is taken before Free deletes the context, which it would otherwise have to read
        // after deletion.
        std::string name = Name(context);
        // The context is freed before Enter, so it is freed even when ffExit is set to fail or
        // throw.
        Free(context);
        return Enter("ffExit", Call({"ffExit", name}));
    }

#if !defined(HOST_DRIVER_NO_LOAD) && !defined(HOST_DRIVER_NO_IFACE)
    int ffIFace(void* context, void* record)
    {
        const intptr_t* words = static_cast<const intptr_t*>(record);
        // Only six words are copied, which is as many as the record is read as holding.
        State().iface.assign(words, words + 6);
        // The hook runs before the call is recorded, so a test can act while the host is inside
        // ffIFace.
        if (State().insideIFace)
            State().insideIFace(record);
        return Enter("ffIFace", Call({"ffIFace", Name(context)}));
    }
#endif

} // extern "C"
