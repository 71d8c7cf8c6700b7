#pragma once

// Overlay entities that draw turned pictures through an off-screen bitmap,
// and the metafile entity: an enhanced metafile replayed with its own
// colour substitution.

#include "RasterEntity.h"

#include <cstdint>
#include <windows.h>

class COverlayDrawRequest;

// Between BeginDraw and EndDraw of a request turned by a quarter turn or
// more, the request targets an off-screen bitmap of the visible part of
// the destination, drawn upright; EndDraw turns its pixels clockwise into
// the target's DIB section, leaving the target alone where they kept the
// background. A target without a DIB section, or one of fewer than 8 bits
// a pixel, receives nothing.
class CRotatedOverlayEntity : public COverlayEntity
{
public:
    ~CRotatedOverlayEntity() override;
    void Draw(COverlayDrawRequest& request) override;
    void BeginDraw(COverlayDrawRequest& request) override;
    void EndDraw(COverlayDrawRequest& request) override;

private:
    void FreeOffscreen();

    HDC m_savedDc = nullptr;
    int m_savedOrientation = 0;
    RECT m_savedClip = {};
    int m_savedCorners[4] = {};
    bool m_rotating = false;
    int m_bytesPerPixel = 0;
    uint8_t m_transparent[4] = {};
    DIBSECTION m_target = {};
    DIBSECTION m_offscreen = {};
    HDC m_memoryDc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_replaced = nullptr;
    RECT m_visible = {};
    RECT m_rotated = {};
};

// What the replay of one metafile substitutes, for MetafileRecordProc.
struct MetafileColorContext
{
    COLORREF fromColor;
    COLORREF toColor;
    HBRUSH brush; // made by the replay, or none
    HPEN pen;
    HPEN extendedPen;
    HGDIOBJ oldBrush; // selected before the replay
    HGDIOBJ oldPen;
    HGDIOBJ oldExtendedPen;
    int replaceMatching;
    int replaceAll;
};

class CMetafileEntity : public CRotatedOverlayEntity
{
public:
    CMetafileEntity() = default;
    // Deletes the metafile.
    ~CMetafileEntity() override;
    CMetafileEntity(const CMetafileEntity&) = delete;
    CMetafileEntity& operator=(const CMetafileEntity&) = delete;

    // An enhanced metafile, else a Windows metafile converted: whether a
    // metafile was obtained.
    bool LoadFile(const char* fileName);
    HENHMETAFILE GetMetafile() const { return m_metafile; }

    // The metafile played onto the request's destination, its colours
    // substituted as the request's article and data values ask.
    void Draw(COverlayDrawRequest& request) override;

    // A Windows metafile as an enhanced one, framed by its reference
    // device; null when a step fails.
    static HENHMETAFILE ConvertMetafile(HMETAFILE metafile);

private:
    MetafileColorContext m_context = {};
    HENHMETAFILE m_metafile = nullptr;
};

// The enumeration procedure of the replay (context: MetafileColorContext).
int CALLBACK MetafileRecordProc(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles,
                                LPARAM context);
