// The drawing toolkit's DXF reader: each input is loaded, every block and
// entity walked, the layers, viewports and blobs looked up, and the drawing
// generated whole and block by block. A drawing that does not load is the
// reader's documented answer (null with a message).

#include "dwg_standin.h"
#include "opendwg.h"
#include "scratch_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Only ever added to, so each callback reads the data it is handed.
long long g_sum = 0;

// The toolkit only opens its init file: the first input's file serves.
void Session(const std::string& init)
{
    // Static, so later inputs skip the setup entirely.
    static bool started = false;
    if (started)
        return;
    started = true;
    DwgSetPrintMessages(0);
    DwgInitialize(init.c_str());
    DwgCreateVectorizer();
    DwgEnableReader(kDwgReaderDwg | kDwgReaderDxf);
    DwgVectorizerCallbacks callbacks{};
    callbacks.moveTo = [](int x, int y) { g_sum += x ^ y; };
    callbacks.lineTo = [](int x, int y) { g_sum += x - y; };
    // Points are read from first to last inclusive, two ints each: first = 1, last = 2 reads
    // points[2] through points[5].
    callbacks.polyline = [](short first, short last, const int* points) {
        for (int i = first; i <= last; ++i)
            g_sum += points[2 * i] + points[2 * i + 1];
    };
    callbacks.setColor = [](short color) { g_sum += color; };
    // Copies the source with its terminator and returns the length including it: "ab" returns 3.
    callbacks.copyText = [](const char* source, char* destination) {
        std::string s(source);
        s.copy(destination, s.size());
        destination[s.size()] = 0;
        return int(s.size() + 1);
    };
    callbacks.entityBegin = [](const void* header, const void* record) {
        // Touches the first byte of the header and the last byte of the record, the two ends of
        // each buffer passed in.
        g_sum += static_cast<const unsigned char*>(header)[0] + static_cast<const unsigned char*>(record)[kDwgEntityRecordSize - 1];
        return 0;
    };
    DwgSetCallbacks(&callbacks);
}

void Walk(DwgDrawing* drawing)
{
    // Buffers sized by the toolkit's constants; inner is reused for every inserted-block lookup.
    std::vector<unsigned char> header(kDwgHeaderSize), block(kDwgBlockHeaderSize), inner(kDwgBlockHeaderSize);
    std::vector<unsigned char> entityHeader(kDwgEntityHeaderSize), record(kDwgEntityRecordSize);
    DwgGetHeader(drawing, header.data());
    DwgExtentsStored(drawing);
    DwgCursor blocks;
    DwgStartBlockHeaders(drawing, &blocks);
    int generated = 0;
    while (DwgNextBlockHeader(drawing, &blocks, block.data()))
    {
        DwgHandle handle, list;
        // Handles are copied out with memcpy, as the offsets in a byte buffer need not be aligned.
        std::memcpy(&handle, block.data() + kDwgBlockHandle, sizeof handle);
        std::memcpy(&list, block.data() + kDwgBlockEntityList, sizeof list);
        DwgCursor entities;
        DwgStartEntities(drawing, list, &entities);
        while (DwgNextEntity(drawing, &entities, entityHeader.data(), record.data()))
        {
            DwgHandle layer, inserted;
            std::memcpy(&layer, entityHeader.data() + kDwgEntityLayer, sizeof layer);
            // Read from every entity whatever its kind, so the block lookup below may get any
            // bytes there.
            std::memcpy(&inserted, record.data() + kDwgInsertBlock, sizeof inserted);
            int color = 0;
            DwgGetLayerColor(drawing, layer, &color);
            DwgGetBlockHeader(drawing, inserted, inner.data());
        }
        double extents[4];
        DwgGetBlockExtents(drawing, handle, extents);
        // The post-increment lets only the first three blocks, 0, 1 and 2, be generated.
        if (generated++ < 3)
            DwgGenerateBlock(drawing, handle);
    }
    // At most eight viewports are read, however many the drawing reports.
    for (int i = 0; i < DwgGetViewportCount(drawing) && i < 8; ++i)
    {
        double matrix[4][4];
        DwgGetViewportMatrix(drawing, i, matrix);
    }
    DwgGetImageClass(drawing);
    DwgGetDrawableClass(drawing);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input goes to a file on disk; if it cannot be written, the input is skipped.
    const CScratchFile scratch(data, size);
    if (!scratch.Written())
        return 0;
    const std::string& path = scratch.Path();
    Session(path);

    DwgDrawing* drawing = DwgLoad(path.c_str(), 1, 1);
    if (!drawing)
        return 0;
    // A zeroed view record over a 16000 by 16000 device rectangle.
    unsigned char view[kDwgViewRecordSize] = {};
    int device[4] = {0, 0, 16000, 16000};
    DwgViewState state{};
    DwgSetView(drawing, view, device, &state);
    DwgGenerate(drawing);
    Walk(drawing);
    // The vectorizer's output is freed before the drawing is closed.
    DwgFreeVectorizerOutput(drawing);
    DwgClose(drawing);

    // The binary data of the first objects, through the blob reference.
    for (const char* handle : {"30", "A0"})
    {
        DwgBlob* blob = DwgOpenBlob((path + "#" + handle).c_str());
        if (!blob)
            continue;
        // The buffer takes the size the blob reports, and the read asks for exactly that many
        // bytes.
        std::vector<char> bytes(size_t(DwgGetBlobSize(blob)));
        DwgReadBlob(blob, bytes.data(), int64_t(bytes.size()));
        DwgCloseBlob(blob);
    }
    return 0;
}
