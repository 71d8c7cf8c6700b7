#pragma once

// Calls of our own around the COM stand-in: the BSTR allocator's record,
// the server libraries that activation loaded, and what the URL cache was
// asked for.

#include "wtypes.h"

#include <cstddef>
#include <string>
#include <vector>

// BSTRs that SysAllocString and its siblings made and that are not yet
// freed.
size_t StandInLiveBstrCount();
// SysFreeString calls refused since the start: a string the allocator did
// not make, one already freed, or one whose length prefix or terminator
// was overwritten.
size_t StandInRefusedBstrFrees();
// True for a live BSTR whose length prefix and terminator are as made, and
// for null (the empty string).
bool StandInBstrIsSound(BSTR text);

// Server libraries that CoGetClassObject loaded and that are still loaded.
size_t StandInLoadedServerCount();

// The COM initialisation count of the process (CoInitialize and
// OleInitialize calls not yet undone).
int StandInComInitCount();

// Serials of live COM objects: each object the ATL wrappers make takes one
// when it is made and gives it back when it is gone. A holder that keeps
// the serial checks it before calling the object, so that a use after the
// last release is an error (RPC_E_DISCONNECTED), not a call into freed
// memory. Serials are never reused.
ULONG StandInObjectSerialAcquire();
void StandInObjectSerialRelease(ULONG serial);
bool StandInObjectSerialIsLive(ULONG serial);
// The factory binds a new object's identity (its IUnknown) to its serial;
// a holder asks for the serial of what it got. 0 for an identity no
// factory bound (an object not made by the ATL wrappers) or one gone.
void StandInObjectSerialBind(ULONG serial, const void* identity);
ULONG StandInObjectSerialOf(const void* identity);

// The URLs URLDownloadToCacheFileA was asked for, oldest first, whether or
// not they could be fetched.
std::vector<std::string> StandInUrlCacheRequests();
void StandInClearUrlCacheRequests();
