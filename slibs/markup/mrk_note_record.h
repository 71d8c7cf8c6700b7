#pragma once

// The text record of an entity's note inside the "BMRK" block of the native
// markup format: the saved view the note points to, either a PDF page view
// (eleven numbers) or a view of a drawing or raster page (blank-separated
// options in zero-separated segments). The record may hold zero bytes.

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

class CDRect;
class CEntityNote;

// Appends the record of the note to out. The page rectangle is not used.
void WriteMrkNoteRecord(std::string& out, const CEntityNote& note, const CDRect& pageRect);

// Fills the note from a record; options the record lacks leave their fields
// as they are. Clip windows of files older than 3.3 (currentFormat false)
// are not trusted: the note gets the whole page. False, with the clip window
// left as it was, for a window the view could not show: a side that is not
// a finite number or lies further than kClipWindowReach from the page. The
// page rectangle is not used.
[[nodiscard]] bool ReadMrkNoteRecord(std::string_view record, CEntityNote& note, const CDRect& pageRect,
                                     bool currentFormat);

// How far, in page widths, a saved view's clip window may reach from the
// page: a window this large already shows the page smaller than a pixel.
inline constexpr double kClipWindowReach = 1e6;

// Whether a side of a clip window lies within that reach (a side that is
// not a finite number does not).
inline bool IsClipWindowSide(double side)
{
    return std::fabs(side) <= kClipWindowReach;
}

// The buffer NextWord copies a word into, terminator included: it holds the
// longest number the writer puts out ("%f" of the largest double, 317
// characters).
inline constexpr std::size_t kNoteWordSize = 320;

// Skips blanks, copies the characters up to the next blank or the end into
// word, skips the blanks after them and returns the rest of the text. A word
// longer than the buffer keeps its first kNoteWordSize - 1 characters; the
// rest of it is skipped.
std::string_view NextWord(std::string_view text, char (&word)[kNoteWordSize]);

// Removes the trailing "0" characters of a number formatted with a decimal
// point ("0.500000" becomes "0.5", "1.000000" becomes "1."); text without a
// point is left as it is.
void TrimTrailingZeros(std::string& number);
