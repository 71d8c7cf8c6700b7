#include "symbol_library_session.h"

#include "cad_overlay.h"
#include "dwg_standin.h"
#include "record_fields_p.h"

#include "symbol_collector.h"
#include <standin_names.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace
{

class CKeptDrawing;
CKeptDrawing* g_kept = nullptr; // made at the first drawing kept

// The last drawing loaded, kept for the next call while its file is the
// same: callers ask for one symbol at a time, and loading the drawing costs
// far more than answering.
class CKeptDrawing
{
public:
    ~CKeptDrawing()
    {
        Forget();
        g_kept = nullptr;
    }

    // The drawing loaded from the path when its file is still the one it
    // was loaded from; null otherwise.
    DwgDrawing* Find(const char* path, const struct stat& file) const
    {
        bool same = m_drawing && m_path == path && m_device == file.st_dev && m_inode == file.st_ino &&
                    m_size == file.st_size && m_modified.tv_sec == file.st_mtim.tv_sec &&
                    m_modified.tv_nsec == file.st_mtim.tv_nsec;
        return same ? m_drawing : nullptr;
    }

    void Keep(const char* path, const struct stat& file, DwgDrawing* drawing)
    {
        Forget();
        m_path = path;
        m_device = file.st_dev;
        m_inode = file.st_ino;
        m_size = file.st_size;
        m_modified = file.st_mtim;
        m_drawing = drawing;
    }

    void Forget()
    {
        if (m_drawing)
            DwgClose(m_drawing);
        m_drawing = nullptr;
        m_path.clear();
    }

    bool Holds(const DwgDrawing* drawing) const { return drawing && drawing == m_drawing; }

private:
    std::string m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    off_t m_size = 0;
    timespec m_modified{};
    DwgDrawing* m_drawing = nullptr;
};

// The drawing kept while its file is unchanged; null when none is.
DwgDrawing* KeptDrawing(const char* path, const struct stat& file)
{
    return g_kept ? g_kept->Find(path, file) : nullptr;
}

bool IsKept(const DwgDrawing* drawing)
{
    return g_kept && g_kept->Holds(drawing);
}

void KeepDrawing(const char* path, const struct stat& file, DwgDrawing* drawing)
{
    // Made once a drawing has loaded, after the state of the toolkit and of
    // the window layer the load made (a drawing holds a device context for
    // its text), so that at exit it lets its drawing go before they go.
    static CKeptDrawing kept;
    g_kept = &kept;
    kept.Keep(path, file, drawing);
}

// The drawing of the path, kept or loaded (and then kept); null when it
// does not load. A file whose state cannot be read is loaded and not kept.
DwgDrawing* LoadDrawing(const char* path)
{
    struct stat file;
    bool known = stat(StandInNameToFileSystem(path).c_str(), &file) == 0;
    if (known)
    {
        if (DwgDrawing* kept = KeptDrawing(path, file))
            return kept;
    }
    DwgDrawing* drawing = DwgLoad(path, 1, 1);
    if (drawing && known)
        KeepDrawing(path, file, drawing);
    return drawing;
}

bool Positive(double v)
{
    return v > 0 && std::isfinite(v);
}

// Drawing units per device unit along one side of the extents. A side of no
// usable size takes the other side's scale, as the vectorizer does, so that
// nothing divides by zero.
double UnitsPerDevice(double side, double otherSide, int deviceSide)
{
    double units = Positive(side) ? side / deviceSide
                 : Positive(otherSide) ? otherSide / CSymbolCollector::kDeviceSize
                                       : 1.0;
    return Positive(units) ? units : 1.0;
}

// The entity types that make a block a symbol.
bool IsDrawableType(int type, int drawableClass)
{
    switch (type)
    {
        case kDwgLine:
        case kDwgPoint:
        case kDwgCircle:
        case kDwgShape:
        case kDwgEllipse:
        case kDwgSpline:
        case kDwgText:
        case kDwgArc:
        case kDwgTrace:
        case kDwgRegion:
        case kDwgPolyline:
        case kDwgVertex:
        case kDwgLine3D:
        case kDwgFace3D:
        case kDwgDimension:
        case kDwgSolid3D:
        case kDwgRay:
        case kDwgMText:
        case kDwgLeader:
        case kDwgTolerance:
        case kDwgMLine:
            return true;
        default:
            return type == drawableClass;
    }
}

void IgnorePoint(int, int) {}
void IgnoreRun(short, short, const int*) {}
void IgnoreColor(short) {}
void IgnoreFill() {}

} // namespace

