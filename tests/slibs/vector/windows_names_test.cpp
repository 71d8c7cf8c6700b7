// The model needs only the types of <windef.h>, and the names <windows.h>
// brings rename none of its methods, whichever comes first.

#include "canvas.h"
#include "daf_object.h"
#include "draw_tool.h"
#include "entity_container.h"
#include "entity_note.h"
#include "formatter.h"
#include "markup_extent.h"
#include "page_mapping.h"
#include "pdf_ops.h"
#include "point_rect.h"
#include "text_element.h"
#include "tool_host.h"
#include "vcolor.h"
#include "vect_entity_prop.h"
#include "vector_arc.h"
#include "vector_entity.h"
#include "vector_group.h"
#include "vector_polyline.h"
#include "vector_rectangle.h"
#include "vector_text.h"
#include "vmap.h"

#if defined(SRCCOPY) || defined(WM_PAINT)
#error "a model header brings in <wingdi.h> or <winuser.h>; it needs only <windef.h>"
#endif

#include <windows.h>

#include "recording_canvas.h"

#include <gtest/gtest.h>

TEST(WindowsNames, CanvasMethodsKeepTheirNamesBesideWindowsH)
{
    CRecordingCanvas canvas(100, 100);
    // Called directly, not through the table: it links only against the
    // method of that name.
    EXPECT_TRUE(
        canvas.CCanvas::DrawText(CDPoint(0.5, 0.5), "Ab", 2, CDRect(CDPoint(0.5, 0.5), CDPoint(0.7, 0.6))));
    EXPECT_EQ(canvas.CountOf("DrawTextDevice"), 1);
}
