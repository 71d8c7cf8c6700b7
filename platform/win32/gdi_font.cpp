// Fonts and text: faces found through fontconfig, glyph outlines and metrics
// from FreeType, text drawn by filling the outlines (or added to a path).

#include "gdi_font_matches_p.h"
#include "gdi_p.h"
#include "standin.h"
#include "standin_names.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace gdi
{

namespace
{

constexpr double kPi = 3.14159265358979323846;

// Text at the zoom cap is a billion pixels high: its measures pass the int
// range and stay at its ends.
int SaturatedRound(double v)
{
    // NaN maps to 0, because converting NaN to int is undefined. Values past either end of the int
    // range are clamped before std::lround, whose result would not fit in an int there.
    if (std::isnan(v))
        return 0;
    // Comparing as double means INT_MAX itself, and anything rounding to it, takes this branch.
    // Values just below it still round into range.
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(std::lround(v));
}

int SaturatedSum(int64_t a, int64_t b)
{
    // Both arguments fit in int64_t when callers pass sums of two int values, so the addition
    // cannot overflow before the clamp. For example, INT_MAX + 1 gives INT_MAX and INT_MIN - 5
    // gives INT_MIN.
    return int(std::clamp<int64_t>(a + b, INT_MIN, INT_MAX));
}

// A glyph outline in font units, y up.
struct GlyphOutline
{
    // Contours come from FT_Outline_Decompose through the MoveTo, LineTo, ConicTo and CubicTo
    // callbacks below, in unscaled font units.
    DevicePath path;
    // The horizontal advance in font units, including the extra emboldening width when the outline
    // was made bold.
    double advance = 0;
    // The x range of the outline's control box, which GetCharABCWidthsA uses for the A and B
    // widths.
    double xMin = 0, xMax = 0;
};

// One opened FreeType face, with its vertical and style metrics read once in font units by
// OpenFace, and the outlines made from it so far. FontLibrary::faces owns it, and the entry stays
// for the program's run.
struct FaceEntry
{
    FT_Face face = nullptr;
    std::string family;
    // These come from the OS/2 table's win values when OpenFace finds them usable, else from
    // FreeType's ascender and descender. upem falls back to 1000 when the face reports 0 units per
    // em, so later divisions by it stay finite.
    double winAscent = 0, winDescent = 0, lineGap = 0, avgWidth = 0, upem = 1000;
    double underlinePosition = 0, underlineThickness = 0, strikePosition = 0, strikeThickness = 0;
    bool fixedPitch = false;
    // A FF_ family value for tmPitchAndFamily. It is set from the OS/2 family class and replaced
    // by FF_MODERN for fixed-pitch faces.
    BYTE family5 = FF_SWISS;
    // The key is glyph index * 2 plus 1 for the emboldened outline, so the plain and bold forms of
    // a glyph are cached side by side.
    std::unordered_map<unsigned, GlyphOutline> glyphs;
};

// Declared ahead because the exit handler registered by the FontLibrary constructor locks it.
std::recursive_mutex& FontMutex();

// Where fontconfig's answers are kept between runs: the user's cache
// folder, a file per program and fontconfig version (a program's name can
// be a condition of its rules); empty when there is no cache folder.
std::string KeptMatchesFile()
{
    std::string base;
    // Only absolute paths count: a relative XDG_CACHE_HOME falls through to HOME, and a relative
    // or missing HOME means no cache file at all.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/')
        base = cache;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        base = std::string(home) + "/.cache";
    else
        return std::string();
    // Uses the GNU program_invocation_short_name, the last path component of the command the
    // program was started by.
    std::string program = program_invocation_short_name;
    // Any '/' is replaced by '_' so the name stays one file name inside the cache folder.
    std::replace(program.begin(), program.end(), '/', '_');
    // For example, with XDG_CACHE_HOME unset, HOME set to an absolute path H and the program named
    // "app", the file is H/.cache/keplan/font-matches-app- followed by the number FcGetVersion
    // returns.
    return base + "/keplan/font-matches-" + program + "-" + std::to_string(FcGetVersion());
}

// The settings fontconfig's answers depend on: where it finds its
// configuration, fonts and caches, and the languages it matches for.
const std::vector<std::string>& MatchSettings()
{
    // Allocated and never freed, so the list outlives static destruction; SetUpFontconfig can
    // still reach it from the set-up thread at exit.
    static const auto& settings = *new std::vector<std::string>{
        "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG",        "LANG",
        "LANGUAGE",        "LC_ALL",          "LC_CTYPE",           "LC_MESSAGES",    "HOME",
        "XDG_CONFIG_HOME", "XDG_DATA_HOME",   "XDG_DATA_DIRS",      "XDG_CACHE_HOME",
    };
    return settings;
}

// The files and folders fontconfig's answers depend on, once it is set up:
// every configuration file it read and the folders they lie in (a file
// added beside them changes the folder), its font and cache folders, and
// the user's configuration and font folders whether or not they are there.
std::vector<std::string> MatchSources()
{
    std::vector<std::string> sources;
    // With withFolder set, each path is also recorded with its parent folder. The parent is cut at
    // the last '/', with the cut kept at index 1 or later, so "/x.conf" gives "/" rather than an
    // empty string.
    const auto add = [&sources](FcStrList* list, bool withFolder)
    {
        while (const FcChar8* item = list != nullptr ? FcStrListNext(list) : nullptr)
        {
            const std::string path = reinterpret_cast<const char*>(item);
            sources.push_back(path);
            if (withFolder && path.find('/') != std::string::npos)
                sources.push_back(path.substr(0, std::max<size_t>(path.rfind('/'), 1)));
        }
        FcStrListDone(list);
    };
    // Configuration files get their folders as well. The config, font and cache lists are folders
    // already, so only the paths themselves are recorded.
    add(FcConfigGetConfigFiles(nullptr), true);
    add(FcConfigGetConfigDirs(nullptr), false);
    add(FcConfigGetFontDirs(nullptr), false);
    add(FcConfigGetCacheDirs(nullptr), false);
    // With HOME unset, home is empty and the user paths below become absolute paths under "/" (for
    // example "/.config/fontconfig").
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    // As in KeptMatchesFile, a relative XDG variable is ignored and the HOME-based default is used
    // instead.
    const std::string configHome = config != nullptr && config[0] == '/' ? config : home + "/.config";
    const std::string dataHome = data != nullptr && data[0] == '/' ? data : home + "/.local/share";
    // These are listed whether or not they exist, so creating one of them after the answers were
    // kept shows up as a changed state.
    for (const std::string& path :
         {configHome + "/fontconfig", configHome + "/fontconfig/fonts.conf", configHome + "/fontconfig/conf.d",
          dataHome + "/fonts", home + "/.fonts", home + "/.fonts.conf", home + "/.fonts.conf.d",
          std::string("/usr/local/share/fonts"), std::string("/etc/fonts"), std::string("/etc/fonts/conf.d")})
        sources.push_back(path);
    return sources;
}

// The single font state of the process, reached through Library() and used under FontMutex. Faces
// are cached by file and index and never closed, and LOGFONT requests are cached to faces.
// Fontconfig answers are kept in a file between runs, so a run whose requests are all answered
// there never calls FcInit.
struct FontLibrary
{
    FT_Library library = nullptr;
    // A key maps to nullptr once the file failed to open or was not scalable, so OpenFace tries
    // each bad file only once.
    std::map<std::string, std::unique_ptr<FaceEntry>> faces;   // by file and index
    // The int is a set of Synthetic bits (kSyntheticBold, kSyntheticItalic) for styles the found
    // face lacks.
    std::map<std::string, std::pair<FaceEntry*, int>> matches; // request -> face, synthetic flags
    // While this is false, every answer Match gave came from the kept file and not from a live
    // fontconfig.
    bool fontconfigReady = false;
    CKeptFontMatches kept; // empty unless still true, or noted since fontconfig was set up
    std::string keptFile;

    // keptFile is set in the initializer list, so it is ready when the body reads the kept
    // answers.
    FontLibrary() : keptFile(KeptMatchesFile())
    {
        FT_Init_FreeType(&library);
        ReadKeptMatches();
        // Not while a match runs on another thread (the set-up's thread
        // matches the stock faces after it made the library).
        std::atexit(
            []
            {
                // Taking the font lock makes FcFini wait for a match in progress on any thread
                // holding it.
                std::lock_guard<std::recursive_mutex> lock(FontMutex());
                // This runs at process exit whether or not FcInit was ever called.
                FcFini();
            });
    }

    // Only a file of the user's own that no one else may write counts: the
    // answers name the font files the program opens.
    void ReadKeptMatches()
    {
        // O_NOFOLLOW refuses a symbolic link as the last path component. Any failed check below
        // sets fd to -1, so text stays empty.
        int fd = keptFile.empty() ? -1 : open(keptFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat info;
        if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
                        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0))
        {
            close(fd);
            fd = -1;
        }
        std::string text;
        char buffer[16384];
        ssize_t got = 0;
        // Reading stops at end of file, on a read error, or once text holds at least 2u << 20
        // bytes (2 MiB). The size check comes before each append, so up to one buffer beyond that
        // may be kept.
        while (fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0 && text.size() < (2u << 20))
            text.append(buffer, size_t(got));
        if (fd >= 0)
            close(fd);
        // Empty or malformed text, or answers whose recorded settings and sources have changed,
        // leave kept empty, so every request then goes to fontconfig.
        if (!kept.Parse(text) || !kept.StillTrue())
            kept.Clear();
    }

    // Fontconfig reads its configuration here, the first time a face is
    // asked for that no kept answer gives.
    void SetUpFontconfig()
    {
        // Idempotent: only the first call pays for FcInit.
        if (fontconfigReady)
            return;
        FcInit();
        // Set before NoteState, because MatchSources asks the now-initialised configuration for
        // its files and folders.
        fontconfigReady = true;
        // The answers kept so far were read true at the start.
        kept.NoteState(MatchSettings(), MatchSources());
    }

    // Keeps the answers for the next run: a new file renamed into place
    // (another program may write its own at the same time).
    void WriteKeptMatches() const
    {
        // With no cache folder, answers live only in memory for this run.
        if (keptFile.empty())
            return;
        // keptFile always ends in ".../keplan/font-matches-...", so this is the keplan folder and
        // the next line's path is its parent cache folder.
        const std::string folder = keptFile.substr(0, keptFile.rfind('/'));
        // Both folders are created parent first with mode 0700. A failure because a folder already
        // exists is ignored, and open below fails if the folders are still missing.
        mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        // The process id in the temporary name keeps two processes from writing the same temporary
        // file.
        const std::string fresh = keptFile + "." + std::to_string(getpid()) + ".new";
        // Created 0600 and not through a link, matching what ReadKeptMatches will accept back.
        const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return;
        const std::string text = kept.Text();
        // A short or failed write counts as a failure, and the temporary file is removed rather
        // than renamed over a good one.
        const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
        close(fd);
        // rename replaces the old file in one step, so a reader sees either the previous answers
        // or the new ones whole.
        if (!written || rename(fresh.c_str(), keptFile.c_str()) != 0)
            unlink(fresh.c_str());
    }

    // Fontconfig's answer for a family, weight and slant as MatchFace asks,
    // kept or found.
    KeptFontMatch Match(const std::string& family, int weight, bool italic)
    {
        // The request key has the same format as MatchFace's cache key, for example "Serif|700|i"
        // for weight 700 italic.
        const std::string request = family + "|" + std::to_string(weight) + "|" + (italic ? "i" : "r");
        // A kept answer needs no fontconfig at all, which is what lets a whole run skip FcInit.
        if (const KeptFontMatch* found = kept.Find(request))
            return *found;
        // Only a request missing from kept pays for loading fontconfig's configuration.
        SetUpFontconfig();
        KeptFontMatch answer;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        // The LOGFONT weight is clamped to the OpenType range 1..1000 before conversion to
        // fontconfig's weight scale.
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // Only scalable faces are asked for, because OpenFace rejects any face that is not
        // scalable.
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Configuration substitution comes before default substitution, and both come before
        // FcFontMatch, so the user's rules apply to the request first.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (match)
        {
            FcChar8* file = nullptr;
            // Regular and roman are the defaults when the matched pattern does not state a weight
            // or slant. The index keeps KeptFontMatch's default when FC_INDEX is missing.
            answer.weight = FC_WEIGHT_REGULAR;
            answer.slant = FC_SLANT_ROMAN;
            FcPatternGetString(match, FC_FILE, 0, &file);
            FcPatternGetInteger(match, FC_INDEX, 0, &answer.index);
            FcPatternGetInteger(match, FC_WEIGHT, 0, &answer.weight);
            FcPatternGetInteger(match, FC_SLANT, 0, &answer.slant);
            // The file is empty when nothing matched or the match names no file. MatchFace then
            // treats the answer as not found.
            answer.file = file != nullptr ? reinterpret_cast<const char*>(file) : "";
            FcPatternDestroy(match);
        }
        // Empty answers are kept and written too, so a request fontconfig cannot meet is not asked
        // again on the next run. Each new answer rewrites the whole file.
        kept.Keep(request, answer);
        WriteKeptMatches();
        return answer;
    }

    // A kept answer that no longer opens: the kept answers go, and
    // fontconfig answers again.
    void ForgetKeptMatches()
    {
        // Once fontconfig is running, its answers are current, so nothing is dropped. Only answers
        // read from the file can be stale.
        if (fontconfigReady)
            return;
        // The next Match for any request then goes to the freshly set-up fontconfig.
        kept.Clear();
        SetUpFontconfig();
    }
};

FontLibrary& Library()
{
    // Created on first call and never deleted, so the exit handlers and the set-up thread can
    // still reach it during exit. Callers hold FontMutex.
    static FontLibrary* library = new FontLibrary; // outlives every font handle
    return *library;
}

// FreeType faces and the caches above are shared by every thread.
std::recursive_mutex& FontMutex()
{
    // Never destroyed, so exit handlers can still lock it after static objects are gone.
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

std::string Lower(std::string s)
{
    // The cast to unsigned char keeps bytes 0x80 and above from reaching std::tolower as negative
    // values, which would be undefined.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Windows face names mapped to installed metric-compatible faces.
std::string InstalledFamily(const std::string& requested, BYTE pitchAndFamily)
{
    // Never destroyed: the set-up's thread may still match at exit.
    static const auto& aliases = *new std::map<std::string, std::string>{
        {"arial", "Liberation Sans"},
        {"helvetica", "Liberation Sans"},
        {"ms sans serif", "Liberation Sans"},
        {"microsoft sans serif", "Liberation Sans"},
        {"ms shell dlg", "Liberation Sans"},
        {"ms shell dlg 2", "Liberation Sans"},
        {"tahoma", "Liberation Sans"},
        {"verdana", "DejaVu Sans"},
        {"segoe ui", "Liberation Sans"},
        {"system", "Liberation Sans"},
        {"times new roman", "Liberation Serif"},
        {"times", "Liberation Serif"},
        {"ms serif", "Liberation Serif"},
        {"courier new", "Liberation Mono"},
        {"courier", "Liberation Mono"},
        {"terminal", "Liberation Mono"},
        {"fixedsys", "Liberation Mono"},
        {"lucida console", "Liberation Mono"},
        {"consolas", "Liberation Mono"},
    };
    // Alias lookup ignores case, so "ARIAL" and "Arial" both map to the same installed family.
    std::string key = Lower(requested);
    auto it = aliases.find(key);
    if (it != aliases.end())
        return it->second;
    // An unknown non-empty name is passed to fontconfig unchanged, and its substitution rules
    // choose the face.
    if (!requested.empty())
        return requested;
    // With no name, the low two bits (pitch) and the high nibble (family) choose one of three
    // installed families. For example, FIXED_PITCH | FF_SWISS selects the monospaced one, because
    // a fixed pitch outranks the family.
    BYTE family = pitchAndFamily & 0xF0;
    if ((pitchAndFamily & 3) == FIXED_PITCH || family == FF_MODERN)
        return "Liberation Mono";
    if (family == FF_ROMAN)
        return "Liberation Serif";
    return "Liberation Sans";
}

FaceEntry* OpenFace(const std::string& file, int index)
{
    FontLibrary& lib = Library();
    // The cache key is "file#index", so faces of one collection file are cached separately.
    std::string key = file + "#" + std::to_string(index);
    auto it = lib.faces.find(key);
    // A cached nullptr is returned as is, so a file that failed once is not opened again.
    if (it != lib.faces.end())
        return it->second.get();
    FT_Face face = nullptr;
    // Bitmap-only faces are refused, because glyphs are drawn by filling outlines.
    if (FT_New_Face(lib.library, file.c_str(), index, &face) != 0 ||
        !(face->face_flags & FT_FACE_FLAG_SCALABLE))
    {
        if (face)
            FT_Done_Face(face);
        // The failure is cached under the same key as a success would be.
        lib.faces[key] = nullptr;
        return nullptr;
    }
    auto entry = std::make_unique<FaceEntry>();
    entry->face = face;
    entry->family = face->family_name ? face->family_name : "";
    entry->upem = face->units_per_EM ? face->units_per_EM : 1000;
    // Either table may be absent (nullptr), for example in a face without SFNT tables, so both are
    // checked before use.
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // The OS/2 values are used only when the table is present, its version field is not 0xFFFF,
    // and the win height is positive. Otherwise the FreeType ascender and descender are used, with
    // strikeout at a quarter em up and a twentieth em thick. For upem 2048 that is position 512
    // and thickness 102.4.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0)
    {
        entry->winAscent = os2->usWinAscent;
        entry->winDescent = os2->usWinDescent;
        entry->avgWidth = os2->xAvgCharWidth;
        entry->strikePosition = os2->yStrikeoutPosition;
        entry->strikeThickness = os2->yStrikeoutSize;
        // The high byte of sFamilyClass picks the FF_ family. The values listed map to FF_ROMAN,
        // FF_SCRIPT or FF_DECORATIVE, and any other value to FF_SWISS.
        switch (os2->sFamilyClass >> 8)
        {
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
            case 7:
                entry->family5 = FF_ROMAN;
                break;
            case 10:
                entry->family5 = FF_SCRIPT;
                break;
            case 12:
                entry->family5 = FF_DECORATIVE;
                break;
            default:
                entry->family5 = FF_SWISS;
                break;
        }
    }
    else
    {
        entry->winAscent = face->ascender;
        entry->winDescent = -face->descender;
        entry->strikePosition = entry->upem * 0.25;
        entry->strikeThickness = entry->upem * 0.05;
    }
    // Also covers an OS/2 table giving 0 or a negative average width. Half an em is used instead.
    if (entry->avgWidth <= 0)
        entry->avgWidth = entry->upem / 2;
    if (hhea)
    {
        double hheaHeight = hhea->Ascender - hhea->Descender;
        // The hhea line gap less however much the win height exceeds the hhea height, never below
        // 0. For example, win 2000 + 500 = 2500, hhea 1900 - (-500) = 2400 and Line_Gap 200 give
        // 200 - 100 = 100.
        entry->lineGap =
            std::max(0.0, hhea->Line_Gap - ((entry->winAscent + entry->winDescent) - hheaHeight));
    }
    entry->underlinePosition = face->underline_position;
    // Thickness is at least upem / 20, so a face reporting 0 still gets a visible line.
    entry->underlineThickness = std::max<double>(face->underline_thickness, entry->upem / 20.0);
    entry->fixedPitch = FT_IS_FIXED_WIDTH(face);
    // Fixed pitch overrides whatever family the OS/2 class gave.
    if (entry->fixedPitch)
        entry->family5 = FF_MODERN;
    // The raw pointer stays valid after the move, because the map owns the entry through
    // unique_ptr and never erases it.
    FaceEntry* raw = entry.get();
    lib.faces[key] = std::move(entry);
    return raw;
}

enum Synthetic
{
    kSyntheticBold = 1,
    kSyntheticItalic = 2
};

// The installed face for a LOGFONT, and which styles must be made up.
FaceEntry* MatchFace(const LOGFONTW& lf, const std::string& faceName, int& synthetic)
{
    // Recursive, because Match and OpenFace are reached with the lock held and callers such as
    // GetTextFaceA may already hold it.
    std::lock_guard<std::recursive_mutex> lock(FontMutex());
    FontLibrary& lib = Library();
    // A weight of 0 means FW_NORMAL, in both the cache key and the request.
    int weight = lf.lfWeight == 0 ? FW_NORMAL : int(lf.lfWeight);
    bool italic = lf.lfItalic != 0;
    std::string family = InstalledFamily(faceName, lf.lfPitchAndFamily);
    // Keyed by the installed family, so different requested names that map to one family share a
    // cache entry.
    std::string key = family + "|" + std::to_string(weight) + "|" + (italic ? "i" : "r");
    auto it = lib.matches.find(key);
    if (it != lib.matches.end())
    {
        synthetic = it->second.second;
        return it->second.first;
    }
    FaceEntry* found = nullptr;
    synthetic = 0;
    // The mapped family is tried first. The fixed fallback family is tried only when that gives no
    // face that opens.
    for (const std::string& candidate : {family, std::string("DejaVu Sans")})
    {
        // Each candidate may come from the kept file or from a live fontconfig.
        KeptFontMatch match = lib.Match(candidate, weight, italic);
        if (!match.file.empty())
            found = OpenFace(match.file, match.index);
        // A file named by a kept answer that no longer opens can only happen before fontconfig is
        // set up. The kept answers are dropped and fontconfig is asked afresh.
        if (!found && !match.file.empty() && !lib.fontconfigReady)
        {
            lib.ForgetKeptMatches();
            match = lib.Match(candidate, weight, italic);
            if (!match.file.empty())
                found = OpenFace(match.file, match.index);
        }
        if (found)
        {
            // Bold is made up when FW_SEMIBOLD or heavier was asked for and the match is lighter
            // than demibold. Italic is made up only when italic was asked for and the match is
            // roman, so an oblique match counts as slanted.
            if (weight >= FW_SEMIBOLD && match.weight < FC_WEIGHT_DEMIBOLD)
                synthetic |= kSyntheticBold;
            if (italic && match.slant == FC_SLANT_ROMAN)
                synthetic |= kSyntheticItalic;
            break;
        }
    }
    // A null result is cached too, so a font that matches nothing does not re-run the search on
    // every call.
    lib.matches[key] = {found, synthetic};
    return found;
}

int MoveTo(const FT_Vector* to, void* user)
{
    // user is the DevicePath passed to FT_Outline_Decompose in Glyph.
    auto* path = static_cast<DevicePath*>(user);
    // Ends the previous contour before the next one starts, because FreeType gives contours one
    // after another.
    path->Close();
    path->MoveTo(to->x, to->y);
    return 0;
}

int LineTo(const FT_Vector* to, void* user)
{
    static_cast<DevicePath*>(user)->LineTo(to->x, to->y);
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* path = static_cast<DevicePath*>(user);
    // The current point is the path's last point, set by the MoveTo or the segment before.
    double x0 = path->m_x.back(), y0 = path->m_y.back();
    // Raises the quadratic to a cubic with the same curve: each cubic control lies two thirds of
    // the way from an end point to the quadratic control. For P0 (0,0), control (3,3) and end
    // (6,0), the controls are (2,2) and (4,2).
    double c1x = x0 + 2.0 / 3.0 * (control->x - x0), c1y = y0 + 2.0 / 3.0 * (control->y - y0);
    double c2x = to->x + 2.0 / 3.0 * (control->x - to->x), c2y = to->y + 2.0 / 3.0 * (control->y - to->y);
    path->BezierTo(c1x, c1y, c2x, c2y, to->x, to->y);
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    static_cast<DevicePath*>(user)->BezierTo(c1->x, c1->y, c2->x, c2->y, to->x, to->y);
    return 0;
}

const GlyphOutline& Glyph(FaceEntry& face, unsigned index, bool bold)
{
    std::lock_guard<std::recursive_mutex> lock(FontMutex());
    // Even keys hold plain outlines and odd keys hold emboldened ones, as FaceEntry::glyphs
    // expects.
    unsigned key = index * 2 + (bold ? 1 : 0);
    auto it = face.glyphs.find(key);
    if (it != face.glyphs.end())
        return it->second;
    GlyphOutline glyph;
    // Loaded unscaled and unhinted, so the outline is in font units and can be scaled freely for
    // any size or transform.
    if (FT_Load_Glyph(face.face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        face.face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
    {
        FT_Outline* outline = &face.face->glyph->outline;
        // The emboldening strength is a 24th of an em. For upem 2048 that is 85.33, truncated to
        // 85 by FT_Pos for the outline, while the advance below adds the full 85.33.
        double strength = bold ? face.upem / 24.0 : 0;
        if (bold)
            FT_Outline_EmboldenXY(outline, FT_Pos(strength), FT_Pos(strength));
        // The trailing shift and delta are 0, so coordinates pass through unchanged.
        FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
        FT_Outline_Decompose(outline, &funcs, &glyph.path);
        // Closes the last contour, which no later MoveTo callback closes.
        glyph.path.Close();
        // The advance grows by the same strength the outline grew by, so bold text does not crowd.
        glyph.advance = double(face.face->glyph->metrics.horiAdvance) + strength;
        FT_BBox box;
        // The control box is taken after emboldening, so xMin and xMax cover the bold outline.
        FT_Outline_Get_CBox(outline, &box);
        glyph.xMin = double(box.xMin);
        glyph.xMax = double(box.xMax);
    }
    // A failed load or a non-outline glyph is cached as an empty outline with zero advance.
    // References into std::unordered_map stay valid as entries are added, until ReleaseFontCaches
    // clears the map.
    return face.glyphs.emplace(key, std::move(glyph)).first->second;
}

// Windows-1252 code points 0x80-0x9F.
const char32_t kCp1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                              0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

std::u32string FromAnsi(LPCSTR text, int count)
{
    return StandInShownCharacters(std::string_view(text, static_cast<size_t>(count)));
}

// Where the caller places each byte (ExtTextOut's spacing), each byte is
// one character.
std::u32string FromAnsiBytes(LPCSTR text, int count)
{
    // Bytes 0x80 to 0x9F are mapped through kCp1252 and every other byte is taken as the code
    // point of the same value. The result has exactly count characters, one for each dx entry.
    std::u32string out;
    for (int i = 0; i < count; ++i)
    {
        auto c = static_cast<unsigned char>(text[i]);
        out += c >= 0x80 && c < 0xA0 ? kCp1252[c - 0x80] : char32_t(c);
    }
    return out;
}

std::u32string FromWide(LPCWSTR text, int count)
{
    std::u32string out;
    // Each WCHAR unit becomes one character, so the length equals count and lines up with a dx
    // array.
    for (int i = 0; i < count; ++i)
        out += char32_t(text[i]);
    return out;
}

} // namespace

// A font as it is laid out in one context: in the text space, x runs along
// the baseline and y down, in device pixels (compatible mode) or logical
// units (advanced mode); textToDevice maps it.
struct TextLayout
{
    // Null when no font is selected or none matched, and every caller then stops through Valid().
    FaceEntry* face = nullptr;
    // A face tried for characters above 0x7F that the main face lacks.
    FaceEntry* fallback = nullptr;
    // Synthetic bits from MatchFace. Bold picks emboldened outlines and italic adds a shear in
    // RunPath.
    int synthetic = 0;
    double scale = 1;                       // text units per font unit, vertically
    double stretch = 1;                     // extra horizontal factor of a given width
    double escapement = 0, orientation = 0; // radians, counter-clockwise
    double unitsPerLogicalX = 1, unitsPerLogicalY = 1;
    // The default Matrix in the compatible mode, and the context's logical-to-device matrix in the
    // advanced mode.
    Matrix toDevice; // text units at the logical origin to device
    // The text metrics in text units, rounded with saturation.
    int ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0, aveWidth = 0, maxWidth = 0;
    bool underline = false, strikeOut = false;

    // Every other member is meaningful only when this is true.
    bool Valid() const { return face != nullptr; }

    // One character's glyph: the face it comes from, its index there, and its advance.
    struct Placed
    {
        FaceEntry* face;
        unsigned index;
        double advance; // text units, rounded
    };

    Placed Place(char32_t c) const
    {
        std::lock_guard<std::recursive_mutex> lock(FontMutex());
        // Glyph index 0 means the main face has no glyph for the character.
        unsigned index = FT_Get_Char_Index(face->face, FT_ULong(c));
        FaceEntry* from = face;
        // ASCII characters never go to the fallback face. A missing one is drawn as the main
        // face's glyph 0.
        if (index == 0 && fallback && c > 0x7F)
        {
            unsigned other = FT_Get_Char_Index(fallback->face, FT_ULong(c));
            if (other)
            {
                index = other;
                from = fallback;
            }
        }
        const GlyphOutline& g = Glyph(*from, index, synthetic & kSyntheticBold);
        // A fallback glyph is rescaled to the main face's em. For upem 2048 and a fallback upem of
        // 1000, scale 0.01 becomes 0.02048 per fallback unit.
        double s = scale * (from == face ? 1.0 : face->upem / from->upem);
        // The advance is rounded to whole text units, so widths summed in Measure are whole
        // numbers before any spacing.
        return {from, index, std::round(g.advance * s * stretch)};
    }
};

static TextLayout LayoutFor(const Dc& dc)
{
    TextLayout t;
    const Font* font = dc.m_state.font;
    // No font selected gives a layout with no face, which is invalid.
    if (!font)
        return t;
    const LOGFONTW& lf = font->m_logFont;
    t.face = MatchFace(lf, font->m_faceName, t.synthetic);
    if (!t.face)
        return t;
    int ignored = 0;
    // A zeroed LOGFONT asks for normal weight, roman, and no name.
    LOGFONTW plain{};
    // The fallback comes from the fixed fallback family, whatever font is selected.
    t.fallback = MatchFace(plain, "DejaVu Sans", ignored);
    Matrix m = dc.LogicalToDevice();
    // In the advanced mode, sizes and positions stay logical and the full transform is applied at
    // the end by toDevice.
    bool advanced = dc.m_state.graphicsMode == GM_ADVANCED;
    // Compatible mode: text stays upright and is sized by the page scale alone.
    if (advanced)
    {
        t.unitsPerLogicalX = t.unitsPerLogicalY = 1;
    }
    else
    {
        // The compatible mode takes the scale factors of the matrix diagonal, ignoring sign and
        // any rotation or shear.
        t.unitsPerLogicalX = std::fabs(m.m11);
        t.unitsPerLogicalY = std::fabs(m.m22);
    }
    // A positive lfHeight asks for the cell height (ascent plus descent), and a negative one for
    // the em height.
    double cellOrEm = std::fabs(double(lf.lfHeight)) * t.unitsPerLogicalY;
    double upem = t.face->upem;
    // For example, lfHeight -12, one unit per logical unit and upem 2048 give scale 12 / 2048 =
    // 0.00586, so a winAscent of 1854 becomes an ascent of 11.
    if (lf.lfHeight > 0)
        t.scale = cellOrEm / (t.face->winAscent + t.face->winDescent);
    else if (lf.lfHeight < 0)
        t.scale = cellOrEm / upem;
    else
        t.scale = 16.0 * t.unitsPerLogicalY / (t.face->winAscent + t.face->winDescent);
    // A zero win height or an infinite size gives a zero, infinite or NaN scale, and 1 / upem
    // replaces it. That is one text unit per em.
    if (t.scale <= 0 || !std::isfinite(t.scale))
        t.scale = 1.0 / upem;
    // A width of 0 keeps the face's natural proportions.
    if (lf.lfWidth != 0)
    {
        double wanted = std::fabs(double(lf.lfWidth)) * t.unitsPerLogicalX;
        // The stretch is the requested average width over the natural one. For example, lfWidth 10
        // against a natural 5 text units gives stretch 2.
        t.stretch = wanted / (t.face->avgWidth * t.scale);
        if (!std::isfinite(t.stretch) || t.stretch <= 0)
            t.stretch = 1;
    }
    // lfEscapement is in tenths of a degree, so 900 becomes pi / 2.
    t.escapement = lf.lfEscapement / 10.0 * kPi / 180;
    // In the compatible mode the orientation follows the escapement, so RunPath's turn is 0 and
    // glyphs turn with the baseline.
    t.orientation = (advanced ? lf.lfOrientation : lf.lfEscapement) / 10.0 * kPi / 180;
    // Only the advanced mode maps through the logical transform here. In the compatible mode, the
    // reference point is already in device pixels.
    if (advanced)
        t.toDevice = m;
    t.ascent = SaturatedRound(t.face->winAscent * t.scale);
    t.descent = SaturatedRound(t.face->winDescent * t.scale);
    // The cell height less the em height, never below 0.
    t.internalLeading =
        std::max(0, SaturatedSum(int64_t{t.ascent} + t.descent, -int64_t{SaturatedRound(upem * t.scale)}));
    t.externalLeading = SaturatedRound(t.face->lineGap * t.scale);
    t.aveWidth = SaturatedRound(t.face->avgWidth * t.scale * t.stretch);
    // The face's bounding box in font units, set by FreeType when the face was opened.
    FT_BBox& box = t.face->face->bbox;
    t.maxWidth = SaturatedRound((box.xMax - box.xMin) * t.scale * t.stretch);
    t.underline = lf.lfUnderline != 0;
    t.strikeOut = lf.lfStrikeOut != 0;
    return t;
}

// Point (x, y) of text space, the reference point at (ox, oy), to device. The
// reference point is in device pixels in the compatible mode (toDevice is then
// the identity) and in logical units in the advanced mode.
static void TextToDevice(const TextLayout& t, double ox, double oy, double x, double y, double& dx,
                         double& dy)
{
    // Rotates (x, y) by the escapement. With an escapement of pi / 2, (10, 0) becomes (0, -10),
    // which is up the screen.
    double c = std::cos(t.escapement), s = std::sin(t.escapement);
    // Counter-clockwise on the screen: y grows downwards.
    double rx = x * c + y * s, ry = -x * s + y * c;
    // Maps the rotated point, offset by the reference point, to device coordinates.
    t.toDevice.Apply(ox + rx, oy + ry, dx, dy);
}

struct TextRun
{
    // One entry per character, in order.
    std::vector<TextLayout::Placed> glyphs;
    // Indexes line up with glyphs, and RunPath advances the pen by these values.
    std::vector<double> advances; // text units, per character, spacing included
    double width = 0;
};

static TextRun Measure(const Dc& dc, const TextLayout& t, const std::u32string& text, const INT* dx, bool pdy)
{
    TextRun run;
    // SetTextCharacterExtra's logical spacing, in text units. It is added to every character
    // unless dx is given.
    double extra = dc.m_state.charExtra * t.unitsPerLogicalX;
    for (size_t i = 0; i < text.size(); ++i)
    {
        TextLayout::Placed p = t.Place(text[i]);
        double advance = p.advance + extra;
        // A caller's dx replaces both the glyph's advance and the character extra.
        if (dx)
            advance = dx[pdy ? 2 * i : i] * t.unitsPerLogicalX;
        run.glyphs.push_back(p);
        run.advances.push_back(advance);
        run.width += advance;
    }
    return run;
}

// The outline of a run in device coordinates, its baseline starting at
// (x0, baseline) of text space.
static void RunPath(const TextLayout& t, const TextRun& run, double ox, double oy, double x0, double baseline,
                    DevicePath& out)
{
    double penX = x0;
    // Synthetic italic shears by 0.2. Applied in font units with y up, higher points move further
    // right.
    double shear = (t.synthetic & kSyntheticItalic) ? 0.2 : 0;
    // How far glyphs turn relative to the baseline. TextToDevice then turns the whole line by the
    // escapement.
    double turn = t.orientation - t.escapement;
    double ct = std::cos(turn), st = std::sin(turn);
    for (size_t i = 0; i < run.glyphs.size(); ++i)
    {
        const TextLayout::Placed& p = run.glyphs[i];
        const GlyphOutline& g = Glyph(*p.face, p.index, t.synthetic & kSyntheticBold);
        // The same fallback rescaling as Place, so every glyph is drawn at the main face's em.
        double s = t.scale * (p.face == t.face ? 1.0 : t.face->upem / p.face->upem);
        for (size_t k = 0; k < g.path.Size(); ++k)
        {
            // Font units (y up) to the glyph's own frame (y down), turned by
            // the orientation relative to the baseline.
            double gx = (g.path.m_x[k] + shear * g.path.m_y[k]) * s * t.stretch;
            // Font y is up and text space y is down, hence the sign change.
            double gy = -g.path.m_y[k] * s;
            // The same rotation form as TextToDevice, applied by the angle turn.
            double lx = gx * ct + gy * st, ly = -gx * st + gy * ct;
            double dx, dy;
            // Points keep the outline's own point types, so move, line and Bezier points stay as
            // the decomposition made them.
            TextToDevice(t, ox, oy, penX + lx, baseline + ly, dx, dy);
            out.Add(dx, dy, g.path.m_types[k]);
        }
        // The pen moves by the measured advance, including dx or the character extra, not by the
        // glyph's own advance.
        penX += run.advances[i];
    }
}

static void AddBox(const TextLayout& t, double ox, double oy, double x0, double y0, double x1, double y1,
                   DevicePath& out)
{
    // The corners go clockwise in text space from (x0, y0), and each one passes through
    // TextToDevice so the box turns with the text.
    const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i)
    {
        double dx, dy;
        TextToDevice(t, ox, oy, xs[i], ys[i], dx, dy);
        // The first corner starts a new figure, so the box does not join any glyph contour before
        // it.
        out.Add(dx, dy, i == 0 ? PT_MOVETO : PT_LINETO);
    }
    out.Close();
}

static bool DrawText32(HDC hdc, int x, int y, UINT options, const RECT* rc, const std::u32string& text,
                       const INT* dx)
{
    // An unknown handle fails the call.
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return false;
    // A recording context records the call. It draws only when a path is open, so the outline also
    // lands in that path.
    if (dc->m_record)
    {
        RecordText(*dc, x, y, options, rc, text, dx);
        // The outline goes into an open path too, as on a memory context.
        if (!RecordingPath(*dc))
            return true;
    }
    // A context with no usable font still reaches the ETO_OPAQUE fill below before returning.
    TextLayout t = LayoutFor(*dc);
    UINT align = dc->m_state.textAlign;
    // With TA_UPDATECP, x and y are ignored and the current position is used instead.
    bool updateCp = align & TA_UPDATECP;
    double ox = x, oy = y;
    if (updateCp)
    {
        ox = dc->m_state.position.x;
        oy = dc->m_state.position.y;
    }
    // In the compatible mode the reference point is placed in device pixels.
    double rx = ox, ry = oy;
    // Converts the reference point to device pixels. In the advanced mode it stays logical and
    // toDevice maps it later.
    if (dc->m_state.graphicsMode != GM_ADVANCED)
        dc->ToDevice(ox, oy, rx, ry);

    DevicePath opaqueBox;
    // The rectangle is filled whether or not there is text, but not while a path is being
    // recorded.
    if ((options & ETO_OPAQUE) && rc && !RecordingPath(*dc))
    {
        double ax, ay, bx, by;
        // Only the two opposite corners are mapped, and min and max keep the fill ordered under
        // flipped axes.
        dc->ToDevice(rc->left, rc->top, ax, ay);
        dc->ToDevice(rc->right, rc->bottom, bx, by);
        Paint back = SolidPaint(*dc, dc->Target(), dc->m_state.bkColour);
        FillDeviceRect(*dc, RoundToInt(std::min(ax, bx)), RoundToInt(std::min(ay, by)),
                       RoundToInt(std::max(ax, bx)), RoundToInt(std::max(ay, by)), back, R2_COPYPEN);
    }
    // Empty text or an invalid layout still succeeds, after any opaque fill.
    if (text.empty() || !t.Valid())
        return true;

    // ETO_PDY makes Measure read dx in (x, y) pairs.
    TextRun run = Measure(*dc, t, text, dx, options & ETO_PDY);
    double width = run.width;
    double x0 = 0;
    // TA_CENTER includes the TA_RIGHT bit, so masking with it tells left, right and centre apart.
    switch (align & TA_CENTER)
    {
        case TA_RIGHT:
            x0 = -width;
            break;
        case TA_CENTER:
            // A centred run starts half its width to the left, rounded down.
            x0 = -std::floor(width / 2);
            break;
        default:
            break;
    }
    double baseline = 0;
    // TA_BASELINE includes the TA_BOTTOM bit, so this mask tells top, bottom and baseline apart.
    switch (align & TA_BASELINE)
    {
        case TA_BASELINE:
            break;
        case TA_BOTTOM:
            // TA_BOTTOM puts the bottom of the cell at the reference point, with the baseline
            // descent units above it.
            baseline = -t.descent;
            break;
        default:
            // TA_TOP puts the top of the cell at the reference point. For ascent 11 the baseline
            // lies 11 units below it.
            baseline = t.ascent;
            break;
    }

    DevicePath glyphs;
    RunPath(t, run, rx, ry, x0, baseline, glyphs);
    if (t.underline)
    {
        // FreeType's underline position is measured up from the baseline, so a negative position
        // puts the line below it.
        double top = baseline - t.face->underlinePosition * t.scale;
        // At least one text unit thick, so a thin line at small sizes still covers pixels.
        AddBox(t, rx, ry, x0, top, x0 + width, top + std::max(1.0, t.face->underlineThickness * t.scale),
               glyphs);
    }
    if (t.strikeOut)
    {
        // Strikeout uses the same rule with the strike position and thickness OpenFace chose.
        double top = baseline - t.face->strikePosition * t.scale;
        AddBox(t, rx, ry, x0, top, x0 + width, top + std::max(1.0, t.face->strikeThickness * t.scale),
               glyphs);
    }

    // With a path open, the outline joins the path and nothing is painted.
    if (RecordingPath(*dc))
    {
        dc->m_state.path.Append(glyphs);
        // Each glyph contour is closed, so the path's next figure must start anew.
        dc->m_state.pathFigureOpen = false;
    }
    else
    {
        // Clipping to the rectangle is added on a saved state, so RestoreDC(-1) below brings back
        // the caller's clip.
        if ((options & ETO_CLIPPED) && rc)
        {
            // SaveDC comes before IntersectClipRect so that the narrowed clip can be undone.
            SaveDC(hdc);
            IntersectClipRect(hdc, rc->left, rc->top, rc->right, rc->bottom);
        }
        // The opaque background fills the text cell unless ETO_OPAQUE already painted the
        // rectangle.
        if (dc->m_state.bkMode == OPAQUE && !(options & ETO_OPAQUE))
        {
            DevicePath cell;
            // The cell runs from the ascent above the baseline to the descent below it, across the
            // full measured width.
            AddBox(t, rx, ry, x0, baseline - t.ascent, x0 + width, baseline + t.descent, cell);
            FillDevicePathWithColour(*dc, cell, WINDING, dc->m_state.bkColour, R2_COPYPEN);
        }
        // One winding fill draws every glyph, underline and strikeout together.
        FillDevicePathWithColour(*dc, glyphs, WINDING, dc->m_state.textColour, R2_COPYPEN);
        // Restores the state saved above, and only then, so the SaveDC and RestoreDC calls stay
        // paired.
        if ((options & ETO_CLIPPED) && rc)
            RestoreDC(hdc, -1);
    }

    if (updateCp)
    {
        // The current position moves along the baseline by the text's width,
        // unless the text is centred on it.
        double along = (align & TA_CENTER) == TA_CENTER  ? 0
                       : (align & TA_CENTER) == TA_RIGHT ? -width
                                                         : width;
        // The end point is found in device space first and then mapped back to logical coordinates
        // for the current position.
        double ex, ey;
        // along is measured from the reference point, so centred text leaves the position where it
        // was.
        TextToDevice(t, rx, ry, along, 0, ex, ey);
        double lx, ly;
        // If ToLogical fails, the current position is left unchanged.
        if (dc->ToLogical(ex, ey, lx, ly))
            dc->m_state.position = {RoundToInt(lx), RoundToInt(ly)};
    }
    return true;
}

static bool Extent(HDC hdc, const std::u32string& text, LPSIZE size)
{
    // A null size fails the call before any font work.
    Dc* dc = LookupDc(hdc);
    if (!dc || !size)
        return false;
    TextLayout t = LayoutFor(*dc);
    // Fails when no font is selected or none matched.
    if (!t.Valid())
        return false;
    TextRun run = Measure(*dc, t, text, nullptr, false);
    // Widths are divided by the units per logical unit to give logical units, because advances are
    // in text units.
    size->cx = SaturatedRound(run.width / t.unitsPerLogicalX);
    // Height is the cell height, ascent plus descent, whatever the text. Empty text gives cx 0 but
    // still succeeds.
    size->cy = SaturatedRound((double(t.ascent) + t.descent) / t.unitsPerLogicalY);
    return true;
}

void ReleaseFontCaches()
{
    // Only glyph outlines go. Faces, match caches and kept answers stay.
    std::lock_guard<std::recursive_mutex> lock(FontMutex());
    for (auto& [key, face] : Library().faces)
    {
        // Failed faces have null entries, which are skipped. References returned by Glyph become
        // invalid here.
        if (face)
            face->glyphs.clear();
    }
}

static HFONT MakeFont(const LOGFONTW& lf, const std::string& faceName)
{
    auto* font = new Font;
    font->m_logFont = lf;
    // The name is cut to LF_FACESIZE - 1 characters, so lfFaceName keeps its terminating zero.
    font->m_faceName = faceName.substr(0, LF_FACESIZE - 1);
    // The wide name is rebuilt from the narrow one, so both always agree.
    std::fill(std::begin(font->m_logFont.lfFaceName), std::end(font->m_logFont.lfFaceName), WCHAR(0));
    // Each byte widens on its own. A multibyte name from CreateFontIndirectA is not decoded.
    for (size_t i = 0; i < font->m_faceName.size(); ++i)
        font->m_logFont.lfFaceName[i] = WCHAR(static_cast<unsigned char>(font->m_faceName[i]));
    // The font becomes a handle object only through Register and ToHandle.
    Register(font);
    return static_cast<HFONT>(ToHandle(font));
}

static std::string NarrowFaceName(const WCHAR* name, int maxLength)
{
    std::string face;
    // Reading stops at maxLength or a zero, so an unterminated lfFaceName is never read past its
    // end.
    for (int i = 0; i < maxLength && name[i]; ++i)
        face += name[i] < 0x80 ? char(name[i]) : '?';
    return face;
}

// The numeric fields CreateFontA and CreateFontW share; the face name is set by MakeFont.
static LOGFONTW FontRequest(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                            DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                            DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily)
{
    // The aggregate follows LOGFONTW's field order. The DWORD flags are truncated to the BYTE
    // fields, and lfFaceName starts zeroed.
    return LOGFONTW{height,
                    width,
                    escapement,
                    orientation,
                    weight,
                    BYTE(italic),
                    BYTE(underline),
                    BYTE(strikeOut),
                    BYTE(charSet),
                    BYTE(outPrecision),
                    BYTE(clipPrecision),
                    BYTE(quality),
                    BYTE(pitchAndFamily),
                    {}};
}

} // namespace gdi

using namespace gdi;

void StandInPrepareFonts()
{
    // Fontconfig reads its whole configuration at set-up, longer than much
    // of a start: on a thread of its own, while the program goes on; the
    // first text waits for it under the font lock. A program ending at once
    // waits for it too, so that nothing of the library is half made at exit.
    static std::once_flag once;
    // The thread is heap-allocated and never deleted, so the exit handler can still join it.
    static std::thread* preparing = nullptr;
    // Repeated calls start nothing more.
    std::call_once(once,
                   []
                   {
                       // Starts at once. Text drawn on other threads blocks on the font lock until
                       // the thread lets it go.
                       preparing = new std::thread(
                           []
                           {
                               // Held for the whole preparation, so no other thread sees a
                               // half-made library or match cache.
                               std::lock_guard<std::recursive_mutex> lock(FontMutex());
                               Library();
                               // Then the faces that window frames, menus and
                               // dialogs write with (the stock fonts, the bold
                               // caption) and every text's fallback: each first
                               // match runs fontconfig's substitution rules.
                               for (LONG weight : {FW_NORMAL, FW_BOLD})
                               {
                                   LOGFONTW stock{};
                                   stock.lfWeight = weight;
                                   stock.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
                                   int synthetic = 0;
                                   // Normal and bold requests under the stock name fill the match
                                   // cache for the keys later text will look up.
                                   MatchFace(stock, "MS Shell Dlg", synthetic);
                               }
                               LOGFONTW plain{};
                               int synthetic = 0;
                               // The same request LayoutFor makes for every text's fallback face.
                               MatchFace(plain, "DejaVu Sans", synthetic);
                           });
                       // Registered once, after the thread exists, so exit waits for the
                       // preparation to end.
                       std::atexit(
                           []
                           {
                               // Skips the join if the thread is no longer joinable.
                               if (preparing->joinable())
                                   preparing->join();
                           });
                   });
}

HFONT CreateFontIndirectA(const LOGFONTA* lf)
{
    if (!lf)
        return nullptr;
    LOGFONTW w{};
    // LOGFONTA and LOGFONTW share their layout up to lfFaceName, so the numeric fields copy across
    // as bytes.
    std::memcpy(&w, lf, offsetof(LOGFONTA, lfFaceName));
    // Reads at most LF_FACESIZE bytes, so a name with no zero is still bounded.
    std::string face(lf->lfFaceName, strnlen(lf->lfFaceName, LF_FACESIZE));
    return MakeFont(w, face);
}

HFONT CreateFontIndirectW(const LOGFONTW* lf)
{
    if (!lf)
        return nullptr;
    LOGFONTW w = *lf;
    // The wide name is narrowed to ASCII, with '?' for any other character.
    return MakeFont(w, NarrowFaceName(lf->lfFaceName, LF_FACESIZE));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName)
{
    // A null name means no name, so InstalledFamily picks by pitch and family.
    std::string face = faceName ? std::string(faceName, strnlen(faceName, LF_FACESIZE - 1)) : std::string();
    return MakeFont(FontRequest(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                charSet, outPrecision, clipPrecision, quality, pitchAndFamily),
                    face);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName)
{
    // Read up to LF_FACESIZE - 1 characters, the same bound MakeFont applies.
    std::string face = faceName ? NarrowFaceName(faceName, LF_FACESIZE - 1) : std::string();
    return MakeFont(FontRequest(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                charSet, outPrecision, clipPrecision, quality, pitchAndFamily),
                    face);
}

static int Length(LPCSTR text, int count)
{
    // A negative count means zero-terminated text, and null text then has length 0.
    return count < 0 ? (text ? int(std::strlen(text)) : 0) : count;
}

static int Length(LPCWSTR text, int count)
{
    // Zero-terminated only when count is negative and text is not null.
    if (count >= 0 || !text)
        return count < 0 ? 0 : count;
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count)
{
    // A negative count is refused here, unlike DrawTextA, which counts such text up to its zero.
    if ((!text && count > 0) || count < 0)
        return FALSE;
    return DrawText32(hdc, x, y, 0, nullptr, FromAnsi(text, count), nullptr) ? TRUE : FALSE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count)
{
    if ((!text && count > 0) || count < 0)
        return FALSE;
    return DrawText32(hdc, x, y, 0, nullptr, FromWide(text, count), nullptr) ? TRUE : FALSE;
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT count, const INT* dx)
{
    // Null text with a zero count still reaches DrawText32, so ETO_OPAQUE can fill the rectangle.
    if (!text && count > 0)
        return FALSE;
    // With dx, each byte must be one character to line up with the dx entries, so the byte-wise
    // conversion is used.
    const std::u32string characters = dx ? FromAnsiBytes(text, int(count)) : FromAnsi(text, int(count));
    return DrawText32(hdc, x, y, options, rc, characters, dx) ? TRUE : FALSE;
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const INT* dx)
{
    if (!text && count > 0)
        return FALSE;
    return DrawText32(hdc, x, y, options, rc, FromWide(text, int(count)), dx) ? TRUE : FALSE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size)
{
    if ((!text && count > 0) || count < 0)
        return FALSE;
    return Extent(hdc, FromAnsi(text, count), size) ? TRUE : FALSE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size)
{
    if ((!text && count > 0) || count < 0)
        return FALSE;
    return Extent(hdc, FromWide(text, count), size) ? TRUE : FALSE;
}

BOOL GetTextExtentPointA(HDC hdc, LPCSTR text, int count, LPSIZE size)
{
    // The 32-bit variant is used, so the result is the sum of the advances.
    return GetTextExtentPoint32A(hdc, text, count, size);
}

template <class Metric>
static bool Metrics(HDC hdc, Metric* tm)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !tm)
        return false;
    TextLayout t = LayoutFor(*dc);
    if (!t.Valid())
        return false;
    const LOGFONTW& lf = dc->m_state.font->m_logFont;
    // The lambdas turn text units back to logical ones, with saturation.
    auto toLogicalY = [&](double v) { return LONG(SaturatedRound(v / t.unitsPerLogicalY)); };
    auto toLogicalX = [&](double v) { return LONG(SaturatedRound(v / t.unitsPerLogicalX)); };
    *tm = Metric{};
    tm->tmAscent = toLogicalY(t.ascent);
    tm->tmDescent = toLogicalY(t.descent);
    // The height is the sum of the converted parts, so it always equals tmAscent + tmDescent after
    // rounding.
    tm->tmHeight = SaturatedSum(tm->tmAscent, tm->tmDescent);
    tm->tmInternalLeading = toLogicalY(t.internalLeading);
    tm->tmExternalLeading = toLogicalY(t.externalLeading);
    tm->tmAveCharWidth = toLogicalX(t.aveWidth);
    tm->tmMaxCharWidth = toLogicalX(t.maxWidth);
    // Reports the requested weight, not the matched face's, with 0 read as FW_NORMAL.
    tm->tmWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    tm->tmDigitizedAspectX = dc->Caps(LOGPIXELSX);
    tm->tmDigitizedAspectY = dc->Caps(LOGPIXELSY);
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = lf.lfItalic ? 255 : 0;
    tm->tmUnderlined = lf.lfUnderline ? 255 : 0;
    tm->tmStruckOut = lf.lfStrikeOut ? 255 : 0;
    // The "fixed pitch" bit is set for variable-pitch fonts, as in Windows.
    tm->tmPitchAndFamily =
        BYTE(TMPF_TRUETYPE | TMPF_VECTOR | (t.face->fixedPitch ? 0 : TMPF_FIXED_PITCH) | t.face->family5);
    // DEFAULT_CHARSET reads as ANSI_CHARSET, and any other charset is reported as requested.
    tm->tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
    return true;
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm)
{
    return Metrics(hdc, tm) ? TRUE : FALSE;
}
BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm)
{
    return Metrics(hdc, tm) ? TRUE : FALSE;
}

