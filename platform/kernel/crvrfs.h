#pragma once

// The viewing kernel's remote file system crvrfs: the local cache directory
// of the process. It lies in the user's cache directory ($XDG_CACHE_HOME, else
// ~/.cache) as keplan/rfs, made with mode 0700; a directory of that name that
// is a link or belongs to someone else is refused, never used.

extern "C" {

// The cache directory's path into path (260 bytes); 1, or 0 without a home.
int rfs_getDirectFilePath(char* path);
// The same, making the directory when it is missing; 0 when it cannot be made or is refused.
int rfs_makeDirectFilePath(char* path);
// Starts the layer on the cache directory (made when missing); path must be
// the one rfs_getDirectFilePath gives. 1 on success.
int rfs_init(const char* path, int flags);
int rfs_exit(void);
// Deletes the regular files of the cache directory that belong to the user;
// path must be the cache directory. 1 on success.
int rfs_clean(const char* path);

} // extern "C"
