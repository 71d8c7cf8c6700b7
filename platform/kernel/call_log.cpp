// The record of calls, the last message and the stand-in's own calls.

#include "call_log_p.h"
#include "kernel_limits_p.h"
#include "kernel_standin.h"

#include <cstdio>
#include <vector>

namespace crv
{

namespace
{

// One process-wide log: calls only grows while recording is on, and lastMessage keeps just the
// most recent text given to SetLastMessage.
struct CallLog
{
    bool recording = false;
    std::vector<std::string> calls;
    std::string lastMessage;
};

CallLog& TheLog()
{
    // A function-local static is built on first use, so every function here reaches the same log.
    static CallLog log;
    return log;
}

} // namespace

bool RecordingCalls()
{
    return TheLog().recording;
}

void RecordCall(std::string call)
{
    // Appends whether or not recording is on; the Record template in call_log_p.h checks
    // RecordingCalls first.
    TheLog().calls.push_back(std::move(call));
}

void SetLastMessage(std::string message)
{
    TheLog().lastMessage = std::move(message);
}

void AppendArgument(std::string& call, int value)
{
    call += std::to_string(value);
}

void AppendArgument(std::string& call, double value)
{
    char text[32];
    // %g keeps six significant digits, so 0.5 prints as 0.5 and 1234567.0 as 1.23457e+06.
    std::snprintf(text, sizeof text, "%g", value);
    call += text;
}

void AppendArgument(std::string& call, Out value)
{
    call += value.p ? "out" : "null";
}

void AppendArgument(std::string& call, Str value)
{
    if (!value.p)
    {
        call += "null";
        return;
    }
    call += '"';
    // Stops at the terminator or after 300 characters, whichever comes first; a 500-character
    // string records only its first 300 between the quotes.
    for (const char* c = value.p; *c && c - value.p < 300; ++c)
        call += *c;
    call += '"';
}

void AppendArgument(std::string& call, Ptr value)
{
    call += value.p ? "ptr" : "null";
}

void AppendArgument(std::string& call, Doubles4 value)
{
    if (!value.p)
    {
        call += "null";
        return;
    }
    char text[128];
    // Reads four doubles from p, so a non-null pointer must reach at least four of them.
    std::snprintf(text, sizeof text, "(%g,%g,%g,%g)", value.p[0], value.p[1], value.p[2], value.p[3]);
    call += text;
}

void AppendArgument(std::string& call, const RECT* value)
{
    if (!value)
    {
        call += "null";
        return;
    }
    char text[80];
    std::snprintf(text, sizeof text, "(%d,%d,%d,%d)", int(value->left), int(value->top), int(value->right),
                  int(value->bottom));
    call += text;
}

void AppendArgument(std::string& call, POINT value)
{
    char text[40];
    std::snprintf(text, sizeof text, "(%d,%d)", int(value.x), int(value.y));
    call += text;
}

} // namespace crv

extern "C" {

void StandInKernelRecordCalls(int on)
{
    crv::CallLog& log = crv::TheLog();
    // Turning recording on starts an empty list; turning it off keeps the calls so they can still
    // be read afterwards.
    if (on)
        log.calls.clear();
    log.recording = on != 0;
}

int StandInKernelCallCount(void)
{
    return int(crv::TheLog().calls.size());
}

const char* StandInKernelCall(int index)
{
    const auto& calls = crv::TheLog().calls;
    // An index outside 0..count-1, negative included, gives null.
    if (index < 0 || size_t(index) >= calls.size())
        return nullptr;
    // The pointer points into the vector's string, so a later RecordCall, or turning recording on
    // again, can invalidate it.
    return calls[size_t(index)].c_str();
}

const char* StandInKernelLastMessage(void)
{
    return crv::TheLog().lastMessage.c_str();
}

const StandInKernelLimits* StandInKernelGetLimits(void)
{
    using namespace crv;
    // Built once, on the first call; the values must follow the field order of
    // StandInKernelLimits, since aggregate initialisation fills the fields by position.
    static const StandInKernelLimits limits = {
        kFolderDocuments,   kZoomHistory,       kMaxRasterZoom,  kMaxPagePixels,         kMinExtentsShare,
        kResolutionDoc,     kArticlePiece,      kKtdFileBytes,   kKtdLineBytes,          kKtdPages,
        kKtdImagesPerPage,  kKtdLayersPerImage, kKtdPrimitives,  kKtdPointsPerPrimitive, kKtdRasterSide,
        kKtdPaletteEntries, kKtdTextCharacters, kKtdDashLengths, kKtdCoordinate,         kKtdPaperSide,
        kHiddenPageBytes,   kRasterBytes,
    };
    return &limits;
}

} // extern "C"