static bool Widths(HDC hdc, UINT first, UINT last, LPINT widths, bool ansi)
{
    Dc* dc = LookupDc(hdc);
    // first must not exceed last, and the span may hold at most 0x10FFFF + 1 entries. The caller's
    // array needs last - first + 1 slots.
    if (!dc || !widths || first > last || last - first > 0x10FFFF)
        return false;
    TextLayout t = LayoutFor(*dc);
    if (!t.Valid())
        return false;
    // c - first indexes the output, so widths[0] is the width of first.
    for (UINT c = first; c <= last; ++c)
    {
        char32_t code = c;
        // Only the ANSI variants map 0x80 to 0x9F through the code page table.
        if (ansi && c >= 0x80 && c < 0xA0)
            code = kCp1252[c - 0x80];
        // Uses the same rounded advance as drawing, without character extra.
        widths[c - first] = SaturatedRound(t.Place(code).advance / t.unitsPerLogicalX);
    }
    return true;
}

BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT widths)
{
    return Widths(hdc, first, last, widths, true) ? TRUE : FALSE;
}
BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths)
{
    return Widths(hdc, first, last, widths, false) ? TRUE : FALSE;
}
BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, LPINT widths)
{
    return Widths(hdc, first, last, widths, true) ? TRUE : FALSE;
}

