// The file object: its name (a file, or a sheet of a package), the default
// stream actions, open and close, and the pass over the opcodes.

#include "w2d_parser_p.h"
#include "whip_p.h"

#include <standin_names.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

namespace
{

// Guards g_limits; every read and write of the limits goes through StandInWhipGetLimits or
// StandInWhipSetLimits under this lock.
std::mutex g_limitsLock;
// Each CW2dFileState copies these limits when it is built, so a change here reaches only files
// opened afterwards, not a pass already running.
StandInWhipLimits g_limits;

// Guards g_keptPackage, the one process-wide slot for a package held between opens.
std::mutex g_keptLock;
// Holds at most one package; each StandInWhipKeepPackage call replaces it, and passing null
// empties it.
std::shared_ptr<CDwfPackage> g_keptPackage;

// The default action for every kind of object: it looks at nothing and reports success, so a pass
// runs through a file even when no caller action is set.
template <typename Object> WT_Result Accept(Object&, WT_File&)
{
    return WT_Result_Success;
}

// True only when stat succeeds and the path is a regular file; a missing path, a directory or a
// device gives false. The name goes through StandInNameToFileSystem first, as in default_open.
bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(StandInNameToFileSystem(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Compares every limit field. Kept packages and kept passes are reused only when this holds, so a
// package or pass read under other limits is never handed to a file with different ones.
bool SameLimits(const StandInWhipLimits& a, const StandInWhipLimits& b)
{
    return a.maxPackageBytes == b.maxPackageBytes && a.maxEntryBytes == b.maxEntryBytes &&
           a.maxInflatedBytes == b.maxInflatedBytes && a.maxNesting == b.maxNesting &&
           a.maxStringLength == b.maxStringLength && a.maxPoints == b.maxPoints &&
           a.maxRasterBytes == b.maxRasterBytes && a.maxKeptBytes == b.maxKeptBytes &&
           a.maxXmlEntryBytes == b.maxXmlEntryBytes && a.maxXmlBytes == b.maxXmlBytes &&
           a.maxXmlNesting == b.maxXmlNesting;
}

} // namespace

namespace
{

// Only a regular file gets an identity with known set. It records device, inode, size and
// modification time to the nanosecond, so rewriting the file in place, or replacing it under the
// same name, changes at least one field.
CFileIdentity IdentityOf(const struct stat& info)
{
    CFileIdentity identity;
    // A pipe, socket or directory stays unknown and so can never be matched against a package or
    // kept pass.
    if (!S_ISREG(info.st_mode))
        return identity;
    identity.known = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.seconds = info.st_mtim.tv_sec;
    identity.nanoseconds = info.st_mtim.tv_nsec;
    return identity;
}

} // namespace

// An empty name or a failed stat gives the default identity, with known false.
CFileIdentity CFileIdentity::Of(const std::string& path)
{
    struct stat info;
    if (path.empty() || stat(StandInNameToFileSystem(path).c_str(), &info) != 0)
        return {};
    return IdentityOf(info);
}

// A negative descriptor or a failed fstat gives the unknown identity. A descriptor held open still
// names the same inode after the path is renamed or unlinked.
CFileIdentity CFileIdentity::Of(int descriptor)
{
    struct stat info;
    if (descriptor < 0 || fstat(descriptor, &info) != 0)
        return {};
    return IdentityOf(info);
}

// known is compared like any other field, so two unknown identities with equal fields compare
// equal; every caller that reuses data therefore checks known first.
bool CFileIdentity::operator==(const CFileIdentity& other) const
{
    return known == other.known && device == other.device && inode == other.inode && size == other.size &&
           seconds == other.seconds && nanoseconds == other.nanoseconds;
}

namespace
{

// The package may stand for the named file as it is now: the file it was
// read from, unchanged, by whichever name (a link, or the path of a
// descriptor held open).
bool Fits(const CDwfPackage& package, const CFileIdentity& identity, const StandInWhipLimits& limits)
{
    // package.m_identity.known is tested first because two unknown identities compare equal, and
    // an unknown package must never count as standing for any file.
    return package.m_identity.known && package.m_identity == identity && SameLimits(package.Limits(), limits);
}

} // namespace

// Returns a copy taken under the lock, so the caller sees one consistent set even while another
// thread sets new limits.
StandInWhipLimits StandInWhipGetLimits()
{
    std::lock_guard<std::mutex> lock(g_limitsLock);
    return g_limits;
}

// Replaces the whole set at once; open files keep the copy they took when they were opened.
void StandInWhipSetLimits(const StandInWhipLimits& limits)
{
    std::lock_guard<std::mutex> lock(g_limitsLock);
    g_limits = limits;
}

// Checks the fixed 12-byte header shape: '(' at 0, a tag of "DWF" or "W2D" at 1 to 3, " V" at 4
// and 5, two digits, '.', two digits and ')' at 11. major and minor are written only when every
// check passes.
bool ParseStreamHeader(const uint8_t* bytes, size_t size, int& major, int& minor)
{
    if (size < 12 || bytes[0] != '(' || bytes[4] != ' ' || bytes[5] != 'V' || bytes[8] != '.' || bytes[11] != ')')
        return false;
    if (std::memcmp(bytes + 1, "DWF", 3) != 0 && std::memcmp(bytes + 1, "W2D", 3) != 0)
        return false;
    // Positions 6, 7, 9 and 10 hold the four version digits; any other character rejects the
    // header.
    for (int i : {6, 7, 9, 10})
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
    // For "(W2D V06.01)" the digits "06" give major 6 and "01" give minor 1, which
    // decimal_revision reports as 601.
    major = (bytes[6] - '0') * 10 + (bytes[7] - '0');
    minor = (bytes[9] - '0') * 10 + (bytes[10] - '0');
    return true;
}

// ---- WT_File ----

WT_File::WT_File()
    : m_streamOpen(default_open), m_streamClose(default_close), m_streamRead(default_read),
      m_streamSeek(default_seek), m_colorMapAction(Accept<WT_Color_Map>), m_layerAction(Accept<WT_Layer>),
      m_outlineEllipseAction(Accept<WT_Outline_Ellipse>), m_polylineAction(Accept<WT_Polyline>),
      m_polytriangleAction(Accept<WT_Polytriangle>), m_viewAction(Accept<WT_View>), m_unitsAction(Accept<WT_Units>),
      m_lineStyleAction(Accept<WT_Line_Style>), m_linePatternAction(Accept<WT_Line_Pattern>),
      m_textAction(Accept<WT_Text>), m_imageAction(Accept<WT_Image>),
      m_pngGroup4ImageAction(Accept<WT_PNG_Group4_Image>)
{
}

// close does nothing when the file is not open, so destroying a file that was never opened is
// harmless.
WT_File::~WT_File()
{
    close();
}

WT_Result WT_File::set_filename(const char* name)
{
    // A null name is treated as an empty one, which names neither a file nor an entry.
    std::string full = name ? name : "";
    // Cleared first so an entry chosen by an earlier name never carries over to this one.
    m_member.clear();
    m_filename = WT_String(full);
    // Only a name ending in ')' may name a package's entry: no other asks
    // the file system.
    if (full.empty() || full.back() != ')')
        return WT_Result_Success;
    // The file read from its descriptor, by the name it was given then.
    const std::string& source = m_sourceDescriptor >= 0 ? m_sourceName : std::string();
    // When reading from a descriptor, "source(entry)" is split against the given source name
    // without asking the file system. The size test requires at least one character between the
    // parentheses: source "a.dwf" and full "a.dwf(x)" give size 8 > 7, so the member is "x".
    if (!source.empty() && full.size() > source.size() + 2 && full.compare(0, source.size(), source) == 0 &&
        full[source.size()] == '(')
    {
        m_filename = WT_String(source);
        // Starts after the '(' and drops both parentheses from the length.
        m_member = full.substr(source.size() + 1, full.size() - source.size() - 2);
        return WT_Result_Success;
    }
    // A whole name that is the source itself, or an existing regular file, is taken as it stands
    // even though it ends in ')'.
    if (full == source || IsRegularFile(full))
        return WT_Result_Success;
    // package(entry): the entry's name may hold '(' and '\', so the split is
    // at the first '(' whose left part is a file.
    for (size_t open = full.find('('); open != std::string::npos; open = full.find('(', open + 1))
    {
        // For "d(1).dwf(s(2))", the prefix "d" is tried first and is not a file. The prefix
        // "d(1).dwf" is a file, so the member becomes "s(2)". When no prefix is a file, the name
        // stays whole and the member stays empty.
        std::string package = full.substr(0, open);
        if (!package.empty() && IsRegularFile(package))
        {
            m_filename = WT_String(package);
            // The length full.size() - open - 2 leaves out the '(' at open and the final ')'.
            m_member = full.substr(open + 1, full.size() - open - 2);
            break;
        }
    }
    // Always succeeds; a name that matches nothing fails later, when open cannot open it.
    return WT_Result_Success;
}

WT_Result WT_File::set_file_mode(int mode)
{
    // Stored only; open is the one place that checks it.
    m_mode = mode;
    return WT_Result_Success;
}

WT_Result WT_File::open()
{
    // Closing first releases the stream of any earlier open. The new state then takes the current
    // limits.
    close();
    m_state = std::make_unique<CW2dFileState>(*this);
    // Failing through Fail records the message that StandInWhipMessage returns. m_isOpen stays
    // false, so process_next_object reports a file open error.
    if (m_mode != File_Read)
        return m_state->Fail({WT_Result_File_Open_Error, "the file is not set to be read"});
    // Set before Open so a later close still calls the stream close action when Open fails after
    // the stream was opened.
    m_isOpen = true;
    return m_state->Open();
}

// m_state is kept, so the message, sheets and entry can still be queried after close; only the
// parser and input are released.
WT_Result WT_File::close()
{
    if (!m_isOpen)
        return WT_Result_Success;
    m_isOpen = false;
    // Read before anything is reset. A file served from a shared package or a kept pass never ran
    // the stream open action, so its close action is not called either.
    bool opened = m_state && m_state->m_streamOpened;
    if (m_state)
    {
        m_state->m_parser.reset();
        m_state->m_input.reset();
    }
    if (opened && m_streamClose)
        return m_streamClose(*this);
    return WT_Result_Success;
}

WT_Result WT_File::process_next_object()
{
    if (!m_isOpen || !m_state)
        return WT_Result_File_Open_Error;
    return m_state->ProcessNext();
}

int WT_File::decimal_revision() const
{
    // Returns major * 100 + minor, for example 601 for version 06.01, and 0 before the first open.
    return m_state ? m_state->m_major * 100 + m_state->m_minor : 0;
}

const WT_Rendition& WT_File::rendition() const
{
    // A shared empty rendition is returned when the file has no state, so callers always get a
    // valid reference.
    static const WT_Rendition kNone;
    return m_state ? m_state->m_rendition : kNone;
}

WT_Result WT_File::default_open(WT_File& file)
{
    const char* name = file.filename().ascii();
    // Opens the file name in binary mode; a null name gives a file open error without touching the
    // file system.
    FILE* stream = name ? std::fopen(StandInNameToFileSystem(name).c_str(), "rb") : nullptr;
    if (stream == nullptr)
        return WT_Result_File_Open_Error;
    // The FILE pointer is the user data that default_read, default_seek and default_close use.
    file.set_stream_user_data(stream);
    return WT_Result_Success;
}

WT_Result WT_File::default_close(WT_File& file)
{
    // Nulls the user data after closing, so a second close does nothing.
    if (FILE* stream = static_cast<FILE*>(file.stream_user_data()))
        std::fclose(stream);
    file.set_stream_user_data(nullptr);
    return WT_Result_Success;
}

WT_Result WT_File::default_read(WT_File& file, int desired, int& bytesRead, void* buffer)
{
    // Zeroed first so every failure path reports no bytes read.
    bytesRead = 0;
    FILE* stream = static_cast<FILE*>(file.stream_user_data());
    if (stream == nullptr || desired < 0)
        return WT_Result_File_Open_Error;
    // At the end, the first fread returns 0 and sets the end flag, so that call reports
    // Waiting_For_Data. The next call sees feof and reports End_Of_File_Error.
    if (std::feof(stream))
        return WT_Result_End_Of_File_Error;
    bytesRead = int(std::fread(buffer, 1, size_t(desired), stream));
    return bytesRead == 0 ? WT_Result_Waiting_For_Data : WT_Result_Success;
}

WT_Result WT_File::default_seek(WT_File& file, int distance, int& amountSeeked)
{
    FILE* stream = static_cast<FILE*>(file.stream_user_data());
    // Seeks relative to the current position; on failure the call reports that it moved nothing.
    if (stream == nullptr || std::fseek(stream, distance, SEEK_CUR) != 0)
    {
        amountSeeked = 0;
        return WT_Result_End_Of_File_Error;
    }
    amountSeeked = distance;
    return WT_Result_Success;
}

// ---- the state of an open file ----

CW2dFileState::CW2dFileState(WT_File& file) : m_file(file), m_limits(StandInWhipGetLimits())
{
    // m_raw reads through the file's stream actions until SetMemory gives it bytes in memory.
    m_raw.Attach(file);
}

CW2dFileState::~CW2dFileState() = default;

// The result becomes m_final, and ProcessNext returns it on every later call without reading
// again.
WT_Result CW2dFileState::Fail(const CWhipError& error)
{
    m_message = error.message;
    m_final = error.result;
    return error.result;
}

WT_Result CW2dFileState::Open()
{
    try
    {
        // A package read before is read from memory, when the file is still
        // the one it was read from.
        const std::string name = m_file.filename().ascii() ? m_file.filename().ascii() : "";
        // Taken before any read so both checks below compare the file as it is now.
        const CFileIdentity identity = Identity(name);
        // A file still what it was when its pass was kept hands out what the
        // pass kept, without being read.
        if (const std::shared_ptr<CW2dKeptPass>& replay = m_file.m_replayPass;
            Replayable(replay.get()) && !replay->package && replay->identity.known && replay->path == name &&
            replay->identity == identity)
            return StartReplay();
        // A package handed in by StandInWhipUsePackage is used only when it was read from this
        // unchanged file under equal limits; the file itself is not opened.
        if (std::shared_ptr<CDwfPackage> shared = m_file.m_usePackage;
            shared && Fits(*shared, identity, m_limits))
        {
            m_isPackage = true;
            m_package = std::move(shared);
            // False means either a failure, with m_final set, or a replay that has started, with
            // m_replay set and success returned.
            if (!ReadPackageEntry())
                return m_replay ? WT_Result_Success : m_final;
            return StartParser();
        }

        // A null open action is treated as a failure to open.
        WT_Stream_Open_Action open = m_file.stream_open_action();
        WT_Result opened = open ? open(m_file) : WT_Result_File_Open_Error;
        if (opened != WT_Result_Success)
            return Fail({opened, "cannot open " + std::string(m_file.filename().ascii())});
        m_streamOpened = true;

        // Holds up to 14 bytes: the 12-byte header plus two more to look for a zip signature.
        size_t held = m_raw.HoldFromStart(14);
        if (!ParseStreamHeader(m_raw.m_buffer.data(), held, m_major, m_minor))
            return Fail({WT_Result_Corrupt_File_Error, "not a DWF or W2D file: no (DWF Vnn.nn) header"});
        // A package needs a "(DWF" header of major 6 or more followed by "PK". A W2D header, or an
        // older DWF, is read as a plain stream.
        m_isPackage = held >= 14 && m_raw.m_buffer[12] == 'P' && m_raw.m_buffer[13] == 'K' &&
                      std::memcmp(m_raw.m_buffer.data(), "(DWF", 4) == 0 && m_major >= 6;
        // A plain stream has no entries, so a name that asked for one fails here.
        if (!m_isPackage && !m_file.m_member.empty())
            return Fail({WT_Result_File_Open_Error, "not a DWF package, so it has no entry " + m_file.m_member});
        if (!m_isPackage)
        {
            // A stream (no file) whose bytes are all those of the kept pass
            // hands out its objects again. Its bytes are held to see; a read
            // that fails meanwhile fails where the parser comes to it.
            if (const std::shared_ptr<CW2dKeptPass>& replay = m_file.m_replayPass;
                Replayable(replay.get()) && replay->hasBytes)
            {
                // Holding one byte more than the kept size makes a longer stream fail ReplayFits.
                // With 100 kept bytes, a 101-byte stream holds m_end 101, which is not 100.
                const size_t size = replay->bytes.size();
                if (m_raw.HoldFromStartQuietly(size + 1) && ReplayFits(m_raw.m_buffer.data(), m_raw.m_end))
                    return StartReplay();
            }
            else if (m_file.m_keepPass && !m_file.m_replayPass)
            {
                // A new pass is kept only when no replay pass was set. A replayable byte pass that
                // does not fit therefore starts no keeping of its own.
                m_keeping = std::make_shared<CW2dKeptPass>();
                if (identity.known)
                {
                    // A file is known again by what it is, not by its bytes.
                    m_keeping->path = name;
                    m_keeping->identity = identity;
                }
                else
                {
                    // Bytes already held start the copy; the vector handed to CopyInto is later
                    // detached by CopyInto(nullptr) in EndKeptSteps and EndKeeping.
                    m_keeping->hasBytes = true;
                    m_keeping->bytes.assign(m_raw.m_buffer.begin(), m_raw.m_buffer.begin() + m_raw.m_end);
                    m_raw.CopyInto(&m_keeping->bytes);
                }
            }
        }
        if (m_isPackage)
        {
            m_package = std::make_shared<CDwfPackage>();
            // The whole file is taken into memory, bounded by maxPackageBytes and given the known
            // size.
            m_package->Open(m_raw.TakeAll(m_limits.maxPackageBytes, identity.size), m_limits);
            // Shared only when the file stayed what it was while it was read.
            if (identity.known && identity == Identity(name))
            {
                m_package->m_path = name;
                m_package->m_identity = identity;
            }
        }
        if (m_isPackage && !ReadPackageEntry())
            return m_replay ? WT_Result_Success : m_final;
        return StartParser();
    }
    catch (const CWhipError& error)
    {
        return Fail(error);
    }
    catch (const std::bad_alloc&)
    {
        return Fail({WT_Result_Out_Of_Memory_Error, "out of memory"});
    }
}

CFileIdentity CW2dFileState::Identity(const std::string& name) const
{
    // A name equal to the source name is identified through the held descriptor, which still works
    // after the path is renamed or removed.
    return m_file.m_sourceDescriptor >= 0 && name == m_file.m_sourceName
               ? CFileIdentity::Of(m_file.m_sourceDescriptor)
               : CFileIdentity::Of(name);
}

bool CW2dFileState::ReadPackageEntry()
{
    // False too when the entry's objects are handed out again: the open is
    // done, with m_final unset.
    m_sheets = m_package->Sheets();
    m_inflated = m_package->ListingInflated();
    // A named member wins; otherwise the first sheet is used, and a package with no sheet fails.
    if (!m_file.m_member.empty())
        m_entry = m_file.m_member;
    else if (!m_sheets.empty())
        m_entry = m_sheets.front().entry;
    else
    {
        Fail({WT_Result_Corrupt_File_Error, "the package has no sheet"});
        return false;
    }
    const std::shared_ptr<CW2dKeptPass>& replay = m_file.m_replayPass;
    const bool replayable = Replayable(replay.get());
    // The same entry of a package read from the same file, unchanged.
    const auto samePackage = [&]
    {
        const CDwfPackage* kept = replay->package.get();
        return kept == m_package.get() ||
               (kept && kept->m_identity.known && m_package->m_identity.known &&
                kept->m_path == m_package->m_path && kept->m_identity == m_package->m_identity);
    };
    // A replay of the same entry needs no reading or inflating of the entry.
    if (replayable && replay->package && samePackage() && replay->entry == m_entry)
    {
        // The same entry of the same package in memory: the same bytes.
        m_major = replay->major;
        m_minor = replay->minor;
        StartReplay();
        return false;
    }
    // A missing entry the caller named is an open error; a default sheet that cannot be read is a
    // corrupt file.
    CBytes stream = m_package->ReadEntry(m_entry, m_inflated,
                                                       m_file.m_member.empty() ? WT_Result_Corrupt_File_Error
                                                                               : WT_Result_File_Open_Error);
    // A pass kept as bytes replays when the inflated entry matches it byte for byte.
    if (replayable && replay->hasBytes && ReplayFits(stream.data(), stream.size()))
    {
        m_raw.SetMemory(std::move(stream));
        StartReplay();
        return false;
    }
    if (!ParseStreamHeader(stream.data(), stream.size(), m_major, m_minor))
    {
        Fail({WT_Result_Corrupt_File_Error, "the entry " + m_entry + " is no W2D stream"});
        return false;
    }
    // An entry whose header is followed by "PK" is refused rather than opened as a nested package.
    if (stream.size() >= 14 && stream[12] == 'P' && stream[13] == 'K')
    {
        Fail({WT_Result_Corrupt_File_Error, "the entry " + m_entry + " is a package inside a package"});
        return false;
    }
    m_raw.SetMemory(std::move(stream));
    return true;
}

WT_Result CW2dFileState::StartParser()
{
    // A package's entry is kept whole when the pass ends.
    if (m_file.m_keepPass && !m_file.m_replayPass && !m_keeping && m_raw.Memory())
        m_keeping = std::make_shared<CW2dKeptPass>();
    // Major 7 or above is refused; version 07.00 gives "version 07.00 is newer than this reader
    // (06.xx)".
    if (m_major > 6)
    {
        char text[96];
        std::snprintf(text, sizeof(text), "version %02d.%02d is newer than this reader (06.xx)", m_major,
                      m_minor);
        return Fail({WT_Result_Corrupt_File_Error, text});
    }
    // The parser starts after the 12-byte header.
    m_raw.m_pos = 12;
    m_input = std::make_unique<CW2dInput>(m_raw);
    m_parser =
        std::make_unique<CW2dParser>(m_file, *m_input, m_raw, m_rendition, m_limits, m_major * 100 + m_minor);
    if (m_keeping)
        m_parser->Keep(m_keeping.get());
    m_message.clear();
    return WT_Result_Success;
}

// ---- kept passes ----

bool CW2dFileState::Replayable(const CW2dKeptPass* pass) const
{
    // A pass replays only when it is complete, not yet used and read under equal limits;
    // StartReplay sets used, so each kept pass hands out its objects only once.
    return pass && pass->complete && !pass->used && SameLimits(pass->limits, m_limits);
}

bool CW2dFileState::ReplayFits(const uint8_t* bytes, size_t size) const
{
    const std::vector<uint8_t>& kept = m_file.m_replayPass->bytes;
    // A size of zero matches without comparing any bytes.
    return size == kept.size() && (size == 0 || std::memcmp(bytes, kept.data(), size) == 0);
}

WT_Result CW2dFileState::StartReplay()
{
    m_replay = m_file.m_replayPass;
    m_replay->used = true;
    m_major = m_replay->major;
    m_minor = m_replay->minor;
    m_replayStep = 0;
    m_replayIndex = 0;
    m_replayObject = m_replay->objects.cbegin();
    m_replayBlock = 0;
    m_replayPointEnd = nullptr;
    m_replayPointRoom = 0;
    // ~0u marks that no rendition has been restored yet, so the first RestoreChangedRendition
    // loads the full rendition.
    m_replayRest = ~0u;
    m_replayLight = ~0u;
    // Starts from the rendition of a fresh pass at this revision, as the parser would.
    CW2dParser::StartRendition(m_rendition, m_major * 100 + m_minor);
    m_message.clear();
    return WT_Result_Success;
}

// The file's action of each kind of object.
WT_Result CW2dFileState::HandOut(CW2dKeptPass& pass, const CW2dKeptPass::CObject& object)
{
    WT_File& file = m_file;
    auto call = [&](auto action, auto& store) -> WT_Result
    { return action ? action(store[object.index], file) : WT_Result_Success; };
    // object.index holds the point count. A new block is taken when the current one has too little
    // room left. With a 10-point block, objects of 4 and 5 points take points 0 to 3 and 4 to 8; a
    // 3-point object then finds room 1 and starts the next block.
    auto points = [&](auto action, auto& set) -> WT_Result
    {
        // Taken from the blocks as TakePoints gave them out.
        const size_t count = object.index;
        if (m_replayPointRoom < count)
        {
            const CW2dKeptPass::CPointBlock& block = pass.pointBlocks[m_replayBlock++];
            m_replayPointEnd = block.points.get() + block.size;
            m_replayPointRoom = block.size;
        }
        const WT_Logical_Point* at = m_replayPointEnd - m_replayPointRoom;
        m_replayPointRoom -= count;
        // The points are copied into a set the state reuses, and the action sees that set.
        set.m_points.assign(at, at + count);
        return action ? action(set, file) : WT_Result_Success;
    };
    CKeptObjects& kinds = pass.kinds;
    switch (object.kind)
    {
        case CKeptObjects::Number<WT_Color_Map>():
            return call(file.m_colorMapAction, kinds.Of<WT_Color_Map>());
        case CKeptObjects::Number<WT_Layer>():
            return call(file.m_layerAction, kinds.Of<WT_Layer>());
        case CKeptObjects::Number<WT_Outline_Ellipse>():
            return call(file.m_outlineEllipseAction, kinds.Of<WT_Outline_Ellipse>());
        case CKeptObjects::Number<CKeptPolyline>():
            return points(file.m_polylineAction, m_replayPolyline);
        case CKeptObjects::Number<CKeptPolytriangle>():
            return points(file.m_polytriangleAction, m_replayPolytriangle);
        case CKeptObjects::Number<WT_View>():
            return call(file.m_viewAction, kinds.Of<WT_View>());
        case CKeptObjects::Number<WT_Units>():
            return call(file.m_unitsAction, kinds.Of<WT_Units>());
        case CKeptObjects::Number<WT_Line_Style>():
            return call(file.m_lineStyleAction, kinds.Of<WT_Line_Style>());
        case CKeptObjects::Number<WT_Line_Pattern>():
            return call(file.m_linePatternAction, kinds.Of<WT_Line_Pattern>());
        case CKeptObjects::Number<WT_Text>():
            return call(file.m_textAction, kinds.Of<WT_Text>());
        case CKeptObjects::Number<WT_Image>():
            return call(file.m_imageAction, kinds.Of<WT_Image>());
        // Every kind number not listed above is handed out as a PNG Group 4 image.
        default:
            return call(file.m_pngGroup4ImageAction, kinds.Of<WT_PNG_Group4_Image>());
    }
}

void CW2dFileState::RestoreChangedRendition(uint32_t index)
{
    const CW2dKeptPass& pass = *m_replay;
    const CW2dKeptPass::CRendition& kept = pass.lights[index];
    // The full rendition is reloaded only when its index changes. The colour map is moved back in,
    // not copied, when the old and new renditions share the same map.
    if (kept.rest != m_replayRest)
    {
        const uint32_t map = pass.renditionMaps[kept.rest];
        const bool sameMap = m_replayRest != ~0u && pass.renditionMaps[m_replayRest] == map;
        WT_Color_Map current = std::move(m_rendition.m_colorMap);
        m_rendition = pass.renditions[kept.rest];
        m_rendition.m_colorMap = sameMap ? std::move(current) : pass.maps[map];
        m_replayRest = kept.rest;
    }
    // These light fields are set on every call, whatever the rest index was.
    m_rendition.m_color = kept.color;
    m_rendition.m_lineWeight = kept.lineWeight;
    m_rendition.m_linePattern = kept.linePattern;
    m_rendition.m_fill = kept.fill;
    m_rendition.m_visibility = kept.visibility;
    m_replayLight = index;
}

WT_Result CW2dFileState::ReplayNext()
{
    CW2dKeptPass& pass = *m_replay;
    // Past the last step, the final rendition is restored. End_Of_File_Error is stored in m_final,
    // so later calls repeat it.
    if (m_replayStep >= pass.steps)
    {
        // The end, as the pass read it.
        RestoreRendition(pass.finalRendition);
        m_final = WT_Result_End_Of_File_Error;
        return m_final;
    }
    // Hands out every object recorded in the current step, one original process_next_object call;
    // a step with no objects returns success and hands out nothing.
    for (const auto end = pass.objects.cend(); m_replayObject != end && m_replayObject->step == m_replayStep;
         ++m_replayObject, ++m_replayIndex)
    {
        const CW2dKeptPass::CObject& object = *m_replayObject;
        RestoreRendition(object.rendition);
        WT_Result result = HandOut(pass, object);
        if (result != WT_Result_Success)
        {
            // A failing action ends the replay, and reading then continues from the file or entry.
            LeaveReplay(m_replayIndex, result);
            return result;
        }
    }
    ++m_replayStep;
    return WT_Result_Success;
}

void CW2dFileState::LeaveReplay(size_t objectsBefore, WT_Result failure)
{
    // From here on the pass reads, as a pass that read from the start would
    // go on after the action failed: inside the opcode.
    std::shared_ptr<CW2dKeptPass> pass = std::move(m_replay);
    if (m_package)
    {
        // The entry, which a pass that hands out was spared.
        if (!m_raw.Memory())
            m_raw.SetMemory(m_package->ReadEntry(m_entry, m_inflated));
    }
    else if (!m_streamOpened)
    {
        // The file, which a pass that hands out was spared, read from its
        // start through the stream actions.
        WT_Stream_Open_Action open = m_file.stream_open_action();
        WT_Result opened = open ? open(m_file) : WT_Result_File_Open_Error;
        if (opened != WT_Result_Success)
            ThrowWhip(opened, "cannot open " + std::string(m_file.filename().ascii()));
        m_streamOpened = true;
        // Holds the header again; StartParser then sets the position to 12.
        m_raw.HoldFromStart(12);
    }
    StartParser();
    // The parser is told how many objects were already handed out and which result ended the
    // replay.
    m_parser->Mute(objectsBefore, failure);
    // Next is called until it returns anything other than success.
    while (m_parser->Next() == WT_Result_Success)
    {
    }
}

// Small, for every step of a kept pass; the end of the pass apart.
inline void CW2dFileState::KeepStep(WT_Result result)
{
    if (!m_keeping)
        return;
    CW2dKeptPass& pass = *m_keeping;
    // Keeping stops once the parser no longer keeps, or once the pass's size plus its held bytes
    // passes maxKeptBytes.
    const bool kept =
        m_parser->Keeping() != nullptr && pass.size + (long long)pass.bytes.size() <= m_limits.maxKeptBytes;
    // Steps are counted only while they succeed, and the count stops at UINT32_MAX.
    if (kept && result == WT_Result_Success && pass.steps < UINT32_MAX)
    {
        ++pass.steps;
        return;
    }
    EndKeptSteps(kept, result);
}

void CW2dFileState::EndKeptSteps(bool kept, WT_Result result)
{
    CW2dKeptPass& pass = *m_keeping;
    // No more raw bytes are copied into the pass from here on.
    m_raw.CopyInto(nullptr);
    // Objects of the call that ended the pass would not be handed out again.
    if (kept && result == WT_Result_End_Of_File_Error && m_message.empty() &&
        (pass.objects.empty() || pass.objects.back().step < pass.steps))
    {
        pass.finalRendition = m_parser->KeepRendition();
        // A package known by identity is kept by reference together with the entry name, not as
        // bytes.
        if (m_package && m_package->m_identity.known)
        {
            pass.package = m_package;
            pass.entry = m_entry;
        }
        else if (m_raw.Memory())
        {
            pass.hasBytes = true;
            pass.bytes.assign(m_raw.m_buffer.begin(), m_raw.m_buffer.end());
        }
        else if (pass.identity.known && !(CFileIdentity::Of(pass.path) == pass.identity))
        {
            // The file changed while it was read: nothing to know it by.
            EndKeeping();
            return;
        }
        pass.major = m_major;
        pass.minor = m_minor;
        pass.limits = m_limits;
        pass.complete = true;
        return;
    }
    // Not whole, or not all held: nothing is kept.
    EndKeeping();
}

void CW2dFileState::EndKeeping()
{
    // Detaches the byte copy and stops the parser keeping, then drops the pass, so
    // StandInWhipKeptPass returns null.
    m_raw.CopyInto(nullptr);
    if (m_parser)
        m_parser->Keep(nullptr);
    m_keeping.reset();
}

WT_Result CW2dFileState::ProcessNext()
{
    // Any earlier failure or end of file is returned again without reading.
    if (m_final != WT_Result_Success)
        return m_final;
    // Neither a parser nor a replay means Open stopped before StartParser.
    if (!m_parser && !m_replay)
        return WT_Result_File_Open_Error;
    try
    {
        if (!m_message.empty())
            m_message.clear();
        if (m_replay)
            return ReplayNext();
        WT_Result result = m_parser->Next();
        // The end of file is stored as final, so later calls repeat it without calling the parser.
        if (result == WT_Result_End_Of_File_Error)
            m_final = result;
        if (m_keeping)
            KeepStep(result);
        return result;
    }
    catch (const CWhipError& error)
    {
        return PassFailed(error);
    }
    catch (const std::bad_alloc&)
    {
        return PassFailed({WT_Result_Out_Of_Memory_Error, "out of memory"});
    }
}

// Out of the way of ProcessNext, which runs once per object.
WT_Result CW2dFileState::PassFailed(const CWhipError& error)
{
    // A failure ends any keeping, so no partial pass is ever marked complete.
    EndKeeping();
    // Failures of the inflaters know no offset of their own.
    if (error.result == WT_Result_Corrupt_File_Error && error.message.find(" at offset ") == std::string::npos)
        return Fail({error.result, error.message + " at " + m_input->Where()});
    return Fail(error);
}

// ---- our own calls ----

const char* StandInWhipMessage(const WT_File& file)
{
    const CW2dFileState* state = file.m_state.get();
    // Returns an empty string before the first open, and the last message otherwise, even after
    // close.
    return state ? state->m_message.c_str() : "";
}

std::vector<StandInWhipSheet> StandInWhipSheets(const WT_File& file)
{
    const CW2dFileState* state = file.m_state.get();
    return state ? state->m_sheets : std::vector<StandInWhipSheet>();
}

std::string StandInWhipEntry(const WT_File& file)
{
    const CW2dFileState* state = file.m_state.get();
    return state ? state->m_entry : std::string();
}

bool StandInWhipIsPackage(const WT_File& file)
{
    const CW2dFileState* state = file.m_state.get();
    return state && state->m_isPackage;
}

std::shared_ptr<CDwfPackage> StandInWhipOpenedPackage(const WT_File& file)
{
    const CW2dFileState* state = file.m_state.get();
    // Only a package known by identity is handed out, since that is the only kind Fits can accept
    // later.
    return state && state->m_package && state->m_package->m_identity.known ? state->m_package : nullptr;
}

void StandInWhipUsePackage(WT_File& file, std::shared_ptr<CDwfPackage> package)
{
    // Used by the next open when it fits the named file and the current limits; otherwise that
    // open reads the file.
    file.m_usePackage = std::move(package);
}

bool StandInWhipPackageFits(const CDwfPackage& package, const std::string& path)
{
    return Fits(package, CFileIdentity::Of(path), StandInWhipGetLimits());
}

bool StandInWhipPackageFits(const CDwfPackage& package, int descriptor)
{
    return Fits(package, CFileIdentity::Of(descriptor), StandInWhipGetLimits());
}

void StandInWhipReadFrom(WT_File& file, int descriptor, const std::string& name)
{
    file.m_sourceDescriptor = descriptor;
    // A negative descriptor also clears the name, which set_filename then no longer splits
    // against.
    file.m_sourceName = descriptor >= 0 ? name : std::string();
}

std::vector<StandInWhipSheet> StandInWhipPackageSheets(const CDwfPackage& package)
{
    return package.Sheets();
}

void StandInWhipKeepPackage(std::shared_ptr<CDwfPackage> package)
{
    std::lock_guard<std::mutex> lock(g_keptLock);
    // Replaces whatever package the slot held before.
    g_keptPackage = std::move(package);
}

std::shared_ptr<CDwfPackage> StandInWhipKeptPackage()
{
    std::lock_guard<std::mutex> lock(g_keptLock);
    return g_keptPackage;
}

void StandInWhipKeepPass(WT_File& file)
{
    // Asks the next opens to keep their pass; the flag stays set.
    file.m_keepPass = true;
}

std::shared_ptr<CW2dKeptPass> StandInWhipKeptPass(const WT_File& file)
{
    const CW2dFileState* state = file.m_state.get();
    // Returns a pass only after EndKeptSteps marked it complete.
    return state && state->m_keeping && state->m_keeping->complete ? state->m_keeping : nullptr;
}

void StandInWhipReplayPass(WT_File& file, std::shared_ptr<CW2dKeptPass> pass)
{
    // Used by the next open when Replayable accepts it; StartReplay marks it used.
    file.m_replayPass = std::move(pass);
}
