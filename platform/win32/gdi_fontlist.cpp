// The font families a program can list: the scalable TrueType and OpenType
// faces fontconfig knows, with the Windows names of the faces that stand in
// for Arial, Times New Roman and Courier New.

#include "gdi_p.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace
{

// Bold and italic of one face. The ordering makes a set list regular, italic, bold, then bold
// italic.
struct FamilyStyle
{
    bool bold = false;
    bool italic = false;
    bool operator<(const FamilyStyle& other) const
    {
        return std::make_pair(bold, italic) < std::make_pair(other.bold, other.italic);
    }
};

struct Family
{
    std::string name;
    std::set<FamilyStyle> styles;
    // Set from the last face read of the family, as is postScript.
    bool fixed = false;
    bool postScript = false; // CFF outlines
};

// Case-insensitive order, so a lookup of "arial" finds the "Arial" family.
struct CaseLess
{
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// The families, by name without regard to case.
std::map<std::string, Family, CaseLess> Installed()
{
    std::map<std::string, Family, CaseLess> families;
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_FONTFORMAT, nullptr);
    // A null config means fontconfig's current one. Only scalable faces are listed, with just the
    // five properties read below.
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // The set can be null, so both this loop and the destroy below test it.
    for (int i = 0; set != nullptr && i < set->nfont; ++i)
    {
        FcPattern* font = set->fonts[i];
        FcChar8* family = nullptr;
        FcChar8* format = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch ||
            FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch)
        {
            continue;
        }
        std::string kind = reinterpret_cast<const char*>(format);
        if (kind != "TrueType" && kind != "CFF")
        {
            continue;
        }
        // These defaults stand when a face lacks weight, slant or spacing, because the reads'
        // results are not checked.
        int weight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
        std::string name = reinterpret_cast<const char*>(family);
        // A name of LF_FACESIZE bytes or more cannot fit lfFaceName with its terminator, so the
        // family is left out rather than truncated.
        if (name.size() >= LF_FACESIZE)
        {
            continue;
        }
        Family& entry = families[name];
        entry.name = name;
        entry.fixed = spacing == FC_MONO;
        entry.postScript = kind == "CFF";
        // Any weight at or above FC_WEIGHT_BOLD counts as bold. Any slant other than roman,
        // oblique included, counts as italic.
        entry.styles.insert({weight >= FC_WEIGHT_BOLD, slant != FC_SLANT_ROMAN});
    }
    if (set != nullptr)
    {
        FcFontSetDestroy(set);
    }
    static const std::pair<const char*, const char*> standIns[] = {
        {"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"}};
    for (const auto& [windowsName, installed] : standIns)
    {
        auto found = families.find(installed);
        if (found != families.end() && families.find(windowsName) == families.end())
        {
            Family alias = found->second;
            alias.name = windowsName;
            families[windowsName] = alias;
        }
    }
    return families;
}

void CopyName(BYTE* out, size_t size, const std::string& text)
{
    // Copies at most size - 1 bytes and always ends with a zero; a 40-byte name in LF_FACESIZE
    // keeps 31 bytes.
    size_t count = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), count);
    out[count] = 0;
}