BOOL GetCharABCWidthsA(HDC hdc, UINT first, UINT last, LPABC widths)
{
    Dc* dc = LookupDc(hdc);
    // Only single-byte codes are accepted.
    if (!dc || !widths || first > last || last > 0xFF)
        return FALSE;
    TextLayout t = LayoutFor(*dc);
    if (!t.Valid())
        return FALSE;
    for (UINT c = first; c <= last; ++c)
    {
        // Bytes map through the same table as FromAnsiBytes.
        char32_t code = c >= 0x80 && c < 0xA0 ? kCp1252[c - 0x80] : char32_t(c);
        TextLayout::Placed p = t.Place(code);
        const GlyphOutline& g = Glyph(*p.face, p.index, t.synthetic & kSyntheticBold);
        double s = t.scale * t.stretch / t.unitsPerLogicalX;
        // A is the left side bearing, the outline's xMin scaled to logical units and possibly
        // negative.
        int a = SaturatedRound(g.xMin * s);
        // B is the ink width, clamped at 0 for an empty outline whose box is inverted.
        int b = std::max(0, SaturatedRound((g.xMax - g.xMin) * s));
        int adv = SaturatedRound(p.advance / t.unitsPerLogicalX);
        // C is what is left of the advance. For an advance of 10, A of 1 and B of 7, C is 2.
        widths[c - first] = ABC{a, UINT(b), SaturatedSum(int64_t{adv} - a, -int64_t{b})};
    }
    return TRUE;
}

