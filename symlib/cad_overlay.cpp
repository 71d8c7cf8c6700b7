/*
 * Locates the raster image a drawing references by generating the drawing with a callback that
 * sees only entity beginnings. GetCadOverlayData reads the drawing's extents, opens a session,
 * swaps in the overlay callbacks and resets g_cadOverlay before DwgGenerate. During generation
 * OnOverlayEntity counts paper-space viewports and passes each entity of the image class to
 * PlaceImage, which overwrites the result each time, so the last image wins. The snapped angle,
 * size, pixel length and point are then copied out to the caller.
 */
#include "cad_overlay.h"

#include "record_fields_p.h"
#include "symbol_library_session.h"
#include "tamblor.h"

#include <algorithm>
#include <climits>
#include <cmath>

// OnOverlayEntity receives only an entity's header and record, so everything it learns during
// DwgGenerate is kept here for GetCadOverlayData to read.
CadOverlayState g_cadOverlay;

namespace
{

constexpr double kDegreesPerRadian = 57.295779512896175;
// Class-defined entity types start here; only the raster image class counts.
constexpr int kFirstClassType = 498;

// The angle snapped to the nearest quarter turn.
double SnapAngle(double angle)
{
    // Each 90-degree range centred on a quarter turn maps to it: 100 gives 90, 314.9 gives 270,
    // and 315 up to 360 or anything below 45 gives 0.
    if (angle >= 45 && angle < 135)
        return 90;
    if (angle >= 135 && angle < 225)
        return 180;
    if (angle >= 225 && angle < 315)
        return 270;
    return 0;
}

double OrientationCode(double angle)
{
    if (angle == 90)
        return 0.0;
    if (angle == 180)
        return 3.0;
    if (angle == 270)
        return 2.0;
    return 1.0;
}

// The scale of the viewport the image went through against the overall
// paper-space view's, 1.0 when the drawing lists no usable matrices.
double ViewportFactor(const CadOverlayState& state)
{
    int count = DwgGetViewportCount(state.drawing);
    if (count <= 0)
        return 1.0;
    double overall[4][4], viewport[4][4];
    // Matrix 0 is the overall view, and the counter, which counts that view as 1, picks the
    // viewport, capped at the last matrix listed: counter 3 with 2 matrices reads index 1.
    int index = std::min(state.viewportCounter, count) - 1;
    if (!DwgGetViewportMatrix(state.drawing, 0, overall) || !DwgGetViewportMatrix(state.drawing, index, viewport) ||
        overall[0][0] == 0)
        return 1.0;
    double factor = viewport[0][0] / overall[0][0];
    return std::isfinite(factor) ? factor : 1.0;
}

void PlaceImage(CadOverlayState& s, const void* record)
{
    double insertionX = RecordField<double>(record, kDwgImageInsertion);
    double insertionY = RecordField<double>(record, kDwgImageInsertion + 8);
    double pixelsU = RecordField<double>(record, kDwgImageSize), pixelsV = RecordField<double>(record, kDwgImageSize + 8);
    double u[3], v[3];
    for (size_t i = 0; i < 3; ++i)
    {
        u[i] = RecordField<double>(record, kDwgImageU + 8 * i);
        v[i] = RecordField<double>(record, kDwgImageV + 8 * i);
    }
    s.found = true;
    s.pixelLength = u[0];
    s.angle = SnapAngle(ImageAngleDegrees(u, v));
    s.width = pixelsU * u[0];
    s.height = v[1] * pixelsV;
    // At 90 degrees with u.x negative, width comes from u.y and height from v.x, and the pixel
    // length is made non-positive whatever the sign of u.y.
    if (s.angle == 90 && u[0] < 0)
    {
        s.width = pixelsU * u[1];
        s.height = pixelsV * v[0];
        s.pixelLength = u[1] > 0 ? -u[1] : u[1];
    }
    else if (s.angle == 270)
    {
        // u runs down and v right: u.x and v.y are nothing there.
        s.width = pixelsU * std::fabs(u[1]);
        s.height = pixelsV * std::fabs(v[0]);
        s.pixelLength = std::fabs(u[1]);
    }
    if (s.viewportCounter > 1)
    {
        // A paper-space viewport other than the overall view came before.
        s.throughViewport = true;
        double factor = ViewportFactor(s);
        s.width *= factor;
        s.height *= factor;
        // Size is scaled first, then placed about the viewport centre: centre (100, 50), scaled
        // size 40 by 20, insertion (5, 3), extents minimum (0, 0) and factor 2 give (90, 46).
        s.pointX = s.viewportCentreX - s.width / 2 + (insertionX - s.extents[0]) * factor;
        s.pointY = s.viewportCentreY - s.height / 2 + (insertionY - s.extents[1]) * factor;
    }
    else
    {
        s.throughViewport = false;
        s.pointX = insertionX;
        s.pointY = insertionY;
    }
    // Cleared after each image so that a later image with no viewport before it is placed at its
    // own insertion point.
    s.viewportCounter = 1;
    s.viewportCentreX = s.viewportCentreY = 0;
}

void StartOverlayPass(CadOverlayState& s, DwgDrawing* drawing)
{
    s.drawing = drawing;
    s.imageClass = int16_t(std::clamp(DwgGetImageClass(drawing), -32768, 32767));
    s.found = false;
    s.throughViewport = false;
    s.viewportCounter = 1;
    s.viewportCentreX = s.viewportCentreY = 0;
}

} // namespace

