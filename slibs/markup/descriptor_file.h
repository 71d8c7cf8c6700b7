#pragma once

// Whole files through a descriptor that stays the caller's: the markup file
// manager keeps the editable markup's file open from its opening to its
// closing and saves through the same descriptor again and again, so a save
// cannot go to another file and be renamed over it.

#include <string>
#include <string_view>

// Every byte of the file from its start; the descriptor's own offset does
// not move. False when the file cannot be read.
bool ReadDescriptorFile(int fd, std::string& contents);

// Makes the bytes the whole file. The room for them is reserved before
// anything is written, so a full disk or the size limit fails with the old
// file whole; a write that fails after that puts the old bytes back as far
// as the file lets it. False when the bytes are not the file's.
bool ReplaceDescriptorFile(int fd, std::string_view contents);
