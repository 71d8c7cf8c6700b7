/*
 * Declares the drawing side of the Windows API (device contexts, pens, brushes, bitmaps, palettes,
 * regions, paths, fonts, text, printing and enhanced metafiles) with the Windows constant values
 * and structure layouts, so that code written against Windows builds unchanged. Each kind of
 * handle is its own pointer type, while HGDIOBJ is a plain pointer through which any of them
 * passes to SelectObject, DeleteObject, GetObject and GetObjectType. Several structures end in a
 * one-element array that is really a table of a counted length, so callers size them by that count
 * and not by sizeof. Drawing follows the Windows order: create an object, select it into a device
 * context, draw, select the previous object back, then delete it. The A forms take byte text, and
 * the unsuffixed names at the end are inline functions that forward to the A forms.
 */
#pragma once

// Graphics device interface: device contexts, pens, brushes, bitmaps,
// palettes, regions, paths, fonts, text and printing, with the Windows
// types, values and structure layouts.

#include "windef.h"

#ifndef DECLARE_HANDLE
// Each handle kind gets its own struct type, so passing an HPEN where an HBRUSH is expected fails
// to compile without a cast. The #ifndef keeps a definition some earlier header already made.
#define DECLARE_HANDLE(name)                                                                                 \
    struct name##__                                                                                          \
    {                                                                                                        \
        int unused;                                                                                          \
    };                                                                                                       \
    typedef struct name##__* name
#endif

// Being void*, HGDIOBJ takes any handle without a cast, but getting a typed handle back needs one,
// as in (HBRUSH)GetStockObject(WHITE_BRUSH).
typedef void* HGDIOBJ;
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HBITMAP);
// windef.h already typedefs HFONT as struct HFONT__*; repeating a typedef for the same type is
// legal C++, and this line also gives struct HFONT__ its body.
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HENHMETAFILE);
DECLARE_HANDLE(HMETAFILE);

// HGDI_ERROR is the handle-typed failure value and GDI_ERROR the 32-bit one, so compare each only
// with results of its own type. ERROR to COMPLEXREGION are what the region and clipping calls
// return; as macros they replace any identifier ERROR in every unit that includes this.
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)
#define GDI_ERROR (0xFFFFFFFFL)
#define CLR_INVALID 0xFFFFFFFF
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR

// Colour references naming a palette entry or a DIB colour-table index.
#define PALETTEINDEX(i) ((COLORREF)(0x01000000 | (DWORD)(WORD)(i)))
// Worked values: PALETTEINDEX(5) is 0x01000005, PALETTERGB(255, 0, 0) is 0x020000FF because RGB
// puts red in the low byte, and DIBINDEX(3) is 0x10FF0003. The WORD cast keeps only 16 bits, so
// PALETTEINDEX(0x12345) gives 0x01002345.
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))
#define DIBINDEX(n) ((COLORREF)(0x10FF0000 | (DWORD)(WORD)(n)))

// Object types (GetObjectType).
#define OBJ_PEN 1
// Values that GetObjectType returns and that GetCurrentObject takes as its type; a handle that is
// not a graphics object gives 0.
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13
#define OBJ_COLORSPACE 14

// Stock objects.
#define WHITE_BRUSH 0
// Indexes for GetStockObject. HOLLOW_BRUSH names the same object as NULL_BRUSH, and DC_BRUSH and
// DC_PEN draw with the colours set by SetDCBrushColor and SetDCPenColor.
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// Pen styles.
#define PS_SOLID 0
// A pen style word is split by the masks: PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER | PS_DASH
// is 0x00012201, giving 1, 0x200, 0x2000 and 0x10000. Round caps and joins are 0, so a style
// without those bits gets them.
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

// Brush styles and hatches.
#define BS_SOLID 0
// Values for LOGBRUSH's lbStyle; with BS_HATCHED, lbHatch holds one of the HS_ values below.
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_INDEXED 4
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define BS_PATTERN8X8 7
#define BS_DIBPATTERN8X8 8
#define BS_MONOPATTERN 9
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// Binary raster operations (SetROP2).
#define R2_BLACK 1
// SetROP2 modes combine the pen colour with each destination pixel. R2_COPYPEN is plain drawing,
// and R2_XORPEN drawn twice over the same pixels restores them; R2_LAST equals the highest mode.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16
#define R2_LAST 16

// Ternary raster operations (BitBlt, PatBlt, StretchBlt).
#define SRCCOPY (DWORD)0x00CC0020
// These codes combine source, destination and brush pattern in BitBlt, StretchBlt and PatBlt.
// PatBlt takes only codes that read no source, such as PATCOPY, PATINVERT, DSTINVERT, BLACKNESS
// and WHITENESS; NOMIRRORBITMAP and CAPTUREBLT are flags OR'd onto a code.
#define SRCPAINT (DWORD)0x00EE0086
#define SRCAND (DWORD)0x008800C6
#define SRCINVERT (DWORD)0x00660046
#define SRCERASE (DWORD)0x00440328
#define NOTSRCCOPY (DWORD)0x00330008
#define NOTSRCERASE (DWORD)0x001100A6
#define MERGECOPY (DWORD)0x00C000CA
#define MERGEPAINT (DWORD)0x00BB0226
#define PATCOPY (DWORD)0x00F00021
#define PATPAINT (DWORD)0x00FB0A09
#define PATINVERT (DWORD)0x005A0049
#define DSTINVERT (DWORD)0x00550009
#define BLACKNESS (DWORD)0x00000042
#define WHITENESS (DWORD)0x00FF0062
#define NOMIRRORBITMAP (DWORD)0x80000000
#define CAPTUREBLT (DWORD)0x40000000

