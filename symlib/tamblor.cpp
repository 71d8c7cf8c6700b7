// The library's calls: each opens the drawing in a session of its own and
// closes it before it returns.

#include "tamblor.h"

#include "record_fields_p.h"
#include "symbol_collector.h"
#include "symbol_library_session.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

// The wanted block was not reached from the drawing's spaces (no INSERT
// uses it): it is generated alone, the view fitted to its own extents, so
// that its strokes and its mapped records agree.
void CollectBlockAlone(CSymbolLibrarySession& session, const unsigned char* blockHeader, const char* name,
                       SymbolGeometryCallback callback, void* user)
{
    CSymbolCollector& collector = g_symbolCollector;
    DwgHandle block = RecordField<DwgHandle>(blockHeader, kDwgBlockHandle);
    double extents[4] = {0, 0, 0, 0};
    DwgGetBlockExtents(session.Drawing(), block, extents);
    std::copy(extents, extents + 4, collector.m_extents);
    collector.ResetInsertion();
    session.SetupView(extents);
    collector.BeginGeometry(name, callback, user);
    DwgGenerateBlock(session.Drawing(), block);
    collector.BeginGeometry(nullptr, nullptr, nullptr);
}

void AttachCollector(CSymbolLibrarySession& session, CSymbolCollector::Mode mode)
{
    CSymbolCollector& collector = g_symbolCollector;
    collector.m_mode = mode;
    collector.m_strokeState = CSymbolCollector::kStrokesDropped;
    collector.m_header = session.Header();
    collector.m_drawing = session.Drawing();
}

char* ReadBlob(const char* reference, int& length)
{
    DwgBlob* blob = DwgOpenBlob(reference);
    if (!blob)
        return nullptr;
    int64_t size = DwgGetBlobSize(blob);
    char* bytes = nullptr;
    if (size >= 0 && size < INT_MAX)
    {
        bytes = static_cast<char*>(std::calloc(size_t(size) + 1, 1));
        // A blob that reads short is no blob.
        if (bytes && DwgReadBlob(blob, bytes, size) != size)
        {
            std::free(bytes);
            bytes = nullptr;
        }
    }
    DwgCloseBlob(blob);
    if (bytes)
        length = int(size);
    return bytes;
}

} // namespace

extern "C" {

int GetSymbolNames(const char* initFile, const char* drawing, SymbolNameCallback callback, void* user)
{
    CSymbolLibrarySession session;
    if (!callback || !session.Open(initFile, drawing))
        return 0;
    DwgCursor cursor;
    unsigned char block[kDwgBlockHeaderSize];
    if (DwgStartBlockHeaders(session.Drawing(), &cursor))
    {
        while (DwgNextBlockHeader(session.Drawing(), &cursor, block))
        {
            if (session.IsSymbolBlock(block))
                callback(block, user);
        }
    }
    session.Close();
    return 1;
}

int GetSymbolGeometry(const char* initFile, const char* drawing, const char* name, SymbolGeometryCallback callback,
                      void* user)
{
    CSymbolCollector& collector = g_symbolCollector;
    if (!callback || !FitsField(name, sizeof collector.m_wantedName) ||
        !GetExtents(initFile, drawing, collector.m_extents))
        return 0;
    CSymbolLibrarySession session;
    if (!session.Open(initFile, drawing))
        return 0;
    DwgCursor cursor;
    unsigned char block[kDwgBlockHeaderSize];
    if (DwgStartBlockHeaders(session.Drawing(), &cursor))
    {
        while (DwgNextBlockHeader(session.Drawing(), &cursor, block))
        {
            if (RecordString(block, kDwgBlockName, kDwgBlockNameSize) != name || !session.IsSymbolBlock(block))
                continue;
            session.SetupView();
            AttachCollector(session, CSymbolCollector::kGeometryMode);
            collector.ResetInsertion();
            CollectSymbolGeometry(session.Drawing(), block, name, callback, user);
            if (!collector.m_metWantedBlock)
                CollectBlockAlone(session, block, name, callback, user);
        }
    }
    session.Close();
    return 1;
}

int GetPaletteForLibrary(const char* initFile, const char* drawing, SymbolPaletteEntry* entries, int* count,
                         int maximum)
{
    CSymbolLibrarySession session;
    if (!entries || !count || !session.Open(initFile, drawing))
        return 0;
    CSymbolCollector& collector = g_symbolCollector;
    AttachCollector(session, CSymbolCollector::kPaletteMode);
    std::fill(std::begin(collector.m_extents), std::end(collector.m_extents), 0.0);
    // Each query gives the colours of its own drawing.
    collector.ClearUsedColors();
    collector.m_color = 0;
    collector.m_layerColor = 0;
    session.SetupView();
    DwgGenerate(session.Drawing());
    int result = CollectPalette(entries, count, maximum);
    session.Close();
    return result;
}

int GetExtents(const char* initFile, const char* drawing, double extents[4])
{
    CSymbolLibrarySession session;
    if (!extents || !session.Open(initFile, drawing))
        return 0;
    // Extents the file did not hold were computed from the geometry when it
    // loaded; the header gives those. (The view record the pass leaves is
    // the session's own.)
    if (DwgExtentsStored(session.Drawing()) == 0)
    {
        AttachCollector(session, CSymbolCollector::kExtentsMode);
        DwgGenerate(session.Drawing());
    }
    const unsigned char* header = session.Header();
    extents[0] = RecordField<double>(header, kDwgHeaderModelMin);
    extents[1] = RecordField<double>(header, kDwgHeaderModelMin + 8);
    extents[2] = RecordField<double>(header, kDwgHeaderModelMax);
    extents[3] = RecordField<double>(header, kDwgHeaderModelMax + 8);
    session.Close();
    return 1;
}

double GetInchesTranslationFactor(const char* initFile, const char* drawing)
{
    CSymbolLibrarySession session;
    if (!session.Open(initFile, drawing))
        return 1.0;
    double factor = RecordField<double>(session.Header(), kDwgHeaderInchFactor);
    session.Close();
    return factor;
}

} // extern "C"

char* GetBlobData(char* blob, int& length)
{
    length = 0;
    if (!blob)
        return nullptr;
    // There is no init file to hand here; the toolkit only opens it, and the
    // drawing that holds the blob serves.
    std::string reference(blob);
    size_t hash = reference.rfind('#');
    std::string drawing = reference.substr(0, hash);
    if (!StartToolkit(drawing.c_str()))
        return nullptr;
    char* bytes = ReadBlob(blob, length);
    DwgShutdown();
    return bytes;
}
