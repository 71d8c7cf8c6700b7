#pragma once

// Invariant reports of the vector library. A failing check names its text,
// the file that holds it and the line, and the operation then goes on as if
// nothing had been said: a report is a diagnosis, never a stop.

#include <functional>

using InvariantSink = std::function<void(const char* text, const char* file, int line)>;

// Reports one failed check to the current sink (standard error by default).
void ReportInvariant(const char* text, const char* file, int line);

// Installs a sink and returns the one it replaces; an empty sink restores
// standard error.
InvariantSink SetInvariantSink(InvariantSink sink);

#define VASSERT(expr) ((expr) ? (void)0 : ReportInvariant(#expr, __FILE_NAME__, __LINE__))

// For checks whose reported text is not the expression as written.
#define VASSERT_TEXT(expr, text) ((expr) ? (void)0 : ReportInvariant(text, __FILE_NAME__, __LINE__))
