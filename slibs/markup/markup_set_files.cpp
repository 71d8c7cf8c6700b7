// The markup set's loading and saving in the native format, the only one the
// control's commands reach.

#include "markup_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "descriptor_file.h"
#include "markup_exception.h"
#include "markup_token.h"

namespace
{

// The file of a descriptor a piece at a time, from its start.
struct CDescriptorPieces
{
    int fd;
    off_t at = 0;

    static bool Next(void* context, std::string& more)
    {
        auto* pieces = static_cast<CDescriptorPieces*>(context);
        // A 64 KiB buffer on the stack for each piece.
        char buffer[1 << 16];
        for (;;)
        {
            // pread reads at an explicit offset, so the descriptor's own file offset is not moved.
            const ssize_t count = pread(pieces->fd, buffer, sizeof buffer, pieces->at);
            // An interrupted read is retried. Any other error is reported as an invalid file at
            // offset 0.
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                throw CMarkupException::EValid(0);
            more.append(buffer, static_cast<size_t>(count));
            pieces->at += count;
            // A read of 0 bytes, at end of file, returns false to tell the reader there is no more
            // input.
            return count > 0;
        }
    }
};

} // namespace

void CMarkupSet::LoadFd(const std::string& name, int fd, const char* author, const char* defaultFont, bool daf)
{
    // Bumped before the lookup, so even a name the set does not hold changes the generation.
    NextGeneration();
    CMarkupDocument* document = Find(name);
    if (document == nullptr)
        return;
    CMarkupReadObserver* const observer = m_readObserver;
    // Runs exactly once on either path. It detaches the observer from the document before
    // reporting how the read ended.
    const auto ended = [document, observer](bool whole)
    {
        document->m_readObserver = nullptr;
        if (observer != nullptr)
            observer->ReadEnded(whole);
    };
    try
    {
        struct stat status = {};
        // The file's modification time is kept to stand in for missing times.
        if (fstat(fd, &status) != 0)
            throw CMarkupException::EValid(0);
        if (daf)
        {
            std::string contents;
            // A DAF file is read whole into memory. No observer is attached on this path, so only
            // ReadEnded is reported.
            if (!ReadDescriptorFile(fd, contents))
                throw CMarkupException::EValid(0);
            std::istringstream in(std::move(contents), std::ios::in | std::ios::binary);
            document->ReadDaf(in, status.st_mtime, author, defaultFont);
        }
        else
        {
            // Read as it comes: a large file is never held whole beside its
            // entities.
            document->m_readObserver = observer;
            CDescriptorPieces pieces{fd};
            CMarkupBytes in(&CDescriptorPieces::Next, &pieces);
            document->ReadMrk(in, status.st_mtime, author, defaultFont);
        }
    }
    catch (...)
    {
        ended(false);
        // The exception is rethrown after the observer learns that the read did not finish.
        throw;
    }
    ended(true);
}

void CMarkupSet::Load(const std::string& name, FILE* stream, const char* author, const char* defaultFont, bool daf)
{
    if (stream != nullptr)
        LoadFd(name, fileno(stream), author, defaultFont, daf);
}

bool CMarkupSet::SaveMrkFd(const std::string& name, int fd)
{
    CMarkupDocument* document = Find(name);
    if (document == nullptr)
        return false;
    // Captured before writing, so the document's flags can be put back when the file cannot be
    // replaced.
    const bool modified = document->m_modified;
    const bool unsaved = document->m_unsaved;
    std::ostringstream out(std::ios::out | std::ios::binary);
    document->WriteMrk(out);
    // The whole document is serialised in memory first, so the file is touched only by the
    // replace.
    if (ReplaceDescriptorFile(fd, out.view()))
        return true;
    document->m_modified = modified;
    document->m_unsaved = unsaved;
    return false;
}

bool CMarkupSet::SaveMrk(const std::string& name, FILE* stream)
{
    // Nothing is saved when the stream is null, the name is not held here, or the flush fails.
    if (stream == nullptr || !Contains(name) || std::fflush(stream) != 0)
        return false;
    return SaveMrkFd(name, fileno(stream));
}