// One call of the callback; its answer.
int Report(HDC hdc, const Family& family, FamilyStyle style, FONTENUMPROCA proc, LPARAM lParam)
{
    ENUMLOGFONTEXA logFont = {};
    LOGFONTA& lf = logFont.elfLogFont;
    lf.lfHeight = 16;
    lf.lfWeight = style.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = style.italic ? 1 : 0;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = static_cast<BYTE>((family.fixed ? FIXED_PITCH : VARIABLE_PITCH) | FF_DONTCARE);
    CopyName(reinterpret_cast<BYTE*>(lf.lfFaceName), LF_FACESIZE, family.name);
    std::string styleName = style.bold ? (style.italic ? "Bold Italic" : "Bold") : (style.italic ? "Italic" : "Regular");
    CopyName(logFont.elfFullName, LF_FULLFACESIZE,
             styleName == "Regular" ? family.name : family.name + " " + styleName);
    CopyName(logFont.elfStyle, LF_FACESIZE, styleName);
    CopyName(logFont.elfScript, LF_FACESIZE, "Western");

    NEWTEXTMETRICEXA metrics = {};
    // Measured on a separate memory DC so the caller's DC keeps its font. The old object is
    // selected back in before the font is deleted.
    HDC measure = CreateCompatibleDC(hdc);
    LOGFONTA probe = lf;
    // A negative height asks for a character height of 16 rather than a cell height.
    probe.lfHeight = -16;
    HFONT font = CreateFontIndirectA(&probe);
    HGDIOBJ old = SelectObject(measure, font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(measure, &tm);
    SelectObject(measure, old);
    DeleteObject(font);
    DeleteDC(measure);
    // NEWTEXTMETRICA begins with the same members as TEXTMETRICA, so this copies every member up
    // to and including tmCharSet.
    std::memcpy(&metrics.ntmTm, &tm, offsetof(TEXTMETRICA, tmCharSet) + 1);
    metrics.ntmTm.tmCharSet = ANSI_CHARSET;
    metrics.ntmTm.ntmFlags = (style.italic ? NTM_ITALIC : 0) | (style.bold ? NTM_BOLD : 0) |
                             (!style.bold && !style.italic ? NTM_REGULAR : 0) |
                             (family.postScript ? NTM_PS_OPENTYPE : NTM_TT_OPENTYPE);
    // An em of 2048 at the height of 16 makes one pixel 128 units, so a tmHeight of 19 gives
    // ntmCellHeight 2432.
    metrics.ntmTm.ntmSizeEM = 2048;
    metrics.ntmTm.ntmCellHeight = static_cast<UINT>(tm.tmHeight * 128);
    metrics.ntmTm.ntmAvgWidth = static_cast<UINT>(tm.tmAveCharWidth * 128);
    metrics.ntmFontSig.fsCsb[0] = 1; // Latin 1
    return proc(&logFont.elfLogFont, reinterpret_cast<const TEXTMETRICA*>(&metrics), TRUETYPE_FONTTYPE, lParam);
}

} // namespace

// Fontconfig is queried again on every call, and only lfFaceName chooses what is listed. A null
// logFont or proc returns 0 without a callback.
int EnumFontFamiliesExA(HDC hdc, LPLOGFONTA logFont, FONTENUMPROCA proc, LPARAM lParam, DWORD)
{
    if (logFont == nullptr || proc == nullptr)
    {
        return 0;
    }
    // strnlen stops at LF_FACESIZE, so an unterminated name is not read past the array.
    std::string face(logFont->lfFaceName, strnlen(logFont->lfFaceName, LF_FACESIZE));
    std::map<std::string, Family, CaseLess> families = Installed();
    int result = 1;
    // With no face named, each family is reported once, in its first style by FamilyStyle order.
    // Every entry got a style when it was made, so begin() is valid.
    if (face.empty())
    {
        for (const auto& [name, family] : families)
        {
            if ((result = Report(hdc, family, *family.styles.begin(), proc, lParam)) == 0)
            {
                return 0;
            }
        }
        // 1 when no family exists, otherwise the last callback's answer.
        return result;
    }
    auto found = families.find(face);
    if (found == families.end())
    {
        // An unknown face makes no callback and still returns 1.
        return 1;
    }
    for (FamilyStyle style : found->second.styles)
    {
        if ((result = Report(hdc, found->second, style, proc, lParam)) == 0)
        {
            return 0;
        }
    }
    return result;
}

int EnumFontFamiliesA(HDC hdc, LPCSTR family, FONTENUMPROCA proc, LPARAM lParam)
{
    // Zeroed, so the copy below, which takes at most LF_FACESIZE - 1 bytes, always ends in a
    // terminator. A null family leaves the face empty and lists every family.
    LOGFONTA logFont = {};
    logFont.lfCharSet = DEFAULT_CHARSET;
    if (family != nullptr)
    {
        std::strncpy(logFont.lfFaceName, family, LF_FACESIZE - 1);
    }
    return EnumFontFamiliesExA(hdc, &logFont, proc, lParam, 0);
}
