#pragma once

// Calls of our own beside the toolkit's: the message of the last failure,
// the limits the reader holds files to, and the sheets of a package.

#include "whip_toolkit.h"

#include <memory>
#include <string>
#include <vector>

// Limits on what a file may make the reader hold. Sizes are bytes.
struct StandInWhipLimits
{
    // A package is read whole into memory, up to this size.
    long long maxPackageBytes = 512LL << 20;
    // Every entry, by its announced size and by what it inflates to; also
    // what the compressed sections of a stream may inflate to together.
    long long maxEntryBytes = 256LL << 20;
    // All entries inflated for one open together.
    long long maxInflatedBytes = 768LL << 20;
    // Depth of ( ) nesting inside an extended ASCII opcode.
    int maxNesting = 64;
    // Characters of one string, points of one object, bytes of one raster.
    int maxStringLength = 1 << 16;
    long long maxPoints = 1 << 24;
    long long maxRasterBytes = 256LL << 20;
    // What a kept pass may hold (StandInWhipKeepPass), its bytes included.
    long long maxKeptBytes = 256LL << 20;
    // A package's manifest and each sheet descriptor, inflated, and all of
    // them together; the depth of their elements. A real manifest is a few
    // kilobytes and a few levels deep.
    long long maxXmlEntryBytes = 8LL << 20;
    long long maxXmlBytes = 32LL << 20;
    int maxXmlNesting = 256;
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

// A package read whole into memory, shared by the passes over its sheets.
class CDwfPackage;

// The package the file's open read (opening the package or one of its
// sheets), while the file it came from stays the same; null otherwise.
std::shared_ptr<CDwfPackage> StandInWhipOpenedPackage(const WT_File& file);

// Before open: when the file names the package's file (or a sheet of it,
// "package(entry)"), by the name it was read by or another, the file is
// still what it was when the package was read (device, inode, size,
// modification time) and the limits are the same, the open reads its entry
// from the package in memory, without the stream actions. Otherwise it
// opens as it always does.
void StandInWhipUsePackage(WT_File& file, std::shared_ptr<CDwfPackage> package);

// Whether StandInWhipUsePackage would read the named file's entries from the
// package (the file unchanged, the limits in force the same), or those of
// the file open at the descriptor; and the package's sheets, as
// StandInWhipSheets gives them.
bool StandInWhipPackageFits(const CDwfPackage& package, const std::string& path);
bool StandInWhipPackageFits(const CDwfPackage& package, int descriptor);
std::vector<StandInWhipSheet> StandInWhipPackageSheets(const CDwfPackage& package);

// The last package read, kept by the toolkit for the next load of one of
// its sheets: a document's pages load one after another, and the driver
// that read the package may be unloaded between them. Null when none.
void StandInWhipKeepPackage(std::shared_ptr<CDwfPackage> package);
std::shared_ptr<CDwfPackage> StandInWhipKeptPackage();

// Before set_filename: the file of that name is the one open at the
// descriptor, which the stream actions read (the descriptor stays the
// caller's). "name(entry)" then names an entry of it whatever the name
// opens now, or when it opens nothing; and the file is known again, for a
// package (StandInWhipUsePackage) or a kept pass, by what the descriptor
// holds (device, inode, size, modification time), not by what the name
// names.
void StandInWhipReadFrom(WT_File& file, int descriptor, const std::string& name);

// What one pass handed to the actions, kept for another pass over the same
// bytes.
class CW2dKeptPass;

// Before open: the pass keeps what it hands to the actions (the objects,
// each with the rendition it came with) and the bytes it read, up to
// limits.maxKeptBytes.
void StandInWhipKeepPass(WT_File& file);
// After such a pass read to its end (process_next_object gave
// WT_Result_End_Of_File_Error without a message) with every action
// succeeding and within the limit: what it kept; null otherwise.
std::shared_ptr<CW2dKeptPass> StandInWhipKeptPass(const WT_File& file);
// Before open: when the bytes the file's pass would read are the kept
// pass's (the same stream's bytes through the stream actions, or the same
// entry of the same package in memory) and the limits are the same, the
// pass hands the kept objects to the actions instead of reading them: the
// same objects with the same renditions, in the same calls of
// process_next_object, and the same end. Should an action fail, the pass
// reads on from there as a pass that read would. A kept pass is handed out
// once; a file that hands one out keeps nothing.
void StandInWhipReplayPass(WT_File& file, std::shared_ptr<CW2dKeptPass> pass);
