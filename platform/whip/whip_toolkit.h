#pragma once

// The WHIP! toolkit's reading side: a W2D/DWF file object that pulls its
// bytes through four stream actions, decodes one opcode per call of
// process_next_object, keeps the current rendition, and hands every object
// of a known kind to the action installed for that kind.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef uint8_t WT_Byte;
typedef int16_t WT_Integer16;
typedef uint16_t WT_Unsigned_Integer16;
typedef int32_t WT_Integer32;
typedef uint32_t WT_Unsigned_Integer32;
typedef bool WT_Boolean;

// Results of every toolkit call and action. Corrupt_File_Error is ours: the
// data broke the format; the file's message (standin_whip.h) names the offset.
enum WT_Result
{
    WT_Result_Success = 0,
    WT_Result_End_Of_File_Error = 3,
    WT_Result_Waiting_For_Data = 4,
    WT_Result_Out_Of_Memory_Error = 5,
    WT_Result_Corrupt_File_Error = 7,
    WT_Result_File_Open_Error = 9,
    WT_Result_User_Requested_Abort = 10,
};

struct WT_Logical_Point
{
    WT_Integer32 m_x = 0;
    WT_Integer32 m_y = 0;
};

struct WT_Logical_Box
{
    WT_Logical_Point m_min;
    WT_Logical_Point m_max;
};

// One colour of a colour map, in the byte order blue, green, red, alpha.
struct WT_RGBA32
{
    WT_Byte m_b = 0;
    WT_Byte m_g = 0;
    WT_Byte m_r = 0;
    WT_Byte m_a = 255;
};
static_assert(sizeof(WT_RGBA32) == 4, "colour map entries are four bytes");

// Text of the file: 8-bit characters in the file's code page, or 16-bit
// characters. unicode() answers for both (8-bit characters widened).
class WT_String
{
public:
    WT_String() = default;
    WT_String(const char* ascii);
    WT_String(const std::string& ascii);
    explicit WT_String(std::u16string unicode);

    WT_Boolean is_ascii() const { return m_isAscii; }
    // The 8-bit characters, NUL-terminated; null for a 16-bit string.
    const char* ascii() const { return m_isAscii ? m_ascii.c_str() : nullptr; }
    const WT_Unsigned_Integer16* unicode() const;
    int length() const { return int(m_unicode.size()); }

private:
    bool m_isAscii = true;
    std::string m_ascii;
    std::u16string m_unicode;
};

// A 4 x 4 matrix of doubles, rows first; the translation is the last row.
class WT_Matrix
{
public:
    WT_Matrix();
    double operator()(int row, int column) const { return m_elements[row][column]; }
    double& operator()(int row, int column) { return m_elements[row][column]; }

private:
    double m_elements[4][4];
};

class WT_Color_Map
{
public:
    WT_Color_Map() = default;
    explicit WT_Color_Map(std::vector<WT_RGBA32> entries) : m_entries(std::move(entries)) {}
    // The default map of a stream of the given version (major x 100 + minor).
    static WT_Color_Map Default(int decimalRevision);

    int size() const { return int(m_entries.size()); }
    const WT_RGBA32* map() const { return m_entries.data(); }
    WT_RGBA32 map(int index) const { return m_entries[size_t(index)]; }
    // Index of the entry nearest to a colour (first of equals), alpha ignored.
    int closest_index(WT_RGBA32 color) const;

private:
    std::vector<WT_RGBA32> m_entries;
};

class WT_Color
{
public:
    int index() const { return m_index; }
    WT_RGBA32 rgba() const { return m_rgba; }
    void set(int index, WT_RGBA32 rgba)
    {
        m_index = index;
        m_rgba = rgba;
    }

private:
    int m_index = 0;
    WT_RGBA32 m_rgba{255, 255, 255, 255};
};

// Font of the rendition. Angles are 1/65536 of a turn (65535 for none);
// width scale and spacing are 1024 for 1.0.
class WT_Font
{
public:
    const WT_String& font_name() const { return m_name; }
    WT_Integer32 height() const { return m_height; }
    WT_Unsigned_Integer16 rotation() const { return m_rotation; }
    WT_Unsigned_Integer16 width_scale() const { return m_widthScale; }
    WT_Unsigned_Integer16 spacing() const { return m_spacing; }
    WT_Unsigned_Integer16 oblique() const { return m_oblique; }
    WT_Boolean bold() const { return m_bold; }
    WT_Boolean italic() const { return m_italic; }
    WT_Byte charset() const { return m_charset; }
    WT_Byte pitch() const { return m_pitch; }
    WT_Byte family() const { return m_family; }
    // The Windows pitch-and-family byte.
    WT_Byte pitch_and_family() const { return WT_Byte(m_pitch | m_family); }
    WT_Unsigned_Integer32 flags() const { return m_flags; }

