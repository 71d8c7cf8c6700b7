// Metafile overlay entities: colour substitution while the metafile plays,
// pattern copies, and pictures turned through the off-screen bitmap into
// the target's DIB section.

#include "draw/overlay_draw_request.h"
#include "overlay/metafile_entity.h"

#include "gdi_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>

namespace
{

// A frame in 0.01 mm that the screen turns into exactly width x height pixels.
RECT PixelFrame(int width, int height)
{
    // HORZSIZE and VERTSIZE are in millimetres, so size * 100 / resolution gives hundredths of a
    // millimetre per pixel; for example, 320 mm over 1280 pixels gives kx = 25, and a width of 40
    // becomes a frame edge of 1000.
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    double kx = GetDeviceCaps(screen, HORZSIZE) * 100.0 / GetDeviceCaps(screen, HORZRES);
    double ky = GetDeviceCaps(screen, VERTSIZE) * 100.0 / GetDeviceCaps(screen, VERTRES);
    DeleteDC(screen);
    // Rounding each edge to the nearest hundredth of a millimetre lets the recording come back at
    // the requested pixel size. Plain truncation could lose a pixel at the right or bottom.
    return RECT{0, 0, LONG(std::lround(width * kx)), LONG(std::lround(height * ky))};
}

// An entity holding the metafile of the drawing, width x height pixels.
std::unique_ptr<CMetafileEntity> Entity(int width, int height, const std::function<void(HDC)>& draw)
{
    // The process id keeps parallel test processes from writing the same file. The file is removed
    // before the entity is drawn, so every test here draws an entity whose file is already gone.
    std::string path = "/tmp/keplan-metafile-entity-" + std::to_string(getpid()) + ".emf";
    RECT frame = PixelFrame(width, height);
    // A null reference DC records against the screen, which is the same device PixelFrame
    // measured, so the frame and the drawing's pixel coordinates agree.
    HDC dc = CreateEnhMetaFileA(nullptr, path.c_str(), &frame, nullptr);
    draw(dc);
    // Closing the recording writes the file. The returned handle is deleted at once because only
    // the file on disk is used from here on.
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    auto entity = std::make_unique<CMetafileEntity>();
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
    // that returns a value. A failed load still hands back the entity.
    EXPECT_TRUE(entity->LoadFile(path.c_str()));
    std::remove(path.c_str());
    return entity;
}

// Corners carry the destination as left, top, right, bottom. colors[2] is RGB(200, 0, 200), which
// the expected colour sets below write as 0xC800C8.
COverlayDrawRequest Request(HDC dc, RECT destination, int orientation = 0)
{
    COverlayDrawRequest request;
    request.dc = dc;
    request.corners[0] = destination.left;
    request.corners[1] = destination.top;
    request.corners[2] = destination.right;
    request.corners[3] = destination.bottom;
    request.placement = {0, 0, 1000, 1000};
    request.orientation = orientation;
    request.colors[1] = RGB(255, 255, 255);
    request.colors[2] = RGB(200, 0, 200);
    return request;
}

// Every test drives the entity through BeginDraw, Draw and EndDraw in this order, with the same
// request.
void DrawEntity(CMetafileEntity& entity, COverlayDrawRequest& request)
{
    entity.BeginDraw(request);
    entity.Draw(request);
    entity.EndDraw(request);
}

// Ink in five known colours: a red line, a blue-filled and a white-filled rectangle, both outlined
// black, and a green glyph. These make up the "as recorded" set.
void Shapes(HDC dc)
{
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, red);
    MoveToEx(dc, 1, 1, nullptr);
    LineTo(dc, 38, 1);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ oldBrush = SelectObject(dc, blue);
    // The black stock pen replaces the red one before the rectangles, so their outlines add
    // 0x000000 while the red pen stays alive for the later restore.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, 2, 4, 12, 14);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, 14, 4, 24, 14);
    SetTextColor(dc, RGB(0, 160, 0));
    // A transparent background mode leaves only the glyph's own pixels, so the text adds no
    // background colour to the set.
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 26, 2, "A", 1);
    // The original objects are put back before the created pen and brush are deleted, since GDI
    // objects still selected into a DC should not be deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(blue);
    DeleteObject(red);
}

// Collects the distinct pixel values, so tests check which colours appear without caring where
// they appear.
std::set<uint32_t> Colours(const Dib& target)
{
    std::set<uint32_t> colours;
    for (int y = 0; y < target.h; ++y)
        for (int x = 0; x < target.w; ++x)
            colours.insert(target.At(x, y));
    return colours;
}