bool FitsField(const char* text, size_t size)
{
    return text && strnlen(text, size) < size;
}

bool StartToolkit(const char* initFile)
{
    DwgSetPrintMessages(0);
    return DwgInitialize(initFile) != 0;
}

int CSymbolLibrarySession::Open(const char* initFile, const char* drawing)
{
    if (m_drawing || !FitsField(initFile, kPathSize) || !FitsField(drawing, kPathSize) || !*initFile || !*drawing)
        return 0;
    std::strcpy(m_initPath, initFile);
    std::strcpy(m_drawingPath, drawing);
    if (!StartToolkit(m_initPath))
        return 0;
    DwgCreateVectorizer();
    DwgEnableReader(kDwgReaderDwg);
    DwgEnableReader(kDwgReaderDxf);
    m_drawing = LoadDrawing(m_drawingPath);
    if (!m_drawing)
    {
        DwgFreeVectorizer();
        DwgShutdown();
        return 0;
    }
    DwgGetHeader(m_drawing, m_header);
    InstallGeometryCallbacks();
    m_device[0] = m_device[1] = 0;
    m_device[2] = m_device[3] = CSymbolCollector::kDeviceSize;
    DwgSetView(m_drawing, m_view, m_device, &m_viewState);
    return 1;
}

int CSymbolLibrarySession::Close()
{
    if (!m_drawing)
        return 0;
    // The collector outlives the session: it keeps no pointer into it.
    CSymbolCollector& collector = g_symbolCollector;
    if (collector.m_header == m_header)
        collector.m_header = nullptr;
    if (collector.m_drawing == m_drawing)
        collector.m_drawing = nullptr;
    DwgFreeVectorizerOutput(m_drawing);
    if (!IsKept(m_drawing))
        DwgClose(m_drawing);
    DwgFreeVectorizer();
    DwgShutdown();
    m_drawing = nullptr;
    m_contents.clear();
    m_hasDrawables.clear();
    return 1;
}

void CSymbolLibrarySession::SetupView(const double* viewExtents)
{
    double view[4];
    if (viewExtents)
    {
        std::copy(viewExtents, viewExtents + 4, view);
    }
    else
    {
        bool model = RecordField<int16_t>(m_header, kDwgHeaderTileMode) == 1;
        size_t min = model ? kDwgHeaderModelMin : kDwgHeaderPaperMin;
        size_t max = model ? kDwgHeaderModelMax : kDwgHeaderPaperMax;
        view[0] = RecordField<double>(m_header, min);
        view[1] = RecordField<double>(m_header, min + 8);
        view[2] = RecordField<double>(m_header, max);
        view[3] = RecordField<double>(m_header, max + 8);
    }
    SetRecordField(m_view, kDwgViewCentre, (view[0] + view[2]) / 2);
    SetRecordField(m_view, kDwgViewCentre + 8, (view[1] + view[3]) / 2);
    if (RecordField<double>(m_view, kDwgViewDirection) == 0 && RecordField<double>(m_view, kDwgViewDirection + 8) == 0 &&
        RecordField<double>(m_view, kDwgViewDirection + 16) == 1)
    {
        SetRecordField(m_view, kDwgViewWidth, view[2] - view[0]);
        SetRecordField(m_view, kDwgViewHeight, view[3] - view[1]);
    }

    // The device rectangle keeps the aspect of the collector's extents
    // within 16000 x 16000; extents of no usable size get the whole square.
    CSymbolCollector& collector = g_symbolCollector;
    double width = collector.m_extents[2] - collector.m_extents[0];
    double height = collector.m_extents[3] - collector.m_extents[1];
    const int size = CSymbolCollector::kDeviceSize;
    m_device[0] = m_device[1] = 0;
    m_device[2] = m_device[3] = size;
    if (Positive(width) && Positive(height))
    {
        double aspect = width / height;
        if (aspect > 1)
            m_device[3] = std::max(1, int(size / aspect));
        else
            m_device[2] = std::max(1, int(aspect * size));
    }
    collector.m_unitsPerDevice[0] = UnitsPerDevice(width, height, m_device[2] - m_device[0]);
    collector.m_unitsPerDevice[1] = UnitsPerDevice(height, width, m_device[3] - m_device[1]);
    DwgSetView(m_drawing, m_view, m_device, &m_viewState);
}

