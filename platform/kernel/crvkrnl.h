#pragma once

// The viewing kernel crvkrnl: a folder of documents, their pages and images,
// the viewports that show a page, and the tables of callbacks through which a
// viewport draws. The kernel draws nothing itself: it drives the caller's
// hooks with device coordinates.
//
// Handles are opaque 32-bit values, 0 none; a value is never given out twice,
// so a released handle is refused, never mistaken for another object.
// Document, page, image and markup handles are taken by the vui_get* calls
// and given back with the matching vui_put* call.
//
// Units:
// - Paper: inches, y up. vui_getPaperLimits, vui_getPaperClip and
//   vui_setPaperClip work in the page as shown: at orientation 1 or 3 the x
//   range is the page's height. vui_get_limits_dbrect gives the same in the
//   page's raster pixels (vui_get_resolution per inch).
// - vui_get_clip, vui_set_clip: integers, inches times vui_get_resolutionDoc,
//   in the page's own frame (as the limits turned back by the orientation),
//   left/top the low corner.
// - vui_get_clip_size, vui_pan_clip_size: the page as shown, 0 to 10000 per
//   axis, y down; a view wider than the page reaches outside 0..10000.
// - Device: the viewport's pixels, y down (vui_pan, zoom points, the hooks).
// - vui_get_zoom_absolute: device pixels per raster pixel of the page.
// - Orientation: 0 to 3 quarter turns clockwise.
// Buffers named *Path or *Name hold VUI_PATH_SIZE bytes, types
// VUI_TYPE_SIZE; the kernel writes within those sizes.

#include <windows.h>

#include <cstdint>

typedef int32_t VuiHandle;

#define VUI_PATH_SIZE 260
#define VUI_TYPE_SIZE 7
#define VUI_LAYER_NAME_SIZE 128
#define VUI_LAYER_INFO_SIZE 268

class CViewPalette;
class CKernViewBase;
struct HostRecord;

// What the kernel hands every drawing, markup-drawing and rubber-band hook.
// The fields keep the order of the 32-bit record; pointers are pointer-sized.
struct DrawRecord
{
    int width;          // pen width in device pixels
    int colorIndexCopy; // second copy of the colour index
    int colorIndex;     // palette index the pens and brushes are made from
    int fill;           // nonzero: filled
    int reserved16;
    union Shape
    {
        struct
        {
            int x1, y1, x2, y2;
        } line; // also the two points of a rubber-band figure
        struct
        {
            int left, top, right, bottom;
        } rect;
        struct
        {
            int cx, cy, radius;
            int start, end; // tenths of a degree, counter-clockwise
        } arc;              // a circle uses cx, cy, radius
        struct
        {
            int count;
            POINT* points;
        } points;
        struct
        {
            int* runs;    // -1-ended list, see the run slots
            int position; // the column or row the runs lie on
        } runs;
        struct
        {
            int red, green, blue; // low byte of each
        } color;
        struct
        {
            RECT* placement;      // type 5: the device area the overlay may cover
            int startX, startY;   // type 8: start point
            int corners[4];       // type 5: device points of the overlay's lower-left and upper-right corners
            int piece;            // 0 first, 1 middle, 2 last, 3 whole
            int type;             // article type
            int bytecount;        // bytes in this piece
            int fulllength;       // bytes in the whole article
            const uint8_t* bytes; // this piece
            int orientation;      // types 5 and 8: the viewport's quarter turns
            int replaceAll;       // type 5: 1 while the viewport is monochrome
            const void* drawTable; // type 5: the kernel's copy of the draw table
            int replaceMatching;   // type 5
        } article;
        int words[16];
    } shape;
    HostRecord* host;
    int reserved[9];
    int clipMode; // the clip-region hook: 0 copy, 1 none, 2 and, 3 or, 4 xor, 5 diff
    int reserved128[2];
    double scale; // device units per drawing unit (a thousandth of an inch)
};

// The record the kernel keeps per viewport for the caller (vui_get_user_data);
// the kernel only zero-fills it and passes it on.
struct HostRecord
{
    HWND window;
    HDC dc;
    int reserved8[5];
    CViewPalette* palette;
    int backgroundIndex;
    int reserved36[2];
    int minPenWidth;
    int painting;
    int reserved52[3];
    CKernViewBase* view; // the owning view
    int reserved68[3];
    int* status; // the word hooks return; a hook that sets it nonzero stops the pass
    int reserved84[3];
};

typedef int (*VuiDrawHook)(DrawRecord* record);
typedef int (*VuiAxHook)(char* fileName); // fetches a file next to the document into the buffer
typedef void (*VuiExecSlot)(void);        // the input-driver table's entries, cast to their own types

