#pragma once

// Calls and limits of our own that the drawing toolkit's interface has no
// counterpart for.

#include "opendwg.h"

extern "C" {

// The message of the last call that failed (load, walk, generation, blob),
// or of a generation cut short; "" when none. It stays until the next
// failure. A DWG drawing gives "DWG drawings cannot be read on this system".
const char* DwgStandInLastMessage(void);

// Drops the last message.
void DwgStandInClearMessage(void);

} // extern "C"

// Limits of the DXF reader: a file longer, a line longer, or a count or
// number beyond these is refused with its line number.
inline constexpr int64_t kDwgMaxFileBytes = int64_t{1} << 29;
inline constexpr size_t kDwgMaxLineBytes = 4096;
inline constexpr int64_t kDwgMaxCount = int64_t{1} << 24;
inline constexpr double kDwgMaxCoordinate = 1e100;
inline constexpr int64_t kDwgMaxBlobBytes = int64_t{1} << 26;

// Limits of generation: INSERTs nest at most this deep, and one pass reports
// at most this many entities and draws at most this many points; a pass that
// meets a limit stops with a message.
inline constexpr int kDwgMaxInsertDepth = 32;
inline constexpr int64_t kDwgEntityBudget = 1000000;
inline constexpr int64_t kDwgPointBudget = int64_t{1} << 24;
