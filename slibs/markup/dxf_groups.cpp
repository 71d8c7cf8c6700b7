#include "dxf_groups.h"

void WriteDxfGroupString(std::ostream& out, int code, std::string_view value)
{
    out << ' ' << code << '\n' << value << '\n';
}

void WriteDxfGroupInt(std::ostream& out, int code, int value)
{
    out << ' ' << code << '\n' << value << '\n';
}

void WriteDxfGroupReal(std::ostream& out, int code, double value)
{
    out << ' ' << code << '\n' << value << '\n';
}

void WriteDxfPoint(std::ostream& out, double x, double y, double z, int codeBase)
{
    WriteDxfGroupReal(out, codeBase + 10, x);
    WriteDxfGroupReal(out, codeBase + 20, y);
    WriteDxfGroupReal(out, codeBase + 30, z);
}

namespace
{

void WriteDxfLayer(std::ostream& out, std::string_view layerName)
{
    out << ' ' << 8 << '\n' << "Markup-" << layerName << '\n';
}

} // namespace

void WriteDxfEntityPolyline(std::ostream& out, std::string_view recordName, std::string_view layerName,
                            int colour, std::string_view linetype)
{
    WriteDxfGroupString(out, 0, recordName);
    WriteDxfLayer(out, layerName);
    WriteDxfGroupInt(out, 62, colour);
    if (linetype != "CONTINUOUS")
        WriteDxfGroupString(out, 6, linetype);
}