    WT_String m_name{"Arial"};
    WT_Integer32 m_height = 0;
    WT_Unsigned_Integer16 m_rotation = 0;
    WT_Unsigned_Integer16 m_widthScale = 1024;
    WT_Unsigned_Integer16 m_spacing = 1024;
    WT_Unsigned_Integer16 m_oblique = 0;
    WT_Boolean m_bold = false;
    WT_Boolean m_italic = false;
    WT_Byte m_charset = 1;
    WT_Byte m_pitch = 0;
    WT_Byte m_family = 0;
    WT_Unsigned_Integer32 m_flags = 0;
};

class WT_Line_Style
{
public:
    enum Cap { Butt = 0, Square = 1, Round = 2, Diamond = 3 };
    enum Join { Miter = 0, Bevel = 1, Round_Join = 2, Diamond_Join = 3 };

    // Logical units per repeat when above 0, the viewer's default at 0,
    // device pixels when below.
    double pattern_scale() const { return m_patternScale; }
    WT_Boolean adapt_patterns() const { return m_adaptPatterns; }

    double m_patternScale = 0.0;
    WT_Boolean m_adaptPatterns = false;
    int m_lineStartCap = Butt;
    int m_lineEndCap = Butt;
    int m_dashStartCap = Butt;
    int m_dashEndCap = Butt;
    int m_lineJoin = Miter;
    WT_Unsigned_Integer16 m_miterAngle = 1820;
    WT_Integer32 m_miterLength = 6;
};

class WT_Line_Pattern
{
public:
    enum { Solid = 1, Dashed, Dotted, Dash_Dot, Short_Dash, Medium_Dash, Long_Dash, Count = 31 };
    WT_Line_Pattern() = default;
    explicit WT_Line_Pattern(WT_Integer32 id) : m_id(id) {}
    WT_Integer32 pattern_id() const { return m_id; }

private:
    WT_Integer32 m_id = Solid;
};

class WT_Layer
{
public:
    WT_Layer() = default;
    WT_Layer(WT_Integer32 number, WT_String name, WT_Boolean visibility)
        : m_number(number), m_name(std::move(name)), m_visibility(visibility)
    {
    }
    WT_Integer32 layer_num() const { return m_number; }
    // Empty when the object only selects a layer defined earlier.
    const WT_String& layer_name() const { return m_name; }
    // Whether the rendition drew visibly when the layer came.
    WT_Boolean visibility() const { return m_visibility; }

private:
    WT_Integer32 m_number = 0;
    WT_String m_name;
    WT_Boolean m_visibility = true;
};

// Everything the following drawing objects are drawn with.
class WT_Rendition
{
public:
    const WT_Color& color() const { return m_color; }
    const WT_Color_Map& color_map() const { return m_colorMap; }
    WT_Integer32 line_weight() const { return m_lineWeight; }
    WT_Boolean fill() const { return m_fill; }
    WT_Boolean visibility() const { return m_visibility; }
    const WT_Font& font() const { return m_font; }
    const WT_Line_Pattern& line_pattern() const { return m_linePattern; }
    const WT_Line_Style& line_style() const { return m_lineStyle; }
    const WT_Layer& layer() const { return m_layer; }

    WT_Color m_color;
    WT_Color_Map m_colorMap;
    WT_Integer32 m_lineWeight = 0;
    WT_Boolean m_fill = false;
    WT_Boolean m_visibility = true;
    WT_Font m_font;
    WT_Line_Pattern m_linePattern;
    WT_Line_Style m_lineStyle;
    WT_Layer m_layer;
};

// Points of a polyline (lines are two-point polylines) or of a triangle
// strip (each point after the second closes a triangle with the two before).
class WT_Point_Set
{
public:
    WT_Point_Set() = default;
    explicit WT_Point_Set(std::vector<WT_Logical_Point> points) : m_points(std::move(points)) {}
    int count() const { return int(m_points.size()); }
    const WT_Logical_Point* points() const { return m_points.data(); }

private:
    friend class CW2dParser;    // takes the points' room back for the next object
    friend class CW2dFileState; // hands kept points out in it
    std::vector<WT_Logical_Point> m_points;
};

class WT_Polyline : public WT_Point_Set
{
    using WT_Point_Set::WT_Point_Set;
};