// Modes.
#define TRANSPARENT 1
// Values are scoped to the call that takes them, so equal numbers mean different things:
// TRANSPARENT and ALTERNATE are both 1, one for SetBkMode and one for SetPolyFillMode.
#define OPAQUE 2
#define ALTERNATE 1
#define WINDING 2
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE
// SetWorldTransform and ModifyWorldTransform take effect only after SetGraphicsMode(hdc,
// GM_ADVANCED).
#define GM_COMPATIBLE 1
#define GM_ADVANCED 2
#define MWT_IDENTITY 1
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3
// MM_TEXT maps one logical unit to one pixel with y growing down. LOMETRIC is 0.1 mm, HIMETRIC
// 0.01 mm, LOENGLISH 0.01 inch, HIENGLISH 0.001 inch and TWIPS 1/1440 inch, all with y growing up.
// Only ISOTROPIC and ANISOTROPIC let the extents change the scale, and ISOTROPIC keeps both axes'
// units equal.
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2

// Regions.
#define RGN_AND 1
// Modes for CombineRgn and ExtSelectClipRgn: RGN_DIFF keeps src1 minus src2, and RGN_COPY uses
// src1 alone.
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// Path point types.
#define PT_CLOSEFIGURE 0x01
// PT_MOVETO (6) carries both the LINETO (2) and BEZIERTO (4) bits, so test (type & PT_MOVETO) ==
// PT_MOVETO before the others. PT_CLOSEFIGURE is OR'd onto a line or curve point, so 0x03 ends a
// figure with a line.
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
#define PT_MOVETO 0x06

// Text alignment and text output options.
#define TA_NOUPDATECP 0
// TA_CENTER (6) contains the TA_RIGHT bit (2) and TA_BASELINE (24) the TA_BOTTOM bit (8), so read
// horizontal alignment as align & TA_CENTER and vertical as align & TA_BASELINE, then compare.
// TA_MASK is 24 + 6 + 1 + 256 = 287. With TA_UPDATECP, text starts at the current position and
// advances it, and x and y are ignored.
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256
#define TA_MASK (TA_BASELINE + TA_CENTER + TA_UPDATECP + TA_RTLREADING)
// For ExtTextOut: ETO_OPAQUE fills rc with the background colour, ETO_CLIPPED clips text to rc,
// ETO_GLYPH_INDEX treats text as glyph indices, and ETO_PDY makes dx hold x,y pairs, so it needs 2
// × count entries.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010
#define ETO_RTLREADING 0x0080
#define ETO_IGNORELANGUAGE 0x1000
#define ETO_PDY 0x2000

// Device capabilities.
#define DRIVERVERSION 0
// Indexes for GetDeviceCaps. HORZSIZE and VERTSIZE are millimetres, HORZRES and VERTRES pixels,
// and LOGPIXELSX/Y pixels per logical inch; 12 points at 96 pixels per inch is MulDiv(12, 96, 72)
// = 16 pixels.
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define BLTALIGNMENT 119
#define SHADEBLENDCAPS 120
#define COLORMGMTCAPS 121

// Values GetDeviceCaps(hdc, TECHNOLOGY) returns. They share the DT_ prefix with the DrawText
// formats below and overlap them in value (DT_RASDISPLAY and DT_CENTER are both 1), so only the
// call decides the meaning.
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_RASCAMERA 3
#define DT_CHARSTREAM 4
#define DT_METAFILE 5
#define DT_DISPFILE 6

// Bits of GetDeviceCaps(hdc, RASTERCAPS), tested with &, for example caps & RC_STRETCHBLT.
#define RC_BITBLT 1
#define RC_BANDING 2
#define RC_SCALING 4
#define RC_BITMAP64 8
#define RC_GDI20_OUTPUT 0x0010
#define RC_GDI20_STATE 0x0020
#define RC_SAVEBITMAP 0x0040
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_BIGFONT 0x0400
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000
#define RC_OP_DX_OUTPUT 0x4000
#define RC_DEVBITS 0x8000

// Bit sets for CURVECAPS, LINECAPS, POLYGONALCAPS, CLIPCAPS and TEXTCAPS. PC_WINDPOLYGON and
// PC_TRAPEZOID are both 4, so a set bit 4 cannot tell them apart.
#define CC_NONE 0
#define CC_CIRCLES 1
#define CC_PIE 2
#define CC_CHORD 4
#define CC_ELLIPSES 8
#define CC_WIDE 16
#define CC_STYLED 32
#define CC_WIDESTYLED 64
#define CC_INTERIORS 128
#define CC_ROUNDRECT 256
#define LC_NONE 0
#define LC_POLYLINE 2
#define LC_MARKER 4
#define LC_POLYMARKER 8
#define LC_WIDE 16
#define LC_STYLED 32
#define LC_WIDESTYLED 64
#define LC_INTERIORS 128
#define PC_NONE 0
#define PC_POLYGON 1
#define PC_RECTANGLE 2
#define PC_WINDPOLYGON 4
#define PC_TRAPEZOID 4
#define PC_SCANLINE 8
#define PC_WIDE 16
#define PC_STYLED 32
#define PC_WIDESTYLED 64
#define PC_INTERIORS 128
#define PC_POLYPOLYGON 256
#define PC_PATHS 512
#define CP_NONE 0
#define CP_RECTANGLE 1
#define CP_REGION 2
#define TC_OP_CHARACTER 0x00000001
#define TC_OP_STROKE 0x00000002
#define TC_CP_STROKE 0x00000004
#define TC_CR_90 0x00000008
#define TC_CR_ANY 0x00000010
#define TC_SF_X_YINDEP 0x00000020
#define TC_SA_DOUBLE 0x00000040
#define TC_SA_INTEGER 0x00000080
#define TC_SA_CONTIN 0x00000100
#define TC_EA_DOUBLE 0x00000200
#define TC_IA_ABLE 0x00000400
#define TC_UA_ABLE 0x00000800
#define TC_SO_ABLE 0x00001000
#define TC_RA_ABLE 0x00002000
#define TC_VA_ABLE 0x00004000

