// DWF 6 packages: the ZIP (libzip over the bytes in memory, held to the
// size limits; deflated entries inflated by zlib in one step), manifest.xml
// and the sheet descriptors (Xerces-C with no DTD, no schema and nothing
// fetched, held to a size and a depth).

#include "whip_p.h"

#include <libdeflate.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace xc = XERCES_CPP_NAMESPACE;

namespace
{

// The section type that marks a sheet. ListSheets skips manifest sections of any other type.
const char kSheetType[] = "com.autodesk.dwf.ePlot";
// Role of a W2D graphics resource. It is matched against the manifest's Resource elements and,
// together with the W2D mime type, against a descriptor's GraphicResource.
const char kGraphicsRole[] = "2d streaming graphics";
const char kDescriptorRole[] = "descriptor";

// Converts Xerces' UTF-16 to UTF-8, joining a high surrogate and a following low surrogate into
// one code point. A lone surrogate is encoded as three bytes on its own, and a null pointer gives
// an empty string.
std::string Utf8(const XMLCh* text)
{
    std::string out;
    for (; text && *text; ++text)
    {
        uint32_t c = *text;
        if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
        {
            // Example: the pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is
            // written as four bytes.
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[1]) - 0xDC00);
            ++text;
        }
        if (c < 0x80)
            out.push_back(char(c));
        else if (c < 0x800)
        {
            out.push_back(char(0xC0 | c >> 6));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.push_back(char(0xE0 | c >> 12));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back(char(0xF0 | c >> 18));
            out.push_back(char(0x80 | (c >> 12 & 0x3F)));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Whether a name is the ASCII word, compared where it lies: names are met
// by the thousand, words sought among them.
bool IsWord(const XMLCh* text, const char* word)
{
    // A null name matches only the empty word.
    if (text == nullptr)
        return *word == '\0';
    for (; *word != '\0'; ++text, ++word)
        if (*text != XMLCh(static_cast<unsigned char>(*word)))
            return false;
    // Both strings must end together, so "Sections" and "Sectio" both fail to match "Section".
    return *text == 0;
}

// An attribute by its local name, with or without a namespace prefix.
std::string Attribute(const xc::Attributes& attributes, const char* name)
{
    // Returns the value of the first attribute whose local name matches, so a prefixed "x:href"
    // matches "href". An absent attribute and an empty one both give "".
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
        if (IsWord(attributes.getLocalName(i), name))
            return Utf8(attributes.getValue(i));
    return std::string();
}

// Thrown out of the handler's callbacks and caught in CPackageXmlReader::Parse. Parse turns it
// into a corrupt-file error that names the entry.
struct CXmlRefusal
{
    std::string what;
};

// Collects what the sheets need from the manifest or a descriptor; refuses a
// document type and every outside entity.
class CPackageXmlHandler : public xc::DefaultHandler
{
public:
    struct CResource
    {
        std::string role, mime, href;
    };
    struct CSection
    {
        std::string type, name, title;
        std::vector<CResource> resources;
    };

    explicit CPackageXmlHandler(int maxNesting) : m_maxNesting(maxNesting) {}

    // Sections in document order. Each Resource is attached to the most recent Section, and a
    // Resource that comes before any Section is dropped.
    std::vector<CSection> m_sections;
    // Only the first Page element sets m_plotOrder; later Page elements are ignored.
    bool m_isPage = false;
    double m_plotOrder = 0.0;
    // The href of the first GraphicResource that matches by role or by W2D mime type. Later
    // matches are ignored.
    std::string m_graphics;

    // Depth rises on every start and falls in endElement, so it always equals the current nesting.
    // With a limit of 256, the 257th nested element throws before its attributes are read.
    void startElement(const XMLCh* const, const XMLCh* const localName, const XMLCh* const,
                      const xc::Attributes& attributes) override
    {
        // Refused as the elements come: the reader's cost grows faster than their depth.
        if (++m_depth > m_maxNesting)
            throw CXmlRefusal{"elements nest deeper than " + std::to_string(m_maxNesting)};
        if (IsWord(localName, "Section"))
        {
            m_sections.push_back({Attribute(attributes, "type"), Attribute(attributes, "name"),
                                  Attribute(attributes, "title"), {}});
        }
        else if (IsWord(localName, "Resource") && !m_sections.empty())
        {
            m_sections.back().resources.push_back(
                {Attribute(attributes, "role"), Attribute(attributes, "mime"), Attribute(attributes, "href")});
        }
        else if (IsWord(localName, "Page") && !m_isPage)
        {
            m_isPage = true;
            std::string order = Attribute(attributes, "plotOrder");
            // strtod gives 0 for text with no leading number. An infinite or NaN value also
            // becomes 0, so ListSheets' sort only ever compares finite orders.
            m_plotOrder = order.empty() ? 0.0 : std::strtod(order.c_str(), nullptr);
            if (!std::isfinite(m_plotOrder))
                m_plotOrder = 0.0;
        }
        else if (IsWord(localName, "GraphicResource") && m_graphics.empty() &&
                 (Attribute(attributes, "role") == kGraphicsRole ||
                  Attribute(attributes, "mime") == "application/x-w2d"))
        {
            m_graphics = Attribute(attributes, "href");
        }
    }

    void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override { --m_depth; }

    // Any DOCTYPE ends the parse, even one with no outside parts, so internal entity declarations
    // are never processed.
    void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override
    {
        throw CXmlRefusal{"a document type declaration is refused"};
    }
    // Throwing here stops the parse instead of supplying input for the outside reference.
    xc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override
    {
        throw CXmlRefusal{"the outside entity " + Utf8(systemId) + " is refused"};
    }
    // Recoverable errors end the parse just as fatal ones do, while warnings are dropped.
    void error(const xc::SAXParseException& e) override { Throw(e); }
    void fatalError(const xc::SAXParseException& e) override { Throw(e); }
    void warning(const xc::SAXParseException&) override {}

private:
    int m_maxNesting;
    int m_depth = 0;

    [[noreturn]] static void Throw(const xc::SAXParseException& e)
    {
        throw CXmlRefusal{"line " + std::to_string(e.getLineNumber()) + ": " + Utf8(e.getMessage())};
    }
};

// Xerces started, and ended again with the scope.
class CXercesScope
{
public:
    // A failed Initialize is reported as the reader's own out-of-memory error, so callers see only
    // whip errors.
    CXercesScope()
    {
        try
        {
            xc::XMLPlatformUtils::Initialize();
        }
        catch (const xc::XMLException& e)
        {
            ThrowWhip(WT_Result_Out_Of_Memory_Error, "the XML reader cannot start: " + Utf8(e.getMessage()));
        }
    }
    // Terminate pairs with this object's single Initialize. Copying is deleted so that no second
    // destructor can terminate Xerces again.
    ~CXercesScope() { xc::XMLPlatformUtils::Terminate(); }
    CXercesScope(const CXercesScope&) = delete;
    CXercesScope& operator=(const CXercesScope&) = delete;
};

// One reader for the manifest and every descriptor of a package: making a
// reader costs more than parsing a descriptor. No DTD, no schema, no outside
// entity, with Xerces' security limits.
class CPackageXmlReader
{
public:
    // Configures the reader once. Namespaces are on so that local names arrive without prefixes.
    // Validation, dynamic validation, schemas and outside DTD loading are off, default entity
    // resolution is disabled, and the security manager is attached.
    CPackageXmlReader()
    {
        try
        {
            m_reader.reset(xc::XMLReaderFactory::createXMLReader());
            m_reader->setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, true);
            m_reader->setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
            m_reader->setFeature(xc::XMLUni::fgXercesDynamic, false);
            m_reader->setFeature(xc::XMLUni::fgXercesSchema, false);
            m_reader->setFeature(xc::XMLUni::fgXercesSchemaFullChecking, false);
            m_reader->setFeature(xc::XMLUni::fgXercesLoadSchema, false);
            m_reader->setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
            m_reader->setFeature(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
            // The reader keeps this address, which is why m_security must outlive m_reader.
            m_reader->setProperty(xc::XMLUni::fgXercesSecurityManager, &m_security);
        }
        catch (const xc::XMLException& e)
        {
            ThrowWhip(WT_Result_Out_Of_Memory_Error, "the XML reader cannot start: " + Utf8(e.getMessage()));
        }
    }

    // Binds all four handler roles to this handler before each parse, so one reader serves
    // successive handlers. The handler must live until parse returns. Every failure, whether
    // refused by the handler or raised by Xerces, becomes a corrupt-file error prefixed with the
    // entry name.
    void Parse(const CBytes& bytes, const std::string& entry, CPackageXmlHandler& handler)
    {
        try
        {
            m_reader->setContentHandler(&handler);
            m_reader->setErrorHandler(&handler);
            m_reader->setEntityResolver(&handler);
            m_reader->setLexicalHandler(&handler);
            // The final false means the source does not adopt the buffer, so bytes must stay alive
            // and unchanged through parse.
            xc::MemBufInputSource source(bytes.data(), bytes.size(), "package entry", false);
            m_reader->parse(source);
        }
        catch (const CXmlRefusal& refusal)
        {
            ThrowWhip(WT_Result_Corrupt_File_Error, entry + ": " + refusal.what);
        }
        catch (const xc::XMLException& e)
        {
            ThrowWhip(WT_Result_Corrupt_File_Error, entry + ": " + Utf8(e.getMessage()));
        }
        catch (const xc::SAXException& e)
        {
            ThrowWhip(WT_Result_Corrupt_File_Error, entry + ": " + Utf8(e.getMessage()));
        }
    }

private:
    // Declared first: the reader holds a pointer to it until it goes.
    xc::SecurityManager m_security;
    std::unique_ptr<xc::SAX2XMLReader> m_reader;
};

// Compressed data up to 4 MiB goes into m_deflated, which is reused across calls. Larger entries
// get a buffer of their own that is freed on return.
constexpr zip_uint64_t kKeptDeflatedRoom = 4 << 20;

std::string ZipMessage(zip_error_t* error)
{
    return zip_error_strerror(error);
}

} // namespace

CDwfPackage::CDwfPackage() = default;

CDwfPackage::~CDwfPackage()
{
    if (m_zip != nullptr)
        zip_discard(m_zip);
}

// Takes ownership of the package bytes, which libzip then reads in place, so m_bytes must not
// change while m_zip is open. It opens with consistency checks in read-only mode, refuses
// encrypted entries, then lists the sheets. Every failure throws.
void CDwfPackage::Open(CBytes bytes, const StandInWhipLimits& limits)
{
    m_bytes = std::move(bytes);
    m_limits = limits;
    zip_error_t error;
    zip_error_init(&error);
    // Flag 0 leaves the buffer unowned by libzip, so m_bytes keeps owning it.
    zip_source_t* source = zip_source_buffer_create(m_bytes.data(), m_bytes.size(), 0, &error);
    if (source == nullptr)
    {
        std::string message = ZipMessage(&error);
        zip_error_fini(&error);
        ThrowWhip(WT_Result_Out_Of_Memory_Error, "cannot read the package: " + message);
    }
    m_zip = zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error);
    if (m_zip == nullptr)
    {
        // After a failed open the source is still ours to free. After a successful open, m_zip
        // owns it and zip_discard frees it.
        zip_source_free(source);
        bool multiDisk = zip_error_code_zip(&error) == ZIP_ER_MULTIDISK;
        std::string message = ZipMessage(&error);
        zip_error_fini(&error);
        ThrowWhip(WT_Result_Corrupt_File_Error, multiDisk ? "the package spans several disks, which is not read"
                                                          : "the package's ZIP is broken: " + message);
    }
    zip_error_fini(&error);

