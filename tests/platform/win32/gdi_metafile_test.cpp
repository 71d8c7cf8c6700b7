// Enhanced metafiles: what a metafile context records plays back as the same
// pixels, files round-trip, and files that do not hold are refused whole.

#include "gdi_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Draws each scene once straight into a bitmap and once through an enhanced metafile context, then
// checks that playback gives the same pixels. A shared table of drawing cases feeds both the pixel
// test and Fixture, which replays every case into one recording that must match the checked-in
// shapes.emf byte for byte. Small little-endian helpers (Get32, Set32, FindRecord) walk records by
// their size field so tests can read or damage single fields of that file. Other tests cover frame
// mapping, enumeration callbacks, what the recording context reports, file replacement and modes,
// refusal of damaged files, and playing one metafile inside another recording.
constexpr int kW = 64;
constexpr int kH = 48;

// A file that can't be opened gives an empty vector, which the fixture tests catch with
// ASSERT_FALSE(empty).
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates any existing file first, so a shorter write leaves no old tail behind.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string DataPath(const std::string& name)
{
    return std::string(KEPLAN_TEST_DATA) + "/metafile/" + name;
}

// A frame in 0.01 mm that the screen turns back into exactly w x h pixels.
RECT PixelFrame(int w, int h)
{
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    // HORZSIZE is millimetres and HORZRES is pixels, so kx is hundredths of a millimetre per
    // pixel; e.g. 320 mm over 1280 pixels gives 25, and a width of 64 pixels becomes a frame 1600
    // wide.
    double kx = GetDeviceCaps(screen, HORZSIZE) * 100.0 / GetDeviceCaps(screen, HORZRES);
    double ky = GetDeviceCaps(screen, VERTSIZE) * 100.0 / GetDeviceCaps(screen, VERTRES);
    DeleteDC(screen);
    return RECT{0, 0, LONG(std::lround(w * kx)), LONG(std::lround(h * ky))};
}

using Drawing = std::function<void(HDC)>;

// The reference context is null, so the screen is the reference; with a file name the recording
// also goes to disk. The caller owns the returned handle and deletes it.
HENHMETAFILE Record(const Drawing& draw, const char* file = nullptr)
{
    RECT frame = PixelFrame(kW, kH);
    HDC meta = CreateEnhMetaFileA(nullptr, file, &frame, nullptr);
    draw(meta);
    return CloseEnhMetaFile(meta);
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    // The top byte is widened to uint32_t before the 24-bit shift, so a byte of 0x80 or more never
    // shifts into an int's sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    // Writes v lowest byte first; the caller keeps at + 3 inside b.
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Offset of the first record of the type, or 0.
size_t FindRecord(const std::vector<uint8_t>& b, uint32_t type)
{
    // Steps by each record's size at offset 4. The at + 8 check keeps both reads inside the
    // buffer, and stopping on a size under 8 keeps a zero size from looping forever. The header
    // sits at 0, so a 0 result can't tell a missing record from the header itself.
    for (size_t at = 0; at + 8 <= b.size() && Get32(b, at + 4) >= 8; at += Get32(b, at + 4))
    {
        if (Get32(b, at) == type)
            return at;
    }
    return 0;
}

std::vector<uint8_t> Bits(HENHMETAFILE emf)
{
    // The first call, with a null buffer, only reports the size; the second copies that many
    // bytes.
    std::vector<uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data());
    return bytes;
}

void EightBitPicture(HDC dc)
{
    // Room for the header and a full 256-entry colour table, though biClrUsed is 3.
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    // A 4 x 3, 8-bit, bottom-up picture (positive height). Each row is 4 bytes, already a multiple
    // of 4, so the 12 pixel bytes need no padding.
    bmi->bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 3, 1, 8, BI_RGB, 0, 0, 0, 3, 0};
    // RGBQUAD is blue, green, red, reserved, so entries 0, 1 and 2 are red, green and blue.
    bmi->bmiColors[0] = {0, 0, 255, 0};
    bmi->bmiColors[1] = {0, 255, 0, 0};
    bmi->bmiColors[2] = {255, 0, 0, 0};
    const uint8_t pixels[12] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
    // Stretches the 4 x 3 source to 40 x 30 at (5, 6), so each source pixel becomes a 10 x 10
    // block.
    StretchDIBits(dc, 5, 6, 40, 30, 0, 0, 4, 3, pixels, bmi, DIB_RGB_COLORS, SRCCOPY);
}

void Text(HDC dc)
{
    // A negative height asks for a 16-unit character height rather than cell height.
    HFONT font = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 160));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 4, 10, "Redline", 7);
    // The previous font goes back in before the delete, so the context never holds a deleted font.
    SelectObject(dc, old);
    DeleteObject(font);
}

// A named drawing replayed on several contexts; the name labels failures and saved images.
struct DrawingCase
{
    const char* name;
    Drawing draw;
};

