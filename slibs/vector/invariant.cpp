/*
 * Sends failed checks to one process-wide sink, built on first use, and prints to standard error
 * while that sink is empty.
 */
#include "invariant.h"

#include <cstdio>
#include <utility>

namespace
{
InvariantSink& CurrentSink()
{
    static InvariantSink sink;
    return sink;
}
} // namespace

void ReportInvariant(const char* text, const char* file, int line)
{
    const InvariantSink& sink = CurrentSink();
    if (sink)
    {
        sink(text, file, line);
        return;
    }
    // For example "shape.cpp(40): invariant failed: n > 0".
    std::fprintf(stderr, "%s(%d): invariant failed: %s\n", file, line, text);
}

InvariantSink SetInvariantSink(InvariantSink sink)
{
    return std::exchange(CurrentSink(), std::move(sink));
}