// Bitmaps.
#define BI_RGB 0L
// biCompression values. With BI_BITFIELDS, three DWORD colour masks follow the header where the
// colour table would be. DIB_RGB_COLORS means the table holds RGBQUADs; DIB_PAL_COLORS means it
// holds 16-bit indexes into the selected palette.
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

// Palettes.
#define PC_RESERVED 0x01
// Flags for PALETTEENTRY's peFlags. They reuse the PC_ prefix and the values 1, 2 and 4 of the
// POLYGONALCAPS bits above, so the field they sit in decides the meaning.
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

// Fonts.
#define LF_FACESIZE 32
// LF_FACESIZE counts the terminating NUL, so a face name has at most 31 characters. Weights run
// from 100 to 900, and FW_DONTCARE (0) leaves the choice to font mapping.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_ULTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_DEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_ULTRABOLD 800
#define FW_HEAVY 900
#define FW_BLACK 900
#define ANSI_CHARSET 0
// Values for lfCharSet and tmCharSet; HANGEUL_CHARSET and HANGUL_CHARSET are two names for 129.
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define MAC_CHARSET 77
#define SHIFTJIS_CHARSET 128
#define HANGEUL_CHARSET 129
#define HANGUL_CHARSET 129
#define JOHAB_CHARSET 130
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define VIETNAMESE_CHARSET 163
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255
// CLIP_MASK selects the precision in the low four bits, and CLIP_LH_ANGLES and CLIP_TT_ALWAYS are
// flags above it: CLIP_STROKE_PRECIS | CLIP_LH_ANGLES is 0x12, and 0x12 & CLIP_MASK is 2.
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define OUT_SCREEN_OUTLINE_PRECIS 9
#define OUT_PS_ONLY_PRECIS 10
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define CLIP_MASK 0xf
#define CLIP_LH_ANGLES (1 << 4)
#define CLIP_TT_ALWAYS (2 << 4)
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
// lfPitchAndFamily packs the pitch into the low two bits and the family into bits 4 to 7, so
// FF_SWISS | VARIABLE_PITCH is 0x22. In tmPitchAndFamily, a set TMPF_FIXED_PITCH bit marks a
// variable-pitch font, the reverse of what its name suggests.
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE (0 << 4)
#define FF_ROMAN (1 << 4)
#define FF_SWISS (2 << 4)
#define FF_MODERN (3 << 4)
#define FF_SCRIPT (4 << 4)
#define FF_DECORATIVE (5 << 4)
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_DEVICE 0x08
#define TMPF_TRUETYPE 0x04

// DrawText formats.
#define DT_TOP 0x00000000
// DT_TOP and DT_LEFT are 0, so they are the defaults. DT_VCENTER and DT_BOTTOM apply only with
// DT_SINGLELINE, and DT_CALCRECT adjusts rc to the text's size without drawing it.
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000

// Printing.
#define SP_ERROR (-1)
// Negative results of StartDoc, StartPage, EndPage and EndDoc; any result of 0 or below is a
// failure.
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)
#define DI_APPBANDING 0x00000001
#define DI_ROPS_READ_DESTINATION 0x00000002

// Bits for DEVMODEA's dmFields: a member counts only when its bit is set. dmPaperLength and
// dmPaperWidth are in 0.1 mm and dmScale is a percentage.
#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
#define DM_COPIES 0x00000100L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_YRESOLUTION 0x00002000L
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define CCHDEVICENAME 32
#define CCHFORMNAME 32

// Maps (x, y) to x' = x·eM11 + y·eM21 + eDx and y' = x·eM12 + y·eM22 + eDy. With eM11 = eM22 = 2,
// eDx = 10 and the rest 0, the point (3, 4) becomes (16, 8).
struct XFORM
{
    FLOAT eM11;
    FLOAT eM12;
    FLOAT eM21;
    FLOAT eM22;
    FLOAT eDx;
    FLOAT eDy;
};
typedef XFORM* LPXFORM;

// Only lopnWidth.x gives the width; a width of 0 draws one pixel wide whatever the mapping.
struct LOGPEN
{
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};
typedef LOGPEN* LPLOGPEN;

struct EXTLOGPEN
{
    DWORD elpPenStyle;
    DWORD elpWidth;
    UINT elpBrushStyle;
    COLORREF elpColor;
    ULONG_PTR elpHatch;
    DWORD elpNumEntries;
    DWORD elpStyleEntry[1];
};

struct LOGBRUSH
{
    // lbHatch holds an HS_ value for BS_HATCHED; it is ULONG_PTR so that, for pattern styles, a
    // handle fits in it.
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};
typedef LOGBRUSH* LPLOGBRUSH;