// Built once on first use and shared by the pixel test and Fixture. Fixture records the cases in
// this order, and its bytes must equal shapes.emf, so adding, editing or reordering a case changes
// the published file.
const std::vector<DrawingCase>& DrawingCases()
{
    static const std::vector<DrawingCase> cases = {
        {"lines",
         [](HDC dc)
         {
             HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
             HGDIOBJ old = SelectObject(dc, pen);
             MoveToEx(dc, 2, 3, nullptr);
             LineTo(dc, 60, 40);
             const POINT zigzag[4] = {{5, 40}, {15, 20}, {25, 40}, {35, 20}};
             Polyline(dc, zigzag, 4);
             SelectObject(dc, old);
             DeleteObject(pen);
             HPEN wide = CreatePen(PS_DASH, 1, RGB(0, 90, 0));
             old = SelectObject(dc, wide);
             MoveToEx(dc, 0, 45, nullptr);
             LineTo(dc, 63, 45);
             SelectObject(dc, old);
             DeleteObject(wide);
         }},
        {"wide pen, round ends",
         [](HDC dc)
         {
             LOGBRUSH lb{BS_SOLID, RGB(10, 20, 200), 0};
             // A geometric pen 7 units wide with round caps; it takes its colour from the
             // LOGBRUSH.
             HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND, 7, &lb, 0, nullptr);
             HGDIOBJ old = SelectObject(dc, pen);
             MoveToEx(dc, 8, 8, nullptr);
             LineTo(dc, 50, 30);
             SelectObject(dc, old);
             DeleteObject(pen);
         }},
        {"rectangles",
         [](HDC dc)
         {
             HBRUSH brush = CreateSolidBrush(RGB(0, 128, 255));
             HGDIOBJ old = SelectObject(dc, brush);
             Rectangle(dc, 4, 4, 30, 20);
             // The second rectangle uses the null brush, so only its outline shows over the first.
             SelectObject(dc, GetStockObject(NULL_BRUSH));
             Rectangle(dc, 20, 10, 60, 44);
             SelectObject(dc, old);
             DeleteObject(brush);
         }},
        {"ellipse and arc",
         [](HDC dc)
         {
             HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(120, 0, 120));
             HGDIOBJ old = SelectObject(dc, brush);
             Ellipse(dc, 3, 3, 45, 35);
             // Arc and Pie take a bounding box followed by start and end radial points.
             Arc(dc, 20, 10, 62, 46, 62, 10, 20, 46);
             SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
             Pie(dc, 30, 2, 62, 34, 62, 18, 46, 2);
             SelectObject(dc, old);
             DeleteObject(brush);
         }},
        {"polygons",
         [](HDC dc)
         {
             SelectObject(dc, GetStockObject(GRAY_BRUSH));
             const POINT star[5] = {{32, 2}, {44, 44}, {6, 16}, {58, 16}, {20, 44}};
             // WINDING fills the star's centre pentagon too, which ALTERNATE leaves empty.
             SetPolyFillMode(dc, WINDING);
             Polygon(dc, star, 5);
             const POINT two[6] = {{2, 2}, {12, 2}, {2, 12}, {50, 30}, {62, 30}, {62, 46}};
             const INT counts[2] = {3, 3};
             // Counts {3, 3} split the six points into two triangles. This is the first
             // PolyPolygon16 record in shapes.emf, whose first count the refusal test raises to 4
             // so the counts ask for seven points.
             PolyPolygon(dc, two, counts, 2);
         }},
        {"map mode, saved state and clip",
         [](HDC dc)
         {
             SaveDC(dc);
             // Window extent 100 over viewport extents 50 and 40, with origin (4, 2): the
             // rectangle 10..110 lands on device x 9..59, y 6..46, and the clip 0..80 x 0..60 on
             // device x 4..44, y 2..26, so black fills x 9..44, y 6..26.
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExtEx(dc, 100, 100, nullptr);
             SetViewportExtEx(dc, 50, 40, nullptr);
             SetViewportOrgEx(dc, 4, 2, nullptr);
             IntersectClipRect(dc, 0, 0, 80, 60);
             SelectObject(dc, GetStockObject(BLACK_BRUSH));
             Rectangle(dc, 10, 10, 110, 110);
             // RestoreDC(-1) drops the map mode, clip and brush set after SaveDC, so the last
             // rectangle is in plain pixels with the brush selected before SaveDC and no clip.
             RestoreDC(dc, -1);
             SelectObject(dc, GetStockObject(WHITE_PEN));
             Rectangle(dc, 40, 30, 60, 46);
         }},
        {"XOR line drawn twice over a band",
         [](HDC dc)
         {
             HBRUSH band = CreateSolidBrush(RGB(255, 200, 0));
             RECT r{0, 10, 64, 30};
             FillRect(dc, &r, band);
             DeleteObject(band);
             // Under R2_XORPEN the second segment retraces the first: LineTo stops short of its
             // end point, so pixels 1..62 of row 20 are touched twice and pixels 0 and 63 once.
             SetROP2(dc, R2_XORPEN);
             MoveToEx(dc, 0, 0, nullptr);
             LineTo(dc, 63, 47);
             MoveToEx(dc, 0, 20, nullptr);
             LineTo(dc, 63, 20);
             LineTo(dc, 0, 20);
         }},
        {"text, compatible mode", Text},
        {"text, advanced mode",
         [](HDC dc)
         {
             // World transforms need GM_ADVANCED; this XFORM turns by the angle whose cosine is
             // 0.8 and sine 0.6, then shifts x by 20.
             SetGraphicsMode(dc, GM_ADVANCED);
             XFORM turn{0.8f, 0.6f, -0.6f, 0.8f, 20, 0};
             SetWorldTransform(dc, &turn);
             Text(dc);
         }},
        {"stretched 8-bit DIB", EightBitPicture},
        {"paths and curves",
         [](HDC dc)
         {
             HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 200));
             HGDIOBJ old = SelectObject(dc, pen);
             SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
             // Nothing is drawn between BeginPath and EndPath; StrokeAndFillPath then fills the
             // closed figure with the light grey brush and strokes it with the 3-pixel pen.
             BeginPath(dc);
             MoveToEx(dc, 4, 40, nullptr);
             const POINT curve[3] = {{10, 2}, {40, 2}, {50, 30}};
             PolyBezierTo(dc, curve, 3);
             const POINT back[2] = {{30, 44}, {8, 44}};
             PolylineTo(dc, back, 2);
             CloseFigure(dc);
             EndPath(dc);
             StrokeAndFillPath(dc);
             const POINT wave[4] = {{2, 20}, {20, 0}, {40, 40}, {62, 20}};
             PolyBezier(dc, wave, 4);
             const POINT drawn[4] = {{50, 40}, {60, 44}, {62, 30}, {52, 34}};
             // The last point carries PT_CLOSEFIGURE, which closes the figure back to the move to
             // (50, 40).
             const BYTE types[4] = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};
             PolyDraw(dc, drawn, types, 4);
             SelectObject(dc, old);
             DeleteObject(pen);
         }},
        {"pattern copy band",
         [](HDC dc)
         {
             HBRUSH brush = CreateSolidBrush(RGB(30, 160, 30));
             HGDIOBJ old = SelectObject(dc, brush);
             // PATCOPY paints the brush alone, with no source, over a 64 x 6 band.
             PatBlt(dc, 0, 20, 64, 6, PATCOPY);
             SelectObject(dc, old);
             DeleteObject(brush);
         }},
        {"copy from a memory context",
         [](HDC dc)
         {
             // The source is a memory context, so the recording has to carry its pixels and not
             // the context.
             Dib source(8, 8);
             source.Clear(0x00FF00);
             source.Put(1, 1, 0x0000FF);
             BitBlt(dc, 10, 10, 8, 8, source.dc, 0, 0, SRCCOPY);
             // The same 8 x 8 source, stretched to twice its width and three times its height.
             StretchBlt(dc, 30, 10, 16, 24, source.dc, 0, 0, 8, 8, SRCCOPY);
         }},
    };
    return cases;
}

} // namespace

