#pragma once

// Work that goes on in the control's library with no COM object to keep it
// loaded (the office page worker) holds a lock on the library meanwhile:
// DllCanUnloadNow answers S_FALSE while any is held. Any thread.

void LockModule();
void UnlockModule();
int ModuleLockCount();
