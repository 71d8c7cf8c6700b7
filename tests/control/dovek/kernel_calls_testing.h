#pragma once

// The calls the kernel and its file layers record while a piece of a test
// runs, as "name(arguments)".

#include <kernel_standin.h>

#include <string>
#include <vector>

template <typename F>
std::vector<std::string> CallsOf(F f)
{
    StandInKernelRecordCalls(1);
    f();
    std::vector<std::string> calls;
    for (int i = 0; i < StandInKernelCallCount(); ++i)
        calls.emplace_back(StandInKernelCall(i));
    StandInKernelRecordCalls(0);
    return calls;
}

// The names of the functions called, in order.
inline std::vector<std::string> Names(const std::vector<std::string>& calls)
{
    std::vector<std::string> names;
    for (const std::string& call : calls)
        names.push_back(call.substr(0, call.find('(')));
    return names;
}

// The calls of the function of that name.
inline std::vector<std::string> Named(const std::vector<std::string>& calls, const std::string& name)
{
    std::vector<std::string> found;
    for (const std::string& c : calls)
        if (c.rfind(name + "(", 0) == 0)
            found.push_back(c);
    return found;
}

inline int CountOf(const std::vector<std::string>& calls, const std::string& name)
{
    return static_cast<int>(Named(calls, name).size());
}