TEST(GdiMetafile, PlaybackGivesThePixelsOfTheDrawing)
{
    for (const DrawingCase& c : DrawingCases())
    {
        SCOPED_TRACE(c.name);
        // The reference: the drawing done straight into a white bitmap.
        Dib direct(kW, kH);
        direct.Clear(0xFFFFFF);
        c.draw(direct.dc);

        std::string path = GdiTempPath("gdi-metafile.emf");
        // The handle is deleted and the file reopened, so playback reads the bytes that reached
        // disk and not the in-memory recording.
        HENHMETAFILE recorded = Record(c.draw, path.c_str());
        ASSERT_NE(recorded, nullptr);
        DeleteEnhMetaFile(recorded);
        HENHMETAFILE loaded = GetEnhMetaFileA(path.c_str());
        ASSERT_NE(loaded, nullptr);
        std::remove(path.c_str());

        Dib played(kW, kH);
        played.Clear(0xFFFFFF);
        // The live-object count taken before and after playback shows that objects made by records
        // are gone when it ends.
        int before = StandInLiveObjectCount();
        RECT whole{0, 0, kW, kH};
        ASSERT_TRUE(PlayEnhMetaFile(played.dc, loaded, &whole));
        EXPECT_EQ(StandInLiveObjectCount(), before) << "no object outlives a playback";
        // Playback leaves the target context as it found it, down to its default black pen.
        EXPECT_EQ(GetCurrentObject(played.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
        DeleteEnhMetaFile(loaded);
        EXPECT_EQ(played.Snapshot(), direct.Snapshot());
        // On a mismatch both pictures are saved under the case name for inspection.
        if (played.Snapshot() != direct.Snapshot())
        {
            played.Save(std::string("metafile-") + c.name);
            direct.Save(std::string("metafile-direct-") + c.name);
        }
    }
}

TEST(GdiMetafile, TheFrameIsMappedOntoTheDestination)
{
    HENHMETAFILE emf = Record(
        [](HDC dc)
        {
            // A black fill with no outline, so the ink is the filled interior alone.
            SelectObject(dc, GetStockObject(BLACK_BRUSH));
            SelectObject(dc, GetStockObject(NULL_PEN));
            Rectangle(dc, 8, 6, 24, 18);
        });
    struct Case
    {
        RECT destination;
        RECT ink;
    };
    // Each edge is the recorded edge scaled by destination size over frame size, plus the
    // destination origin, with right and bottom one lower, as at 1:1 where 24 and 18 show as 23
    // and 17. At half size from (10, 5): left 8/2+10=14, top 6/2+5=8, right 24/2+10-1=21, bottom
    // 18/2+5-1=13.
    const Case cases[] = {
        {{0, 0, kW, kH}, {8, 6, 23, 17}},
        {{0, 0, 2 * kW, 2 * kH}, {16, 12, 47, 35}},
        {{10, 5, 10 + kW / 2, 5 + kH / 2}, {14, 8, 21, 13}},
    };
    for (const Case& c : cases)
    {
        // The destination's right edge (64, 128 or 42) tells the cases apart in failure output.
        SCOPED_TRACE(testing::Message() << c.destination.right);
        // Twice the picture size, so the doubled destination fits.
        Dib played(2 * kW, 2 * kH);
        played.Clear(0xFFFFFF);
        ASSERT_TRUE(PlayEnhMetaFile(played.dc, emf, &c.destination));
        RECT ink = played.Ink(0xFFFFFF);
        EXPECT_EQ(ink.left, c.ink.left);
        EXPECT_EQ(ink.top, c.ink.top);
        EXPECT_EQ(ink.right, c.ink.right);
        EXPECT_EQ(ink.bottom, c.ink.bottom);
    }
    DeleteEnhMetaFile(emf);
}

namespace
{

// What Collect gathers during one enumeration: record types in order, the handle-table size it was
// passed, and the object type in slot 1 at each LineTo.
struct Seen
{
    std::vector<DWORD> types;
    std::vector<DWORD> penAtLine;
    int handles = 0;
};

// Observes only and never plays a record, so no object in the handle table is ever made; returning
// 1 goes on to the next record.
int Collect(HDC, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM data)
{
    auto* seen = reinterpret_cast<Seen*>(data);
    seen->types.push_back(record->iType);
    seen->handles = handles;
    // Slot 0 belongs to the metafile itself, so the recording's first created object sits in slot
    // 1.
    if (record->iType == EMR_LINETO)
        seen->penAtLine.push_back(GetObjectType(table->objectHandle[1]));
    return 1;
}

} // namespace

TEST(GdiMetafile, EnumerationGivesTheRecordsInOrder)
{
    HENHMETAFILE emf = Record(
        [](HDC dc)
        {
            HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
            HGDIOBJ old = SelectObject(dc, pen);
            MoveToEx(dc, 0, 0, nullptr);
            LineTo(dc, 10, 10);
            SelectObject(dc, old);
            DeleteObject(pen);
            SelectObject(dc, GetStockObject(BLACK_BRUSH));
        });
    Dib target(kW, kH);
    Seen seen;
    RECT whole{0, 0, kW, kH};
    ASSERT_TRUE(EnumEnhMetaFile(target.dc, emf, Collect, &seen, &whole));
    // One record per GDI call between the header and end records; the selects of stock objects are
    // recorded too.
    const std::vector<DWORD> expected = {EMR_HEADER,       EMR_CREATEPEN, EMR_SELECTOBJECT, EMR_MOVETOEX,
                                         EMR_LINETO,       EMR_SELECTOBJECT, EMR_DELETEOBJECT, EMR_SELECTOBJECT,
                                         EMR_EOF};
    EXPECT_EQ(seen.types, expected);
    // Two slots: slot 0 for the metafile and slot 1 for the one pen.
    EXPECT_EQ(seen.handles, 2);
    // An empty slot gives object type 0, so either an empty list or a 0 shows the pen was never
    // created.
    EXPECT_TRUE(seen.penAtLine.empty() || seen.penAtLine[0] == 0) << "nothing is made unless played";

    // The stock brush goes by its stock number.
    std::vector<uint8_t> bytes = Bits(emf);
    size_t last = 0;
    for (size_t at = 0; at < bytes.size(); at += Get32(bytes, at + 4))
    {
        if (Get32(bytes, at) == EMR_SELECTOBJECT)
            last = at;
    }
    // The last select record is the black brush; its ihObject at offset 8 holds the stock number
    // with the top bit set in place of a table slot.
    EXPECT_EQ(Get32(bytes, last + 8), 0x80000000u | BLACK_BRUSH);
    DeleteEnhMetaFile(emf);
}

namespace
{

// Shared with PlayWithGreenPen: the pen it puts in, and the slot-1 object types seen after each
// select record.
struct Swap
{
    HPEN green;
    std::vector<DWORD> penAtLine;
};

// Plays every record; before the line, a pen of the callback's own.
int PlayWithGreenPen(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM data)
{
    // Each record is played before anything else, so after the select record slot 1 holds the
    // metafile's own pen. Selecting the green pen straight after MoveToEx makes the following
    // LineTo stroke green instead of red.
    auto* swap = reinterpret_cast<Swap*>(data);
    PlayEnhMetaFileRecord(dc, table, record, UINT(handles));
    if (record->iType == EMR_SELECTOBJECT && table->objectHandle[1])
        swap->penAtLine.push_back(GetObjectType(table->objectHandle[1]));
    if (record->iType == EMR_MOVETOEX)
        SelectObject(dc, swap->green);
    return 1;
}

// The text record, played as a copy in the advanced mode.
int TextInAdvancedMode(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM)
{
    // Records other than the text play unchanged; the comma operator drops the play result and the
    // callback still returns 1.
    if (record->iType != EMR_EXTTEXTOUTW)
        return PlayEnhMetaFileRecord(dc, table, record, UINT(handles)), 1;
    // The record is const, so it is copied into DWORD storage; nSize is a multiple of 4, so nSize
    // / 4 words hold all of it.
    std::vector<DWORD> copy(record->nSize / 4);
    std::memcpy(copy.data(), record, record->nSize);
    // By the EMREXTTEXTOUTW layout, word 6 (byte 24) is iGraphicsMode and word 7 is exScale; only
    // the mode field is changed before the copy is played.
    EXPECT_EQ(copy[6], DWORD(GM_COMPATIBLE));
    EXPECT_GT(reinterpret_cast<const float*>(copy.data())[7], 0.0f);
    copy[6] = GM_ADVANCED;
    EXPECT_TRUE(PlayEnhMetaFileRecord(dc, table, reinterpret_cast<const ENHMETARECORD*>(copy.data()), UINT(handles)));
    return 1;
}

} // namespace

TEST(GdiMetafile, CallbacksChangeWhatIsDrawn)
{
    HENHMETAFILE emf = Record(
        [](HDC dc)
        {
            HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
            HGDIOBJ old = SelectObject(dc, pen);
            MoveToEx(dc, 0, 10, nullptr);
            LineTo(dc, 40, 10);
            SelectObject(dc, old);
            DeleteObject(pen);
        });
    Swap swap{CreatePen(PS_SOLID, 1, RGB(0, 255, 0)), {}};
    Dib target(kW, kH);
    target.Clear(0xFFFFFF);
    RECT whole{0, 0, kW, kH};
    ASSERT_TRUE(EnumEnhMetaFile(target.dc, emf, PlayWithGreenPen, &swap, &whole));
    // LineTo from x 0 to 40 stops short of its end point, so there are 40 green pixels on row 10
    // and no red ones.
    EXPECT_EQ(target.Count(0x00FF00), 40);
    EXPECT_EQ(target.Count(0xFF0000), 0);
    ASSERT_FALSE(swap.penAtLine.empty());
    EXPECT_EQ(swap.penAtLine[0], DWORD(OBJ_PEN)) << "the handle table holds the metafile's pen";
    DeleteObject(swap.green);
    DeleteEnhMetaFile(emf);

    HENHMETAFILE text = Record(Text);
    Dib advanced(kW, kH), expected(kW, kH);
    advanced.Clear(0xFFFFFF);
    expected.Clear(0xFFFFFF);
    // The expected picture is the same text drawn directly in GM_ADVANCED with no transform, which
    // the edited playback must match.
    SetGraphicsMode(expected.dc, GM_ADVANCED);
    Text(expected.dc);
    ASSERT_TRUE(EnumEnhMetaFile(advanced.dc, text, TextInAdvancedMode, nullptr, &whole));
    EXPECT_EQ(advanced.Snapshot(), expected.Snapshot());
    // A nonzero count of the text colour rules out both pictures being blank.
    EXPECT_GT(advanced.Count(0x0000A0), 0);
    DeleteEnhMetaFile(text);
}

TEST(GdiMetafile, TheContextRecordsAndAnswersAsItsReference)
{
    // A 300 dpi reference context; the metafile context must report its resolution and size.
    HDC printer = StandInCreatePrinterDC("/dev/null", 300, 2100, 2970);
    RECT frame{0, 0, 10000, 5000};
    // Frame 10000 x 5000 in hundredths of a millimetre. The description is two null-ended strings
    // plus the literal's own trailing null: 6+1+6+1+1 = 15 characters, as nDescription counts.
    HDC meta = CreateEnhMetaFileA(printer, nullptr, &frame, "Keplan\0Page 1\0");
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(GetObjectType(meta), DWORD(OBJ_ENHMETADC));
    EXPECT_NE(GetObjectType(meta) & 4, 0u);
    EXPECT_EQ(GetDeviceCaps(meta, TECHNOLOGY), DT_METAFILE);
    EXPECT_EQ(GetDeviceCaps(meta, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(meta, HORZRES), GetDeviceCaps(printer, HORZRES));
    // A compatible context made from the metafile context is a plain memory context.
    HDC memory = CreateCompatibleDC(meta);
    EXPECT_EQ(GetObjectType(memory), DWORD(OBJ_MEMDC));
    DeleteDC(memory);
    SetTextColor(meta, RGB(1, 2, 3));
    EXPECT_EQ(GetTextColor(meta), RGB(1, 2, 3)) << "the context keeps its state";
    SIZE size{};
    // Queries such as text extents are answered without recording anything.
    EXPECT_TRUE(GetTextExtentPoint32A(meta, "Wide", 4, &size));
    EXPECT_GT(size.cx, 0);
    EXPECT_FALSE(RoundRect(meta, 0, 0, 10, 10, 2, 2)) << "a call without a record fails";
    EXPECT_TRUE(Rectangle(meta, 0, 0, 10, 10));
    HENHMETAFILE emf = CloseEnhMetaFile(meta);
    ASSERT_NE(emf, nullptr);
    EXPECT_EQ(GetObjectType(meta), 0u) << "closing deletes the context";

    ENHMETAHEADER header{};
    ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof header, &header), sizeof header);
    EXPECT_EQ(header.dSignature, DWORD(ENHMETA_SIGNATURE));
    EXPECT_EQ(header.rclFrame.right, 10000);
    EXPECT_EQ(header.szlDevice.cx, GetDeviceCaps(printer, HORZRES));
    EXPECT_EQ(header.szlMillimeters.cx, 210);
    EXPECT_EQ(header.nDescription, 15u);
    std::vector<uint8_t> bytes = Bits(emf);
    EXPECT_EQ(header.nBytes, bytes.size());
    EXPECT_EQ(bytes[header.offDescription], 'K');
    EXPECT_EQ(bytes[header.offDescription + 1], 0) << "16-bit text";
    DeleteEnhMetaFile(emf);
    DeleteDC(printer);

    // Neither the old-format file loader nor the old-format converter gives a handle, even for
    // valid enhanced bytes.
    EXPECT_EQ(GetMetaFileA(DataPath("shapes.emf").c_str()), nullptr) << "only enhanced metafiles exist here";
    EXPECT_EQ(SetWinMetaFileBits(UINT(bytes.size()), bytes.data(), nullptr, nullptr), nullptr);
}

TEST(GdiMetafile, FilesRoundTripAndAreReplaced)
{
    std::string path = GdiTempPath("gdi-metafile-file.emf");
    // Both recordings name the same path, so the second replaces the file while the first handle
    // stays open.
    HENHMETAFILE first = Record([](HDC dc) { Rectangle(dc, 1, 1, 20, 20); }, path.c_str());
    HENHMETAFILE second = Record([](HDC dc) { Ellipse(dc, 1, 1, 30, 30); }, path.c_str());
    std::vector<uint8_t> written = ReadBytes(path);
    EXPECT_EQ(written, Bits(second)) << "a second metafile on the path replaces the file";
    // The first handle still gives its own bytes after its file was replaced, so a handle doesn't
    // read back from its file.
    EXPECT_NE(written, Bits(first));
    HENHMETAFILE loaded = GetEnhMetaFileA(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Bits(loaded), written);
    // SetEnhMetaFileBits builds a metafile from the file bytes, and its bits equal them exactly.
    HENHMETAFILE copy = SetEnhMetaFileBits(UINT(written.size()), written.data());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Bits(copy), written);
    for (HENHMETAFILE h : {first, second, loaded, copy})
        DeleteEnhMetaFile(h);
    std::remove(path.c_str());
}

