#pragma once

// Calls of our own around the COM stand-in: the BSTR allocator's record and
// the server libraries that activation loaded.

#include "wtypes.h"

#include <cstddef>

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
