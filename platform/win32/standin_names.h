#pragma once

// Names at the file system's edge. Strings inside the system are 8-bit in
// its code page (windows-1252); the file system names files in UTF-8. Both
// directions go run by run, a run being the longest stretch of bytes of
// 0x80 and above:
// - from the file system, a run that is UTF-8 whose characters the code
//   page all holds becomes their bytes in it; any other run (a character
//   the code page lacks, or no UTF-8) is carried as it stands, so that the
//   name still opens;
// - to the file system, a run that is UTF-8 holding a character the code
//   page lacks goes as it stands (it came so); any other run goes as the
//   UTF-8 of its code page characters.
// A name taken from the file system thus goes back to it the same.

#include <string>
#include <string_view>

// A name (or path) read from the file system (a folder's list, the current
// folder, a resolved link, the environment, the command line) as a string
// of the system.
std::string StandInNameFromFileSystem(std::string_view name);

// A path of the system as the file system names it. When that file is not
// there but one is under the path's bytes as they stand (a name stored by
// an older build), the path as it stands; likewise for a new file in such
// a folder.
std::string StandInNameToFileSystem(std::string_view path);

// The characters a string of the system shows: each byte its code page
// character, except that a run carried as it stands from the file system
// (UTF-8 with a character the code page lacks) shows its characters, those
// the code page lacks as U+FFFD.
std::u32string StandInShownCharacters(std::string_view text);
// Those characters in UTF-8, for what takes text in UTF-8 (a window's title
// on the desktop, a PDF's metadata).
std::string StandInShownUtf8(std::string_view text);