struct BITMAP
{
    // bmWidthBytes is the bytes per scan line and is even for device bitmaps: 10 pixels at 1 bit
    // per pixel take 2 bytes. bmBits stays null unless the bits can be addressed directly, as with
    // a DIB section.
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
typedef BITMAP* LPBITMAP;

struct RGBQUAD
{
    // Blue comes first, the reverse of COLORREF (red in the low byte) and of PALETTEENTRY.
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFOHEADER
{
    // biSize must be sizeof(BITMAPINFOHEADER), which is 40. A positive biHeight stores rows
    // bottom-up and a negative one top-down. Rows are padded to 4 bytes: ((biWidth·biBitCount +
    // 31) / 32) · 4, so 10 pixels at 24 bits take 32 bytes. biClrUsed 0 means a full table of
    // 2^biBitCount entries for 8 bits or fewer.
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;

struct BITMAPINFO
{
    // bmiColors is declared with one entry, but the real table follows the header, so allocate
    // sizeof(BITMAPINFOHEADER) plus n RGBQUADs: 8 bits with 256 colours is 40 + 1024 = 1064 bytes.
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;

struct DIBSECTION
{
    // GetObject on a DIB section's handle fills all of this when given sizeof(DIBSECTION), and
    // only dsBm when given sizeof(BITMAP); dsBitfields holds the masks for BI_BITFIELDS.
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

struct PALETTEENTRY
{
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
typedef PALETTEENTRY* LPPALETTEENTRY;

struct LOGPALETTE
{
    // palNumEntries entries follow from palPalEntry on, so 256 entries need 4 + 256·4 = 1028 bytes
    // rather than sizeof(LOGPALETTE).
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};
typedef LOGPALETTE* LPLOGPALETTE;

struct LOGFONTA
{
    // A negative lfHeight asks for that character height and a positive one for that cell height,
    // with 0 giving a default size. lfEscapement and lfOrientation are tenths of a degree, so 900
    // is 90°.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTA* LPLOGFONTA;

struct LOGFONTW
{
    // Laid out like LOGFONTA up to the face name. WCHAR is wchar_t (windef.h), whose size is the
    // compiler's, so the layout of the W structures follows it.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTW* LPLOGFONTW;

struct TEXTMETRICA
{
    // tmHeight is tmAscent + tmDescent and already includes tmInternalLeading; the line spacing is
    // tmHeight + tmExternalLeading.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
typedef TEXTMETRICA* LPTEXTMETRICA;

struct TEXTMETRICW
{
    // Like TEXTMETRICA except that the four character fields are WCHAR.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
typedef TEXTMETRICW* LPTEXTMETRICW;

struct ABC
{
    // abcA and abcC are signed overhangs and abcB the inked width, so the advance is abcA + abcB +
    // abcC: −1 + 8 + 1 = 8.
    int abcA;
    UINT abcB;
    int abcC;
};
typedef ABC* LPABC;

struct RGNDATAHEADER
{
    // dwSize is sizeof(RGNDATAHEADER) (32), iType is RDH_RECTANGLES, nCount counts the rectangles,
    // nRgnSize their bytes, and rcBound bounds them all.
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
};

struct RGNDATA
{
    // Buffer holds nCount RECTs, so the whole block is 32 + 16·nCount bytes, which is 80 for 3
    // rectangles; GetRegionData with a null data pointer returns this size.
    RGNDATAHEADER rdh;
    char Buffer[1];
};
typedef RGNDATA* LPRGNDATA;
#define RDH_RECTANGLES 1

struct DOCINFOA
{
    // cbSize must be sizeof(DOCINFOA); a null lpszOutput sends the job to the device, and a file
    // name redirects it there.
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput;
    LPCSTR lpszDatatype;
    DWORD fwType;
};
typedef DOCINFOA* LPDOCINFOA;

struct DOCINFOW
{
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
};
typedef DOCINFOW* LPDOCINFOW;

struct DEVMODEA
{
    // dmSize is sizeof(DEVMODEA), and dmDriverExtra counts the driver's own bytes that follow it;
    // dmFields marks which members are valid.
    BYTE dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmPaperLength;
    short dmPaperWidth;
    short dmScale;
    short dmCopies;
    short dmDefaultSource;
    short dmPrintQuality;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
typedef DEVMODEA* LPDEVMODEA;

// Called while a job prints, with the device context and an error code; nonzero lets printing
// continue and zero cancels the job.
typedef BOOL (*ABORTPROC)(HDC, int);

// The unsuffixed structure names are the A forms, to match the A functions.
typedef LOGFONTA LOGFONT;
typedef TEXTMETRICA TEXTMETRIC;
typedef DOCINFOA DOCINFO;
typedef DEVMODEA DEVMODE;

// Device contexts and their state.
HDC CreateCompatibleDC(HDC hdc);
// CreateCompatibleDC(nullptr) makes a memory context compatible with the screen, holding a 1×1
// monochrome bitmap until another is selected.
HDC CreateDCA(LPCSTR pszDriver, LPCSTR pszDevice, LPCSTR pszPort, const DEVMODEA* pdm);
BOOL DeleteDC(HDC hdc);
// SaveDC returns a level above 0, or 0 on failure. RestoreDC takes a level, or a negative count
// back from the latest (−1 is the most recent), and drops every save made after it.
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int nSavedDC);
int GetDeviceCaps(HDC hdc, int index);
BOOL GdiFlush();

// Stock objects need no DeleteObject. SelectObject returns the object it displaced, which should
// be selected back before the context or the new object is deleted.
HGDIOBJ GetStockObject(int i);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
BOOL DeleteObject(HGDIOBJ ho);
DWORD GetObjectType(HGDIOBJ h);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
// Fills pv with the LOGPEN, LOGBRUSH, BITMAP, DIBSECTION or LOGFONTA that matches the object, up
// to c bytes; a null pv returns the bytes needed.
int GetObjectA(HANDLE h, int c, LPVOID pv);
int GetObjectW(HANDLE h, int c, LPVOID pv);
BOOL UnrealizeObject(HGDIOBJ h);

// Setters return the previous value (CLR_INVALID for a colour on failure). The background colour
// fills behind text, hatches and dashes only in OPAQUE mode.
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetTextCharacterExtra(HDC hdc, int extra);
int GetTextCharacterExtra(HDC hdc);
int SetROP2(HDC hdc, int rop2);
int GetROP2(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
int SetArcDirection(HDC hdc, int dir);
int GetArcDirection(HDC hdc);
BOOL SetMiterLimit(HDC hdc, FLOAT limit, FLOAT* old);
BOOL GetMiterLimit(HDC hdc, FLOAT* limit);
// The DC colours apply only while DC_BRUSH or DC_PEN is selected.
COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
COLORREF GetDCBrushColor(HDC hdc);
COLORREF SetDCPenColor(HDC hdc, COLORREF color);
COLORREF GetDCPenColor(HDC hdc);
COLORREF GetNearestColor(HDC hdc, COLORREF color);

// Coordinate spaces.
int SetGraphicsMode(HDC hdc, int mode);
int GetGraphicsMode(HDC hdc);
BOOL SetWorldTransform(HDC hdc, const XFORM* xf);
// MWT_IDENTITY resets to identity and ignores xf. MWT_LEFTMULTIPLY applies xf before the current
// transform, and MWT_RIGHTMULTIPLY applies it after.
BOOL ModifyWorldTransform(HDC hdc, const XFORM* xf, DWORD mode);
BOOL GetWorldTransform(HDC hdc, LPXFORM xf);
// out is the transform that applies xf1 first and then xf2.
BOOL CombineTransform(LPXFORM out, const XFORM* xf1, const XFORM* xf2);
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
// device = (logical − windowOrg) · viewportExt / windowExt + viewportOrg, so with window origin 0,
// window extent 100, viewport extent 200 and viewport origin 10, logical 30 becomes 70. Extents
// count only in the isotropic and anisotropic modes, and in isotropic mode the window extent must
// come first because the viewport is adjusted to it.
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetWindowOrgEx(HDC hdc, LPPOINT pt);
BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old);
BOOL GetWindowExtEx(HDC hdc, LPSIZE size);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT pt);
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old);
BOOL GetViewportExtEx(HDC hdc, LPSIZE size);
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetBrushOrgEx(HDC hdc, LPPOINT pt);
// Converts count points in place.
BOOL LPtoDP(HDC hdc, LPPOINT pts, int count);
BOOL DPtoLP(HDC hdc, LPPOINT pts, int count);
// The current position is what LineTo, PolylineTo, PolyBezierTo, ArcTo and text with TA_UPDATECP
// start from.
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pt);

// Pens, brushes and palettes.
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* lp);
// styleCount and styles are used only with PS_USERSTYLE (otherwise pass 0 and null), and a
// PS_COSMETIC pen must be 1 wide.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD styleCount, const DWORD* styles);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP hbm);
// A palette counts only after SelectPalette and then RealizePalette, which returns how many
// entries it mapped.
HPALETTE CreatePalette(const LOGPALETTE* lp);
HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL forceBackground);
UINT RealizePalette(HDC hdc);
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF color);
// Both touch entries start to start + count − 1 and return how many they handled;
// GetPaletteEntries with null entries returns the palette's size.
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, LPPALETTEENTRY entries);
UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* entries);
UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, LPPALETTEENTRY entries);

// Bitmaps and block transfers. Bitmaps and the headers callers pass are held
// to the size limits of standin.h.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// bits use the device layout, with each row padded to an even number of bytes.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);
HBITMAP CreateBitmapIndirect(const BITMAP* bm);
// Pass the screen or window context here: a fresh memory context holds a 1-bit bitmap, so the
// result would be monochrome.
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// bits and bmi are copied into the bitmap only when init contains CBM_INIT.
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* bmih, DWORD init, const void* bits,
                       const BITMAPINFO* bmi, UINT usage);
