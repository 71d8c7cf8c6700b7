#pragma once

// The URL cache. There is no network here: a local path, or a file:// URL
// naming one, is its own cache file; a missing file is
// INET_E_RESOURCE_NOT_FOUND and any other scheme INET_E_DOWNLOAD_FAILURE.
// The buffer receives the local path with its terminator and may be the URL
// itself; a path that does not fit whole gives
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) and leaves the buffer
// unchanged.

#include "unknwn.h"

struct IBindStatusCallback;

HRESULT URLDownloadToCacheFileA(IUnknown* caller, LPCSTR url, LPSTR fileName, DWORD fileNameSize, DWORD reserved,
                                IBindStatusCallback* callback);
