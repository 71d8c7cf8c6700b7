#pragma once

// Inside of the kernel: the objects behind the handles, the view of a
// viewport and the guard that keeps callbacks from pulling the ground from
// under a call that runs them.

#include "call_log_p.h"
#include "crvkrnl.h"
#include "document_model.h"

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace crv
{

struct Kernel;
struct Viewport;
struct Command;

// ---- Handles ----

enum class HandleKind : uint8_t
{
    Kernel,
    Folder,
    Viewport,
    Command,
    Document,
    Page,
    Image,
    Markup,
    DriverLoad, // the token of one load through the input-driver table
    DuiKernel,  // a driver's connection (dui_init)
    DuiImage,   // the image a driver fills (dui_createImage)
    DuiText,    // a TrueType text a driver builds
};

struct HandleEntry
{
    explicit HandleEntry(HandleKind k) : kind(k) {}

    HandleKind kind;
    void* object = nullptr; // kernel, folder, viewport or command
    std::shared_ptr<Document> document;
    std::shared_ptr<Page> page;
    std::shared_ptr<Image> image;
};

VuiHandle NewHandle(HandleEntry entry);
// The handle of a kernel, folder, viewport or command.
VuiHandle NewObjectHandle(HandleKind kind, void* object);
HandleEntry* FindHandle(VuiHandle handle, HandleKind kind);
void DropHandle(VuiHandle handle);

// ---- Callbacks ----

// Marks a viewport (or none) as running a callback for the scope's length.
// While any callback runs, calls that would close, detach or re-render what
// the running call works on are refused.
class CCallbackScope
{
public:
    explicit CCallbackScope(Viewport* viewport);
    ~CCallbackScope();
    CCallbackScope(const CCallbackScope&) = delete;
    CCallbackScope& operator=(const CCallbackScope&) = delete;

private:
    Viewport* m_viewport;
};

bool InCallback();
// True (and the last message set) when the call must be refused: a callback
// runs and the call would destroy or re-render (viewport null: anything),
// or would change the view of the given viewport while it runs a callback.
bool RefuseInCallback(const char* call);
bool RefuseWhileBusy(const char* call, const Viewport* viewport);

// ---- Kernel and folder ----

struct Folder
{
    VuiHandle handle = 0;
    Kernel* kernel = nullptr;
    std::vector<std::shared_ptr<Document>> documents;
};

struct Kernel
{
    VuiHandle handle = 0;
    int argument = 0;
    std::string folderPath;
    bool folderCreated = false;
    std::unique_ptr<Folder> folder;
    std::array<VuiDrawHook, VUI_DISPLAY_SLOTS> display{};
    std::array<VuiExecSlot, VUI_EXEC_SLOTS> exec{};
    std::map<std::string, std::string> drivers; // format type -> driver library path
    std::string driverIni;                       // the ini of dui_getConfigParam
    std::map<VuiHandle, std::unique_ptr<Viewport>> viewports;
    std::map<VuiHandle, std::unique_ptr<Command>> commands;
};

Kernel* FindKernel(VuiHandle handle);
Folder* FindFolder(VuiHandle handle);
Viewport* FindViewport(VuiHandle handle);
Command* FindCommand(VuiHandle handle);

// Index in its folder, -1 when dropped.
int DocumentIndex(const Document& document);
// Drops the oldest documents that nothing shows or holds while the folder holds too many.
void TrimFolder(Folder& folder);
// Ends a viewport: detached, its handle given back (no callback).
void CloseViewport(Kernel& kernel, VuiHandle viewport);
void FreeCommand(Kernel& kernel, VuiHandle command);

// A string argument read within size bytes; false for null or unterminated.
bool ReadString(const char* text, std::string& out, size_t size = VUI_PATH_SIZE);

// The storage object last handed to the kernel (any mode).
CVuiStorage* Storage();
// Storage mode: on, with the object and the identifier output goes to.
bool StorageOn();
int StorageHandle();

// ---- Views ----

// Centre in paper inches and device pixels per inch.
struct ViewState
{
    double cx = 0, cy = 0;
    double scale = 1;
};

// Paper to the page as shown (orientation quarter turns clockwise) to device pixels.
class CViewMapping
{
public:
    CViewMapping(const PaperLimits& paper, int orientation, const RECT& device, const ViewState& view);

    void ToShown(double x, double y, double& u, double& v) const;
    void FromShown(double u, double v, double& x, double& y) const;
    void ToDevice(double x, double y, double& dx, double& dy) const
    {
        dx = m11 * x + m12 * y + m13;
        dy = m21 * x + m22 * y + m23;
    }
    void FromDevice(double dx, double dy, double& x, double& y) const;
    // The paper and the visible area in the shown frame, inches.
    PaperLimits ShownLimits() const;
    PaperLimits ShownClip() const;

    double m11, m12, m13, m21, m22, m23;

private:
    PaperLimits m_paper;
    int m_orientation;
    RECT m_device;
};

struct Viewport
{
    VuiHandle handle = 0;
    Kernel* kernel = nullptr;
    RECT device{};
    std::vector<uint64_t> hostStorage; // zeroed words: no padding left unset
    HostRecord* host = nullptr;

    std::shared_ptr<Document> document;
    int page = 0;
    int orientation = 0;
    ViewState view;
    std::deque<ViewState> history;

    int paletteType = 0;
    int drawMode = VUI_DRAW_MODE_SAMPLE;
    int invert = 0;
    int enableCCR = 0;
    COLORREF background = RGB(255, 255, 255);

    std::array<VuiDrawHook, VUI_DRAW_SLOTS> draw{};
    std::array<VuiDrawHook, VUI_MARKUP_DRAW_SLOTS> markupDraw{};
    std::array<VuiDrawHook, VUI_MARKUP_SELECT_SLOTS> markupSelect{};
    std::array<VuiAxHook, VUI_AX_SLOTS> ax{};

    // Colours mapped through draw slot 25, in the order they were mapped.
    std::vector<std::pair<COLORREF, int>> colours;
    std::unordered_map<COLORREF, int> colourIndex;
    // The background's index, mapped apart from the images' colours when
    // it is asked for.
    bool backgroundMapped = false;
    COLORREF mappedBackground = 0;
    int backgroundIndex = 0;

    int busy = 0;         // callbacks running for this viewport
    bool mapping = false; // slot 25 is running for it

    Page* ShownPage() const;
    CViewMapping Mapping() const;
    // The colour as the viewport draws it: black for all but the background
    // on a monochrome palette.
    COLORREF Effective(COLORREF colour) const;
    // Palette index of a colour, mapped through draw slot 25 when not cached.
    int MapColour(COLORREF colour);
    // Palette index of the background, mapped through draw slot 25 when it
    // is asked for first.
    int BackgroundIndex();
    // Images of the shown page that are drawn; viewport image indexes count these.
    std::vector<std::shared_ptr<Image>> DrawnImages() const;
    std::shared_ptr<Image> DrawnImage(int index) const;
    DrawRecord NewRecord() const;
};

// Centre and scale that fit the whole page; the scale limits of the page.
ViewState ExtentsView(const Viewport& viewport);
double MaxScale(const Viewport& viewport);
double MinScale(const Viewport& viewport);
// Moves the view when it moves by half a device pixel or more; true then.
bool MoveView(Viewport& viewport, const ViewState& next, bool push);
// A zoom command: pushes the old view; refused past the zoom limits.
bool Zoom(Viewport& viewport, const ViewState& next);
// The scale brought within the zoom limits.
ViewState Clamped(const Viewport& viewport, ViewState view);
// The view that shows the box of the shown frame (inches), widened to the
// window's aspect when fit, else as wide as the window.
ViewState ViewOfShownBox(const Viewport& viewport, double u0, double v0, double u1, double v1, bool fit);
// Pans by inches of the shown frame; a pan that stops at the edge does not
// take the view past the page's edge.
bool PanBy(Viewport& viewport, double du, double dv, bool stopAtEdge);

// ---- Commands ----

struct Command
{
    VuiHandle handle = 0;
    Kernel* kernel = nullptr;
    int kind = 0;
    bool started = false;
    VuiHandle viewport = 0;
    POINT press{};
    // The rubber-band figure last drawn, and whether it is on the window.
    bool shown = false;
    int slot = VUI_DISPLAY_LINE;
    POINT from{}, to{};
    int busy = 0;
};

// Renders the shown page of the viewport through its draw table.
int RenderViewport(Viewport& viewport, const RECT* rect, int& status);

} // namespace crv