// Table sizes.
#define VUI_DRAW_SLOTS 35
#define VUI_MARKUP_DRAW_SLOTS 19
#define VUI_MARKUP_SELECT_SLOTS 19
#define VUI_DISPLAY_SLOTS 5
#define VUI_AX_SLOTS 1
#define VUI_EXEC_SLOTS 12

// Draw table slots the kernel calls.
enum
{
    VUI_DRAW_BEGIN = 0,
    VUI_DRAW_END = 1,
    VUI_DRAW_LINE = 2,
    VUI_DRAW_RECTANGLE = 3,
    VUI_DRAW_ARC = 4,
    VUI_DRAW_CIRCLE = 5,
    VUI_DRAW_POLYLINE = 6,
    VUI_DRAW_POLYGON = 7,
    VUI_DRAW_HIDE = 8,
    VUI_DRAW_HIGHLIGHT = 9,
    VUI_DRAW_ARTICLE = 18,
    VUI_DRAW_STRIP = 19,
    VUI_DRAW_CLIP = 20,
    VUI_DRAW_SET_COLOR = 25,
    VUI_DRAW_RELEASE_COLOR = 27,
    VUI_DRAW_VERT_RUNS = 31,       // (start, end) pairs down a column
    VUI_DRAW_HORZ_RUNS = 32,       // (start, end) pairs along a row
    VUI_DRAW_VERT_COLOR_RUNS = 33, // (start, colour index) pairs down a column
    VUI_DRAW_HORZ_COLOR_RUNS = 34, // (start, colour index) pairs along a row
};

// Display table slots (rubber band), in window client pixels.
enum
{
    VUI_DISPLAY_ARROW = 0,
    VUI_DISPLAY_LINE = 1,
    VUI_DISPLAY_CROSS = 2,
    VUI_DISPLAY_RECT = 3,
    VUI_DISPLAY_DASHED_RECT = 4,
};

// Article types.
enum
{
    VUI_ARTICLE_LINE_STYLE = 3,
    VUI_ARTICLE_OVERLAY = 5,
    VUI_ARTICLE_HOTSPOT = 6,
    VUI_ARTICLE_PEN_CAP = 7,
    VUI_ARTICLE_TEXT = 8,
};

// Image kinds (vui_get_image_type, vui_has_image_type).
#define VUI_IMAGE_RASTER 0x0001
#define VUI_IMAGE_VECTOR 0x0002
#define VUI_IMAGE_HIGHLIGHTS 0x4000
#define VUI_IMAGE_COLORS 0x8000 // more than two colours

// Draw modes.
#define VUI_DRAW_MODE_SAMPLE 0
#define VUI_DRAW_MODE_FULL 1
#define VUI_DRAW_MODE_GRAY 3

// Where overlay images go while the kernel is in storage mode, and where it
// registers the overlay files its documents name. Slots in the order the
// control's storage object keeps them.
class CVuiStorage
{
public:
    virtual ~CVuiStorage() = default;
    // Registers an overlay image for the file; its identifier (nonzero). A
    // deleteFlag of 1 hands the file over (a temporary raster a driver wrote,
    // in storage mode too): the storage object removes it when done with it.
    // An identifier of 0 leaves the file to the kernel.
    virtual int AddImage(const char* fileName, int deleteFlag) = 0;
    // One packed scanline of the image; 0 when no image has the identifier.
    virtual int AddScanline(int id, const uint8_t* data, int length) = 0;
    // Palette of 12-byte entries (red, green, blue ints); null when no image has the identifier.
    virtual void* SetPalette(int id, const void* entries, int count) = 0;
    // 0 when no image has the identifier.
    virtual int SetRasterSize(int id, int pixelsPerScanline, int scanlineCount) = 0;
};

