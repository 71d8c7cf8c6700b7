#pragma once

// The outside office viewer, "sccvw.dll": loading the library registers the
// window class "SCCVIEWER", whose windows open one office document each and
// draw its pages into a device context when asked by the messages below.
//
// Records keep the field order of the viewer's 32-bit interface; pointers
// and device contexts are pointer-sized, so a caller puts sizeof the record
// into its size field and the viewer refuses any other size.
//
// The documents this viewer reads are plain text (".txt"): pages are
// separated by form feeds and drawn a line at a time; a first line
// "#pagesize WIDTH HEIGHT" gives the page size in twips (otherwise 12240 by
// 15840, 8.5 by 11 inches).

#include <windows.h>

#include <cstdint>

inline constexpr char kSccViewerClass[] = "SCCVIEWER";

// The messages, each sent with wParam 0.
enum : UINT
{
    SCCVIEWER_CLOSE_NOTICE = 2025,  // lParam 0: the caller is done with the closed file; 0
    SCCVIEWER_GET_SECTION = 2043,   // lParam SccViewerSection*: 0 and the section's type
    SCCVIEWER_SET_OPTION = 2074,    // lParam SccViewerOption*: 0
    SCCVIEWER_OPEN_FILE = 2076,     // lParam SccViewerOpenFile*: 0 when the file opened
    SCCVIEWER_DRAW_PAGE = 2077,     // lParam SccViewerDrawPage*: 0, or SCCVIEWER_LAST_PAGE
    SCCVIEWER_FILE_OPENED = 2078,   // lParam 0: 0
    SCCVIEWER_CLOSE_FILE = 2081,    // lParam 0: closes the open file, if any; 0
    SCCVIEWER_GET_PAGE_SIZE = 2104, // lParam SccViewerPageSize*: 0 and the size
};

// Answers besides 0.
inline constexpr LRESULT SCCVIEWER_ERROR = 1;      // a bad record, no file open, a file that cannot be read
inline constexpr LRESULT SCCVIEWER_FAILED = 16;    // the page could not be drawn
inline constexpr LRESULT SCCVIEWER_LAST_PAGE = 22; // the page drawn was the last one, or past it

// Section types whose page size the viewer knows.
enum
{
    SCCVIEWER_SECTION_WORDPROCESSOR = 3,
    SCCVIEWER_SECTION_DRAWING = 7,
    SCCVIEWER_SECTION_PRESENTATION = 9,
};

inline constexpr int kSccViewerTwipsPerInch = 1440;
inline constexpr int kSccViewerDefaultWidth = 12240;  // twips
inline constexpr int kSccViewerDefaultHeight = 15840; // twips

struct SccViewerOpenFile
{
    uint32_t size;     // sizeof (SccViewerOpenFile)
    uint32_t nameKind; // 2: fileName is an 8-bit path
    const char* fileName;
    int32_t reserved12;
    int32_t reserved16;
    uint8_t reserved20[260];
    uint8_t reserved280[16];
};

struct SccViewerSection
{
    uint32_t size; // sizeof (SccViewerSection)
    uint8_t reserved4[136];
    int32_t type; // filled: SCCVIEWER_SECTION_*
};

struct SccViewerPageSize
{
    uint32_t size; // sizeof (SccViewerPageSize)
    int32_t page;  // 0-based
    int32_t reserved8;
    int32_t reserved12;
    int32_t unitsPerInch; // 1440
    int32_t width;        // filled, in those units
    int32_t height;
    HDC dc;
    HDC infoDc;
};

struct SccViewerOption
{
    uint32_t size;   // sizeof (SccViewerOption)
    uint32_t option; // SCCVIEWER_OPTION_METAFILE_PASS
    uint32_t flags;  // 2
    const uint32_t* value;
};

inline constexpr uint32_t SCCVIEWER_OPTION_METAFILE_PASS = 0x528A8;

struct SccViewerDrawPage
{
    uint32_t size; // sizeof (SccViewerDrawPage)
    int32_t page;  // 0-based
    int32_t reserved8;
    int32_t mode;         // SCCVIEWER_DRAW_METAFILE draws, SCCVIEWER_DRAW_COUNT only pages
    int32_t unitsPerInch; // 1440
    int32_t pageWidth;    // twips
    int32_t pageHeight;
    int32_t left; // device pixels
    int32_t top;
    int32_t pixelHeight; // the page's box in device pixels
    int32_t pixelWidth;
    int32_t reserved44;
    int32_t reserved48;
    int32_t drawnHeight; // filled: what was drawn, in device pixels
    int32_t drawnWidth;
    HDC dc;
    HDC infoDc;
    int32_t reserved68;
};

enum
{
    SCCVIEWER_DRAW_COUNT = 0,
    SCCVIEWER_DRAW_METAFILE = 2,
};

// What the tests of the callers change in the viewer's answers; all zero
// is the viewer's own behaviour.
struct SccViewerTestSwitches
{
    int sectionType;   // nonzero: the section type 2043 gives
    int sectionResult; // nonzero: 2043's answer instead of 0
    int zeroPageSize;  // 2104 gives 0 by 0
    int zeroDrawnSize; // 2077 fills 0 by 0
    int openResult;    // nonzero: 2076's answer instead of opening
};

extern "C"
{
    // The switches of the loaded viewer, found by name ("SccViewerTesting").
    SccViewerTestSwitches* SccViewerTesting();
    typedef SccViewerTestSwitches* (*SccViewerTestingProc)();
}