double ImageAngleDegrees(const double u[3], const double* /*v*/)
{
    double angle = std::atan2(u[1], u[0]) * kDegreesPerRadian;
    // atan2 yields -180 to 180 degrees; negatives wrap, so u = (0, -1) gives -90 and then 270.
    return angle < 0 ? angle + 360 : angle;
}

int OnOverlayEntity(const void* entityHeader, const void* entityRecord)
{
    CadOverlayState& s = g_cadOverlay;
    int type = RecordField<int16_t>(entityHeader, kDwgEntityType);
    if (type >= kFirstClassType)
    {
        if (type == s.imageClass)
            PlaceImage(s, entityRecord);
        return 0;
    }
    if (type == kDwgViewport)
    {
        // Viewport number 1 resets the counter; any other raises it, held below INT_MAX, and
        // records its centre for the next image.
        if (RecordField<int16_t>(entityRecord, kDwgViewportNumber) == 1)
        {
            s.viewportCounter = 1;
        }
        else
        {
            s.viewportCounter = std::min(s.viewportCounter, INT_MAX - 1) + 1;
            s.viewportCentreX = RecordField<double>(entityRecord, kDwgViewportCentre);
            s.viewportCentreY = RecordField<double>(entityRecord, kDwgViewportCentre + 8);
        }
    }
    return 0;
}

extern "C" int GetCadOverlayData(const char* initFile, const char* drawing, double point[2], double values[], int* flag)
{
    if (!initFile || !drawing || !point || !values || !flag)
        return 0;
    // The count the caller wants; one that is no count gets the first value only.
    double wanted = values[0];
    // NaN, infinite or huge requests become 0, so only values[0] is written; 3 adds width and
    // height, and 4 adds the orientation code as well.
    int count = std::isfinite(wanted) && std::fabs(wanted) < 1e9 ? int(wanted) : 0;
    CadOverlayState& s = g_cadOverlay;
    // Read before generation because PlaceImage offsets viewport placements by the extents'
    // minimum.
    if (!GetExtents(initFile, drawing, s.extents))
        return 0;
    CSymbolLibrarySession session;
    if (!session.Open(initFile, drawing))
        return 0;
    session.InstallOverlayCallbacks();
    StartOverlayPass(s, session.Drawing());
    DwgGenerate(session.Drawing());
    s.drawing = nullptr;
    if (!s.found)
        return 0;
    point[0] = s.pointX;
    point[1] = s.pointY;
    values[0] = s.pixelLength;
    *flag = s.throughViewport ? 0 : 1;
    if (count == 3 || count == 4)
    {
        values[1] = s.width;
        values[2] = s.height;
        if (count == 4)
            values[3] = OrientationCode(s.angle);
    }
    return 1;
}
