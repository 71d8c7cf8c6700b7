#pragma once

// The viewing kernel's remote file system crvrfs: the local cache directory
// of the process. It lies in the user's cache directory ($XDG_CACHE_HOME, else
// ~/.cache) as keplan/rfs, made with mode 0700; a directory of that name that
// is a link or belongs to someone else is refused, never used. When the
// user's cannot be made (no home, a home that is not there or not theirs)
// the directory is rfs in the user's private folder of the temporary
// directory ($TMPDIR/keplan-<uid>), said once on the error output. When
// that folder is refused (another's, or not a folder; said once with why),
// the directory is rfs in the folder the process makes for itself beside
// it ($TMPDIR/keplan-<uid>-<pid>-<start time>-XXXXXX, mkdtemp), which holds
// its scratch files too and is removed when the process ends, or at the
// next start after a kill.

extern "C" {

// The cache directory's path into path (260 bytes); 1, or 0 when the path
// would not fit.
int rfs_getDirectFilePath(char* path);
// The same, making the directory when it is missing (in the temporary
// directory when the user's cannot be made); 0 when neither can be.
int rfs_makeDirectFilePath(char* path);
// Starts the layer on the cache directory (made when missing); path must be
// the one rfs_getDirectFilePath gives. 1 on success.
int rfs_init(const char* path, int flags);
int rfs_exit(void);
// Deletes the regular files of the cache directory that belong to the user;
// path must be the cache directory. 1 on success.
int rfs_clean(const char* path);

} // extern "C"
