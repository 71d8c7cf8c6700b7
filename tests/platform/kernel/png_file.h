#pragma once

// PNG files written byte by byte for the raster driver's tests: chunks
// with their checksums, and the rows deflated by zlib.

#include <zlib.h>

#include <cstdint>
#include <string>

namespace png_file
{

inline std::string BigEndian(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

inline std::string Chunk(const char* kind, const std::string& body)
{
    const std::string typed = kind + body;
    return BigEndian(uint32_t(body.size())) + typed +
           BigEndian(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// The file of a header of those values, the chunks given (a palette, a
// resolution) and the rows, each behind its filter byte, deflated at level.
inline std::string File(uint32_t width, uint32_t height, int depth, int colourType, const std::string& chunks,
                        const std::string& rows, int level)
{
    std::string packed(compressBound(uLong(rows.size())), '\0');
    uLongf size = uLongf(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
              uLong(rows.size()), level);
    packed.resize(size);
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           Chunk("IHDR", BigEndian(width) + BigEndian(height) + std::string{char(depth), char(colourType), 0, 0, 0}) +
           chunks + Chunk("IDAT", packed) + Chunk("IEND", "");
}

} // namespace png_file
