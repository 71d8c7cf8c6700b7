#pragma once

// The round-trip rule of the markup file formats, as one check every kind's
// tests and the readers' fuzz targets share: whatever the system writes reads
// back to the same entity and, after at most one normalisation (such as "-0"
// becoming "0"), writes the same bytes again; a written entity never fails to
// read, and reading never moves or shortens it.
//
//     CKindsPage page(...);
//     EXPECT_EQ(NativeRoundTripFault(entity, page), "");
//
// The copies are made by the page's entity factories, by keyword or type
// code, as the page readers make entities: the page is a kinds page
// (markup_kinds.h) or a markup page.

#include <string>
#include <vector>

class CEntityContainer;
class CMarkupEntityGroup;
class CVectorEntity;

// What the file formats keep of an entity, field by field: the kind, the
// properties, the bounds, the points and the closed flag, an arc's angles,
// the outline a cloud lays out on its bounds (the files keep no arcs, only
// what they follow from), and the note; a changemark's texts; a group's
// layer, turn, scale and members.
class CEntityState
{
public:
    explicit CEntityState(const CVectorEntity& entity);

    // The first field in which the two differ beyond what the files keep of
    // a real (six significant digits; -0 and 0 are one number), described
    // with both values; empty when they agree.
    static std::string Difference(const CEntityState& expected, const CEntityState& actual);

private:
    enum class Kind
    {
        text,
        real,
        // Degrees: whole turns apart are one angle.
        angle,
    };
    struct Field
    {
        std::string name;
        Kind kind = Kind::text;
        double number = 0.0;
        std::string text;
    };
    void Real(std::string name, double value);
    void Angle(std::string name, double degrees);
    void Text(std::string name, std::string value);
    void GroupFields(const CMarkupEntityGroup& group);

    std::vector<Field> m_fields;
};

// Writes the entity's native tag, reads it into a fresh entity of the kind
// its keyword names (on the page, as the page reader would), compares the
// two and writes the copy again. Returns what broke the rule, with the bytes
// concerned, or an empty string. With oneNormalisation the copy may write
// other bytes than the entity once; those must then write themselves again.
std::string NativeRoundTripFault(CVectorEntity& entity, CEntityContainer& page,
                                 bool oneNormalisation = false);

// The same through the structured format's recording persistence: the
// element written, read into a fresh entity of its type code, and written
// again holds the same values, and the bounds and points stay where they
// were. With oneNormalisation the copy may write another element once, its
// bounds differing from the entity's within the precision of the native
// files; the copy must then write itself again.
std::string XmlRoundTripFault(CVectorEntity& entity, CEntityContainer& page, bool oneNormalisation = false);
