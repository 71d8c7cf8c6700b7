#pragma once

// The viewing kernel's file layer crvfile. Names are local paths: fsm_open
// opens one for reading and keeps its path beside the descriptor, fss_fopen
// wraps fopen for the three modes the viewer uses. While the kernel has a
// driver read a document again, fsm_open of the document's name gives a
// descriptor of the file the kernel holds for it, whatever the name names
// now: the driver reads the document through that descriptor (pread: its
// offset is shared), not by the name.

#include <cstdint>
#include <cstdio>

#define FSM_UNTRANSLATED 0x8000 // the C run-time's open flag for untranslated mode

struct FsmFileInfo
{
    int64_t size;   // bytes, when opened
    char path[260]; // the local file
};

struct FsmFile
{
    int flags;
    int handle; // the open file descriptor
    FsmFileInfo* info;
};

struct FssStream
{
    FILE* file;
};

extern "C" {

// 0: the layer has no name space of its own.
int ifs_isIFS(const char* name);
// Flags 0 or FSM_UNTRANSLATED; null unless the name is a regular file whose
// path fits FsmFileInfo::path.
FsmFile* fsm_open(const char* name, int flags);
int fsm_close(FsmFile* file);
// Modes "r", "r+" and "w+" only; null unless the path is (or becomes) a regular file.
FssStream* fss_fopen(const char* path, const char* mode);
int fss_fclose(FssStream* stream);

} // extern "C"