#define CBM_INIT 0x04L
// Both act on the DIB section selected into hdc, which is a memory context.
UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors);
UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors);
LONG GetBitmapBits(HBITMAP hbm, LONG count, LPVOID bits);
LONG SetBitmapBits(HBITMAP hbm, DWORD count, const void* bits);
// Set bmi->bmiHeader.biSize first. With null bits, only the header (and table) is filled and
// nothing is copied; the result is the number of lines copied. The bitmap should not be selected
// into a context during the call.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi, UINT usage);
int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi,
              UINT usage);
// startScan and lines give a band of the DIB counted from its bottom row, so a large image can be
// sent in parts.
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage);
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* bmi, UINT usage,
                  DWORD rop);
// Copies cx×cy pixels from (x1, y1) in hdcSrc to (x, y); for codes that read no source, hdcSrc may
// be null.
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// Scales the source rectangle onto the destination one in the SetStretchBltMode mode; when the
// signs of the widths or heights differ, the image is mirrored on that axis.
BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                int wSrc, int hSrc, DWORD rop);
// Paints with the brush selected in hdc.
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
// GetPixel gives CLR_INVALID outside the clip or bitmap. SetPixel returns the colour actually set,
// which may be the nearest one available, or −1 on failure; SetPixelV reports only success.
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);