    // Every entry is checked up front, so any encrypted entry makes Open throw even if that entry
    // would never be read.
    zip_int64_t entries = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < entries; ++i)
    {
        zip_stat_t stat;
        if (zip_stat_index(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &stat) == 0 &&
            (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            ThrowWhip(WT_Result_Corrupt_File_Error,
                      std::string("the package's entry ") + stat.name + " is encrypted, which is not read");
    }
    ListSheets();
}

// Reads a whole entry within the package's per-entry limit. missing is the result thrown when the
// name is absent, and inflated accumulates the bytes produced during this open.
CBytes CDwfPackage::ReadEntry(const std::string& name, long long& inflated, WT_Result missing)
{
    return ReadEntryWithin(name, inflated, missing, m_limits.maxEntryBytes);
}

CBytes CDwfPackage::ReadEntryWithin(const std::string& name, long long& inflated, WT_Result missing,
                                    long long largest)
{
    // A negative bound, such as an exhausted XML budget, becomes 0. No caller can raise the bound
    // above maxEntryBytes.
    largest = std::clamp(largest, 0LL, m_limits.maxEntryBytes);
    // Serializes use of m_zip and m_deflated among the passes that share this package.
    std::lock_guard<std::mutex> lock(m_lock);
    zip_int64_t index = zip_name_locate(m_zip, name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0)
        ThrowWhip(missing, "the package has no entry " + name);
    zip_stat_t stat;
    if (zip_stat_index(m_zip, zip_uint64_t(index), ZIP_FL_ENC_RAW, &stat) != 0)
        ThrowWhip(WT_Result_Corrupt_File_Error, "the package's entry " + name + " cannot be read");
    // Refuses by the directory's size before anything is inflated. The read loop below enforces
    // the same bound on the actual output.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(largest))
        ThrowWhip(WT_Result_Corrupt_File_Error,
                  "the package's entry " + name + " is larger than " + std::to_string(largest) + " bytes");
    CBytes bytes;
    // Fast path for ordinary deflated entries. If it returns false, nothing has been counted yet
    // and the streaming read starts over.
    if (InflateWhole(zip_uint64_t(index), stat, inflated, largest, bytes))
    {
        inflated += (long long)bytes.size();
        return bytes;
    }
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (file == nullptr)
        ThrowWhip(WT_Result_Corrupt_File_Error,
                  "the package's entry " + name + " cannot be read: " + zip_strerror(m_zip));
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
    // InflateWhole may have resized bytes before it gave up.
    bytes.clear();
    const size_t chunk = 64 * 1024;
    // The size the directory gives, and a byte more, come in the first read:
    // an entry that keeps inflating shows at the second.
    size_t want = chunk;
    if (stat.valid & ZIP_STAT_SIZE)
    {
        // Example: a directory size of 100000 gives want 100001. A correct entry then arrives in
        // one read of 100000 bytes, followed by a read of 0. An entry longer than its directory
        // size yields the extra byte and fails the size check below.
        want = std::max(chunk, size_t(stat.size) + 1);
        bytes.reserve(want + chunk);
    }
    for (;;)
    {
        // Inflation stops at the limit, whatever the directory says.
        size_t held = bytes.size();
        bytes.resize(held + want);
        zip_int64_t got = zip_fread(file, bytes.data() + held, want);
        if (got < 0)
            ThrowWhip(WT_Result_Corrupt_File_Error,
                      "the package's entry " + name + " is broken: " + zip_file_strerror(file));
        // Trims to what was actually read; a read of 0 means the entry's data has ended.
        bytes.resize(held + size_t(got));
        if (got == 0)
            break;
        // The limits as they were held after every chunk.
        for (size_t upTo = std::min(held + chunk, bytes.size());; upTo = std::min(upTo + chunk, bytes.size()))
        {
            // Example: with held 0 and 200000 bytes newly read, the checks run at 65536, 131072,
            // 196608 and 200000.
            if ((long long)upTo > largest)
                ThrowWhip(WT_Result_Corrupt_File_Error,
                          "the package's entry " + name + " inflates past " + std::to_string(largest) + " bytes");
            if (inflated + (long long)upTo > m_limits.maxInflatedBytes)
                ThrowWhip(WT_Result_Corrupt_File_Error, "the package inflates past " +
                                                            std::to_string(m_limits.maxInflatedBytes) +
                                                            " bytes");
            if (upTo == bytes.size())
                break;
        }
        want = chunk;
    }
    // This check also catches output that is shorter than the directory's size.
    if ((stat.valid & ZIP_STAT_SIZE) && bytes.size() != stat.size)
        ThrowWhip(WT_Result_Corrupt_File_Error,
                  "the package's entry " + name + " is not the size its directory gives");
    inflated += (long long)bytes.size();
    return bytes;
}

// Inflates a deflated entry from its raw compressed bytes in a single zlib call. It returns false,
// never throwing, whenever the entry does not suit this path or any step fails, and the caller
// then falls back to libzip's streaming read. It does not add to inflated; the caller does that.
bool CDwfPackage::InflateWhole(uint64_t index, const zip_stat_t& stat, long long inflated, long long largest,
                               CBytes& bytes)
{
    const zip_uint64_t known = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    // The entry needs size, compressed size, method and CRC from the directory. It must be
    // deflated, non-empty, have sizes that fit zlib's 32-bit counters, and inflate to no more than
    // either limit allows.
    if ((stat.valid & known) != known || stat.comp_method != ZIP_CM_DEFLATE || stat.size == 0 ||
        stat.comp_size == 0 || stat.size > UINT32_MAX || stat.comp_size > UINT32_MAX ||
        stat.size > zip_uint64_t(largest) ||
        inflated + (long long)stat.size > m_limits.maxInflatedBytes)
        return false;
    // ZIP_FL_COMPRESSED returns the raw deflate data without libzip inflating or checking it, so
    // the CRC is checked below.
    zip_file_t* file = zip_fopen_index(m_zip, index, ZIP_FL_COMPRESSED);
    if (file == nullptr)
        return false;
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
    // The room of small entries is kept for the next; a large one's goes.
    CBytes large;
    // m_deflated only ever grows, so after a 3 MiB entry, a 1 MiB entry reuses the same room.
    CBytes& deflated = stat.comp_size <= kKeptDeflatedRoom ? m_deflated : large;
    if (deflated.size() < stat.comp_size)
        deflated.resize(size_t(stat.comp_size));
    if (zip_fread(file, deflated.data(), stat.comp_size) != zip_int64_t(stat.comp_size))
        return false;
    bytes.resize(size_t(stat.size));
    z_stream stream{};
    // Negative window bits select raw deflate with no zlib header, which is how ZIP stores its
    // data.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = deflated.data();
    stream.avail_in = uInt(stat.comp_size);
    stream.next_out = bytes.data();
    stream.avail_out = uInt(stat.size);
    const int status = inflate(&stream, Z_FINISH);
    // The data ends where the directory says, inflated to its size.
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0 && stream.avail_out == 0;
    inflateEnd(&stream);
    // The CRC comparison takes the place of the check libzip makes on a normal read.
    return whole && libdeflate_crc32(0, bytes.data(), bytes.size()) == stat.crc;
}

// Builds m_sheets from manifest.xml. Each section of the sheet type gives one sheet, whose entry
// comes from its graphics resource or from a descriptor's GraphicResource, and whose plot order
// comes from the descriptor. Sheets left without an entry are dropped.
void CDwfPackage::ListSheets()
{
    // Started once for the process and ended when the library unloads:
    // starting Xerces costs more than reading a manifest.
    static CXercesScope xerces;
    // One reader serves the whole listing. Its constructor throws before any entry is read if the
    // reader cannot be created.
    CPackageXmlReader reader;
    // Bytes inflated while listing are added to this member, one total checked against
    // maxInflatedBytes.
    long long& inflated = m_listingInflated;
    // The manifest and the descriptors are held to their bounds before they
    // are inflated whole, and each together with those before it: a
    // descriptor named by every section is read for each.
    long long xml = 0;
    const auto readXml = [&](const std::string& name, CPackageXmlHandler& handler)
    {
        // The bound shrinks as entries are read. With maxXmlBytes at 32 MiB and 30 MiB already
        // read, the next entry may hold at most 2 MiB. Once the budget is spent, the bound is 0.
        CBytes bytes = ReadEntryWithin(name, inflated, WT_Result_Corrupt_File_Error,
                                       std::min(m_limits.maxXmlEntryBytes, m_limits.maxXmlBytes - xml));
        xml += (long long)bytes.size();
        reader.Parse(bytes, name, handler);
    };
    CPackageXmlHandler manifest(m_limits.maxXmlNesting);
    readXml("manifest.xml", manifest);
    for (const CPackageXmlHandler::CSection& section : manifest.m_sections)
    {
        if (section.type != kSheetType)
            continue;
        StandInWhipSheet sheet;
        sheet.title = section.title;
        for (const CPackageXmlHandler::CResource& resource : section.resources)
        {
            // The manifest's first graphics resource is kept unless a descriptor's GraphicResource
            // replaces it.
            if (resource.role == kGraphicsRole && sheet.entry.empty())
                sheet.entry = resource.href;
            if (resource.role == kDescriptorRole)
            {
                CPackageXmlHandler descriptor(m_limits.maxXmlNesting);
                readXml(resource.href, descriptor);
                // When a section has several descriptors, the last one read sets the plot order,
                // or 0 if it has no Page. The last one naming graphics sets the entry.
                sheet.plotOrder = descriptor.m_plotOrder;
                if (!descriptor.m_graphics.empty())
                    sheet.entry = descriptor.m_graphics;
            }
        }
        if (!sheet.entry.empty())
            m_sheets.push_back(sheet);
    }
    // stable_sort keeps manifest order among equal plot orders: orders 2, 1, 1 come out as the
    // second, third, then first section.
    std::stable_sort(m_sheets.begin(), m_sheets.end(),
                     [](const StandInWhipSheet& a, const StandInWhipSheet& b) { return a.plotOrder < b.plotOrder; });
}
