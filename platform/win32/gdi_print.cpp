// Printing: a printer context records each page as an enhanced metafile.
// At EndPage a page that used no raster operation beyond a copy is played
// as vectors onto a page of Cairo's PDF surface (small, sharp, its text
// selectable); a page that did, or that makes more drawing operations than
// Cairo may keep of a page, is played into a 32-bit DIB at the printer's
// resolution by the same code as memory contexts, and placed as an image in
// bands of rows.

#include "gdi_p.h"
#include "gdi_surface_p.h"
#include "standin.h"
#include "standin_names.h"
#include "standin_process.h"
#include "winbase.h"
#include "winerror.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace gdi
{

const std::string& PrinterOutputDirectory();

namespace
{

struct PrintSettings
{
    bool keepPages = false;
    void (*fileHook)(const char* path) = nullptr;
    int failTransfers = 0;
    DWORD failError = 0;
};

std::mutex& SettingsMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

PrintSettings& Settings()
{
    static PrintSettings settings;
    return settings;
}

// The document's own name as the start of a file name: its last path
// component without its extension, with no control characters and no
// leading dots or blanks.
std::string JobName(const std::string& title)
{
    const size_t slash = title.find_last_of("/\\");
    std::string name = slash == std::string::npos ? title : title.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    std::string out;
    for (char c : name)
    {
        auto u = static_cast<unsigned char>(c);
        bool bad = c == ':' || u < 0x20 || u == 0x7F;
        out.push_back(bad ? '_' : c);
    }
    while (!out.empty() && (out.front() == '.' || out.front() == ' '))
        out.erase(out.begin());
    if (out.size() > 100)
        out.resize(100);
    return out.empty() ? "document" : out;
}

bool IsDirectory(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A printed page may be private: in a folder that is not the user's own
// (the temporary folder, any folder others may write to) the file is
// readable by the user alone; in the user's own folders it takes the mode
// the umask gives.
mode_t JobFileMode(const std::string& dir)
{
    const int fd = StandInOpenOwnFolder(dir.c_str(), S_IWGRP | S_IWOTH);
    if (fd < 0)
        return 0600;
    ::close(fd);
    return 0666;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folders a job without a file of its own may go to, in turn: the
// output folder when one was set, else the documents folder, the home
// folder and the temporary folder.
std::vector<std::string> JobFolders()
{
    const std::string& chosen = PrinterOutputDirectory();
    if (!chosen.empty())
        return {chosen};
    std::vector<std::string> folders;
    for (const char* name : {"XDG_DOCUMENTS_DIR", "HOME"})
    {
        const char* value = std::getenv(name);
        if (value && *value == '/' && IsDirectory(value))
            folders.emplace_back(value);
    }
    if (!std::getenv("HOME"))
    {
        const passwd* user = ::getpwuid(::getuid());
        if (user && user->pw_dir && *user->pw_dir == '/' && IsDirectory(user->pw_dir))
            folders.emplace_back(user->pw_dir);
    }
    char temporary[MAX_PATH] = {};
    const DWORD length = GetTempPathA(MAX_PATH, temporary);
    folders.emplace_back(length > 1 && length < MAX_PATH ? std::string(temporary, length - 1) : "/tmp");
    return folders;
}

// The job's file is made, written and removed through descriptors opened
// once: in a folder others may write in, a link renamed over its name
// afterwards leads nowhere.
constexpr int kClaimFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

void CloseJobFile(PrintJob& job)
{
    if (job.file >= 0)
        ::close(job.file);
    if (job.folder >= 0)
        ::close(job.folder);
    job.file = job.folder = -1;
    job.fileName.clear();
}

// The file written goes from the job's folder, unless its name has come to
// stand for another file.
void RemoveWrittenFile(const PrintJob& job, const struct stat& written)
{
    struct stat named{};
    if (job.folder >= 0 && S_ISREG(written.st_mode) &&
        ::fstatat(job.folder, job.fileName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == written.st_dev && named.st_ino == written.st_ino)
        ::unlinkat(job.folder, job.fileName.c_str(), 0);
}

void RemoveJobFile(PrintJob& job)
{
    struct stat written{};
    if (job.file >= 0 && ::fstat(job.file, &written) == 0)
        RemoveWrittenFile(job, written);
    CloseJobFile(job);
}

// Why the system would not write, in words for a message.
std::string WriteProblem(int error)
{
    switch (error)
    {
        case EACCES:
        case EPERM:
            return "access is denied";
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EROFS:
            return "the disk is read-only";
        case EFBIG:
            return "the file is too large";
        default:
            return std::strerror(error);
    }
}

DWORD WriteErrorCode(int error)
{
    switch (error)
    {
        case ENOENT:
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ERROR_DISK_FULL;
        default:
            return ERROR_WRITE_FAULT;
    }
}

// The job fails for want of a folder to write in, or of its file.
void FolderProblem(PrintJob& job, const std::string& folder, int error)
{
    struct stat named;
    const std::string shown = StandInNameFromFileSystem(folder);
    if (error == ENOTDIR && ::stat(folder.c_str(), &named) == 0 && !S_ISDIR(named.st_mode))
        job.problem = "\"" + shown + "\" is not a folder";
    else if (error == ENOENT || error == ENOTDIR)
        job.problem = "the folder \"" + shown + "\" was not found";
    else
        job.problem = "nothing can be written into the folder \"" + shown + "\": " + WriteProblem(error);
    SetLastError(WriteErrorCode(error));
}

void FileProblem(PrintJob& job, int error)
{
    job.problem = "\"" + job.outputPath + "\" could not be written: " + WriteProblem(error);
    SetLastError(WriteErrorCode(error));
}

void NotRegularProblem(PrintJob& job)
{
    job.problem = "\"" + job.outputPath + "\" is not a regular file";
    SetLastError(ERROR_ACCESS_DENIED);
}

// A new file for the job, named after the document with a number that no
// other file there has, claimed so that two jobs never share one.
bool NewJobFile(PrintJob& job, const std::string& title)
{
    const std::string name = JobName(title);
    for (const std::string& dir : JobFolders())
    {
        // The folders come from the file system, the name from the system.
        const std::string shownFolder = StandInNameFromFileSystem(dir);
        const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
        {
            FolderProblem(job, dir, errno);
            continue;
        }
        const mode_t mode = JobFileMode(dir);
        int error = EEXIST;
        for (int n = 1; n < 100000 && error == EEXIST; ++n)
        {
            const std::string file = name + "-" + std::to_string(n) + ".pdf";
            std::string onDisk = StandInNameToFileSystem(shownFolder + "/" + file);
            onDisk.erase(0, onDisk.rfind('/') + 1);
            const int fd = ::openat(folder, onDisk.c_str(), kClaimFlags, mode);
            if (fd >= 0)
            {
                job.outputPath = shownFolder + "/" + file;
                job.folder = folder;
                job.fileName = std::move(onDisk);
                job.file = fd;
                job.problem.clear();
                return true;
            }
            error = errno; // past EEXIST this folder takes no file: the next one
        }
        FolderProblem(job, dir, error);
        ::close(folder);
    }
    return false;
}

// The file a job was told to write, made with the mode its folder asks
// for when it does not exist yet, else emptied when it is a regular file
// (a link, a pipe or a device is not written); false when it cannot be
// opened. made: this call made it.
bool OpenGivenFile(PrintJob& job, bool& made)
{
    const std::string path = StandInNameToFileSystem(job.outputPath);
    const size_t slash = path.find_last_of('/');
    const std::string folder = FolderOf(path);
    job.folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    job.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    if (job.folder < 0)
    {
        FolderProblem(job, folder, errno);
        CloseJobFile(job);
        return false;
    }
    job.file = ::openat(job.folder, job.fileName.c_str(), kClaimFlags, JobFileMode(folder));
    made = job.file >= 0;
    if (!made && errno == EEXIST)
    {
        // The caller named this file: it is written over. Opening a pipe
        // without its reader would wait, and a link may lead anywhere.
        job.file = ::openat(job.folder, job.fileName.c_str(),
                            O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st{};
        if (job.file < 0)
        {
            if (errno == ELOOP || errno == ENXIO || errno == EISDIR)
                NotRegularProblem(job);
            else
                FileProblem(job, errno);
        }
        else if (::fstat(job.file, &st) != 0 || !S_ISREG(st.st_mode))
        {
            NotRegularProblem(job);
            ::close(std::exchange(job.file, -1));
        }
        else if (::ftruncate(job.file, 0) != 0)
        {
            FileProblem(job, errno);
            ::close(std::exchange(job.file, -1));
        }
    }
    else if (!made)
    {
        FolderProblem(job, folder, errno);
    }
    if (job.file < 0)
        CloseJobFile(job);
    return job.file >= 0;
}

cairo_status_t WriteJobFile(void* closure, const unsigned char* data, unsigned int length)
{
    PrintJob& job = *static_cast<PrintJob*>(closure);
    while (length > 0)
    {
        const ssize_t written = ::write(job.file, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            if (job.writeError == 0)
                job.writeError = written < 0 ? errno : ENOSPC;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += written;
        length -= static_cast<unsigned int>(written);
    }
    return CAIRO_STATUS_SUCCESS;
}

// Cairo keeps every stroke of a page until the page is shown, then frees
// them all. While a document prints, the heap a page grew to stays for the
// next page instead of going back to the system at each page's end and being
// faulted in again stroke by stroke; it goes back once the document ends
// (unless the program keeps its heap, see StandInKeepHeap).
// Jobs may overlap: the last one to end gives it back.
std::mutex& HeapMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
int g_documentsPrinting = 0;
bool g_heapKept = false; // StandInKeepHeap was called

// What a kept heap rests with between documents (see StandInKeepHeap).
constexpr int kKeptMapFrom = 8 << 20;
void RestKeptHeap()
{
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 32 << 20);
}

// A page's strokes take about a kilobyte each in Cairo's recording, and
// every fresh page of memory they fill costs a fault, dear on a virtual
// machine. While a document prints, the room the heap grows by is advised
// for huge pages (taken where the system gives them on advice), so that it
// faults in 2 MB at a time. The end of the heap advised so far; 0 when no
// document prints and the heap is not kept.
std::atomic<uintptr_t> g_heapAdvisedTo{0};

uintptr_t HeapEnd()
{
    return reinterpret_cast<uintptr_t>(sbrk(0));
}

void KeepHeapBetweenPages()
{
    std::lock_guard<std::mutex> lock(HeapMutex());
    if (g_documentsPrinting++ == 0)
    {
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_TOP_PAD, 16 << 20);
        if (!g_heapKept)
            g_heapAdvisedTo = HeapEnd();
    }
}

void ReleaseHeapAfterDocument()
{
    std::lock_guard<std::mutex> lock(HeapMutex());
    if (g_documentsPrinting > 0 && --g_documentsPrinting == 0)
    {
        if (g_heapKept)
        {
            RestKeptHeap();
            return;
        }
        g_heapAdvisedTo = 0;
        // The C library's own settings.
        mallopt(M_TRIM_THRESHOLD, 128 << 10);
        mallopt(M_TOP_PAD, 128 << 10);
        malloc_trim(0);
    }
}

void CloseSurface(PrintJob& job)
{
    if (!job.surface)
        return;
    cairo_surface_finish(job.surface);
    cairo_surface_destroy(job.surface);
    job.surface = nullptr;
    ReleaseHeapAfterDocument();
}

} // namespace

void AdviseGrownHeap()
{
    uintptr_t advised = g_heapAdvisedTo.load(std::memory_order_relaxed);
    if (advised == 0)
        return;
    const uintptr_t end = HeapEnd();
    if (end <= advised || end == ~uintptr_t(0) || !g_heapAdvisedTo.compare_exchange_strong(advised, end))
        return;
    const uintptr_t start = advised & ~uintptr_t(sysconf(_SC_PAGESIZE) - 1);
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

PrintJob::~PrintJob()
{
    // A context deleted before its document ended printed nothing: its
    // file goes, as after AbortDoc.
    const bool unfinished = inDocument;
    CloseSurface(*this);
    if (unfinished)
        RemoveJobFile(*this);
    CloseJobFile(*this);
}

bool TakeVectorCommand(Dc& dc)
{
    ++dc.m_vectorCommands;
    return !dc.m_vectorCountOnly;
}

cairo_t* PrinterCairo(Dc& dc)
{
    StrokePendingLines(dc);
    return dc.m_vectorCairo;
}

bool PrinterTransferAllowed(const Dc& dc, int capability)
{
    if (!dc.m_print)
        return true;
    if (!(dc.Caps(RASTERCAPS) & capability))
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    std::lock_guard<std::mutex> lock(SettingsMutex());
    PrintSettings& s = Settings();
    if (s.failTransfers > 0)
    {
        --s.failTransfers;
        SetLastError(s.failError);
        return false;
    }
    return true;
}

namespace
{

int StartDocument(Dc& dc, const std::string& title, const char* output)
{
    PrintJob& job = *dc.m_print;
    if (job.inDocument)
        return SP_ERROR;
    CloseJobFile(job);
    job.problem.clear();
    job.writeError = 0;
    bool made = true;
    if (output && *output)
        job.outputPath = output;
    const bool given = (output && *output) || job.outputGiven;
    if (given ? !OpenGivenFile(job, made) : !NewJobFile(job, title))
        return SP_ERROR;
    void (*hook)(const char*) = nullptr;
    {
        std::lock_guard<std::mutex> lock(SettingsMutex());
        hook = Settings().fileHook;
    }
    if (hook)
        hook(job.outputPath.c_str());
    job.surface = cairo_pdf_surface_create_for_stream(WriteJobFile, &job, job.pageWidthPt, job.pageHeightPt);
    if (cairo_surface_status(job.surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(job.surface);
        job.surface = nullptr;
        FileProblem(job, job.writeError != 0 ? job.writeError : ENOMEM);
        if (made)
            RemoveJobFile(job);
        CloseJobFile(job);
        return SP_ERROR;
    }
    if (!title.empty())
        cairo_pdf_surface_set_metadata(job.surface, CAIRO_PDF_METADATA_TITLE,
                                       StandInShownUtf8(title).c_str());
    KeepHeapBetweenPages();
    job.inDocument = true;
    job.aborted = false;
    job.pages = 0;
    return 1;
}

std::string Narrow(LPCWSTR text)
{
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

// The page played into a white 32-bit DIB of the printer's size.
HBITMAP PageImage(Dc& printer, HENHMETAFILE page, void** bits)
{
    int width = printer.Caps(HORZRES), height = printer.Caps(VERTRES);
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HBITMAP image = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, bits, nullptr, 0);
    if (!image)
        return nullptr;
    std::memset(*bits, 0xFF, size_t(width) * size_t(height) * 4);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, image);
    RECT whole{0, 0, width, height};
    PlayEnhMetaFile(memory, page, &whole);
    SelectObject(memory, previous);
    DeleteDC(memory);
    return image;
}

// Rows of the page's picture placed as one image: Cairo writes each image
// out through a copy of its own, which stays small this way.
constexpr size_t kImageBandBytes = 4 << 20;

// The picture, whose pixels Cairo reads where they lie until the page is
// shown.
void PlaceImage(PrintJob& job, const Dc& printer, void* bits)
{
    const int width = printer.Caps(HORZRES), height = printer.Caps(VERTRES);
    const size_t stride = size_t(width) * 4;
    const int bandRows =
        int(std::clamp<size_t>(kImageBandBytes / std::max<size_t>(stride, 1), 1, size_t(height)));
    cairo_t* cr = cairo_create(job.surface);
    cairo_scale(cr, 72.0 / printer.Caps(LOGPIXELSX), 72.0 / printer.Caps(LOGPIXELSY));
    for (int top = 0; top < height; top += bandRows)
    {
        cairo_surface_t* band = cairo_image_surface_create_for_data(
            static_cast<unsigned char*>(bits) + size_t(top) * stride, CAIRO_FORMAT_RGB24, width,
            std::min(bandRows, height - top), int(stride));
        cairo_set_source_surface(cr, band, 0, top);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_surface_destroy(band);
    }
    cairo_show_page(cr);
    cairo_destroy(cr);
}

// Cairo keeps about a kilobyte for every drawing operation of a PDF page
// until the page is shown, whatever the operation's size. A page keeps its
// vectors while they would take no more than its picture at the printer's
// resolution (4 bytes a pixel), or than 16 MB on small paper; past that it
// goes as that picture, whose size is the paper's and not the drawing's.
constexpr size_t kVectorCommandBytes = 1024;
constexpr size_t kLeastVectorCommands = 1 << 14;

size_t VectorBudget(const Dc& printer)
{
    const size_t pixels =
        size_t(std::max(0, printer.Caps(HORZRES))) * size_t(std::max(0, printer.Caps(VERTRES)));
    return std::max(kLeastVectorCommands, pixels * 4 / kVectorCommandBytes);
}

// Plays the page as vectors onto a page of Cairo (device pixels of the
// printer to PDF points). A context that only counts stops once the page
// is past the budget. The drawing operations made.
size_t PlayVectors(const Dc& printer, HENHMETAFILE page, cairo_t* cr, bool countOnly)
{
    cairo_scale(cr, 72.0 / printer.Caps(LOGPIXELSX), 72.0 / printer.Caps(LOGPIXELSY));
    auto* vectors = new Dc(DcKind::Printer);
    vectors->m_caps = printer.m_caps;
    vectors->m_vectorCairo = cr;
    vectors->m_vectorCountOnly = countOnly;
    Register(vectors);
    const RECT whole{0, 0, printer.Caps(HORZRES), printer.Caps(VERTRES)};
    const HDC hdc = static_cast<HDC>(ToHandle(vectors));
    if (countOnly)
    {
        const size_t budget = VectorBudget(printer);
        PlayEnhMetaFileWhile(hdc, page, &whole, [&] { return vectors->m_vectorCommands <= budget; });
    }
    else
    {
        PlayEnhMetaFile(hdc, page, &whole);
    }
    StrokePendingLines(*vectors);
    const size_t commands = vectors->m_vectorCommands;
    Destroy(vectors);
    return commands;
}

bool VectorsWithinBudget(const Dc& printer, HENHMETAFILE page)
{
    cairo_surface_t* nowhere = cairo_image_surface_create(CAIRO_FORMAT_A1, 1, 1);
    cairo_t* cr = cairo_create(nowhere);
    const size_t commands = PlayVectors(printer, page, cr, true);
    cairo_destroy(cr);
    cairo_surface_destroy(nowhere);
    return commands <= VectorBudget(printer);
}

void PlaceVectors(PrintJob& job, const Dc& printer, HENHMETAFILE page)
{
    cairo_t* cr = cairo_create(job.surface);
    PlayVectors(printer, page, cr, false);
    cairo_show_page(cr);
    cairo_destroy(cr);
}

void StartPageRecording(Dc& dc)
{
    // The frame is the whole page, so that playback maps it pixel for pixel.
    RECT frame{0, 0, dc.Caps(HORZSIZE) * 100, dc.Caps(VERTSIZE) * 100};
    StartRecording(dc, "", &frame, "");
    DeferRecordedSelects(dc);
    RecordCurrentState(dc);
}

} // namespace

} // namespace gdi

using namespace gdi;

void StandInKeepHeap()
{
    {
        std::lock_guard<std::mutex> lock(HeapMutex());
        if (g_heapKept)
            return;
        g_heapKept = true;
        if (g_documentsPrinting == 0)
            RestKeptHeap();
        mallopt(M_MMAP_THRESHOLD, kKeptMapFrom);
        if (g_heapAdvisedTo == 0)
            g_heapAdvisedTo = HeapEnd();
        // The heap grown once now, by the room kept at its top, so that the
        // advice below covers what the first documents take.
        void* volatile grown = std::malloc(1 << 20);
        std::free(grown);
    }
    AdviseGrownHeap();
}

static Dc* PrinterDc(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    return dc && dc->IsPrinter() && dc->m_print ? dc : nullptr;
}

int StartDocA(HDC hdc, const DOCINFOA* di)
{
    Dc* dc = PrinterDc(hdc);
    if (!dc)
        return SP_ERROR;
    std::string title = di && di->lpszDocName ? di->lpszDocName : "";
    return StartDocument(*dc, title, di ? di->lpszOutput : nullptr);
}

int StartDocW(HDC hdc, const DOCINFOW* di)
{
    Dc* dc = PrinterDc(hdc);
    if (!dc)
        return SP_ERROR;
    std::string output = di ? Narrow(di->lpszOutput) : "";
    return StartDocument(*dc, di ? Narrow(di->lpszDocName) : "", output.c_str());
}

int StartPage(HDC hdc)
{
    Dc* dc = PrinterDc(hdc);
    if (!dc || !dc->m_print->inDocument)
        return SP_ERROR;
    PrintJob& job = *dc->m_print;
    if (job.inPage)
        return 1;
    StartPageRecording(*dc);
    job.inPage = true;
    return 1;
}

int EndPage(HDC hdc)
{
    Dc* dc = PrinterDc(hdc);
    if (!dc || !dc->m_print->inPage || !dc->m_record)
        return SP_ERROR;
    PrintJob& job = *dc->m_print;
    bool rasterOps = false;
    std::vector<uint8_t> bytes = FinishRecording(*dc, &rasterOps);
    job.inPage = false;
    ++job.pages;
    HENHMETAFILE page = MetafileFromBytes(std::move(bytes));
    if (!page)
        return SP_ERROR;
    bool keep;
    {
        std::lock_guard<std::mutex> lock(SettingsMutex());
        keep = Settings().keepPages;
    }
    const bool asImage = rasterOps || !VectorsWithinBudget(*dc, page);
    void* bits = nullptr;
    HBITMAP image = (asImage || keep) ? PageImage(*dc, page, &bits) : nullptr;
    if (keep && image)
        StandInWriteBitmapPng(image, (job.outputPath + "." + std::to_string(job.pages) + ".png").c_str());
    if (!asImage)
        PlaceVectors(job, *dc, page);
    // The records go before Cairo writes the picture out.
    DeleteEnhMetaFile(page);
    if (asImage && image)
        PlaceImage(job, *dc, bits);
    if (image)
        DeleteObject(image);
    // The page is written out as it is shown.
    if (cairo_surface_status(job.surface) != CAIRO_STATUS_SUCCESS || job.writeError != 0)
    {
        FileProblem(job, job.writeError != 0 ? job.writeError : ENOMEM);
        return SP_ERROR;
    }
    if (asImage && !image)
    {
        job.problem = "there is not enough memory for the picture of page " + std::to_string(job.pages);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return SP_ERROR;
    }
    return 1;
}

int EndDoc(HDC hdc)
{
    Dc* dc = PrinterDc(hdc);
    if (!dc || !dc->m_print->inDocument)
        return SP_ERROR;
    PrintJob& job = *dc->m_print;
    if (job.inPage)
        EndPage(hdc);
    cairo_surface_finish(job.surface);
    // A write that fails as the document ends does not always reach the
    // surface's status.
    const bool ok = cairo_surface_status(job.surface) == CAIRO_STATUS_SUCCESS && job.writeError == 0;
    CloseSurface(job);
    job.inDocument = false;
    // A write the system held back may fail only now. A file that was not
    // written whole goes.
    int error = ok ? 0 : (job.writeError != 0 ? job.writeError : ENOMEM);
    struct stat written{};
    const bool known = job.file >= 0 && ::fstat(job.file, &written) == 0;
    if (error == 0 && job.file >= 0 && ::fdatasync(job.file) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    if (job.file >= 0 && ::close(std::exchange(job.file, -1)) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0)
    {
        FileProblem(job, error);
        if (known)
            RemoveWrittenFile(job, written);
    }
    CloseJobFile(job);
    return error == 0 ? 1 : SP_ERROR;
}

int AbortDoc(HDC hdc)
{
    Dc* dc = PrinterDc(hdc);
    if (!dc || !dc->m_print->inDocument)
        return SP_ERROR;
    PrintJob& job = *dc->m_print;
    dc->m_record.reset();
    CloseSurface(job);
    job.inDocument = false;
    job.inPage = false;
    job.aborted = true;
    RemoveJobFile(job);
    return 1;
}

int SetAbortProc(HDC hdc, ABORTPROC)
{
    return PrinterDc(hdc) ? 1 : SP_ERROR;
}

std::string StandInPrintProblem(HDC printer)
{
    Dc* dc = PrinterDc(printer);
    return dc ? dc->m_print->problem : std::string();
}

void StandInKeepPrintedPages(BOOL keep)
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    Settings().keepPages = keep != FALSE;
}

void StandInSetPrintFileHook(void (*hook)(const char* path))
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    Settings().fileHook = hook;
}

void StandInFailPrinterTransfers(int count, DWORD error)
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    Settings().failTransfers = count;
    Settings().failError = error;
}