// Lines and shapes.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old);
// Draws from the current position up to (x, y), excluding that end point, and then moves the
// current position there.
BOOL LineTo(HDC hdc, int x, int y);
// Polyline neither uses nor changes the current position; PolylineTo starts from it and leaves it
// at the last point.
BOOL Polyline(HDC hdc, const POINT* pts, int count);
BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count);
// counts has polylines entries and their sum is the number of points read: {3, 2} reads 5.
BOOL PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polylines);
// Polygon closes the figure itself and fills it with the brush under the poly fill mode.
BOOL Polygon(HDC hdc, const POINT* pts, int count);
BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polygons);
// In compatible mode the right and bottom edges are left out, so Rectangle(0, 0, 10, 10) covers x
// from 0 to 9.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
// The arc follows the ellipse in the box from the ray through (x3, y3) to the ray through (x4,
// y4), in the SetArcDirection direction; Pie and Chord close the shape and fill it.
BOOL Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
BOOL ArcTo(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2);
// Angles are in degrees; a line is drawn from the current position to the arc's start, and the
// arc's end becomes the new current position.
BOOL AngleArc(HDC hdc, int x, int y, DWORD r, FLOAT startAngle, FLOAT sweepAngle);
BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2);
BOOL Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
// PolyBezier takes 3n + 1 points and PolyBezierTo 3n (it starts at the current position), so two
// curves take 7 and 6 points.
BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD count);
BOOL PolyBezierTo(HDC hdc, const POINT* pts, DWORD count);
BOOL PolyDraw(HDC hdc, const POINT* pts, const BYTE* types, int count);
// FillRect uses the brush passed, not the selected one, and covers left and top but not right and
// bottom. DrawFocusRect draws by XOR, so a second identical call erases it.
int FillRect(HDC hdc, const RECT* rc, HBRUSH hbr);
int FrameRect(HDC hdc, const RECT* rc, HBRUSH hbr);
BOOL InvertRect(HDC hdc, const RECT* rc);
BOOL DrawFocusRect(HDC hdc, const RECT* rc);

// Paths.
BOOL BeginPath(HDC hdc);
BOOL EndPath(HDC hdc);
BOOL AbortPath(HDC hdc);
BOOL CloseFigure(HDC hdc);
// With count 0, GetPath returns the number of points and types needed.
int GetPath(HDC hdc, LPPOINT pts, LPBYTE types, int count);
BOOL StrokePath(HDC hdc);
BOOL FillPath(HDC hdc);
BOOL StrokeAndFillPath(HDC hdc);
BOOL FlattenPath(HDC hdc);
// The region returned is new and must be deleted by the caller.
HRGN PathToRegion(HDC hdc);
BOOL SelectClipPath(HDC hdc, int mode);

// Regions and clipping.
HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
HRGN CreateRectRgnIndirect(const RECT* rc);
HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2);
HRGN CreateEllipticRgnIndirect(const RECT* rc);
// mode is ALTERNATE or WINDING and decides how overlapping parts count as inside.
HRGN CreatePolygonRgn(const POINT* pts, int count, int mode);
HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polygons, int mode);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// dst must already be a region, such as CreateRectRgn(0, 0, 0, 0), and may equal a source. The
// result is the new region's type, or ERROR.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
BOOL EqualRgn(HRGN rgn1, HRGN rgn2);
int OffsetRgn(HRGN rgn, int x, int y);
int GetRgnBox(HRGN rgn, LPRECT rc);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rc);
DWORD GetRegionData(HRGN rgn, DWORD count, LPRGNDATA data);
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH hbr);
// w and h are the frame's thickness across and down.
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH hbr, int w, int h);
BOOL InvertRgn(HDC hdc, HRGN rgn);
BOOL PaintRgn(HDC hdc, HRGN rgn);
// The context keeps a copy, so the caller still owns and deletes rgn; a null rgn removes clipping.
int SelectClipRgn(HDC hdc, HRGN rgn);
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC hdc, int x, int y);
// Returns the clip type and the smallest rectangle holding the visible area, in logical units.
int GetClipBox(HDC hdc, LPRECT rc);
// rgn must already exist; returns 1 with a copy, 0 when there is no clip region, and −1 on error.
int GetClipRgn(HDC hdc, HRGN rgn);
BOOL PtVisible(HDC hdc, int x, int y);
BOOL RectVisible(HDC hdc, const RECT* rc);

// Fonts and text.
HFONT CreateFontIndirectA(const LOGFONTA* lf);
HFONT CreateFontIndirectW(const LOGFONTW* lf);
// The parameters are LOGFONTA's fields in order, ending with the face name.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
// count is in characters, so text need not end in NUL; placement follows the text alignment.
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
// dx is null or holds count advances (2 × count with ETO_PDY), and rc is used only with ETO_OPAQUE
// or ETO_CLIPPED.
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT count, const INT* dx);
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count,
                 const INT* dx);
// cx is the width and cy the height of the text in the selected font, in logical units.
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size);
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size);
BOOL GetTextExtentPointA(HDC hdc, LPCSTR text, int count, LPSIZE size);
BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm);
BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm);
// widths must hold last − first + 1 entries: 'A' to 'Z' is 26.
BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT widths);
BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths);
BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, LPINT widths);
BOOL GetCharABCWidthsA(HDC hdc, UINT first, UINT last, LPABC widths);
// Copies at most count characters including NUL and returns the number copied; a null name returns
// the length needed.
int GetTextFaceA(HDC hdc, int count, LPSTR name);
// DrawText belongs to the window side on Windows; it lives here because it
// only needs a device context and its font.
int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rc, UINT format);
// In both forms, count −1 means text ends in NUL; the result is the height of the text drawn.
int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format);

// Font families: every scalable TrueType or OpenType family fontconfig
// finds, and Arial, Times New Roman and Courier New for the installed faces
// that stand in for them.
#define RASTER_FONTTYPE 0x0001
// The *_FONTTYPE bits arrive as the callback's DWORD and the NTM_ bits in ntmFlags;
// LF_FULLFACESIZE sizes elfFullName.
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004
#define NTM_ITALIC 0x00000001
#define NTM_BOLD 0x00000020
#define NTM_REGULAR 0x00000040
#define NTM_PS_OPENTYPE 0x00020000
#define NTM_TT_OPENTYPE 0x00040000
#define LF_FULLFACESIZE 64

