/*
 * Writes the control's registration into HKEY_CLASSES_ROOT and takes it out again. At library
 * load, AddRegistrationResources adds the two registry scripts and the strings to the module.
 * DllRegisterServer runs the module's script registration first. Unless the ini turns it off, it
 * then points the control's MIME content type at its class and claims each extension in
 * kFileTypes, asking the user about any extension that another content type holds, and flushes the
 * root key at the end. DllUnregisterServer takes the content types off first, then the module's
 * script entries, and flushes on the way out.
 */
#include "keplanx_registration.h"

#include "RegisterDlg.h"
#include "keplanx_ids.h"

#include <kern.h>

#include <atlbase.h>
#include <standin_resource.h>
#include <winreg.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{

// Script added as the IDR_KEPLANX resource: the KeplanX ProgID, its class key with the server
// path, control flags, toolbox bitmap and type library.
const char kScript102[] = R"(HKCR
{
    KeplanX = s 'KeplanX Control'
    {
        CLSID = s '{D1AED11F-3900-4E0B-AF4C-879466619779}'
        CurVer = s 'KeplanX'
    }
    NoRemove CLSID
    {
        ForceRemove {D1AED11F-3900-4E0B-AF4C-879466619779} = s 'KeplanX Control'
        {
            ProgID = s 'KeplanX'
            VersionIndependentProgID = s 'KeplanX'
            ForceRemove 'Programmable'
            InprocServer32 = s '%MODULE%'
            ForceRemove 'Control'
            ForceRemove 'Insertable'
            ForceRemove 'ToolboxBitmap32' = s '%MODULE%, 1'
            'MiscStatus' = s '0'
            {
                '1' = s '131473'
            }
            'TypeLib' = s '{CAF0304B-88D2-4B0C-9D71-DF7A61D63106}'
            'Version' = s '1.0'
        }
    }
})";

// Script added as the IDR_VIEWPROP resource: the ViewProp.ViewProp ProgID and its
// apartment-threaded in-process server.
const char kScript108[] = R"(HKCR
{
    'ViewProp.ViewProp' = s 'ViewProp Class'
    {
        CLSID = s '{EACC25C7-07A7-4F31-BE64-D10B21267267}'
        CurVer = s 'ViewProp.ViewProp'
    }
    NoRemove CLSID
    {
        ForceRemove {EACC25C7-07A7-4F31-BE64-D10B21267267} = s 'ViewProp Class'
        {
            Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
})";

// IDS_EXTENSION_OWNED takes three strings, in the order AskToTake passes them: extension,
// description, then the content type that now owns the extension.
const StandInString kStrings[] = {
    {IDS_CONTROL_CAPTION, "KeplanX Control"},
    {IDS_EXTENSION_OWNED,
     "The extension \"%s\" (%s) is registered with \"%s\". Do you want KeplanX to become the "
     "associated Active-X control for this extension?"},
};

// An extension the control claims and its text.
struct FileType
{
    const char* extension;
    // Written as the extension key's default value only when registration creates that key;
    // unregistration compares against it to decide whether the key may go.
    const char* description;
};

// Order gives the index GetFileTypeEntry answers to; .HPGL and .TIFF share the descriptions of
// .HGL and .TIF.
constexpr std::array<FileType, kFileTypeCount> kFileTypes = {{
    {".DWG", "DWG AutoCad Drawing"},
    {".DWF", "DWF DWF Drawing"},
    {".DXF", "DXF Data Exchange Format"},
    {".906", "906 Plot File"},
    {".907", "907 Plot File"},
    {".CAL", "CAL CALS Group IV"},
    {".CG4", "CG4 CALS Group IV"},
    {".CGM", "CGM Computer Graphics Metafile Group IV"},
    {".CIT", "CIT Intergraph Group IV File"},
    {".CMI", "CMI HP CAD ME10"},
    {".DGN", "DGN Intergraph Drawing"},
    {".DLS", "DLS Corvan Display List"},
    {".EDC", "EDC EDCARS"},
    {".EDM", "EDM EDMICS"},
    {".GP4", "GP4 CALS Group IV"},
    {".HGL", "HGL HPGL Plot"},
    {".HPGL", "HGL HPGL Plot"},
    {".ISO", "ISO ISO 8613/CALS"},
    {".MI", "MI HP CAD ME10"},
    {".MIL", "MIL CALS Group IV"},
    {".MOT", "MOT Motorola"},
    {".PCX", "PCX PC Paint"},
    {".PLT", "HPGL Plot File"},
    {".PRT", "PRT Cadkey"},
    {".RLC", "RLC CAD Overlay"},
    {".RLE", "RLE Intergraph Runlength"},
    {".SLDDRW", "SLDDRW SolidWorks Drawing"},
    {".TIF", "TIF Tagged Image File"},
    {".TIFF", "TIF Tagged Image File"},
    {".DFT", "DFT Solid Edge Drawing"},
    {".DSN", "DSN Orcad Design"},
    {".IDW", "IDW Inventor Drawing"},
    {".IGS", "IGS Initial Graphics Exchange Specification Drawing"},
    {".IGES", "IGES Initial Graphics Exchange Specification Drawing"},
}};

constexpr const char* kKeyClass = "REGDB_STRING";
// Value name under an extension key that holds its MIME type, the one compared with the control's
// content type.
constexpr const char* kContentTypeValue = "Content Type";

// A registry key closed when it goes.
class CScopedKey
{
public:
    CScopedKey() = default;
    ~CScopedKey()
    {
        if (m_key != nullptr)
            ::RegCloseKey(m_key);
    }
    CScopedKey(const CScopedKey&) = delete;
    CScopedKey& operator=(const CScopedKey&) = delete;

    // The slot an open or create call fills with the new handle.
    HKEY* Out() { return &m_key; }
    operator HKEY() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// Creates the key under HKEY_CLASSES_ROOT or opens it if it exists, with full access; disposition
// may be null, otherwise it tells which happened.
LSTATUS CreateKey(const std::string& name, CScopedKey& key, DWORD* disposition)
{
    return ::RegCreateKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, const_cast<LPSTR>(kKeyClass),
                             REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Out(), disposition);
}

// The size counts the terminating NUL, as REG_SZ data stores it.
LSTATUS SetString(HKEY key, const char* name, const std::string& value)
{
    return ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1));
}

