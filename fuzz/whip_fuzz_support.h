/*
 * Runs the W2D reader over bytes in memory and folds every value the reader hands out into a
 * running sum. Run gives the file a local CInput as its stream user data and installs stream
 * actions that serve bytes from that buffer. It also installs object actions that add points,
 * characters, raster bytes and layer fields to CInput::sum. Every action reaches CInput through
 * stream_user_data, so the CInput must stay alive from open until close. Seek always refuses, so
 * the reader can only move forward through the bytes.
 */
#pragma once

// Runs the W2D reader over bytes in memory, with actions that look at every
// point, character and raster byte they are handed.

#include "standin_whip.h"
#include "whip_toolkit.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace whip_fuzz
{

// Cursor over the caller's bytes. data is not owned and must outlive the read. pos is the next
// byte to hand out and never passes size. sum collects the values seen by every action.
struct CInput
{
    const uint8_t* data;
    size_t size;
    size_t pos;
    long sum;
};

inline WT_Result Open(WT_File& file)
{
    // Rewinds, so each open starts again from the first byte.
    static_cast<CInput*>(file.stream_user_data())->pos = 0;
    return WT_Result_Success;
}

inline WT_Result Close(WT_File&)
{
    return WT_Result_Success;
}

inline WT_Result Read(WT_File& file, int desired, int& got, void* buffer)
{
    CInput& in = *static_cast<CInput*>(file.stream_user_data());
    // Takes the smaller of what remains and what was asked. For example, size 10, pos 7 and
    // desired 8 give count 3.
    size_t count = in.size - in.pos < size_t(desired) ? in.size - in.pos : size_t(desired);
    if (count == 0)
    {
        got = 0;
        // Once the buffer is used up, reports end of file with nothing read.
        return WT_Result_End_Of_File_Error;
    }
    std::memcpy(buffer, in.data + in.pos, count);
    in.pos += count;
    got = int(count);
    return WT_Result_Success;
}

inline WT_Result Seek(WT_File&, int, int& moved)
{
    // Every seek moves zero bytes and reports end of file.
    moved = 0;
    return WT_Result_End_Of_File_Error;
}

inline long& Sum(WT_File& file)
{
    return static_cast<CInput*>(file.stream_user_data())->sum;
}

inline WT_Result Points(const WT_Logical_Point* points, int count, WT_File& file)
{
    // Each point enters the sum as the XOR of its two coordinates.
    for (int i = 0; i < count; ++i)
        Sum(file) += points[i].m_x ^ points[i].m_y;
    return WT_Result_Success;
}

inline WT_Result OnPolyline(WT_Polyline& p, WT_File& file)
{
    return Points(p.points(), p.count(), file);
}

inline WT_Result OnPolytriangle(WT_Polytriangle& p, WT_File& file)
{
    return Points(p.points(), p.count(), file);
}

inline WT_Result OnText(WT_Text& text, WT_File& file)
{
    const WT_String& s = text.string();
    // Adds each unicode unit. The ASCII length is added only when the string reports itself as
    // ASCII.
    for (int i = 0; i < s.length(); ++i)
        Sum(file) += s.unicode()[i];
    if (s.is_ascii())
        Sum(file) += long(std::strlen(s.ascii()));
    // Bounds, when present, are read as four points.
    if (text.bounds())
        Points(text.bounds(), 4, file);
    // Also reads the font name and colour index from the current rendition.
    const WT_String& font = file.rendition().font().font_name();
    Sum(file) += font.length() + file.rendition().color().index();
    return WT_Result_Success;
}

inline WT_Result OnImage(WT_Image& image, WT_File& file)
{
    // Visits all data_size raster bytes, then the red component of every colour map entry.
    for (WT_Unsigned_Integer32 i = 0; i < image.data_size(); ++i)
        Sum(file) += image.data()[i];
    if (const WT_Color_Map* map = image.color_map())
        for (int i = 0; i < map->size(); ++i)
            Sum(file) += map->map(i).m_r;
    return WT_Result_Success;
}

inline WT_Result OnCompressedImage(WT_PNG_Group4_Image& image, WT_File& file)
{
    // Handled through its WT_Image base.
    return OnImage(image, file);
}

inline WT_Result OnLayer(WT_Layer& layer, WT_File& file)
{
    Sum(file) += layer.layer_num() + layer.layer_name().length();
    return WT_Result_Success;
}

// Reads the bytes as the driver's two passes would, to the end.
inline void Run(const uint8_t* data, size_t size)
{
    CInput in{data, size, 0, 0};
    WT_File file;
    file.set_stream_user_data(&in);
    file.set_stream_open_action(Open);
    file.set_stream_close_action(Close);
    file.set_stream_read_action(Read);
    file.set_stream_seek_action(Seek);
    file.set_polyline_action(OnPolyline);
    file.set_polytriangle_action(OnPolytriangle);
    file.set_text_action(OnText);
    file.set_image_action(OnImage);
    file.set_png_group4_image_action(OnCompressedImage);
    file.set_layer_action(OnLayer);
    file.set_filename("fuzz.dwf");
    file.set_file_mode(WT_File::File_Read);
    // Objects are processed until any result other than success, which includes end of file.
    // Sheets are read only when open succeeded, but the message is always read.
    if (file.open() == WT_Result_Success)
    {
        while (file.process_next_object() == WT_Result_Success)
        {
        }
        for (const StandInWhipSheet& sheet : StandInWhipSheets(file))
            in.sum += long(sheet.title.size() + sheet.entry.size());
    }
    in.sum += long(std::strlen(StandInWhipMessage(file)));
    file.close();
}

} // namespace whip_fuzz
