// Fonts and text.
#include "gdi_p.h"
namespace gdi
{
void ReleaseFontCaches() {}
} // namespace gdi
