#pragma once

// The additions of the Microsoft C run-time library that the Windows code
// takes for granted. Paths reach the file system as the bytes given.

#include <cstdio>

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

// Splits a path into drive (a letter and ':' at the start, nothing else),
// directory (up to and including the last '\' or '/'), name and extension
// (from the last '.' of the name). Each part is cut to its _MAX_ size
// including the terminator; any part may be null.
void _splitpath(const char* path, char* drive, char* directory, char* name, char* extension);
// Joins parts into a path of at most _MAX_PATH bytes with its terminator:
// the drive letter and ':', the directory followed by '/' unless it ends in
// a separator, the name, and the extension with a '.' before it unless it
// has one.
void _makepath(char* path, const char* drive, const char* directory, const char* name, const char* extension);

// Mode 0 tests existence, 2 writing, 4 reading, 6 both; 0 when allowed,
// else -1 with errno set.
int _access(const char* path, int mode);
int _unlink(const char* path);
int _fileno(FILE* stream);
double _hypot(double x, double y);
// Puts the floating-point unit back in its default state: rounding to
// nearest, exceptions masked, flags clear.
void _fpreset();