struct ENUMLOGFONTEXA
{
    LOGFONTA elfLogFont;
    BYTE elfFullName[LF_FULLFACESIZE];
    BYTE elfStyle[LF_FACESIZE];
    BYTE elfScript[LF_FACESIZE];
};
typedef ENUMLOGFONTEXA* LPENUMLOGFONTEXA;

struct NEWTEXTMETRICA
{
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
};

struct FONTSIGNATURE
{
    // Bit sets: fsUsb for the Unicode ranges the font covers, fsCsb for code pages.
    DWORD fsUsb[4];
    DWORD fsCsb[2];
};

struct NEWTEXTMETRICEXA
{
    NEWTEXTMETRICA ntmTm;
    FONTSIGNATURE ntmFontSig;
};

// The callback gets an ENUMLOGFONTEXA and a NEWTEXTMETRICEXA; 0 stops.
typedef int (*FONTENUMPROCA)(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM);
// With an empty face name, one call a family; with a face, one a style of
// that family.
int EnumFontFamiliesExA(HDC hdc, LPLOGFONTA logFont, FONTENUMPROCA proc, LPARAM lParam, DWORD flags);
// A null family lists the families, and a name lists that family's faces; the result is the
// callback's last return value.
int EnumFontFamiliesA(HDC hdc, LPCSTR family, FONTENUMPROCA proc, LPARAM lParam);

// Printing.
int StartDocA(HDC hdc, const DOCINFOA* di);
int StartDocW(HDC hdc, const DOCINFOW* di);
// A job runs StartDoc, then StartPage, drawing and EndPage for each page, then EndDoc; AbortDoc
// ends it instead. StartDoc returns a job number above 0 on success.
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
// Set the procedure before StartDoc so that it covers the whole job.
int SetAbortProc(HDC hdc, ABORTPROC proc);

// Enhanced metafiles. Records keep the published layout: little-endian,
// 32-bit fields, text in 16-bit units.
#define ENHMETA_SIGNATURE 0x464D4520
// Values for a record's iType; EMR_HEADER is always the first record and EMR_EOF the last.
#define EMR_HEADER 1
#define EMR_POLYGON 3
#define EMR_POLYLINE 4
#define EMR_POLYPOLYGON 8
#define EMR_SETWINDOWEXTEX 9
#define EMR_SETWINDOWORGEX 10
#define EMR_SETVIEWPORTEXTEX 11
#define EMR_SETVIEWPORTORGEX 12
#define EMR_SETBRUSHORGEX 13
#define EMR_EOF 14
#define EMR_SETMAPMODE 17
#define EMR_SETBKMODE 18
#define EMR_SETPOLYFILLMODE 19
#define EMR_SETROP2 20
#define EMR_SETSTRETCHBLTMODE 21
#define EMR_SETTEXTALIGN 22
#define EMR_SETTEXTCOLOR 24
#define EMR_SETBKCOLOR 25
#define EMR_MOVETOEX 27
#define EMR_INTERSECTCLIPRECT 30
#define EMR_SAVEDC 33
#define EMR_RESTOREDC 34
#define EMR_SETWORLDTRANSFORM 35
#define EMR_MODIFYWORLDTRANSFORM 36
#define EMR_SELECTOBJECT 37
#define EMR_CREATEPEN 38
#define EMR_CREATEBRUSHINDIRECT 39
#define EMR_DELETEOBJECT 40
#define EMR_ELLIPSE 42
#define EMR_RECTANGLE 43
#define EMR_ARC 45
#define EMR_PIE 47
#define EMR_SELECTPALETTE 48
#define EMR_CREATEPALETTE 49
#define EMR_REALIZEPALETTE 52
#define EMR_LINETO 54
#define EMR_BEGINPATH 59
#define EMR_ENDPATH 60
#define EMR_CLOSEFIGURE 61
#define EMR_FILLPATH 62
#define EMR_STROKEANDFILLPATH 63
#define EMR_STROKEPATH 64
#define EMR_SELECTCLIPPATH 67
#define EMR_ABORTPATH 68
#define EMR_EXTSELECTCLIPRGN 75
#define EMR_BITBLT 76
#define EMR_STRETCHBLT 77
#define EMR_STRETCHDIBITS 81
#define EMR_EXTCREATEFONTINDIRECTW 82
#define EMR_EXTTEXTOUTW 84
#define EMR_POLYBEZIER16 85
#define EMR_POLYGON16 86
#define EMR_POLYLINE16 87
#define EMR_POLYBEZIERTO16 88
#define EMR_POLYLINETO16 89
#define EMR_POLYPOLYGON16 91
#define EMR_POLYDRAW16 92
#define EMR_EXTCREATEPEN 95