class WT_Polytriangle : public WT_Point_Set
{
    using WT_Point_Set::WT_Point_Set;
};

// An unfilled circle, ellipse or arc, drawn counter-clockwise from start to
// end, then turned by tilt. start and tilt lie in 0-65535; a whole ellipse
// runs from 0 to 65536.
class WT_Outline_Ellipse
{
public:
    const WT_Logical_Point& position() const { return m_centre; }
    WT_Integer32 major() const { return m_major; }
    WT_Integer32 minor() const { return m_minor; }
    WT_Unsigned_Integer16 start() const { return m_start; }
    WT_Unsigned_Integer32 end() const { return m_end; }
    WT_Unsigned_Integer16 tilt() const { return m_tilt; }

    WT_Logical_Point m_centre;
    WT_Integer32 m_major = 0;
    WT_Integer32 m_minor = 0;
    WT_Unsigned_Integer16 m_start = 0;
    WT_Unsigned_Integer32 m_end = 65536;
    WT_Unsigned_Integer16 m_tilt = 0;
};

class WT_View
{
public:
    const WT_Logical_Box& view() const { return m_box; }
    WT_Logical_Box m_box;
};

// Drawing units: a name and the transform from them to logical units.
class WT_Units
{
public:
    const WT_String& units() const { return m_name; }
    const WT_Matrix& application_to_dwf_transform() const { return m_transform; }

    WT_String m_name;
    WT_Matrix m_transform;
};

class WT_Text
{
public:
    const WT_Logical_Point& position() const { return m_position; }
    const WT_String& string() const { return m_string; }
    // The four corners b0-b3 of the text's box, or null when it has none.
    const WT_Logical_Point* bounds() const { return m_hasBounds ? m_bounds : nullptr; }

    WT_Logical_Point m_position;
    WT_String m_string;
    WT_Boolean m_hasBounds = false;
    WT_Logical_Point m_bounds[4];
};

// An embedded raster. Format codes: 2 bitonal, 3 group 3X, 4 indexed (the
// rendition's map), 5 mapped (own map), 6 RGB, 7 RGBA, 8 JPEG file; the
// compressed kind: 9 Group 4 TIFF, 12 PNG file, 13 Group 4 with its own map.
// Uncompressed rasters carry at least rows x columns pixels, top row first.
// An image whose pixels are refused for their size (WT_Image_Size_Filter)
// comes without its data.
class WT_Image
{
public:
    enum Format
    {
        Bitonal_Mapped = 2,
        Group3X_Mapped = 3,
        Indexed = 4,
        Mapped = 5,
        RGB = 6,
        RGBA = 7,
        JPEG = 8,
        Group4 = 9,
        PNG = 12,
        Group4X_Mapped = 13,
    };

    WT_Unsigned_Integer16 rows() const { return m_rows; }
    WT_Unsigned_Integer16 columns() const { return m_columns; }
    WT_Byte format() const { return m_format; }
    WT_Integer32 identifier() const { return m_identifier; }
    // The image's own colour map, or null.
    const WT_Color_Map* color_map() const { return m_hasColorMap ? &m_colorMap : nullptr; }
    WT_Unsigned_Integer32 data_size() const { return WT_Unsigned_Integer32(m_data.size()); }
    const WT_Byte* data() const { return m_data.empty() ? nullptr : m_data.data(); }
    const WT_Logical_Point& min_corner() const { return m_min; }
    const WT_Logical_Point& max_corner() const { return m_max; }
    // The size of its pixels: what the head of a PNG's or JPEG's data gives,
    // else columns and rows.
    long long pixel_columns() const { return m_pixelColumns; }
    long long pixel_rows() const { return m_pixelRows; }
    // Whether its data was passed over, unread, for that size.
    WT_Boolean too_large() const { return m_tooLarge; }
    // Whether its data went to the image data sink as it was read.
    WT_Boolean streamed() const { return m_streamed; }

    WT_Unsigned_Integer16 m_rows = 0;
    WT_Unsigned_Integer16 m_columns = 0;
    WT_Byte m_format = 0;
    WT_Integer32 m_identifier = 0;
    WT_Boolean m_hasColorMap = false;
    WT_Color_Map m_colorMap;
    std::vector<WT_Byte> m_data;
    WT_Logical_Point m_min;
    WT_Logical_Point m_max;
    long long m_pixelColumns = 0;
    long long m_pixelRows = 0;
    WT_Boolean m_tooLarge = false;
    WT_Boolean m_streamed = false;
};

