#pragma once

// Text as strokes: the outlines of its glyphs, taken from the GDI stand-in
// (text drawn into a path, flattened, read back), in font units with the
// baseline at y = 0 and y upwards. Kept per drawing until the vectorizer's
// output is freed.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dwg
{

struct Style;

struct StrokedText
{
    struct Figure
    {
        std::vector<std::pair<double, double>> points;
        bool closed = false;
    };
    std::vector<Figure> figures;
    double advance = 0;   // width of the text
    double capHeight = 1; // height of a capital H
    double descent = 0;
};

class CTextCache
{
public:
    CTextCache();
    ~CTextCache();
    CTextCache(const CTextCache&) = delete;
    CTextCache& operator=(const CTextCache&) = delete;

    // text is windows-1252.
    const StrokedText& Stroke(const std::string& face, const std::string& text);
    void Clear();

private:
    struct Device;
    std::unique_ptr<Device> m_device;
    std::map<std::pair<std::string, std::string>, StrokedText> m_texts;
};

// The installed face a text style draws with. TrueType fonts keep their
// family; SHX fonts map to the nearest metric face: the serif families
// (romanc, romand, romant, complex, italic, gothic, script and their
// variants) to "Times New Roman", monotxt to "Courier New", every other
// (txt, simplex, romans, isocp, ...) to "Arial".
std::string FaceForStyle(const Style* style);

} // namespace dwg