// The header and the records as they lie in memory (one record: type,
// size in bytes, then its parameters).
struct ENHMETAHEADER
{
    // iType is EMR_HEADER, nSize is this record's bytes, and dSignature must equal
    // ENHMETA_SIGNATURE.
    DWORD iType;
    DWORD nSize;
    RECT rclBounds; // device pixels of the reference device, edges included
    RECT rclFrame;  // 0.01 mm, edges included
    DWORD dSignature;
    DWORD nVersion;
    // nBytes is the size of the whole metafile and nRecords counts every record, header and end
    // included.
    DWORD nBytes;
    DWORD nRecords;
    // nHandles is the size of the handle table, counting the reserved entry 0.
    WORD nHandles;
    WORD sReserved;
    // nDescription counts 16-bit units including their NULs, and offDescription is a byte offset
    // from the header's start.
    DWORD nDescription;
    DWORD offDescription;
    DWORD nPalEntries;
    // szlDevice is the reference device in pixels and szlMillimeters the same area in millimetres;
    // their ratio gives pixels per millimetre.
    SIZE szlDevice;
    SIZE szlMillimeters;
    DWORD cbPixelFormat;
    DWORD offPixelFormat;
    DWORD bOpenGL;
    SIZE szlMicrometers;
};

struct ENHMETARECORD
{
    // nSize counts bytes including iType and nSize and is a multiple of 4, so the next record is
    // at (BYTE*)record + nSize and dParm holds (nSize − 8) / 4 values: an EMR_SETBKMODE of 12
    // bytes has one.
    DWORD iType;
    DWORD nSize;
    DWORD dParm[1];
};

struct HANDLETABLE
{
    // Indexed by the object numbers in EMR_SELECTOBJECT and EMR_DELETEOBJECT records; entry 0
    // stands for the metafile itself.
    HGDIOBJ objectHandle[1];
};
typedef HANDLETABLE* LPHANDLETABLE;

// Called per record; 0 stops the enumeration.
typedef int (*ENHMFENUMPROC)(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, int handles,
                             LPARAM data);

// `reference` null: the screen. `file` null: the metafile lives in memory.
// `frame` in 0.01 mm; null: the bounds of what was drawn.
HDC CreateEnhMetaFileA(HDC reference, LPCSTR file, const RECT* frame, LPCSTR description);
// Recording goes CreateEnhMetaFileA, then drawing, then this call, which returns the metafile and
// leaves the recording context unusable.
HENHMETAFILE CloseEnhMetaFile(HDC hdc);
// DeleteEnhMetaFile frees the handle, and a metafile kept on disk stays there.
HENHMETAFILE GetEnhMetaFileA(LPCSTR file);
BOOL DeleteEnhMetaFile(HENHMETAFILE hemf);
// With null data, GetEnhMetaFileBits returns the size needed, and SetEnhMetaFileBits builds a
// metafile from such bytes.
UINT GetEnhMetaFileBits(HENHMETAFILE hemf, UINT size, LPBYTE data);
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
UINT GetEnhMetaFileHeader(HENHMETAFILE hemf, UINT size, ENHMETAHEADER* header);
// Scales the metafile's rclFrame onto rect.
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hemf, const RECT* rect);
// The callback may play each record with PlayEnhMetaFileRecord, skip it by not playing it, or
// return 0 to stop.
BOOL EnumEnhMetaFile(HDC hdc, HENHMETAFILE hemf, ENHMFENUMPROC proc, LPVOID data, const RECT* rect);
BOOL PlayEnhMetaFileRecord(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, UINT handles);

// Windows metafiles do not exist here: these fail.
HMETAFILE GetMetaFileA(LPCSTR file);
UINT GetMetaFileBitsEx(HMETAFILE hmf, UINT size, LPVOID data);
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC reference, const void* picture);
BOOL DeleteMetaFile(HMETAFILE hmf);

inline HDC CreateEnhMetaFile(HDC reference, LPCSTR file, const RECT* frame, LPCSTR description)
{
    return CreateEnhMetaFileA(reference, file, frame, description);
}
inline HENHMETAFILE GetEnhMetaFile(LPCSTR file)
{
    return GetEnhMetaFileA(file);
}
inline HMETAFILE GetMetaFile(LPCSTR file)
{
    return GetMetaFileA(file);
}

// Arithmetic helper of the Windows API: number * numerator / denominator,
// rounded half away from zero; -1 on a zero denominator or overflow.
int MulDiv(int number, int numerator, int denominator);

// The names without A or W. On Windows they are macros, which rename every
// method of the same name (a canvas's DrawText, a printer's StartDoc) in the
// units that see them, and only there; here they are functions.
inline HFONT CreateFontIndirect(const LOGFONTA* lf)
{
    // Like the other wrappers here, it passes its arguments through unchanged to the A form.
    return CreateFontIndirectA(lf);
}
inline HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                        DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                        DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName)
{
    return CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                       outPrecision, clipPrecision, quality, pitchAndFamily, faceName);
}
inline HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* mode)
{
    return CreateDCA(driver, device, port, mode);
}
inline BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count)
{
    return TextOutA(hdc, x, y, text, count);
}
inline BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT count,
                       const INT* dx)
{
    return ExtTextOutA(hdc, x, y, options, rc, text, count, dx);
}
inline BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int count, LPSIZE size)
{
    return GetTextExtentPoint32A(hdc, text, count, size);
}
inline BOOL GetTextMetrics(HDC hdc, LPTEXTMETRICA tm)
{
    return GetTextMetricsA(hdc, tm);
}
inline BOOL GetCharWidth32(HDC hdc, UINT first, UINT last, LPINT widths)
{
    return GetCharWidth32A(hdc, first, last, widths);
}
inline int GetObject(HANDLE h, int c, LPVOID pv)
{
    return GetObjectA(h, c, pv);
}
inline int DrawText(HDC hdc, LPCSTR text, int count, LPRECT rc, UINT format)
{
    return DrawTextA(hdc, text, count, rc, format);
}
inline int StartDoc(HDC hdc, const DOCINFOA* di)
{
    return StartDocA(hdc, di);
}
inline int GetTextFace(HDC hdc, int count, LPSTR name)
{
    return GetTextFaceA(hdc, count, name);
}
