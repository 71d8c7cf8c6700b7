// The markup set's entry points of the formats besides the native one: the
// structured format, the DXF export and the plain-text dump. Each file is
// written whole, as the native saves are.

#include "markup_set.h"

#include <cstdio>
#include <ctime>
#include <functional>
#include <locale>
#include <ostream>
#include <sstream>

#include "descriptor_file.h"

namespace
{

// The text the writer makes, in the classic locale, becomes the whole file.
bool SaveWhole(int fd, const std::function<bool(std::ostream&)>& write)
{
    std::ostringstream out(std::ios::out | std::ios::binary);
    out.imbue(std::locale::classic());
    return write(out) && out && ReplaceDescriptorFile(fd, out.view());
}

// The stream's buffer goes out first, so that it lands before the file is
// replaced and not over it.
int FlushedDescriptor(FILE* stream)
{
    return stream != nullptr && std::fflush(stream) == 0 ? fileno(stream) : -1;
}

} // namespace

void CMarkupSet::LoadXml(CMarkupPersist& reader, const std::string& name, std::time_t defaultTime,
                         const char* author, const char* defaultFont)
{
    (void)author;
    NextGeneration();
    if (CMarkupDocument* document = Find(name))
        document->ReadPersist(reader, name, defaultTime, defaultFont);
}

bool CMarkupSet::SaveXmlFd(CMarkupPersist& writer, const std::string& name, int fd)
{
    CMarkupDocument* document = Find(name);
    if (document == nullptr)
        return false;
    const bool modified = document->m_modified;
    const bool unsaved = document->m_unsaved;
    if (SaveWhole(fd, [&](std::ostream& out) { return document->WritePersist(writer, name.c_str(), out); }))
        return true;
    document->m_modified = modified;
    document->m_unsaved = unsaved;
    return false;
}

bool CMarkupSet::SaveDxfFd(const std::string& name, int fd, const COrientedRect& transform, int pageIndex)
{
    CMarkupDocument* document = Find(name);
    return document != nullptr &&
           SaveWhole(fd, [&](std::ostream& out) { return document->WriteDxf(out, transform, pageIndex); });
}

bool CMarkupSet::SaveDxf(const std::string& name, FILE* stream, const COrientedRect& transform, int pageIndex)
{
    return Contains(name) && SaveDxfFd(name, FlushedDescriptor(stream), transform, pageIndex);
}

bool CMarkupSet::SaveTextDumpFd(const std::string& name, int fd)
{
    const CMarkupDocument* document = Find(name);
    return document != nullptr && SaveWhole(fd,
                                            [&](std::ostream& out)
                                            {
                                                document->WriteTextDump(out);
                                                return true;
                                            });
}

bool CMarkupSet::SaveTextDump(const std::string& name, FILE* stream)
{
    return Contains(name) && SaveTextDumpFd(name, FlushedDescriptor(stream));
}