// Only replaceAll together with a nonzero value2 turns every recorded colour into colors[2]. With
// value2 zero, the recording plays as made. Replace-matching with value1 1 adds 0xC800C8 yet keeps
// white, since the cleared background is white too.
TEST(CMetafileEntity, ReplaceAllDrawsEveryPenBrushAndTextInTheToColour)
{
    auto entity = Entity(40, 20, Shapes);
    struct Case
    {
        const char* name;
        int replaceAll, value2, replaceMatching, value1;
        std::set<uint32_t> colours;
    } cases[] = {
        {"as recorded", 0, 0, 0, 0, {0xFFFFFF, 0xFF0000, 0x0000FF, 0x000000, 0x00A000}},
        {"replace-all", 1, 1, 0, 0, {0xFFFFFF, 0xC800C8}},
        {"replace-all without its data value",
         1,
         0,
         0,
         0,
         {0xFFFFFF, 0xFF0000, 0x0000FF, 0x000000, 0x00A000}},
        {"replace-matching: the white brush only",
         0,
         0,
         1,
         1,
         {0xFFFFFF, 0xFF0000, 0x0000FF, 0x000000, 0x00A000, 0xC800C8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh target per case, cleared white, so 0xFFFFFF is always present and one case's
        // pixels cannot leak into the next.
        Dib target(40, 20);
        target.Clear(0xFFFFFF);
        COverlayDrawRequest request = Request(target.dc, {0, 0, 40, 20});
        request.replaceAll = c.replaceAll;
        request.value2 = c.value2;
        request.replaceMatching = c.replaceMatching;
        request.value1 = c.value1;
        DrawEntity(*entity, request);
        EXPECT_EQ(Colours(target), c.colours);
    }
}

// Even with every colour replaced, the pen and brush the caller had selected into the target must
// be the ones selected after EndDraw.
TEST(CMetafileEntity, TheTargetKeepsItsPenAndBrush)
{
    auto entity = Entity(40, 20, Shapes);
    Dib target(40, 20);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    HGDIOBJ oldPen = SelectObject(target.dc, pen);
    HGDIOBJ oldBrush = SelectObject(target.dc, brush);
    COverlayDrawRequest request = Request(target.dc, {0, 0, 40, 20});
    // The chained assignment sets value2 to 1 and then replaceAll to the same value.
    request.replaceAll = request.value2 = 1;
    DrawEntity(*entity, request);
    EXPECT_EQ(GetCurrentObject(target.dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(target.dc, OBJ_BRUSH), brush);
    // The caller's originals go back before the test's pen and brush are deleted.
    SelectObject(target.dc, oldPen);
    SelectObject(target.dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// EnumEnhMetaFile calls this once per record. It appends the record type to the vector passed
// through data and returns nonzero so enumeration continues to the end.
int CollectTypes(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data)
{
    reinterpret_cast<std::vector<DWORD>*>(data)->push_back(record->iType);
    return 1;
}

// The entity is played into a second recording, so the test inspects the records it emits rather
// than pixels. It expects a line record before the first bit-block transfer record.
TEST(CMetafileEntity, APatternCopyDrawsItsLineAndPlays)
{
    auto entity = Entity(40, 20,
                         [](HDC dc)
                         {
                             HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
                             HGDIOBJ old = SelectObject(dc, brush);
                             PatBlt(dc, 2, 3, 30, 2, PATCOPY);
                             SelectObject(dc, old);
                             DeleteObject(brush);
                         });
    RECT frame = PixelFrame(40, 20);
    // A null file name gives a memory metafile, which is closed and enumerated below without
    // touching disk.
    HDC recording = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    COverlayDrawRequest request = Request(recording, {0, 0, 40, 20});
    DrawEntity(*entity, request);
    HENHMETAFILE played = CloseEnhMetaFile(recording);
    std::vector<DWORD> types;
    // No DC is passed, so the records are only enumerated and CollectTypes never plays them.
    EnumEnhMetaFile(nullptr, played, CollectTypes, &types, nullptr);
    DeleteEnhMetaFile(played);
    auto line = std::find(types.begin(), types.end(), DWORD(EMR_LINETO));
    auto blit = std::find(types.begin(), types.end(), DWORD(EMR_BITBLT));
    EXPECT_NE(line, types.end());
    EXPECT_NE(blit, types.end());
    // std::find returns the first match, so comparing the two iterators of one vector compares the
    // positions of the first line and the first blit.
    EXPECT_LT(line, blit) << "the line, then the record";
}

// Ink at column 0 and at (3, 0) of a 4 by 2 picture.
void Corner(HDC dc)
{
    // FillRect leaves out the right and bottom edges: {0, 0, 1, 2} fills column 0 of both rows,
    // and {3, 0, 4, 1} fills the single pixel (3, 0).
    RECT column = {0, 0, 1, 2};
    FillRect(dc, &column, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT dot = {3, 0, 4, 1};
    FillRect(dc, &dot, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// Expected picture after q clockwise quarter turns. For q = 1, the first new row is old column 0
// read bottom-up ("XX"), and the last is old column 3 read bottom-up ("." then "X"). Entry 4
// repeats entry 0, so orientation 4 draws as 0.
const char* const kTurned[] = {
    "X..X\n"
    "X...\n",
    "XX\n"
    "..\n"
    "..\n"
    ".X\n",
    "...X\n"
    "X..X\n",
    "X.\n"
    "..\n"
    "..\n"
    "XX\n",
    "X..X\n"
    "X...\n",
};

// Three targets: 32-bit top-down, 32-bit bottom-up and 8-bit. The background to keep is grey
// 0x808080 or index 128; ink is black or index 0.
TEST(CRotatedOverlayEntity, QuarterTurnsReachTheTargetWhereThePictureHasInk)
{
    auto entity = Entity(4, 2, Corner);
    struct Target
    {
        int bpp;
        bool topDown;
        uint32_t keep, ink;
    } targets[] = {{32, true, 0x808080, 0x000000}, {32, false, 0x808080, 0x000000}, {8, false, 128, 0}};
    for (const Target& t : targets)
        for (int q = 0; q <= 4; ++q)
        {
            SCOPED_TRACE(std::to_string(t.bpp) + (t.topDown ? " top-down, " : " bottom-up, ") +
                         std::to_string(q));
            Dib target(12, 12, t.bpp, t.topDown);
            target.Clear(t.keep);
            // Odd quarter turns swap the destination to 2 wide by 4 high, so the turned picture
            // fills it pixel for pixel.
            bool sideways = q == 1 || q == 3;
            int width = sideways ? 2 : 4, height = sideways ? 4 : 2;
            COverlayDrawRequest request = Request(target.dc, {5, 3, 5 + width, 3 + height}, q);
            request.colorIndexes[1] = 255;
            DrawEntity(*entity, request);
            // Draw must leave the orientation and DC in the request as they were given.
            EXPECT_EQ(request.orientation, q) << "the request is given back";
            EXPECT_EQ(request.dc, target.dc);
            std::string picture;
            int others = 0;
            for (int y = 0; y < 12; ++y)
            {
                for (int x = 0; x < 12; ++x)
                {
                    // Inside the destination each pixel becomes 'X', '.' or '?'. A '?' means any
                    // third value, so a wrong colour fails the comparison. Outside, every changed
                    // pixel is counted.
                    bool inside = x >= 5 && x < 5 + width && y >= 3 && y < 3 + height;
                    uint32_t pixel = target.At(x, y);
                    if (inside)
                        picture += pixel == t.ink ? 'X' : pixel == t.keep ? '.' : '?';
                    else
                        others += pixel != t.keep;
                }
                if (y >= 3 && y < 3 + height)
                    picture += '\n';
            }
            EXPECT_EQ(picture, kTurned[q]);
            EXPECT_EQ(others, 0);
        }
}

// Two targets must come through unchanged: a 4-bit DIB section, and a DC holding a bitmap that is
// not a DIB section.
TEST(CRotatedOverlayEntity, TargetsItCannotTurnIntoKeepWhatTheyHad)
{
    auto entity = Entity(4, 2, Corner);
    // Fewer than 8 bits a pixel: the copy works in whole bytes.
    Dib nibbles(12, 12, 4);
    // Index 7 is the value every pixel must still hold after the draw.
    nibbles.Clear(7);
    COverlayDrawRequest request = Request(nibbles.dc, {5, 3, 7, 7}, 1);
    DrawEntity(*entity, request);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(nibbles.At(x, y), 7u);
    // No DIB section.
    HDC dc = CreateCompatibleDC(nullptr);
    // CreateBitmap makes a device-dependent bitmap, so this DC has no DIB section behind it.
    HBITMAP plain = CreateBitmap(12, 12, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, plain);
    RECT all = {0, 0, 12, 12};
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    FillRect(dc, &all, grey);
    // The request is rebuilt for the plain DC with orientation 3, the other sideways turn.
    request = Request(dc, {5, 3, 7, 7}, 3);
    DrawEntity(*entity, request);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(GetPixel(dc, x, y), RGB(128, 128, 128));
    SelectObject(dc, old);
    DeleteObject(grey);
    DeleteObject(plain);
    DeleteDC(dc);
}

// LoadFile must refuse a file whose content is not an enhanced metafile, and must refuse a null
// path. An entity left without a picture then draws nothing.
TEST(CMetafileEntity, OnlyEnhancedMetafilesLoad)
{
    CMetafileEntity entity;
    std::string path = "/tmp/keplan-metafile-entity-plain-" + std::to_string(getpid()) + ".wmf";
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fputs("\xD7\xCD\xC6\x9A not a metafile here", file);
    std::fclose(file);
    EXPECT_FALSE(entity.LoadFile(path.c_str()));
    EXPECT_FALSE(entity.LoadFile(nullptr));
    std::remove(path.c_str());
    Dib target(4, 4);
    target.Clear(0xFFFFFF);
    COverlayDrawRequest request = Request(target.dc, {0, 0, 4, 4});
    // After only failed loads, drawing must leave the white target untouched.
    DrawEntity(entity, request);
    EXPECT_EQ(Colours(target), std::set<uint32_t>{0xFFFFFF});
}

} // namespace