// Group 4 and PNG rasters: the same data as WT_Image.
class WT_PNG_Group4_Image : public WT_Image
{
};

class WT_File;

typedef WT_Result (*WT_Stream_Open_Action)(WT_File& file);
typedef WT_Result (*WT_Stream_Close_Action)(WT_File& file);
// Reads up to desired bytes into buffer and stores how many came.
typedef WT_Result (*WT_Stream_Read_Action)(WT_File& file, int desired, int& bytesRead, void* buffer);
// Moves by distance from the current position and stores how far it moved.
typedef WT_Result (*WT_Stream_Seek_Action)(WT_File& file, int distance, int& amountSeeked);

typedef WT_Result (*WT_Color_Map_Action)(WT_Color_Map& map, WT_File& file);
typedef WT_Result (*WT_Layer_Action)(WT_Layer& layer, WT_File& file);
typedef WT_Result (*WT_Outline_Ellipse_Action)(WT_Outline_Ellipse& ellipse, WT_File& file);
typedef WT_Result (*WT_Polyline_Action)(WT_Polyline& polyline, WT_File& file);
typedef WT_Result (*WT_Polytriangle_Action)(WT_Polytriangle& polytriangle, WT_File& file);
typedef WT_Result (*WT_View_Action)(WT_View& view, WT_File& file);
typedef WT_Result (*WT_Units_Action)(WT_Units& units, WT_File& file);
typedef WT_Result (*WT_Line_Style_Action)(WT_Line_Style& style, WT_File& file);
typedef WT_Result (*WT_Line_Pattern_Action)(WT_Line_Pattern& pattern, WT_File& file);
typedef WT_Result (*WT_Text_Action)(WT_Text& text, WT_File& file);
typedef WT_Result (*WT_Image_Action)(WT_Image& image, WT_File& file);
typedef WT_Result (*WT_PNG_Group4_Image_Action)(WT_PNG_Group4_Image& image, WT_File& file);
// Asked of every image before its data is read, with the size of its pixels:
// whether its data is read and held; if not, it is passed over and the image
// goes to its action without it.
typedef bool (*WT_Image_Size_Filter)(long long columns, long long rows, WT_File& file);
// Offered an image's data a piece at a time as it is read, of size bytes in
// all, the piece starting offset bytes in: the first piece (offset 0) before
// any other. If it takes the first, it is given the rest, and the image goes
// to its action without its data (streamed()); if not, the data is held.
typedef bool (*WT_Image_Data_Sink)(WT_Image& image, long long size, long long offset, const WT_Byte* piece,
                                   size_t count, WT_File& file);

class CW2dFileState;
class CDwfPackage;
class CW2dKeptPass;
struct StandInWhipSheet;

class WT_File
{
public:
    enum WT_File_mode
    {
        File_Inactive = 0,
        File_Read = 1,
    };

    WT_File();
    ~WT_File();
    WT_File(const WT_File&) = delete;
    WT_File& operator=(const WT_File&) = delete;

    // A file, or a sheet of a package written package(entry) with the
    // entry's name as the package lists it; filename() then answers the
    // package's path, which the stream open action opens.
    WT_Result set_filename(const char* name);
    const WT_String& filename() const { return m_filename; }
    WT_Result set_file_mode(int mode);
    int file_mode() const { return m_mode; }

    WT_Result open();
    WT_Result close();
    // Reads the next opcode and hands its object to its action: Success,
    // End_Of_File_Error after (EndOfDWF), or the first failure (an action's
    // own non-zero answer included).
    WT_Result process_next_object();

    // The stream's version: major x 100 + minor (42 for V00.42, 600 for V06.00).
    int decimal_revision() const;
    const WT_Rendition& rendition() const;

    void* user_data() const { return m_userData; }
    void set_user_data(void* data) { m_userData = data; }
    void* stream_user_data() const { return m_streamUserData; }
    void set_stream_user_data(void* data) { m_streamUserData = data; }

    WT_Stream_Open_Action stream_open_action() const { return m_streamOpen; }
    WT_Stream_Close_Action stream_close_action() const { return m_streamClose; }
    WT_Stream_Read_Action stream_read_action() const { return m_streamRead; }
    WT_Stream_Seek_Action stream_seek_action() const { return m_streamSeek; }
    void set_stream_open_action(WT_Stream_Open_Action action) { m_streamOpen = action; }
    void set_stream_close_action(WT_Stream_Close_Action action) { m_streamClose = action; }
    void set_stream_read_action(WT_Stream_Read_Action action) { m_streamRead = action; }
    void set_stream_seek_action(WT_Stream_Seek_Action action) { m_streamSeek = action; }