void CSymbolLibrarySession::InstallGeometryCallbacks()
{
    DwgVectorizerCallbacks callbacks{OnMoveTo,   OnLineTo,     OnPolyline,    OnSetColor,
                                     IgnoreFill, IgnoreFill,   OnCopyString,  OnEntityBegin};
    DwgSetCallbacks(&callbacks);
    DwgSetStringCopy(OnCopyString);
}

void CSymbolLibrarySession::InstallOverlayCallbacks()
{
    DwgVectorizerCallbacks callbacks{IgnorePoint, IgnorePoint, IgnoreRun,    IgnoreColor,
                                     IgnoreFill,  IgnoreFill,  OnCopyString, OnOverlayEntity};
    DwgSetCallbacks(&callbacks);
    DwgSetStringCopy(OnCopyString);
}

bool CSymbolLibrarySession::IsSymbolBlock(const void* blockHeader)
{
    if ((RecordField<uint8_t>(blockHeader, kDwgBlockFlags) & 1) || RecordField<uint8_t>(blockHeader, kDwgBlockExternal))
        return false;
    std::string_view name = RecordString(blockHeader, kDwgBlockName, kDwgBlockNameSize);
    if (name.empty() || name.front() == '*')
        return false;
    return BlockHasDrawables(blockHeader);
}

const CSymbolLibrarySession::BlockContents& CSymbolLibrarySession::Contents(DwgHandle block)
{
    auto known = m_contents.find(block);
    if (known != m_contents.end())
        return known->second;
    BlockContents contents;
    unsigned char header[kDwgBlockHeaderSize];
    DwgCursor cursor;
    // An INSERT of a block the drawing lacks leads nowhere.
    if (DwgGetBlockHeader(m_drawing, block, header) &&
        DwgStartEntities(m_drawing, RecordField<DwgHandle>(header, kDwgBlockEntityList), &cursor))
    {
        int drawableClass = DwgGetDrawableClass(m_drawing);
        unsigned char entityHeader[kDwgEntityHeaderSize];
        unsigned char entity[kDwgEntityRecordSize];
        while (!contents.drawable && DwgNextEntity(m_drawing, &cursor, entityHeader, entity))
        {
            int type = RecordField<int16_t>(entityHeader, kDwgEntityType);
            if (type == kDwgInsert)
                contents.inserted.push_back(RecordField<DwgHandle>(entity, kDwgInsertBlock));
            else if (!(RecordField<uint8_t>(entityHeader, kDwgEntityFlags) & kDwgEntitySkipped))
                contents.drawable = IsDrawableType(type, drawableClass);
        }
    }
    return m_contents.emplace(block, std::move(contents)).first->second;
}

bool CSymbolLibrarySession::BlockHasDrawables(const void* blockHeader)
{
    DwgHandle start = RecordField<DwgHandle>(blockHeader, kDwgBlockHandle);
    auto known = m_hasDrawables.find(start);
    if (known != m_hasDrawables.end())
        return known->second;
    // Breadth first through the blocks it inserts, each block once (a cycle
    // adds nothing) and no deeper than the vectorizer expands them.
    std::vector<std::pair<DwgHandle, int>> queue{{start, 0}};
    std::unordered_set<DwgHandle> visited{start};
    bool found = false;
    for (size_t next = 0; next < queue.size() && !found; ++next)
    {
        auto [block, depth] = queue[next];
        auto answered = m_hasDrawables.find(block);
        if (answered != m_hasDrawables.end())
        {
            found = answered->second;
            continue;
        }
        const BlockContents& contents = Contents(block);
        found = contents.drawable;
        if (depth + 1 >= kDwgMaxInsertDepth)
            continue;
        for (DwgHandle inserted : contents.inserted)
        {
            if (visited.insert(inserted).second)
                queue.emplace_back(inserted, depth + 1);
        }
    }
    m_hasDrawables[start] = found;
    return found;
}