// Writing a metafile file follows no link found beside it, and the file
// keeps the mode it had (a private temporary file stays private).
TEST(GdiMetafile, AFileIsReplacedWithoutFollowingLinksAndKeepsItsMode)
{
    std::string directory = GdiTempPath("gdi-metafile-links");
    // A directory of the test's own, so the names listed at the end are only those it made.
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    std::string path = directory + "/page.emf";
    std::string victim = directory + "/victim";
    WriteBytes(victim, {'k', 'e', 'p', 't'});
    // The scratch name beside the target, page.emf.partial, is made a link to another file, and
    // writing page.emf must not go through it.
    ASSERT_EQ(symlink(victim.c_str(), (path + ".partial").c_str()), 0);
    // umask can be read only by setting it, so it is set to 0 and put straight back.
    mode_t mask = umask(0);
    umask(mask);
    struct Case
    {
        mode_t before; // 0: no file yet
        mode_t after;
    } cases[] = {{0600, 0600}, {0640, 0640}, {0, 0666 & ~mask}};
    for (const Case& c : cases)
    {
        // Each case starts with no file, or with a three-byte file in the case's mode.
        std::remove(path.c_str());
        if (c.before != 0)
        {
            WriteBytes(path, {1, 2, 3});
            ASSERT_EQ(chmod(path.c_str(), c.before), 0);
        }
        HENHMETAFILE emf = Record([](HDC dc) { Rectangle(dc, 1, 1, 20, 20); }, path.c_str());
        ASSERT_NE(emf, nullptr);
        EXPECT_EQ(ReadBytes(path), Bits(emf));
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.after);
        DeleteEnhMetaFile(emf);
    }
    // The linked file still holds its four bytes, and the link itself is still there.
    EXPECT_EQ(ReadBytes(victim), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"page.emf", "page.emf.partial", "victim"}))
        << "no scratch file is left";
    std::filesystem::remove_all(directory);
}

