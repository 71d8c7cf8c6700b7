/*
 * Turns PNG files into pixel arrays for tests and compares them. libpng's simplified API reads a
 * file into 0xRRGGBB values. A new picture is checked pixel for pixel against a committed
 * reference, which is made from the picture itself when it is absent. A PDF page is rendered by
 * running a poppler program through RunOutside into a scratch directory, and the PNG it writes is
 * read back before the scratch directory goes. InkApart counts the ink of one picture that strays
 * from the ink of another.
 */
#include "pdf_picture.h"

#include "outside_program.h"

#include <png.h>

#include <algorithm>
#include <filesystem>
#include <vector>

bool ReadPngPicture(const std::string& path, CRgbPicture& picture)
{
    // The picture is reset first, so that either false return leaves it empty.
    picture = CRgbPicture();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Whatever the file stores, libpng converts it to three bytes per pixel; row stride 0 means
    // rows packed without gaps.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
        return false;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.reserve(bytes.size() / 3);
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        picture.rgb.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
    return true;
}

testing::AssertionResult PngMatchesReference(const std::string& actual, const std::string& reference)
{
    // The copy is removed once it becomes the reference, so the next run compares against it and
    // the scratch picture does not linger.
    if (!std::filesystem::exists(reference))
    {
        // Copied, not renamed: the actual picture may be on another file system.
        std::filesystem::copy_file(actual, reference);
        std::filesystem::remove(actual);
        return testing::AssertionFailure() << "made the reference " << reference
                                           << "; look at it before it is committed";
    }
    CRgbPicture want;
    CRgbPicture got;
    if (!ReadPngPicture(reference, want) || !ReadPngPicture(actual, got))
        return testing::AssertionFailure() << "a picture cannot be read: " << reference;
    if (want.width != got.width || want.height != got.height)
        return testing::AssertionFailure() << "the picture is " << got.width << " x " << got.height << ", "
                                           << reference << " " << want.width << " x " << want.height << "; it is "
                                           << std::filesystem::absolute(actual).string();
    // The sizes match by now, so both pixel arrays have the same length and can be walked
    // together.
    int differ = 0;
    for (size_t i = 0; i < want.rgb.size(); ++i)
        differ += want.rgb[i] != got.rgb[i] ? 1 : 0;
    if (differ > 0)
        return testing::AssertionFailure() << differ << " pixels differ from " << reference << "; the picture is "
                                           << std::filesystem::absolute(actual).string();
    // The actual picture is removed only on a match; a failure above leaves it on disk, and the
    // message gives its path.
    std::filesystem::remove(actual);
    return testing::AssertionSuccess();
}

testing::AssertionResult RenderPdfPage(const std::string& pdf, int dotsPerInch, int page,
                                       CRgbPicture& picture, const char* renderer)
{
    // The scratch directory, and the PNG in it, are removed on return, after the picture has been
    // read.
    const COutsideScratch scratch;
    const std::string prefix = scratch.Path("page");
    const std::string number = std::to_string(page);
    // Setting -f and -l to the same number renders that single page, and -singlefile names the
    // output prefix.png without a page suffix.
    testing::AssertionResult rendered = RunOutside({renderer, "-r", std::to_string(dotsPerInch), "-f", number,
                                                    "-l", number, "-singlefile", "-png", pdf, prefix});
    if (!rendered)
        return rendered;
    if (!ReadPngPicture(prefix + ".png", picture))
        return testing::AssertionFailure()
               << renderer << " wrote no picture of page " << page << " of " << pdf;
    return testing::AssertionSuccess();
}

int InkApart(const CRgbPicture& a, const CRgbPicture& b, int reach)
{
    // The ink of b grown by the reach, along the rows and then the columns,
    // so that each pixel of a is looked up once.
    const auto index = [](const CRgbPicture& picture, int x, int y)
    { return static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x); };
    // Two passes of one dimension each mark a square of side 2 × reach + 1 around each inked pixel
    // of b. With reach 1, ink at (5,5) marks x 4 to 6 and y 4 to 6.
    std::vector<char> rows(static_cast<size_t>(b.width) * static_cast<size_t>(b.height), 0);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.Inked(x, y))
                for (int dx = std::max(0, x - reach); dx <= std::min(b.width - 1, x + reach); ++dx)
                    rows[index(b, dx, y)] = 1;
    std::vector<char> near(rows.size(), 0);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (rows[index(b, x, y)])
                for (int dy = std::max(0, y - reach); dy <= std::min(b.height - 1, y + reach); ++dy)
                    near[index(b, x, dy)] = 1;
    int apart = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.Inked(x, y) && !(x < b.width && y < b.height && near[index(b, x, y)]))
                ++apart;
    return apart;
}
