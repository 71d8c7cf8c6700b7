#pragma once

// The markup note: a small sheet on the page with a title, a message and a
// hyperlink, drawn with a shadow towards the lower right of the screen and a
// folded lower-right corner, and able to show a number. A note (a saved view)
// is usually attached to it. The hyperlink changemark is drawn as a dotted
// frame only. It is written as "POST" with its texts in binary blocks; in the
// structured format it is a "Changemark" or a "HyperChangemark". Geometry,
// handles, moving and resizing are those of the rectangle.

#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcolor.h"
#include "vector_rectangle.h"

// The parts of a note laid out in its bounds, its shadow falling towards the
// lower right of the screen whose up direction (a unit page vector) is up.
struct CNoteLayout
{
    CNoteLayout(const CDRect& bounds, const CDPoint& up);

    CDRect front;
    CDRect shadow;
    // The folded corner: the outer corner's x with the inner point's y, the
    // inner point, the inner point's x with the outer corner's y.
    std::vector<CDPoint> corner;
    CDRect numberBox;
};

// Removes NUL characters from the end of the text; the first character
// stays whatever it is.
void TrimTrailingNuls(std::string& text);

class CMarkupChangemark : public CVectorRectangle
{
public:
    // Texts empty, not a hyperlink, kept square and plainly filled.
    CMarkupChangemark(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container);
    // The copy gets a tool tip of its own.
    CMarkupChangemark(const CMarkupChangemark& source) = default;
    CMarkupChangemark& operator=(const CMarkupChangemark& source) = default;
    ~CMarkupChangemark() override = default;

    // The note with its shadow merged off screen, or the hyperlink's dotted
    // frame; then the number and the tool tip "author : title".
    void Draw(CCanvas& canvas, const CDRect* region) override;
    // A title, message or hyperlink block without data leaves its text as it
    // was. A hyperlink ending in a blank makes a hyperlink changemark. The
    // older layout gives a fill colour and a box in a second "FRCT". The
    // changemark read is plainly filled. Throws
    // CMarkupException::EValid at that "FRCT" when its box is missing or
    // leaves the page or its colour is negative.
    void ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping) override;
    // The older format gives a note nothing of its own; the attributes read
    // before leave it plainly filled.
    void ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int value) override;
    // A DAF text: the record's frame, title and message.
    void ImportDaf(const CDafObject& record) override;
    // A note imported without width or height gets 0.05 of the page in that
    // direction, inside the page.
    void MapFromPage(const CDRect& pageRect) override;
    void WriteTag(std::ostream& out) override;
    // Changemarks are not exported to DXF.
    void WriteDxf(std::ostream& out, const COrientedRect& transform) override;
    // Always the note, for a hyperlink changemark too, with the paper clip
    // when a note is attached and the number in "TimesNewRoman", which the
    // page's PDF writer provides.
    void ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames, CCanvas* canvas,
                   int mode) override;
    // The title and the message wrapped at 72 characters, then a separator.
    void DumpText(std::ostream& out) override;
    CVectorEntity* Clone(CEntityContainer* container) const override;
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    // Anywhere in the bounds, edges included.
    bool HitTest(const CDPoint& point, CCanvas& canvas) const override;
    // A changemark is always plainly filled.
    void OnPropertiesChanged(int flags) override;
    bool IsNote() const override;
    bool GetNoteTexts(std::string& title, std::string& message, std::string& hyperlink) const override;
    // Tells the page that the layer changed.
    void SetNoteTexts(const std::string& title, const std::string& message,
                      const std::string& hyperlink) override;
    void AnimateOpen(CCanvas& canvas) override;
    // None for a hyperlink changemark.
    void DrawNoteMarker(CCanvas& canvas, bool suppress) override;
    // The hyperlink flag comes from the element's type, which the factory
    // has applied. The changemark read is plainly filled. Throws
    // CMarkupException::EValid (offset 0) for a saved view whose clip window
    // the native note record would refuse (IsClipWindowSide).
    bool ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping) override;
    // The saved view only with a note.
    void WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                  std::unique_ptr<CPersistNode>& element) override;
    // Hyperlink changemark or changemark.
    void UpdateTypeCode() override;

    // Makes this a hyperlink changemark, which is not kept square.
    void MakeHyperlink();
    bool IsHyperlink() const { return m_isHyperlink; }
    const std::string& Title() const { return m_title; }
    const std::string& Message() const { return m_message; }
    const std::string& Hyperlink() const { return m_hyperlink; }
    // The note's front as last drawn or exported, the bounds for a hyperlink
    // changemark.
    const CDRect& OpenRect() const { return m_openRect; }
    int QueryKey() const { return m_queryKey; }
    void SetQueryKey(int key) { m_queryKey = key; }
    // 0 shows no number.
    unsigned DisplayNumber() const { return m_displayNumber; }
    void SetDisplayNumber(unsigned number) { m_displayNumber = number; }

private:
    // The tool tip a changemark shows on a canvas. Without a note it goes
    // under an id of the changemark's own, which no note number takes; each
    // draw replaces the tool the last one added. Copies and assignment leave
    // both with the object they belong to.
    class CToolTipSlot
    {
    public:
        CToolTipSlot();
        CToolTipSlot(const CToolTipSlot&) : CToolTipSlot() {}
        CToolTipSlot& operator=(const CToolTipSlot&) { return *this; }

        void Show(CCanvas& canvas, int id, const CDRect& rect, const std::string& text);
        int OwnId() const { return m_ownId; }

    private:
        int m_ownId;
        bool m_shown = false;
        int m_shownId = 0;
    };

    void DrawNumber(CCanvas& canvas, const CDRect& box, const CVColor& fill);
    void ExportPdfNumber(std::string& out, double aspect, const CDRect& front, const CDRect& numberBox,
                         const CVColor& fill) const;

    std::string m_title;
    std::string m_message;
    std::string m_hyperlink;
    bool m_isHyperlink = false;
    CDRect m_openRect{CDPoint(0.0, 0.0), CDPoint(0.0, 0.0)};
    int m_queryKey = 0;
    unsigned m_displayNumber = 0;
    CToolTipSlot m_toolTip;
};