namespace
{

// Each case runs between SaveDC and RestoreDC, so state a case leaves behind (brush, pen, fill
// mode, ROP2, graphics mode, world transform) never reaches the next.
void Fixture(HDC dc)
{
    for (const DrawingCase& c : DrawingCases())
    {
        SaveDC(dc);
        c.draw(dc);
        RestoreDC(dc, -1);
    }
}

} // namespace

// The layout is fixed: the same drawing gives the same bytes as the fixture
// (which also seeds the fuzz target), and the fixture plays as the drawing.
TEST(GdiMetafile, RecordsKeepThePublishedLayout)
{
    HENHMETAFILE emf = Record(Fixture);
    std::vector<uint8_t> bytes = Bits(emf);
    std::vector<uint8_t> fixture = ReadBytes(DataPath("shapes.emf"));
    // On a mismatch the new bytes are written to the working directory for comparison with the
    // fixture.
    if (fixture != bytes)
        WriteBytes("shapes.emf.actual", bytes);
    EXPECT_EQ(bytes, fixture);
    EXPECT_EQ(Get32(bytes, 0), DWORD(EMR_HEADER));
    // By the EMREXTTEXTOUTW layout, nChars sits at 44 and offString at 48, counted from the
    // record's start.
    size_t text = FindRecord(bytes, EMR_EXTTEXTOUTW);
    ASSERT_NE(text, 0u);
    EXPECT_EQ(Get32(bytes, text + 44), 7u) << "seven characters";
    size_t at = text + Get32(bytes, text + 48);
    // UTF-16 little-endian: each character is its byte followed by a zero.
    EXPECT_EQ(bytes[at], 'R');
    EXPECT_EQ(bytes[at + 1], 0);
    EXPECT_EQ(bytes[at + 2], 'e');
    DeleteEnhMetaFile(emf);

    HENHMETAFILE loaded = GetEnhMetaFileA(DataPath("shapes.emf").c_str());
    ASSERT_NE(loaded, nullptr);
    Dib played(kW, kH), direct(kW, kH);
    played.Clear(0xFFFFFF);
    direct.Clear(0xFFFFFF);
    // The direct picture uses the same Fixture replay, so the checked-in file must play exactly as
    // the live drawing.
    Fixture(direct.dc);
    RECT whole{0, 0, kW, kH};
    ASSERT_TRUE(PlayEnhMetaFile(played.dc, loaded, &whole));
    EXPECT_EQ(played.Snapshot(), direct.Snapshot());
    if (played.Snapshot() != direct.Snapshot())
    {
        played.Save("metafile-fixture");
        direct.Save("metafile-fixture-direct");
    }
    DeleteEnhMetaFile(loaded);
}