int GetTextFaceA(HDC hdc, int count, LPSTR name)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !dc->m_state.font)
        return 0;
    // The name as the font was created with it, not the family actually matched.
    std::string face = dc->m_state.font->m_faceName;
    // With no name, the matched face's own family name is reported.
    if (face.empty())
    {
        int synthetic = 0;
        if (FaceEntry* entry = MatchFace(dc->m_state.font->m_logFont, face, synthetic))
            face = entry->family;
    }
    // A null buffer asks for the size needed, counting the terminating zero.
    if (!name)
        return int(face.size()) + 1;
    // A non-positive count fails with 0 and writes nothing.
    if (count <= 0)
        return 0;
    // At most count - 1 bytes are copied. For a name of "Abc" and count 3, the buffer gets "Ab"
    // and the zero, and 2 is returned.
    size_t n = std::min(face.size(), size_t(count - 1));
    std::memcpy(name, face.data(), n);
    name[n] = 0;
    return int(n);
}

// DrawText.

namespace
{

// One line of DrawText output after breaking, with its measured width in logical units.
struct TextLine
{
    std::u32string text;
    int width = 0;
};

int LineWidth(HDC hdc, const std::u32string& text)
{
    SIZE size{0, 0};
    // If Extent fails, size stays zero, so such text counts as fitting anywhere.
    Extent(hdc, text, &size);
    return size.cx;
}

std::vector<TextLine> BreakLines(HDC hdc, const std::u32string& text, UINT format, int maxWidth)
{
    std::vector<std::u32string> paragraphs;
    // With DT_SINGLELINE, line breaks stay in the text as characters.
    if (format & DT_SINGLELINE)
        paragraphs.push_back(text);
    else
    {
        std::u32string current;
        for (size_t i = 0; i < text.size(); ++i)
        {
            char32_t c = text[i];
            // "\r\n" counts as one break and a lone "\r" or "\n" as one each. Text ending in a
            // break gives a final empty line.
            if (c == U'\r' || c == U'\n')
            {
                paragraphs.push_back(current);
                current.clear();
                // Skips the '\n' of a "\r\n" pair.
                if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
                    ++i;
            }
            else
                current += c;
        }
        // The last piece is always added, so empty text gives one empty line.
        paragraphs.push_back(current);
    }
    std::vector<TextLine> lines;
    for (const std::u32string& paragraph : paragraphs)
    {
        // Without DT_WORDBREAK, each paragraph is one line, however wide.
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE))
        {
            lines.push_back({paragraph, LineWidth(hdc, paragraph)});
            continue;
        }
        size_t start = 0;
        while (true)
        {
            // Take as many words as fit; a word longer than the line stands alone.
            size_t end = start, lastFit = start;
            // Greedy: each pass extends the line to the next space and stops before the first
            // extension that no longer fits.
            while (end <= paragraph.size())
            {
                size_t next = paragraph.find(U' ', end);
                if (next == std::u32string::npos)
                    next = paragraph.size();
                // The test lastFit > start lets the first word through even when it alone is too
                // wide.
                if (LineWidth(hdc, paragraph.substr(start, next - start)) > maxWidth && lastFit > start)
                    break;
                lastFit = next;
                end = next + 1;
                if (next == paragraph.size())
                    break;
            }
            // For "aa bb cc" in a box fitting "aa bb", the first line is "aa bb" and the next
            // start is 6, which gives the line "cc".
            std::u32string line = paragraph.substr(start, lastFit - start);
            lines.push_back({line, LineWidth(hdc, line)});
            if (lastFit >= paragraph.size())
                break;
            // The space at the break belongs to neither line.
            start = lastFit + 1;
        }
    }
    return lines;
}

