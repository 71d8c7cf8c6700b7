#pragma once

// Whole files through a descriptor that stays the caller's: the markup file
// manager keeps the editable markup's file open from its opening to its
// closing and saves through the same descriptor number again and again.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

// Every byte of the file from its start; the descriptor's own offset does
// not move. False when the file cannot be read.
bool ReadDescriptorFile(int fd, std::string& contents);

// Makes the bytes the whole file so that a kill, a crash or a power loss
// leaves it holding either its old bytes or the new ones. The bytes go to a
// new file beside the old one (".name.saving", made with the old file's
// owner, mode and extended attributes), flushed to the disk and renamed over
// the old name; the caller's descriptor number then refers to the new file,
// with its offset, status flags and the holder's locks as they were. A
// ".name.saving" that a killed save left behind is removed by the next one.
//
// Where there is no name to rename over (a deleted file, a pipe, a
// directory the process may not write in, a file mounted over its name, an
// owner the process cannot give the new file), the old file is overwritten
// in place, its room reserved first, and flushed: a failed write puts the
// old bytes back as far as the file lets it, a crash may leave a mixture.
//
// False when the bytes are not the file's: the old file and the descriptor
// are as they were. A descriptor opened for reading only is refused.
bool ReplaceDescriptorFile(int fd, std::string_view contents);

// Every write of a replacement goes through this call, which behaves as
// pwrite does; tests put in one that stops the process or fails at a chosen
// write. Null puts pwrite back.
using DescriptorWriter = ssize_t (*)(int fd, const void* bytes, std::size_t count, off_t offset);
void SetDescriptorWriter(DescriptorWriter writer);