TEST(GdiMetafile, FilesThatDoNotHoldAreRefused)
{
    // Each case damages one field of the known-good file; the in-memory loader and the file loader
    // must both give null, and the unchanged bytes must still load.
    const std::vector<uint8_t> good = ReadBytes(DataPath("shapes.emf"));
    ASSERT_FALSE(good.empty());
    using Change = std::function<void(std::vector<uint8_t>&)>;
    // Offsets come from the good bytes, which each damaged copy shares, so every edit lands on the
    // intended record.
    auto record = [&](uint32_t type) { return FindRecord(good, type); };
    struct Case
    {
        const char* name;
        Change change;
    };
    // Header fields by the ENHMETAHEADER layout: type at 0, header size at 4, signature at 40,
    // nBytes at 48 and the 16-bit nHandles at 56. Get32(b, 4) + 4 is the size field of the record
    // after the header.
    const Case cases[] = {
        {"wrong type", [](std::vector<uint8_t>& b) { Set32(b, 0, 2); }},
        {"wrong signature", [](std::vector<uint8_t>& b) { Set32(b, 40, 0x20464D45); }},
        {"size beyond the file", [](std::vector<uint8_t>& b) { Set32(b, 48, Get32(b, 48) + 4); }},
        {"record of size 0", [](std::vector<uint8_t>& b) { Set32(b, Get32(b, 4) + 4, 0); }},
        {"size not a multiple of 4",
         [](std::vector<uint8_t>& b) { Set32(b, Get32(b, 4) + 4, Get32(b, Get32(b, 4) + 4) + 2); }},
        {"record past the end", [](std::vector<uint8_t>& b) { Set32(b, Get32(b, 4) + 4, 0x7FFFFFF0); }},
        {"no end record",
         [](std::vector<uint8_t>& b)
         {
             // The end record without a palette is 20 bytes, so cutting 20 drops it; nBytes is set
             // to match, so the missing end record is the only change.
             b.resize(b.size() - 20);
             Set32(b, 48, uint32_t(b.size()));
         }},
        {"point count beyond the record",
         [&](std::vector<uint8_t>& b) { Set32(b, record(EMR_POLYLINE16) + 24, 0x40000000); }},
        {"polygon counts beyond the points",
         [&](std::vector<uint8_t>& b) { Set32(b, record(EMR_POLYPOLYGON16) + 32, 4); }},
        {"DIB offset beyond the record",
         [&](std::vector<uint8_t>& b) { Set32(b, record(EMR_STRETCHDIBITS) + 48, 0xFFFFFF00); }},
        {"DIB bits beyond the record",
         [&](std::vector<uint8_t>& b) { Set32(b, record(EMR_STRETCHDIBITS) + 60, 0x7FFFFFF0); }},
        {"DIB bits shorter than the picture",
         [&](std::vector<uint8_t>& b) { Set32(b, record(EMR_STRETCHDIBITS) + 60, 4); }},
        {"DIB of a huge width",
         [&](std::vector<uint8_t>& b)
         {
             // STRETCHDIBITS keeps offBmiSrc at 48 and cbBitsSrc at 60; the bitmap header starts
             // at offBmiSrc, with biWidth 4 bytes in and biClrUsed 32 bytes in.
             size_t at = record(EMR_STRETCHDIBITS);
             Set32(b, at + Get32(b, at + 48) + 4, 0x7FFFFFFF);
         }},
        {"DIB colour table too long",
         [&](std::vector<uint8_t>& b)
         {
             size_t at = record(EMR_STRETCHDIBITS);
             // 257 colours is one more than an 8-bit picture can index.
             Set32(b, at + Get32(b, at + 48) + 32, 257);
         }},
        {"text beyond the record", [&](std::vector<uint8_t>& b) { Set32(b, record(EMR_EXTTEXTOUTW) + 44, 100000); }},
        {"handle index beyond the count",
         [&](std::vector<uint8_t>& b) { Set32(b, record(EMR_SELECTOBJECT) + 8, Get32(b, 56) & 0xFFFF); }},
        {"handle index of no object",
         [&](std::vector<uint8_t>& b)
         {
             // Its slot is left empty while a later select still names it.
             size_t create = record(EMR_CREATEPEN);
             Set32(b, create, EMR_SETBKMODE); // the pen is never made
         }},
        {"unknown stock object", [&](std::vector<uint8_t>& b) { Set32(b, record(EMR_SELECTOBJECT) + 8, 0x80000040); }},
        {"huge handle count", [](std::vector<uint8_t>& b) { b[56] = 0xFF, b[57] = 0xFF; }},
        {"no handle count", [](std::vector<uint8_t>& b) { b[56] = 0, b[57] = 0; }},
        {"a second header", [&](std::vector<uint8_t>& b) { Set32(b, record(EMR_SAVEDC), EMR_HEADER); }},
    };
    std::string path = GdiTempPath("gdi-metafile-bad.emf");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = good;
        c.change(bad);
        // Checks that each edit changed at least one byte, since writing a value a field already
        // holds would leave the good file.
        ASSERT_NE(bad, good);
        EXPECT_EQ(SetEnhMetaFileBits(UINT(bad.size()), bad.data()), nullptr);
        WriteBytes(path, bad);
        EXPECT_EQ(GetEnhMetaFileA(path.c_str()), nullptr);
    }
    std::remove(path.c_str());
    HENHMETAFILE fine = SetEnhMetaFileBits(UINT(good.size()), good.data());
    EXPECT_NE(fine, nullptr);
    DeleteEnhMetaFile(fine);
}

