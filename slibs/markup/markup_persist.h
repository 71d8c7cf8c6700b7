#pragma once

// The persistence interface between the markup model and a structured markup
// format (a tree of named elements). The model drives it from both ends: to
// import it calls the readers, which hand back element handles and fill their
// out-parameters; to export it calls the writers, which create elements under
// a parent and hand back their handles. The format never sees the model's
// classes, only plain values; the model never sees the file's syntax.
//
// Every default does nothing: readers answer false or no handle, writers
// answer false or no handle, the End operations do nothing. So an object of
// the bare interface reads nothing and writes nothing.
//
// Handles are owned by the caller, who releases children before parents.
// Entity kinds are passed as their MarkupEntityType codes.

#include "point_rect.h"

#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CEntityNote;

// One element of the structured document; only an implementation makes them.
class CPersistNode
{
public:
    CPersistNode() = default;
    virtual ~CPersistNode() = default;
    CPersistNode(const CPersistNode&) = delete;
    CPersistNode& operator=(const CPersistNode&) = delete;
};

using CPersistNodePtr = std::unique_ptr<CPersistNode>;

class CMarkupPersist
{
public:
    CMarkupPersist() = default;
    virtual ~CMarkupPersist() = default;
    CMarkupPersist(const CMarkupPersist&) = delete;
    CMarkupPersist& operator=(const CMarkupPersist&) = delete;

    // Readers.
    virtual CPersistNodePtr OpenRead(const std::string& path);
    virtual bool ReadHeader(CPersistNode& root, int& major, int& minor, int& revision, unsigned& cookie,
                            std::string& language, std::string& region);
    virtual CPersistNodePtr ReadLayerTable(CPersistNode& root, int& count, int& currentLayer);
    virtual bool ReadLayerEntry(CPersistNode& table, int index, std::string& name, std::string& author,
                                bool& visible, std::time_t& time);
    virtual CPersistNodePtr ReadPalette(CPersistNode& root, int& count);
    virtual bool ReadPaletteEntry(CPersistNode& palette, int index, int& red, int& green, int& blue);
    virtual CPersistNodePtr ReadPages(CPersistNode& root, int& count);
    virtual CPersistNodePtr ReadPage(CPersistNode& pages, int index);
    // The entity after the previous one (the first for none); none after the last.
    virtual CPersistNodePtr ReadNextEntity(CPersistNode& page, const CPersistNode* previous, int& typeCode);
    virtual bool ReadEntityAttributes(CPersistNode& entity, int& colour, double& lineWidth, int& lineStyle,
                                      int& layer, std::time_t& time, std::string& author);
    virtual bool ReadExtents(CPersistNode& entity, double& left, double& bottom, double& right, double& top);
    virtual bool ReadFillType(CPersistNode& entity, bool& filled, bool& hide, bool& highlight);
    // Appends the stored points to the list, in order.
    virtual bool ReadPointList(CPersistNode& entity, std::vector<CDPoint>& points);
    virtual bool ReadArrows(CPersistNode& entity, int& arrowType, int& arrowEnds);
    virtual bool ReadSweep(CPersistNode& entity, double& beginAngle, double& endAngle);
    virtual bool ReadTextAttributes(CPersistNode& entity, int& colour, int& layer, std::time_t& time,
                                    std::string& author, double& orientation, bool& italic, bool& bold,
                                    bool& opaqueBox, double& charHeight, std::string& font);
    virtual bool ReadPoint(CPersistNode& entity, double& x, double& y);
    virtual CPersistNodePtr ReadTextLines(CPersistNode& entity, int& count);
    // From a text-line list, or from the entity itself for a single text.
    virtual bool ReadString(CPersistNode& lines, int index, std::string& text);
    virtual bool ReadSavedView(CPersistNode& entity, CEntityNote& note);
    virtual bool ReadNote(CPersistNode& entity, std::string& title, std::string& message,
                          std::string& hyperlink);

    // Writers.
    virtual CPersistNodePtr CreateDocument(const std::string& name, std::ostream& out);
    // Writes the whole document to the stream given to CreateDocument.
    virtual void WriteDocument(CPersistNode& root);
    virtual bool WriteHeader(CPersistNode& root, int major, int minor, int revision, unsigned cookie,
                             const std::string& language, const std::string& region);
    virtual CPersistNodePtr WriteLayerTable(CPersistNode& root, int count, int currentLayer);
    virtual bool WriteLayerEntry(CPersistNode& table, int index, const std::string& name,
                                 const std::string& author, bool visible, std::time_t time);
    virtual void EndLayerTable(CPersistNode& table);
    virtual CPersistNodePtr WritePalette(CPersistNode& root, int count);
    virtual bool WritePaletteEntry(CPersistNode& palette, int index, int red, int green, int blue);
    virtual void EndPalette(CPersistNode& palette);
    virtual CPersistNodePtr WritePages(CPersistNode& root, int count);
    virtual CPersistNodePtr WritePage(CPersistNode& pages, int index);
    virtual void EndPages(CPersistNode& pages);
    virtual void EndPage(CPersistNode& page);
    virtual CPersistNodePtr WriteEntities(CPersistNode& page);
    virtual void EndEntities(CPersistNode& entities);
    // Creates the entity after the previously written one (none for the first).
    virtual CPersistNodePtr WriteEntity(CPersistNode& entities, const CPersistNode* previous, int typeCode);
    virtual void EndEntity(CPersistNode& entity);
    virtual bool WriteEntityAttributes(CPersistNode& entity, int colour, double lineWidth, int lineStyle,
                                       int layer, std::time_t time, const std::string& author);
    virtual bool WriteExtents(CPersistNode& entity, double left, double bottom, double right, double top);
    virtual bool WriteFillType(CPersistNode& entity, bool filled, bool hide, bool highlight);
    virtual bool WritePointList(CPersistNode& entity, const std::vector<CDPoint>& points);
    virtual bool WriteArrows(CPersistNode& entity, int arrowType, int arrowEnds);
    virtual bool WriteSweep(CPersistNode& entity, double beginAngle, double endAngle);
    virtual bool WriteTextAttributes(CPersistNode& entity, int colour, int layer, std::time_t time,
                                     const std::string& author, double orientation, bool italic, bool bold,
                                     bool opaqueBox, double charHeight, const std::string& font);
    virtual bool WritePoint(CPersistNode& entity, double x, double y);
    virtual CPersistNodePtr WriteTextLines(CPersistNode& entity, int count);
    virtual void EndTextLines(CPersistNode& lines);
    // To a text-line list, or to the entity itself for a single text.
    virtual bool WriteString(CPersistNode& lines, const std::string& text);
    virtual bool WriteSavedView(CPersistNode& entity, const CEntityNote& note);
    virtual bool WriteNote(CPersistNode& entity, std::string title, std::string message,
                           std::string hyperlink);
};
