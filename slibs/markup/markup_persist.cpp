/*
 * Gives every reader and writer of the persistence interface a default that yields nothing:
 * readers return false or a null handle and leave their out-parameters unwritten, writers return
 * false or a null handle, and WriteDocument and the End operations do nothing. A format derives
 * from CMarkupPersist and overrides the operations it supports; any it leaves alone behaves as
 * absent. Callers therefore must check each result, since an out-parameter still holds whatever
 * the caller put there when a default answers.
 */
#include "markup_persist.h"

// The null handle means no document root, so no other reader gets a node to start from.
CPersistNodePtr CMarkupPersist::OpenRead(const std::string&)
{
    return nullptr;
}

// Returning false leaves major, minor, revision, cookie, language and region as the caller set
// them.
bool CMarkupPersist::ReadHeader(CPersistNode&, int&, int&, int&, unsigned&, std::string&, std::string&)
{
    return false;
}

CPersistNodePtr CMarkupPersist::ReadLayerTable(CPersistNode&, int&, int&)
{
    return nullptr;
}

bool CMarkupPersist::ReadLayerEntry(CPersistNode&, int, std::string&, std::string&, bool&, std::time_t&)
{
    return false;
}

CPersistNodePtr CMarkupPersist::ReadPalette(CPersistNode&, int&)
{
    return nullptr;
}

bool CMarkupPersist::ReadPaletteEntry(CPersistNode&, int, int&, int&, int&)
{
    return false;
}

CPersistNodePtr CMarkupPersist::ReadPages(CPersistNode&, int&)
{
    return nullptr;
}

CPersistNodePtr CMarkupPersist::ReadPage(CPersistNode&, int)
{
    return nullptr;
}

// A null handle is also how a format marks the end of a page's entities, so the default makes
// every page look empty; typeCode is not written.
CPersistNodePtr CMarkupPersist::ReadNextEntity(CPersistNode&, const CPersistNode*, int&)
{
    return nullptr;
}

// Every attribute out-parameter stays untouched, so values the caller set beforehand survive.
bool CMarkupPersist::ReadEntityAttributes(CPersistNode&, int&, double&, int&, int&, std::time_t&,
                                          std::string&)
{
    return false;
}

bool CMarkupPersist::ReadExtents(CPersistNode&, double&, double&, double&, double&)
{
    return false;
}

bool CMarkupPersist::ReadFillType(CPersistNode&, bool&, bool&, bool&)
{
    return false;
}

// Nothing is appended, so the caller's list keeps its length.
bool CMarkupPersist::ReadPointList(CPersistNode&, std::vector<CDPoint>&)
{
    return false;
}

bool CMarkupPersist::ReadArrows(CPersistNode&, int&, int&)
{
    return false;
}

bool CMarkupPersist::ReadSweep(CPersistNode&, double&, double&)
{
    return false;
}

bool CMarkupPersist::ReadTextAttributes(CPersistNode&, int&, int&, std::time_t&, std::string&, double&, bool&,
                                        bool&, bool&, double&, std::string&)
{
    return false;
}

bool CMarkupPersist::ReadPoint(CPersistNode&, double&, double&)
{
    return false;
}

CPersistNodePtr CMarkupPersist::ReadTextLines(CPersistNode&, int&)
{
    return nullptr;
}

// text is left as passed in.
bool CMarkupPersist::ReadString(CPersistNode&, int, std::string&)
{
    return false;
}

bool CMarkupPersist::ReadSavedView(CPersistNode&, CEntityNote&)
{
    return false;
}

bool CMarkupPersist::ReadNote(CPersistNode&, std::string&, std::string&, std::string&)
{
    return false;
}

// Nothing is written to out, and with no root handle there is nothing for WriteDocument to finish.
CPersistNodePtr CMarkupPersist::CreateDocument(const std::string&, std::ostream&)
{
    return nullptr;
}

// Does nothing; output reaches the stream only in a format that overrides it.
void CMarkupPersist::WriteDocument(CPersistNode&) {}

bool CMarkupPersist::WriteHeader(CPersistNode&, int, int, int, unsigned, const std::string&,
                                 const std::string&)
{
    return false;
}

CPersistNodePtr CMarkupPersist::WriteLayerTable(CPersistNode&, int, int)
{
    return nullptr;
}

bool CMarkupPersist::WriteLayerEntry(CPersistNode&, int, const std::string&, const std::string&, bool,
                                     std::time_t)
{
    return false;
}

// Empty here; in the interface each End operation takes the handle its matching Write operation
// returned.
void CMarkupPersist::EndLayerTable(CPersistNode&) {}

CPersistNodePtr CMarkupPersist::WritePalette(CPersistNode&, int)
{
    return nullptr;
}

bool CMarkupPersist::WritePaletteEntry(CPersistNode&, int, int, int, int)
{
    return false;
}

void CMarkupPersist::EndPalette(CPersistNode&) {}

CPersistNodePtr CMarkupPersist::WritePages(CPersistNode&, int)
{
    return nullptr;
}

CPersistNodePtr CMarkupPersist::WritePage(CPersistNode&, int)
{
    return nullptr;
}

void CMarkupPersist::EndPages(CPersistNode&) {}

void CMarkupPersist::EndPage(CPersistNode&) {}

CPersistNodePtr CMarkupPersist::WriteEntities(CPersistNode&)
{
    return nullptr;
}

void CMarkupPersist::EndEntities(CPersistNode&) {}

// previous is ignored here; the interface uses it to place the new entity after the last one
// written.
CPersistNodePtr CMarkupPersist::WriteEntity(CPersistNode&, const CPersistNode*, int)
{
    return nullptr;
}

void CMarkupPersist::EndEntity(CPersistNode&) {}

bool CMarkupPersist::WriteEntityAttributes(CPersistNode&, int, double, int, int, std::time_t,
                                           const std::string&)
{
    return false;
}

bool CMarkupPersist::WriteExtents(CPersistNode&, double, double, double, double)
{
    return false;
}

bool CMarkupPersist::WriteFillType(CPersistNode&, bool, bool, bool)
{
    return false;
}

bool CMarkupPersist::WritePointList(CPersistNode&, const std::vector<CDPoint>&)
{
    return false;
}

bool CMarkupPersist::WriteArrows(CPersistNode&, int, int)
{
    return false;
}

bool CMarkupPersist::WriteSweep(CPersistNode&, double, double)
{
    return false;
}

bool CMarkupPersist::WriteTextAttributes(CPersistNode&, int, int, std::time_t, const std::string&, double,
                                         bool, bool, bool, double, const std::string&)
{
    return false;
}

bool CMarkupPersist::WritePoint(CPersistNode&, double, double)
{
    return false;
}

CPersistNodePtr CMarkupPersist::WriteTextLines(CPersistNode&, int)
{
    return nullptr;
}

void CMarkupPersist::EndTextLines(CPersistNode&) {}

bool CMarkupPersist::WriteString(CPersistNode&, const std::string&)
{
    return false;
}

bool CMarkupPersist::WriteSavedView(CPersistNode&, const CEntityNote&)
{
    return false;
}

// Unlike the other writers, the three texts are taken by value; the default ignores them.
bool CMarkupPersist::WriteNote(CPersistNode&, std::string, std::string, std::string)
{
    return false;
}