// Found by a long fuzzing run: shapes.emf with four bytes changed, so that
// a rectangle is stroked with a wide geometric pen under R2_BLACK some 9e8
// pixels off the frame. It draws nothing: the picture is the one drawn when
// the pen only moves there.
TEST(GdiMetafile, WidePenFarOutsideTheFrameUnderARop2DrawsNothing)
{
    // The found file strokes a rectangle far outside the frame; the copy turns that rectangle into
    // a move, and both must give the same picture.
    const std::vector<uint8_t> found = ReadBytes(DataPath("wide-pen-outside-guard.emf"));
    ASSERT_FALSE(found.empty());
    std::vector<uint8_t> moved = found;
    // Starts at the viewport-origin record and walks on by record size to the first rectangle
    // after it.
    size_t at = FindRecord(moved, EMR_SETVIEWPORTORGEX);
    while (at != 0 && at < moved.size() && Get32(moved, at) != EMR_RECTANGLE)
        at += Get32(moved, at + 4);
    ASSERT_LT(at, moved.size());
    // Only the type changes: the size still says 24, so the move reads its point from the
    // rectangle's left and top and the walk to the next record is unchanged.
    Set32(moved, at, EMR_MOVETOEX);
    RECT whole{0, 0, kW, kH};
    std::vector<uint32_t> pictures[2];
    int n = 0;
    for (const std::vector<uint8_t>* bytes : {&found, static_cast<const std::vector<uint8_t>*>(&moved)})
    {
        HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes->size()), bytes->data());
        ASSERT_NE(emf, nullptr);
        Dib dib(kW, kH);
        dib.Clear(0xFFFFFF);
        EXPECT_TRUE(PlayEnhMetaFile(dib.dc, emf, &whole));
        pictures[n++] = dib.Snapshot();
        DeleteEnhMetaFile(emf);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