// The longest n for which the text that make(n) gives fits the width; 0
// when none does. make(n) grows with n.
template <class Make>
size_t LongestFitting(HDC hdc, size_t most, int width, const Make& make)
{
    size_t low = 0;
    size_t high = most;
    // Searches the range 0..most for the largest n that fits, assuming width grows with n.
    while (low < high)
    {
        // Rounding the middle up makes low = middle always move forward. For most = 5 where
        // lengths up to 3 fit, the middles are 3 then 4, and the result is 3.
        size_t middle = low + (high - low + 1) / 2;
        if (LineWidth(hdc, make(middle)) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    // make(0) is never measured, so 0 comes back even when the bare dots do not fit.
    return low;
}

// A line too wide for the box with "..." where text is left out: at its end
// (DT_END_ELLIPSIS), or, for a path, before its last part, which is kept
// whole as long as it fits and else by its end (DT_PATH_ELLIPSIS).
std::u32string Ellipsized(HDC hdc, const std::u32string& line, UINT format, int width)
{
    const std::u32string dots = U"...";
    if (format & DT_PATH_ELLIPSIS)
    {
        // The last slash or backslash starts the tail, so the tail keeps its separator.
        size_t separator = line.find_last_of(U"/\\");
        // With no separator, the whole line is the tail and the head is empty.
        size_t tailStart = separator == std::u32string::npos ? 0 : separator;
        const std::u32string head = line.substr(0, tailStart);
        const std::u32string tail = line.substr(tailStart);
        // For "a/b/file.txt", the tail is "/file.txt". If ".../file.txt" fits, as much of "a/b" as
        // fits is kept before the dots.
        if (LineWidth(hdc, dots + tail) <= width)
        {
            size_t kept = LongestFitting(hdc, head.size(), width,
                                         [&](size_t n) { return head.substr(0, n) + dots + tail; });
            return head.substr(0, kept) + dots + tail;
        }
        // Otherwise only the end of the tail is kept after the dots.
        size_t kept = LongestFitting(hdc, tail.size(), width,
                                     [&](size_t n) { return dots + tail.substr(tail.size() - n); });
        return dots + tail.substr(tail.size() - kept);
    }
    // End ellipsis keeps the longest fitting start of the line.
    size_t kept = LongestFitting(hdc, line.size(), width, [&](size_t n) { return line.substr(0, n) + dots; });
    return line.substr(0, kept) + dots;
}

int DrawTextCommon(HDC hdc, std::u32string text, LPRECT rc, UINT format)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !rc)
        return 0;
    // The characters after a single '&', underlined unless hidden: the
    // letters that choose a menu item or a dialog's control by the keyboard.
    std::vector<size_t> prefixed;
    // Without DT_NOPREFIX, "&&" becomes one '&', "&x" becomes x marked, and a lone trailing '&' is
    // dropped. "&File && Go" gives "File & Go" with position 0 marked.
    if (!(format & DT_NOPREFIX))
    {
        std::u32string plain;
        for (size_t i = 0; i < text.size(); ++i)
        {
            // The '&' is skipped and the character after it is kept, marked unless it is another
            // '&'.
            if (text[i] == U'&' && i + 1 < text.size())
            {
                ++i;
                if (text[i] != U'&')
                    prefixed.push_back(plain.size());
            }
            else if (text[i] == U'&')
                continue;
            plain += text[i];
        }
        text = plain;
    }
    // The ampersands are still removed, but nothing is underlined.
    if (format & DT_HIDEPREFIX)
        prefixed.clear();
    // Each tab becomes eight spaces, not the next tab stop. Marked positions move to where their
    // characters land.
    if (format & DT_EXPANDTABS)
    {
        std::u32string expanded;
        size_t next = 0;
        for (size_t i = 0; i < text.size(); ++i)
        {
            for (; next < prefixed.size() && prefixed[next] == i; ++next)
                prefixed[next] = expanded.size();
            // Marks at index i are moved before appending, so they point at the character's new
            // start.
            expanded += text[i] == U'\t' ? std::u32string(8, U' ') : std::u32string(1, text[i]);
        }
        text = expanded;
    }
    TEXTMETRICA tm{};
    // Fails with 0 when the context has no usable font.
    if (!GetTextMetricsA(hdc, &tm))
        return 0;
    // In 64 bits: text at the zoom cap measures near the ends of the int range.
    int lineHeight = SaturatedSum(tm.tmHeight, (format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    // The box width is computed in 64 bits and saturated, so extreme rectangles do not overflow.
    const int boxWidth = SaturatedSum(rc->right, -int64_t{rc->left});
    // Word breaking uses the box width. Without DT_WORDBREAK, the width does not matter.
    std::vector<TextLine> lines = BreakLines(hdc, text, format, boxWidth);
    // Each underlined character by its line: the lines are the text's own
    // pieces, in order, less the breaks between them.
    std::vector<std::vector<size_t>> underlined(lines.size());
    // Marks are in order, and each line is searched from the end of the previous one, so marks are
    // assigned line by line.
    for (size_t l = 0, from = 0, next = 0; l < lines.size() && next < prefixed.size(); ++l)
    {
        // Lines are pieces of the text in order, so a search from the previous end finds each one.
        // A line not found stops the matching.
        size_t at = text.find(lines[l].text, from);
        if (at == std::u32string::npos)
            break;
        // Marks before the line's start, which fell in a removed break, are passed over and
        // dropped.
        for (; next < prefixed.size() && prefixed[next] < at + lines[l].text.size(); ++next)
            if (prefixed[next] >= at)
                underlined[l].push_back(prefixed[next] - at);
        from = at + lines[l].text.size();
    }
    // Only lines wider than the box are shortened.
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS))
    {
        for (size_t l = 0; l < lines.size(); ++l)
        {
            TextLine& line = lines[l];
            if (line.width > boxWidth)
            {
                // A shortened line loses its underlines, because their positions no longer hold.
                underlined[l].clear();
                line.text = Ellipsized(hdc, line.text, format, boxWidth);
                line.width = LineWidth(hdc, line.text);
            }
        }
    }
    // The product is taken in double so that many tall lines saturate instead of overflowing.
    int total = SaturatedRound(double(lineHeight) * double(lines.size()));
    int widest = 0;
    for (const TextLine& line : lines)
        widest = std::max(widest, line.width);
    // DT_CALCRECT only resizes the rectangle to the widest line and the total height, draws
    // nothing, and returns the height.
    if (format & DT_CALCRECT)
    {
        // The centre is computed in 64 bits, so left + right cannot overflow.
        if (format & DT_CENTER)
        {
            int centre = int((int64_t{rc->left} + rc->right) / 2);
            rc->left = SaturatedSum(centre, -int64_t{widest / 2});
            rc->right = SaturatedSum(rc->left, widest);
        }
        else if (format & DT_RIGHT)
            rc->left = SaturatedSum(rc->right, -int64_t{widest});
        else
            rc->right = SaturatedSum(rc->left, widest);
        // The bottom is set to top plus the total height in every case.
        rc->bottom = SaturatedSum(rc->top, total);
        return total;
    }
    int top = rc->top;
    // Vertical placement applies only to single-line text. Multi-line text always starts at the
    // top.
    if (format & DT_SINGLELINE)
    {
        // A total height taller than the box makes the offset negative, so the line starts above
        // the top.
        if (format & DT_VCENTER)
            top = SaturatedSum(rc->top, (int64_t{rc->bottom} - rc->top - total) / 2);
        else if (format & DT_BOTTOM)
            top = SaturatedSum(rc->bottom, -int64_t{total});
    }
    // Lines are placed by their top-left corner, and the current position must not move. The
    // caller's alignment is restored after drawing.
    UINT align = SetTextAlign(hdc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    // Each line is clipped to the box unless DT_NOCLIP is set.
    UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    int y = top;
    for (size_t l = 0; l < lines.size(); ++l)
    {
        const TextLine& line = lines[l];
        int x = rc->left;
        if (format & DT_CENTER)
            x = SaturatedSum(rc->left, (int64_t{rc->right} - rc->left - line.width) / 2);
        else if (format & DT_RIGHT)
            x = SaturatedSum(rc->right, -int64_t{line.width});
        // DT_PREFIXONLY draws only the underline marks, at the places the text would take.
        if (!(format & DT_PREFIXONLY))
            DrawText32(hdc, x, y, options, rc, line.text, nullptr);
        for (size_t at : underlined[l])
        {
            // Marks lie one unit below the ascent of the line's top, and they are one unit high.
            const int under = SaturatedSum(y, int64_t{tm.tmAscent} + 1);
            // Each mark spans the character at index at, measured as the widths of the prefixes
            // before and after it.
            RECT mark = {SaturatedSum(x, LineWidth(hdc, line.text.substr(0, at))), under,
                         SaturatedSum(x, LineWidth(hdc, line.text.substr(0, at + 1))), SaturatedSum(under, 1)};
            // Marks are clipped by hand to the box, because FillRect does not take the ETO_CLIPPED
            // clip.
            if (!(format & DT_NOCLIP))
            {
                mark.left = std::max(mark.left, rc->left);
                mark.right = std::min(mark.right, rc->right);
                mark.top = std::max(mark.top, rc->top);
                mark.bottom = std::min(mark.bottom, rc->bottom);
            }
            // A brush in the current text colour is made and deleted for each mark.
            if (HBRUSH ink = CreateSolidBrush(GetTextColor(hdc)))
            {
                FillRect(hdc, &mark, ink);
                DeleteObject(ink);
            }
        }
        // Lines are spaced by the height, plus external leading when DT_EXTERNALLEADING is set.
        y = SaturatedSum(y, lineHeight);
    }
    // Restores the caller's alignment.
    SetTextAlign(hdc, align);
    // With vertical placement, the height from the box top to the text's bottom is returned.
    if (format & (DT_VCENTER | DT_BOTTOM))
        return SaturatedSum(int64_t{top} - rc->top, total);
    return total;
}

} // namespace

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rc, UINT format)
{
    if (!text)
        return 0;
    // A count of -1 reads the text up to its zero.
    return DrawTextCommon(hdc, FromAnsi(text, Length(text, count)), rc, format);
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format)
{
    if (!text)
        return 0;
    return DrawTextCommon(hdc, FromWide(text, Length(text, count)), rc, format);
}
