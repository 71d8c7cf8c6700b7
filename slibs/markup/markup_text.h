#pragma once

// The markup text: an editable text (vector_text.h) that reads and writes
// itself in the markup files. The native format writes it as "ASC" and reads
// also a "GROUP" of "ASC" tags, whose texts join into one; the older format
// reads it as "TEXT".
//
// The native form has no fields of its own for the weight and the opaque
// box: a text is bold when its line width is positive, and framed when it
// is filled. Reading stores a bold text's line width as 1e-8.

#include <iosfwd>
#include <list>
#include <memory>

#include "vector_text.h"

class CMarkupText : public CVectorText
{
public:
    // The schema every text the system builds or copies carries.
    static constexpr int kSchema = 1;
    // The most lines a structured file may give one text, far beyond any
    // drawing: a text announcing more is refused.
    static constexpr int kMaxTextLines = 100000;

    CMarkupText(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container,
                CTextCaret* caret = nullptr);
    // container none keeps the source's.
    CMarkupText(const CMarkupText& source, CEntityContainer* container);
    CMarkupText(const CMarkupText& source) : CMarkupText(source, nullptr) {}
    ~CMarkupText() override = default;

    // The frame comes from the attributes; the point written beside it is
    // not used. A tag without a schema (or schema 0) is an old text: it takes
    // "Courier New" and its frame is fitted to the text at the next
    // formatting. Throws CMarkupException::EValid at the entity tag for a
    // missing or incomplete "PT" or "SIZE", for a text height that is not
    // a positive number, a slant that is not finite, and for a text of
    // several parts longer than kMaxTextLength.
    void ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping) override;
    // Reads its own attribute record, then the height and angle and the text
    // record the record's length sizes; the value passed is not used.
    // Throws at the last token read for a record length below 1, a text
    // height that is not a positive number or an angle that is not finite,
    // and a text longer than kMaxTextLength.
    void ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int value) override;
    // "ASC". Leaves the filled flag telling whether the text is framed,
    // hidden or highlighted, as written.
    void WriteTag(std::ostream& out) override;
    // The structured form, by the type code (a code outside 1 to 15 becomes
    // the Text's): the text attributes, then for a Text the top-left corner
    // of a frame of no size and one run per line, which the next drawing
    // lays out without breaking them again, for an UnformattedText the
    // frame and the whole text, formatted at the next drawing. Throws
    // CMarkupException::EValid (offset 0) for a negative colour or layer, an
    // orientation that is not finite, a character height that does not map
    // to a positive number whose lines can be laid out (up to about 4e302),
    // a corner further off the page than a frame read may stick out, more
    // lines than kMaxTextLines, more characters than kMaxTextLength, and
    // extents off the page. False, the text unchanged, without text
    // attributes.
    bool ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping) override;
    // A text with characters but no lines yet as UnformattedText, any
    // other as Text.
    void WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                  std::unique_ptr<CPersistNode>& element) override;
    // One DXF TEXT per laid-out line on its markup layer, its base point
    // 0.2 text heights inside the bottom of its line, at 0.6 of the mapped
    // text height; an angle above 0 goes as group 50. Nothing without lines.
    void WriteDxf(std::ostream& out, const COrientedRect& transform) override;
    // One text object showing every line, laid out first with the canvas
    // when it has no lines yet (nothing without lines). The face, without
    // blanks and with "_B", "_I" or "_BI", is its resource name when the
    // names list holds it (or it is Times New Roman); otherwise Times New
    // Roman with the same suffix. A filled text has a white box behind it.
    void ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames, CCanvas* canvas,
                   int mode) override;
    // The face with ",Bold", ",Italic" or ",BoldItalic" and the text height
    // go to the front of the lists, and the count up by one, unless the
    // names list holds that name already.
    int CollectPdfFonts(int& count, std::list<std::string>& fontNames, std::list<double>& fontHeights) override;
    CVectorEntity* Clone(CEntityContainer* container) const override;
    // An empty source ends the editing and hides the caret (with a canvas).
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    // The frame turns about the centre and the text's angle with it.
    bool RotateAbout(const CDPoint& centre, const CAngle& angle) override;
    void UpdateTypeCode() override;

    int Schema() const { return m_schema; }

private:
    // The corner and the lines of a Text element.
    void ReadXmlLines(CMarkupPersist& persist, CPersistNode& element);

    int m_schema = kSchema;
};
