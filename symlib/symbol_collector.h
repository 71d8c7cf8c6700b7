#pragma once

// The one object behind the toolkit's vectorizer callbacks. In geometry mode
// it picks the entities of one wanted block out of a generation pass and
// hands them, or the segments they were drawn with, to the caller; in
// palette mode it marks the colour indices drawn with; in extents mode it
// only follows the pen.

#include "opendwg.h"
#include "tamblor.h"

#include <cstdint>

class CSymbolCollector
{
public:
    enum Mode : int
    {
        kIdle = 0,
        kExtentsMode = 1,
        kPaletteMode = 2,
        kGeometryMode = 3,
    };
    enum StrokeState : int
    {
        kStrokesDropped = 0,
        kStrokesEmitted = 2,
    };
    enum Classification : int
    {
        kRecordOnly = 0,   // a circle, an axis-aligned ellipse: its record, no strokes
        kStrokesOnly = 1,  // strokes (an arc: its record)
        kRecordAndText = 2, // text: its record, then its strokes
    };
    static constexpr int kDeviceSize = 16000;
    static constexpr int kByLayer = 256;

    CSymbolCollector();

    // Starts a geometry pass; a null name keeps the one before.
    void BeginGeometry(const char* wantedName, SymbolGeometryCallback callback, void* user);
    void FillPalette();
    void ResetTransforms();
    // Insertion point 0, 0 at scale 1.
    void ResetInsertion();
    void ClearUsedColors();
    int ClassifyEntity(const void* header, const void* entity) const;
    void MapPoint(double& x, double& y) const;
    double MapLength(double length) const;
    // Maps the entity copy into device units.
    void MapEntity();
    int EmitEntity(const void* header, const void* entity, int isStroke, int lastOfRun, int filled);
    // The colour the toolkit draws with now, by layer resolved.
    int CurrentColor() const { return m_color == kByLayer ? m_layerColor : m_color; }
    void MarkUsed(int color);
    bool IsWantedName(const void* record, size_t offset, size_t capacity) const;
    // Takes the colour of the layer the entity header names; an unknown
    // layer leaves the layer colour as it was.
    void TakeLayerColor(const void* entityHeader);

    Mode m_mode = kIdle;
    StrokeState m_strokeState = kStrokesDropped;
    bool m_inWantedBlock = false;
    bool m_text = false;
    SymbolGeometryCallback m_callback = nullptr;
    void* m_user = nullptr;
    int m_penX = 0, m_penY = 0;
    unsigned char m_entityHeader[kDwgEntityHeaderSize] = {};
    unsigned char m_entity[kDwgEntityRecordSize] = {};
    const unsigned char* m_header = nullptr; // the session's drawing header
    int m_color = 0;                         // as the toolkit announced it: 256 by layer
    char m_wantedName[256] = {};
    double m_extents[4] = {0, 0, 0, 0};
    double m_scale[2] = {0, 0};
    double m_unitsPerDevice[2] = {0, 0};
    double m_insertion[2] = {0, 0};
    double m_insertionScale[2] = {1, 1};
    DwgDrawing* m_drawing = nullptr;
    uint32_t m_palette[256] = {};
    bool m_used[256] = {};
    int m_layerColor = 0;
    bool m_arc = false;
    // Blocks inserted inside the wanted one that are open now.
    int m_nestedBlocks = 0;
    // The last pass reached the wanted block (kept until the next starts).
    bool m_metWantedBlock = false;
};

extern CSymbolCollector g_symbolCollector;

// The toolkit's callbacks, in its slot order.
void OnMoveTo(int x, int y);
void OnLineTo(int x, int y);
void OnPolyline(short first, short last, const int* points);
void OnSetColor(short color);
int OnCopyString(const char* source, char* destination);
int OnEntityBegin(const void* entityHeader, const void* entityRecord);

// Generates the drawing and streams the wanted block to the callback.
int CollectSymbolGeometry(DwgDrawing* drawing, const void* blockHeader, const char* wantedName,
                          SymbolGeometryCallback callback, void* user);

// The colours marked, ascending, indices below maximum; 1 when any.
int CollectPalette(SymbolPaletteEntry* entries, int* count, int maximum);
