#pragma once

// Calls of our own beside the toolkit's: the message of the last failure,
// the limits the reader holds files to, and the sheets of a package.

#include "whip_toolkit.h"

#include <string>
#include <vector>

// Limits on what a file may make the reader hold. Sizes are bytes.
struct StandInWhipLimits
{
    // A package is read whole into memory, up to this size.
    long long maxPackageBytes = 512LL << 20;
    // Every entry, by its announced size and by what it inflates to; also
    // what one compressed section of a stream may inflate to.
    long long maxEntryBytes = 256LL << 20;
    // All entries inflated for one open together.
    long long maxInflatedBytes = 768LL << 20;
    // Depth of ( ) nesting inside an extended ASCII opcode.
    int maxNesting = 64;
    // Characters of one string, points of one object, bytes of one raster.
    int maxStringLength = 1 << 16;
    long long maxPoints = 1 << 24;
    long long maxRasterBytes = 256LL << 20;
};

// The limits in force (process-wide); tests lower them.
StandInWhipLimits StandInWhipGetLimits();
void StandInWhipSetLimits(const StandInWhipLimits& limits);

// What went wrong in the last call of the file that did not succeed, with
// the offset in the stream where the data broke; empty after a success.
const char* StandInWhipMessage(const WT_File& file);

// One sheet of a package: its title, its W2D entry (the name as the package
// writes it) and its plot order.
struct StandInWhipSheet
{
    std::string title;
    std::string entry;
    double plotOrder = 0.0;
};

// The sheets of the package the file opened, in plot order (ties in the
// manifest's order); empty for a plain stream or before open.
std::vector<StandInWhipSheet> StandInWhipSheets(const WT_File& file);

// The entry the file reads, for a package; empty for a plain stream.
std::string StandInWhipEntry(const WT_File& file);

// True when the file's bytes are a DWF 6 package.
bool StandInWhipIsPackage(const WT_File& file);
