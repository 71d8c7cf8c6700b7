#pragma once

// The record of calls and the last message, shared by the kernel and its
// file layers (kernel_standin.h reads them).

#include <windows.h>

#include <cstdint>
#include <string>

namespace crv
{

bool RecordingCalls();
void RecordCall(std::string call);
void SetLastMessage(std::string message);

// Argument wrappers, so that a pointer is never printed by accident.
struct Out
{
    const void* p;
};
struct Str
{
    const char* p;
};
struct Ptr
{
    const void* p;
};
struct Doubles4
{
    const double* p;
};

void AppendArgument(std::string& call, int value);
void AppendArgument(std::string& call, double value);
void AppendArgument(std::string& call, Out value);
void AppendArgument(std::string& call, Str value);
void AppendArgument(std::string& call, Ptr value);
void AppendArgument(std::string& call, Doubles4 value);
void AppendArgument(std::string& call, const RECT* value);
void AppendArgument(std::string& call, POINT value);

template <class... Args>
void Record(const char* name, const Args&... args)
{
    if (!RecordingCalls())
        return;
    std::string call = name;
    call += '(';
    [[maybe_unused]] bool first = true;
    ((call += first ? "" : ", ", first = false, AppendArgument(call, args)), ...);
    call += ')';
    RecordCall(std::move(call));
}

} // namespace crv