// A string value read up to size bytes; false when there is none.
bool QueryString(HKEY key, const char* name, DWORD size, std::string& value)
{
    // One byte beyond the size the call may write, so the buffer always ends in a NUL.
    std::string buffer(size + 1, '\0');
    DWORD type = 0;
    DWORD length = size;
    const LSTATUS status =
        ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &length);
    if ((status != ERROR_SUCCESS && status != ERROR_MORE_DATA) || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // Too long a value is shown cut, never taken for none.
    value.assign(buffer.c_str(), strnlen(buffer.c_str(), size));
    return true;
}

// Letter case is ignored, so a content type that differs only in case still counts as the
// control's.
bool IsOurs(const std::string& contentType)
{
    return strcasecmp(contentType.c_str(), kKeplanXContentType) == 0;
}

// Reads RegisterMIMETypes in the KeplanX section of the kernel's ini; it defaults to 1 when
// absent, so content types are handled unless it is set to 0.
bool RegisterMimeTypes()
{
    std::string ini;
    CKern::GetIniPath(ini);
    return ::GetPrivateProfileIntA("KeplanX", "RegisterMIMETypes", 1, ini.c_str()) != 0;
}

std::string LoadText(UINT id)
{
    char text[512] = {};
    // LoadStringA returns 0 for a missing string, which gives an empty text.
    const int length = ::LoadStringA(_Module.GetResourceInstance(), id, text, sizeof text);
    return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

// The system's text of an error code.
std::string ErrorText(LSTATUS error)
{
    // Zeroed so that a failed FormatMessageA yields an empty text.
    char text[256] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(error),
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    return text;
}

// The user's answer for an extension another content type owns: whether
// to take it, and whether the answer goes for every later conflict.
bool AskToTake(const FileType& type, const std::string& contentType, bool& applyToAll)
{
    const std::string format = LoadText(IDS_EXTENSION_OWNED);
    // Room for the format plus the three inserted strings and a NUL; the %s markers are counted
    // too, so this is an upper bound.
    std::vector<char> message(format.size() + std::strlen(type.extension) + std::strlen(type.description) +
                              contentType.size() + 1);
    std::snprintf(message.data(), message.size(), format.c_str(), type.extension, type.description,
                  contentType.c_str());
    CRegisterDlg dialog;
    dialog.SetMessage(message.data());
    // Any other end (the dialog could not run) is No.
    const bool yes = dialog.DoModal(::GetActiveWindow()) == 1;
    // Read whatever the answer, so No can also apply to all.
    applyToAll = dialog.ReadApplyToAll() != 0;
    return yes;
}

// The MIME type and the extensions; the first registry failure ends it,
// with the name it concerned.
LSTATUS RegisterContentTypes(int force, std::string& failedName)
{
    // Failing either step names the content type rather than an extension.
    const std::string mimeKey = std::string("MIME\\DataBase\\Content Type\\") + kKeplanXContentType;
    {
        CScopedKey key;
        DWORD disposition = 0;
        LSTATUS status = CreateKey(mimeKey, key, &disposition);
        if (status == ERROR_SUCCESS)
            status = SetString(key, "CLSID", kClsidKeplanXText);
        if (status != ERROR_SUCCESS)
        {
            failedName = kKeplanXContentType;
            return status;
        }
    }
    // force 1 takes every extension without asking; any other value asks at each conflict.
    bool takeAll = force == 1;
    bool stop = false;
    for (const FileType& type : kFileTypes)
    {
        // Set before each step, so any return below names this extension.
        failedName = type.extension;
        CScopedKey fullPage;
        // The EnableFullPage key is made for every extension reached, before the conflict check,
        // so an extension the user declines still gets it.
        LSTATUS status =
            CreateKey(std::string("CLSID\\") + kClsidKeplanXText + "\\EnableFullPage\\" + type.extension,
                      fullPage, nullptr);
        if (status != ERROR_SUCCESS)
            return status;
        CScopedKey extension;
        DWORD disposition = 0;
        if ((status = CreateKey(type.extension, extension, &disposition)) != ERROR_SUCCESS)
            return status;
        const bool isNew = disposition == REG_CREATED_NEW_KEY;
        std::string contentType = kKeplanXContentType;
        // An existing key with no readable Content Type counts as the control's and is claimed
        // without asking; for example, a .TIF key holding only a description gets the control's
        // content type.
        if (!isNew && !QueryString(extension, kContentTypeValue, 260, contentType))
            contentType = kKeplanXContentType;

        const bool differs = !IsOurs(contentType);
        bool yes = false;
        if (differs && !takeAll && !stop)
        {
            bool applyToAll = false;
            // Yes with apply-to-all sets takeAll, so later conflicts are claimed without asking;
            // No with apply-to-all sets stop.
            yes = AskToTake(type, contentType, applyToAll);
            if (applyToAll)
                (yes ? takeAll : stop) = true;
        }
        // After No to all, this extension and every later one are left untouched, and the result
        // is still success.
        if (stop)
            break;
        // A single No skips only this extension.
        if (differs && !yes && !takeAll)
            continue;
        // The description goes only into a key this run created, so an existing default value is
        // kept.
        if (isNew && (status = SetString(extension, nullptr, type.description)) != ERROR_SUCCESS)
            return status;
        if ((status = SetString(extension, kContentTypeValue, kKeplanXContentType)) != ERROR_SUCCESS)
            return status;
    }
    return ERROR_SUCCESS;
}

// Takes the control's content type off the extensions; an extension key
// goes only when nothing but the description the registration wrote is
// left in it. A missing extension key is skipped; any other failure ends it.
LSTATUS UnregisterContentTypes()
{
    {
        CScopedKey mime;
        // Any failure here, an absent key included, returns before any extension is looked at.
        LSTATUS status = ::RegOpenKeyExA(HKEY_CLASSES_ROOT, "MIME\\DataBase\\Content Type\\", 0,
                                         KEY_ALL_ACCESS, mime.Out());
        if (status == ERROR_SUCCESS)
            status = ::RegDeleteKeyA(mime, kKeplanXContentType);
        if (status != ERROR_SUCCESS)
            return status;
    }
    for (const FileType& type : kFileTypes)
    {
        bool onlyOurs = false;
        {
            CScopedKey extension;
            LSTATUS status =
                ::RegOpenKeyExA(HKEY_CLASSES_ROOT, type.extension, 0, KEY_ALL_ACCESS, extension.Out());
            // An extension someone removed by hand has nothing of ours left;
            // the rest of the table must still be let go.
            if (status == ERROR_FILE_NOT_FOUND)
                continue;
            if (status != ERROR_SUCCESS)
                return status;
            std::string contentType;
            // An extension with no content type, or with another one, is left as it is.
            if (!QueryString(extension, kContentTypeValue, 256, contentType) || !IsOurs(contentType))
                continue;
            if ((status = ::RegDeleteValueA(extension, kContentTypeValue)) != ERROR_SUCCESS)
                return status;
            DWORD subKeys = 0;
            DWORD values = 0;
            std::string description;
            // Our value is already gone, so the key goes only when exactly one value remains,
            // there are no subkeys, and that value is the default holding our description.
            onlyOurs = ::RegQueryInfoKeyA(extension, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                          &values, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       subKeys == 0 && values == 1 && QueryString(extension, nullptr, 260, description) &&
                       description == type.description;
        }
        // Deleted after the block has closed the extension's handle; a failed delete is ignored.
        if (onlyOurs)
            ::RegDeleteKeyA(HKEY_CLASSES_ROOT, type.extension);
    }
    return ERROR_SUCCESS;
}

} // namespace

bool GetFileTypeEntry(int index, std::string& extension, std::string& description)
{
    // Outside the table both strings are emptied.
    if (index < 0 || index >= kFileTypeCount)
    {
        extension.clear();
        description.clear();
        return false;
    }
    extension = kFileTypes[static_cast<size_t>(index)].extension;
    description = kFileTypes[static_cast<size_t>(index)].description;
    return true;
}

void AddRegistrationResources(HMODULE module)
{
    // The sizes leave out the literals' terminating NUL.
    StandInAddResource(module, "REGISTRY", MAKEINTRESOURCEA(IDR_KEPLANX), kScript102, sizeof kScript102 - 1);
    StandInAddResource(module, "REGISTRY", MAKEINTRESOURCEA(IDR_VIEWPROP), kScript108, sizeof kScript108 - 1);
    StandInAddStrings(module, kStrings);
}

// Module registration is passed TRUE, so the type library is registered too; a content-type
// failure shows its message but does not change the result.
extern "C" HRESULT RegisterServer(int force)
{
    // The registration is one change set, written once, whole, at its end.
    HRESULT result = _Module.RegisterServer(TRUE);
    if (SUCCEEDED(result) && RegisterMimeTypes())
    {
        std::string failedName;
        const LSTATUS status = RegisterContentTypes(force, failedName);
        if (status != ERROR_SUCCESS)
        {
            char caption[512];
            std::snprintf(caption, sizeof caption, "Error %d registering Extension '%s'",
                          static_cast<int>(status), failedName.c_str());
            ::MessageBoxA(nullptr, ErrorText(status).c_str(), caption, MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
        }
    }
    // Flushed whether or not the steps before succeeded.
    const LSTATUS written = ::RegFlushKey(HKEY_CLASSES_ROOT);
    // A failed flush turns a success into its error.
    if (SUCCEEDED(result) && written != ERROR_SUCCESS)
        result = HRESULT_FROM_WIN32(written);
    if (FAILED(result))
    {
        ::MessageBoxA(nullptr, "Module.RegisterServer - failed", LoadText(IDS_CONTROL_CAPTION).c_str(),
                      MB_OK | MB_SETFOREGROUND);
    }
    else if (CKern* kern = GetKern())
    {
        // A host that keeps the library loaded past its registration gets
        // the set-up a load after it would have made.
        kern->StartDrivers();
    }
    return result;
}

extern "C" HRESULT DllRegisterServer()
{
    // Passes force 0, so the user is asked at each extension another content type owns.
    return RegisterServer(0);
}

extern "C" HRESULT DllUnregisterServer()
{
    // Its destructor flushes the root key on every path out of the function.
    struct CFlushAtEnd
    {
        ~CFlushAtEnd() { ::RegFlushKey(HKEY_CLASSES_ROOT); }
    } flushAtEnd;
    if (RegisterMimeTypes())
    {
        const LSTATUS status = UnregisterContentTypes();
        if (status != ERROR_SUCCESS)
            ::MessageBoxA(nullptr, ErrorText(status).c_str(), LoadText(IDS_CONTROL_CAPTION).c_str(),
                          MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    }
    _Module.UnregisterServer();
    // Always S_OK: failures are shown in a message box or ignored, never returned.
    return S_OK;
}