    // Each action defaults to one that accepts the object and does nothing.
    void set_color_map_action(WT_Color_Map_Action action) { m_colorMapAction = action; }
    void set_layer_action(WT_Layer_Action action) { m_layerAction = action; }
    void set_outline_ellipse_action(WT_Outline_Ellipse_Action action) { m_outlineEllipseAction = action; }
    void set_polyline_action(WT_Polyline_Action action) { m_polylineAction = action; }
    void set_polytriangle_action(WT_Polytriangle_Action action) { m_polytriangleAction = action; }
    void set_view_action(WT_View_Action action) { m_viewAction = action; }
    void set_units_action(WT_Units_Action action) { m_unitsAction = action; }
    void set_line_style_action(WT_Line_Style_Action action) { m_lineStyleAction = action; }
    void set_line_pattern_action(WT_Line_Pattern_Action action) { m_linePatternAction = action; }
    void set_text_action(WT_Text_Action action) { m_textAction = action; }
    void set_image_action(WT_Image_Action action) { m_imageAction = action; }
    void set_png_group4_image_action(WT_PNG_Group4_Image_Action action) { m_pngGroup4ImageAction = action; }
    // None by default: every image's data is read.
    void set_image_size_filter(WT_Image_Size_Filter filter) { m_imageSizeFilter = filter; }
    // None by default: every image's data is held.
    void set_image_data_sink(WT_Image_Data_Sink sink) { m_imageDataSink = sink; }

    // The default stream actions: the file named by filename(), read with
    // the C library.
    static WT_Result default_open(WT_File& file);
    static WT_Result default_close(WT_File& file);
    static WT_Result default_read(WT_File& file, int desired, int& bytesRead, void* buffer);
    static WT_Result default_seek(WT_File& file, int distance, int& amountSeeked);

private:
    friend class CW2dFileState;
    friend class CW2dParser;
    friend const char* StandInWhipMessage(const WT_File& file);
    friend std::vector<StandInWhipSheet> StandInWhipSheets(const WT_File& file);
    friend std::string StandInWhipEntry(const WT_File& file);
    friend bool StandInWhipIsPackage(const WT_File& file);
    friend void StandInWhipUsePackage(WT_File& file, std::shared_ptr<CDwfPackage> package);
    friend std::shared_ptr<CDwfPackage> StandInWhipOpenedPackage(const WT_File& file);
    friend void StandInWhipKeepPass(WT_File& file);
    friend std::shared_ptr<CW2dKeptPass> StandInWhipKeptPass(const WT_File& file);
    friend void StandInWhipReplayPass(WT_File& file, std::shared_ptr<CW2dKeptPass> pass);
    friend void StandInWhipReadFrom(WT_File& file, int descriptor, const std::string& name);

    WT_String m_filename;
    std::string m_member;
    int m_mode = File_Inactive;
    void* m_userData = nullptr;
    void* m_streamUserData = nullptr;
    bool m_isOpen = false;

    WT_Stream_Open_Action m_streamOpen;
    WT_Stream_Close_Action m_streamClose;
    WT_Stream_Read_Action m_streamRead;
    WT_Stream_Seek_Action m_streamSeek;

    WT_Color_Map_Action m_colorMapAction;
    WT_Layer_Action m_layerAction;
    WT_Outline_Ellipse_Action m_outlineEllipseAction;
    WT_Polyline_Action m_polylineAction;
    WT_Polytriangle_Action m_polytriangleAction;
    WT_View_Action m_viewAction;
    WT_Units_Action m_unitsAction;
    WT_Line_Style_Action m_lineStyleAction;
    WT_Line_Pattern_Action m_linePatternAction;
    WT_Text_Action m_textAction;
    WT_Image_Action m_imageAction;
    WT_PNG_Group4_Image_Action m_pngGroup4ImageAction;
    WT_Image_Size_Filter m_imageSizeFilter = nullptr;
    WT_Image_Data_Sink m_imageDataSink = nullptr;

    std::unique_ptr<CW2dFileState> m_state;
    std::shared_ptr<CDwfPackage> m_usePackage;
    bool m_keepPass = false;
    std::shared_ptr<CW2dKeptPass> m_replayPass;
    // The file's name and the descriptor it is open at, when the caller
    // reads it from there (StandInWhipReadFrom); -1 for none.
    std::string m_sourceName;
    int m_sourceDescriptor = -1;
};