// A metafile played into another metafile (or a printer's page) keeps the
// place its frame was given there.
TEST(GdiMetafile, PlayedIntoARecordingItKeepsItsPlace)
{
    HENHMETAFILE inner = Record(
        [](HDC dc)
        {
            SelectObject(dc, GetStockObject(BLACK_BRUSH));
            Rectangle(dc, 8, 6, 24, 18);
            MoveToEx(dc, 0, 40, nullptr);
            LineTo(dc, 30, 40);
            LineTo(dc, 30, 44);
            IntersectClipRect(dc, 0, 0, 40, 48);
            TextOutA(dc, 30, 20, "Wide text", 9);
        });
    // The reference plays the inner metafile at twice its size from (20, 10) on a bitmap three
    // times the picture size.
    RECT place{20, 10, 20 + 2 * kW, 10 + 2 * kH};
    Dib direct(3 * kW, 3 * kH);
    direct.Clear(0xFFFFFF);
    ASSERT_TRUE(PlayEnhMetaFile(direct.dc, inner, &place));

    RECT frame = PixelFrame(3 * kW, 3 * kH);
    HDC outer = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    SetMapMode(outer, MM_ANISOTROPIC); // the player starts the inner metafile afresh
    SetWindowExtEx(outer, 3, 3, nullptr);
    SetViewportExtEx(outer, 1, 1, nullptr);
    // The outer context maps 3 logical units to 1 device pixel, so place times 3 in logical units
    // lands back on place in device pixels.
    RECT logical{place.left * 3, place.top * 3, place.right * 3, place.bottom * 3};
    ASSERT_TRUE(PlayEnhMetaFile(outer, inner, &logical));
    Rectangle(outer, 0, 0, 30, 30); // after the playback, the outer state again
    HENHMETAFILE both = CloseEnhMetaFile(outer);
    ASSERT_NE(both, nullptr);
    Dib nested(3 * kW, 3 * kH);
    nested.Clear(0xFFFFFF);
    RECT whole{0, 0, 3 * kW, 3 * kH};
    ASSERT_TRUE(PlayEnhMetaFile(nested.dc, both, &whole));
    // 30 logical units are 10 pixels and the outline stops one short, so the rectangle's black
    // edge ends at x 9, with the white brush inside.
    EXPECT_EQ(nested.At(4, 4), 0xFFFFFFu) << "inside the small rectangle drawn afterwards";
    EXPECT_EQ(nested.At(9, 0), 0x000000u);
    EXPECT_EQ(nested.At(10, 0), 0xFFFFFFu);
    // Clear the afterwards rectangle from the comparison.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            nested.Put(x, y, 0xFFFFFF);
    // The bounding boxes may differ by a pixel, from rounding through the outer mapping.
    RECT a = direct.Ink(0xFFFFFF), b = nested.Ink(0xFFFFFF);
    EXPECT_NEAR(a.left, b.left, 1);
    EXPECT_NEAR(a.top, b.top, 1);
    EXPECT_NEAR(a.right, b.right, 1);
    EXPECT_NEAR(a.bottom, b.bottom, 1);
    int apart = 0;
    // Counts pixels that are black in exactly one of the two pictures.
    for (int y = 0; y < 3 * kH; ++y)
        for (int x = 0; x < 3 * kW; ++x)
            apart += (direct.At(x, y) == 0) != (nested.At(x, y) == 0) ? 1 : 0;
    EXPECT_LT(apart, 200) << "the same drawing, but for the edges of the shapes";
    DeleteEnhMetaFile(both);
    DeleteEnhMetaFile(inner);
}
