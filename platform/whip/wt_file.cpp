// The file object: its name (a file, or a sheet of a package), the default
// stream actions, open and close, and the pass over the opcodes.

#include "w2d_parser_p.h"
#include "whip_p.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace
{

std::mutex g_limitsLock;
StandInWhipLimits g_limits;

template <typename Object> WT_Result Accept(Object&, WT_File&)
{
    return WT_Result_Success;
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

StandInWhipLimits StandInWhipGetLimits()
{
    std::lock_guard<std::mutex> lock(g_limitsLock);
    return g_limits;
}

void StandInWhipSetLimits(const StandInWhipLimits& limits)
{
    std::lock_guard<std::mutex> lock(g_limitsLock);
    g_limits = limits;
}

bool ParseStreamHeader(const uint8_t* bytes, size_t size, int& major, int& minor)
{
    if (size < 12 || bytes[0] != '(' || bytes[4] != ' ' || bytes[5] != 'V' || bytes[8] != '.' || bytes[11] != ')')
        return false;
    if (std::memcmp(bytes + 1, "DWF", 3) != 0 && std::memcmp(bytes + 1, "W2D", 3) != 0)
        return false;
    for (int i : {6, 7, 9, 10})
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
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

WT_File::~WT_File()
{
    close();
}

WT_Result WT_File::set_filename(const char* name)
{
    std::string full = name ? name : "";
    m_member.clear();
    m_filename = WT_String(full);
    if (IsRegularFile(full) || full.empty() || full.back() != ')')
        return WT_Result_Success;
    // package(entry): the entry's name may hold '(' and '\', so the split is
    // at the first '(' whose left part is a file.
    for (size_t open = full.find('('); open != std::string::npos; open = full.find('(', open + 1))
    {
        std::string package = full.substr(0, open);
        if (!package.empty() && IsRegularFile(package))
        {
            m_filename = WT_String(package);
            m_member = full.substr(open + 1, full.size() - open - 2);
            break;
        }
    }
    return WT_Result_Success;
}

WT_Result WT_File::set_file_mode(int mode)
{
    m_mode = mode;
    return WT_Result_Success;
}

WT_Result WT_File::open()
{
    close();
    m_state = std::make_unique<CW2dFileState>(*this);
    if (m_mode != File_Read)
        return m_state->Fail({WT_Result_File_Open_Error, "the file is not set to be read"});
    m_isOpen = true;
    return m_state->Open();
}

WT_Result WT_File::close()
{
    if (!m_isOpen)
        return WT_Result_Success;
    m_isOpen = false;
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
    return m_state ? m_state->m_major * 100 + m_state->m_minor : 0;
}

const WT_Rendition& WT_File::rendition() const
{
    static const WT_Rendition kNone;
    return m_state ? m_state->m_rendition : kNone;
}

WT_Result WT_File::default_open(WT_File& file)
{
    const char* name = file.filename().ascii();
    FILE* stream = name ? std::fopen(name, "rb") : nullptr;
    if (stream == nullptr)
        return WT_Result_File_Open_Error;
    file.set_stream_user_data(stream);
    return WT_Result_Success;
}

WT_Result WT_File::default_close(WT_File& file)
{
    if (FILE* stream = static_cast<FILE*>(file.stream_user_data()))
        std::fclose(stream);
    file.set_stream_user_data(nullptr);
    return WT_Result_Success;
}

WT_Result WT_File::default_read(WT_File& file, int desired, int& bytesRead, void* buffer)
{
    bytesRead = 0;
    FILE* stream = static_cast<FILE*>(file.stream_user_data());
    if (stream == nullptr || desired < 0)
        return WT_Result_File_Open_Error;
    if (std::feof(stream))
        return WT_Result_End_Of_File_Error;
    bytesRead = int(std::fread(buffer, 1, size_t(desired), stream));
    return bytesRead == 0 ? WT_Result_Waiting_For_Data : WT_Result_Success;
}

WT_Result WT_File::default_seek(WT_File& file, int distance, int& amountSeeked)
{
    FILE* stream = static_cast<FILE*>(file.stream_user_data());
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
    m_raw.Attach(file);
}

CW2dFileState::~CW2dFileState() = default;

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
        WT_Stream_Open_Action open = m_file.stream_open_action();
        WT_Result opened = open ? open(m_file) : WT_Result_File_Open_Error;
        if (opened != WT_Result_Success)
            return Fail({opened, "cannot open " + std::string(m_file.filename().ascii())});
        m_streamOpened = true;

        size_t held = m_raw.HoldFromStart(14);
        if (!ParseStreamHeader(m_raw.m_buffer.data(), held, m_major, m_minor))
            return Fail({WT_Result_Corrupt_File_Error, "not a DWF or W2D file: no (DWF Vnn.nn) header"});
        m_isPackage = held >= 14 && m_raw.m_buffer[12] == 'P' && m_raw.m_buffer[13] == 'K' &&
                      std::memcmp(m_raw.m_buffer.data(), "(DWF", 4) == 0 && m_major >= 6;
        if (!m_isPackage && !m_file.m_member.empty())
            return Fail({WT_Result_File_Open_Error, "not a DWF package, so it has no entry " + m_file.m_member});
        if (m_isPackage)
        {
            CDwfPackage package;
            package.Open(m_raw.TakeAll(m_limits.maxPackageBytes), m_limits);
            m_sheets = package.Sheets();
            if (!m_file.m_member.empty())
                m_entry = m_file.m_member;
            else if (!m_sheets.empty())
                m_entry = m_sheets.front().entry;
            else
                return Fail({WT_Result_Corrupt_File_Error, "the package has no sheet"});
            std::vector<uint8_t> stream = package.ReadEntry(
                m_entry, m_file.m_member.empty() ? WT_Result_Corrupt_File_Error : WT_Result_File_Open_Error);
            if (!ParseStreamHeader(stream.data(), stream.size(), m_major, m_minor))
                return Fail({WT_Result_Corrupt_File_Error, "the entry " + m_entry + " is no W2D stream"});
            if (stream.size() >= 14 && stream[12] == 'P' && stream[13] == 'K')
                return Fail({WT_Result_Corrupt_File_Error, "the entry " + m_entry + " is a package inside a package"});
            m_raw.SetMemory(std::move(stream));
        }
        if (m_major > 6)
        {
            char text[96];
            std::snprintf(text, sizeof(text), "version %02d.%02d is newer than this reader (06.xx)", m_major,
                          m_minor);
            return Fail({WT_Result_Corrupt_File_Error, text});
        }
        m_raw.m_pos = 12;
        m_input = std::make_unique<CW2dInput>(m_raw);
        m_parser = std::make_unique<CW2dParser>(m_file, *m_input, m_raw, m_rendition, m_limits,
                                                m_major * 100 + m_minor);
        m_message.clear();
        return WT_Result_Success;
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

WT_Result CW2dFileState::ProcessNext()
{
    if (m_final != WT_Result_Success)
        return m_final;
    if (!m_parser)
        return WT_Result_File_Open_Error;
    try
    {
        if (!m_message.empty())
            m_message.clear();
        WT_Result result = m_parser->Next();
        if (result == WT_Result_End_Of_File_Error)
            m_final = result;
        return result;
    }
    catch (const CWhipError& error)
    {
        // Failures of the inflaters know no offset of their own.
        if (error.result == WT_Result_Corrupt_File_Error && error.message.find(" at offset ") == std::string::npos)
            return Fail({error.result, error.message + " at " + m_input->Where()});
        return Fail(error);
    }
    catch (const std::bad_alloc&)
    {
        return Fail({WT_Result_Out_Of_Memory_Error, "out of memory"});
    }
}

// ---- our own calls ----

const char* StandInWhipMessage(const WT_File& file)
{
    const CW2dFileState* state = file.m_state.get();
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