extern "C" {

// ---- Kernel and folder ----
VuiHandle vui_create(int argument);
int vui_delete(VuiHandle kernel);
int vui_createFolder(VuiHandle kernel, const char* path, int flags); // 1 success
VuiHandle vui_openFolder(VuiHandle kernel);
int vui_closeFolder(VuiHandle kernel, VuiHandle folder, int flags);
// Builds a document for the file (loading nothing); its index, -1 when the
// file is missing. The format comes from the path's extension, else from
// extension (at most 4 characters read). With a missing file, failedName
// (VUI_PATH_SIZE) receives the path. pageNames and pageTypes receive up to
// pageNameCount entries (VUI_PATH_SIZE and VUI_TYPE_SIZE bytes each).
int vui_buildAutoDoc(VuiHandle kernel, VuiHandle folder, char* path, int* pagesOut, char** pageNames,
                     int pageNameCount, char** pageTypes, char* failedName, const char* extension,
                     int hybrid, int reserved);
int vui_findDocByName(VuiHandle folder, const char* name, int ignoreCase); // index or -1
VuiHandle vui_getDoc(VuiHandle folder, int index);
VuiHandle vui_getSafeIdDoc(VuiHandle folder, int safeId);
int vui_putDoc(VuiHandle document);

// ---- Documents ----
int vui_getDocIndex(VuiHandle document); // -1 once the folder dropped it
int vui_getDocSafeId(VuiHandle document);
int vui_getDocPageCount(VuiHandle document);
int vui_isDocValid(VuiHandle document); // 2 invalid
// The index; page count, loaded flag, safe identifier, validity, image kinds,
// 0 and the name into the outs (any may be null).
int vui_getSpecsForDoc(VuiHandle document, int* pageCount, int* loaded, int* safeId, int* validity,
                       int* kinds, int* reserved, char* name);
int vui_getDocName(VuiHandle document, char* name);
VuiHandle vui_addPage(VuiHandle document);
VuiHandle vui_getPage(VuiHandle document, int page);
// Removes count images of the page from index image on; the first one's path into path.
int vui_removeImageFromDoc(VuiHandle document, int page, int image, int count, char* path);
// Removes the document's markup (index 0, count 1); 1 when one was removed.
int vui_removeMarkupFromDoc(VuiHandle document, int index, int count);
int vui_getMainImageForDoc(VuiHandle document, char* path, char* type);
int vui_setDocMarkupPath(VuiHandle document, const char* path);
int vui_setDocImageInvalid(VuiHandle document, int image); // -1 all
int vui_setstorage(int on, CVuiStorage* storage);
int vui_setstoragehandle(int id);

// ---- Pages, images, markups ----
// 1, or 0 for a bad handle; page index, image count, main image path, image
// kinds and 0 into the outs.
int vui_getSpecsForPage(VuiHandle page, int* index, int* imageCount, char* name, int* kinds,
                        int* reserved);
VuiHandle vui_getImage(VuiHandle page, int image);
VuiHandle vui_getMarkup(VuiHandle page);
int vui_addImageToPage(VuiHandle kernel, VuiHandle page, const char* path, const char* type);
int vui_addMarkupToPage(VuiHandle page, const char* path);
int vui_putPage(VuiHandle page);
// Images and markups: 1, or 0 for a bad handle; kind, path, page index into the outs.
int vui_getSpecsForImage(VuiHandle image, int* kind, char* path, int* pageIndex);
int vui_setImagePageIndex(VuiHandle image, int pageIndex);
int vui_putImage(VuiHandle image);
int vui_putMarkup(VuiHandle markup);

// ---- Kernel-wide tables ----
int vui_set_display_func(VuiHandle kernel, const VuiDrawHook* table);
int vui_setInputDriverExecFuncs(VuiHandle kernel, const VuiExecSlot* table);
int vui_createInputDriverList(VuiHandle kernel, const char* iniPath); // 0 failure
int vui_setInputDriverIni(VuiHandle kernel, const char* iniPath);
int vui_getSaveDriverListCount(VuiHandle kernel);
int vui_getSaveDriverTypeByIndex(VuiHandle kernel, int index, char* type);

// ---- Viewports ----
// hostRecordSize must be at least sizeof (HostRecord).
VuiHandle vui_new_viewport(VuiHandle kernel, const RECT* rect, int hostRecordSize);
int vui_close_viewport(VuiHandle kernel, VuiHandle viewport);
HostRecord* vui_get_user_data(VuiHandle viewport);
// A status category (0 success); the load code and markup code go out with it.
int vui_attachDoc(VuiHandle kernel, VuiHandle viewport, int index, int page, int* loadCode,
                  int* markupCode, const char* name);
int vui_attachPageNumber(VuiHandle kernel, VuiHandle viewport, int page, int* loadCode, int* markupCode);
int vui_getCurrentPage(VuiHandle kernel, VuiHandle viewport);
int vui_getPageCount(VuiHandle kernel, VuiHandle viewport);
// The colours mapped through draw slot 25 keep their indexes across tables.
int vui_set_draw_functions(VuiHandle viewport, const VuiDrawHook* table);
int vui_set_markup_draw_functions(VuiHandle viewport, const VuiDrawHook* table);
int vui_set_markup_select_functions(VuiHandle viewport, const VuiDrawHook* table);
int vui_set_ax_functions(VuiHandle viewport, const VuiAxHook* table);
// Renders the page through the draw table: 1 when drawn, else 0 with a load code in status.
int vui_parse_images(VuiHandle viewport, int mode, int* status, const RECT* rect, int reserved);
int vui_align_device_viewport(VuiHandle viewport, RECT* rect);
int vui_get_viewport_size(VuiHandle viewport, RECT* rect);
int vui_resize_viewport(VuiHandle viewport, const RECT* rect);
// Maps the images' colours again through slot 25, into a palette that may
// be new (no index is given back through slot 27); the background is
// mapped again at its next use.
int vui_register_palette(VuiHandle viewport);

// ---- Display settings (nonzero from a setter: the view changed) ----
int vui_set_palette_type(VuiHandle viewport, int type); // 1 monochrome
int vui_get_palette_type(VuiHandle viewport);
int vui_set_draw_mode(VuiHandle viewport, int mode);
int vui_get_draw_mode(VuiHandle viewport);
int vui_set_invert(VuiHandle viewport, int invert);
int vui_get_invert(VuiHandle viewport);
int vui_set_enableCCR(VuiHandle viewport, int enable);
int vui_get_enableCCR(VuiHandle viewport);
int vui_set_background_rgb(VuiHandle viewport, int red, int green, int blue);
int64_t vui_get_background(VuiHandle viewport); // colour low, palette index high

// ---- Images of the shown page (indexes count drawn images) ----
int vui_get_imagecount(VuiHandle viewport);
int vui_get_image_type(VuiHandle viewport, int image); // -1 all
int vui_has_image_type(VuiHandle viewport, int mask);  // an image holds every bit
int64_t vui_get_image_color(VuiHandle viewport, int image);
int vui_set_image_rgb(VuiHandle viewport, int image, int red, int green, int blue);
int vui_get_image_rgb(VuiHandle viewport, int image, int* red, int* green, int* blue);
int vui_set_image_state(VuiHandle viewport, int image, int state);
int vui_get_image_state(VuiHandle viewport, int image);
int vui_count_image_layer(VuiHandle viewport, int image, int all); // all 0: visible ones
int vui_inquire_image_layer(VuiHandle viewport, char* name, char* info, int* visible, int image,
                            int layer);
int vui_inquire_image_layer_visible(VuiHandle viewport, int* visible, int image, int layer);
int vui_change_image_layer(VuiHandle viewport, int state, int image, int layer);

// ---- View: orientation, clip, zoom, pan ----
int vui_set_orient(VuiHandle viewport, int orientation);
int vui_set_orient_next(VuiHandle viewport);
int vui_set_orient_previous(VuiHandle viewport);
int vui_get_orient(VuiHandle viewport);
int vui_get_clip_size(VuiHandle viewport, RECT* clip);
int vui_get_clip(VuiHandle viewport, RECT* clip); // returns the orientation
int vui_set_clip(VuiHandle viewport, const RECT* clip, int orientation);
int vui_getPaperLimits(VuiHandle viewport, double* limits);
int vui_getPaperClip(VuiHandle viewport, double* clip);
int vui_setPaperClip(VuiHandle viewport, const double* clip, int push, int fitAspect);
int vui_get_limits_dbrect(VuiHandle viewport, double* limits);
double vui_get_resolution(VuiHandle viewport);
double vui_get_resolutionDoc(VuiHandle viewport);
double vui_get_zoom_absolute(VuiHandle viewport);
int vui_zoom_in(VuiHandle viewport, double factor);
int vui_zoom_out(VuiHandle viewport, double factor);
int vui_zoom_extents(VuiHandle viewport);
int vui_zoom_width(VuiHandle viewport);
int vui_zoom_previous(VuiHandle viewport);
int vui_zoom_point(VuiHandle viewport, POINT point,
                   int in); // centres on the point, twice or half the scale
int vui_zoom_in_point(VuiHandle viewport, POINT point, double factor); // the point stays put
int vui_pan_clip_size(POINT delta, VuiHandle viewport);
int vui_pan(VuiHandle viewport, const RECT* step); // by (left, top) device pixels

// ---- Interactive commands ----
VuiHandle vui_new_cmd(VuiHandle kernel, int kind);
int vui_free_cmd(VuiHandle command);
int vui_start_view_cmd(VuiHandle command, const POINT* press, VuiHandle viewport);
int vui_start_edit_cmd(VuiHandle command, VuiHandle viewport, int kind);
int vui_text_character(VuiHandle command, VuiHandle viewport, int character);
int vui_rectangle_move(VuiHandle command, POINT point, VuiHandle viewport, int flag);
int vui_cancel_cmd(VuiHandle command);
// plain 1: a zoom window (dashed rectangle); 0: a pan (line).
int vui_zoompan_move(VuiHandle command, POINT point, VuiHandle viewport, int plain);
int vui_zoompan_redraw(VuiHandle command, VuiHandle viewport);
int vui_zoompan_end(VuiHandle command, POINT point, VuiHandle viewport, int plain);

} // extern "C"
