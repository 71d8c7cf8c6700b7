#pragma once

// Paths, temporary files and the environment, on 8-bit path strings.
//
// Both '\' and '/' are taken as separators; the separator these functions add
// is the platform's, as _makepath adds it. A drive is a letter and ':' at the
// start, nothing else, so a ':' inside a directory stays in the directory. A
// path that ends with ')' after ".zip(" or ".dwf(" (any case) names a member
// inside that archive: "c:\plans\set.zip(sheet1.dwf)" has the directory
// \plans\, and the name and extension of the member, sheet1 and .dwf.
// Any other '(' and ')' belong to the name.

#include <cstddef>
#include <string>
#include <vector>

// Part buffers of a split, as callers provide them.
inline constexpr size_t kDriveBytes = 128;
inline constexpr size_t kDirBytes = 260;
inline constexpr size_t kNameBytes = 256;
inline constexpr size_t kExtBytes = 256;
// Working paths, joined paths and temporary names.
inline constexpr size_t kPathBytes = 260;

// PATH = directory;PATH (front nonzero) or PATH;directory. Nonzero on success.
int PathEnvInsert(const char* directory, int front);

// Fills the wanted parts (each buffer may be null; sizes as above). A path
// of kPathBytes or more gives empty parts; a name or extension too long for
// its buffer is cut.
void SplitPathEx(const char* path, char* drive, char* dir, char* name, char* ext);

// Splits path and replaces each part whose argument is non-null (an empty
// string removes the part), then joins into out (kPathBytes). 0, with out
// empty, when the path or the result does not fit, or a part of the path
// was cut by the split.
int MergePath(char* out, const char* path, const char* drive, const char* dir, const char* name,
              const char* ext);

// Joins parts into out (kPathBytes), adding the marks that are missing. Any
// part may be null or empty. 0, with out empty, when the result does not fit.
int JoinPathParts(char* out, const char* drive, const char* dir, const char* name, const char* ext);

// 1 with the temporary directory in buffer, 0 and an empty buffer without one.
int GetTempDirectory(size_t size, char* buffer);

// Makes a new empty file, readable and writable by its owner only, named
// directory + random lowercase hexadecimal + "." + extension, and puts its
// path in out (kPathBytes). The file is made exclusively, so an existing
// file or link of the name is never taken over. 0, with out empty, when the
// path does not fit, the extension holds a separator or the file cannot be
// made.
int MakeUniqueFileName(char* out, const char* directory, const char* extension);

// The same in this process's scratch folder (see GetScratchDirectory), into
// out (size bytes). 0 and an empty buffer when there is no temporary
// directory or no file was made.
int MakeTempFilePath(size_t size, const char* extension, char* out);

// The scratch folder of this process, made when missing:
// <temporary directory>/keplan-<uid>/<pid>-<start time>/, the user's own
// folder and one only this process writes in, so that what a killed
// process leaves can be told from what a running one keeps; where that
// private folder is refused (another's, say), a folder the process makes
// for itself beside it, keplan-<uid>-<pid>-<start time>-XXXXXX/, removed
// when it ends. Making either removes what processes that no longer run
// left (StandInScratchFolder). 1 with the folder, ending in its separator,
// in buffer; 0 and an empty buffer without a temporary directory or a
// folder of the process's own.
int GetScratchDirectory(size_t size, char* buffer);
// Removes this process's scratch folder when it is empty: what made files
// in it let them go.
void RemoveEmptyScratchDirectory();

// The companion files of a CAD drawing that the ini's [CadHybrid] names
// (RCADRef, CADOvlRes, CADOverlay, each a list of extensions separated by
// commas): the drawing's base name with each extension, in that order.
std::vector<std::string> HybridCompanionNames(const char* ini, const char* drawing);

// The variable's value, or null when it is unset or needs more than 1024
// bytes. The result points into one buffer that the next call overwrites.
const char* GetEnvString(const char* name);

// The first case-insensitive occurrence of text in str, or null.
const char* FindNoCase(const char* str, const char* text);
