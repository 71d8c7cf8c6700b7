#pragma once

// The control's registration: the registrar scripts of the control (102)
// and of its property page (108), and the MIME type and file extensions
// whose documents a browser is to show in the control. The library's
// exports DllRegisterServer, RegisterServer and DllUnregisterServer run it.

#include <windows.h>
#include <wtypes.h>

#include <string>

inline constexpr UINT IDR_KEPLANX = 102;
inline constexpr UINT IDR_VIEWPROP = 108;

inline constexpr UINT IDS_CONTROL_CAPTION = 100;
inline constexpr UINT IDS_EXTENSION_OWNED = 54641;

inline constexpr const char* kKeplanXContentType = "application/x-KeplanX";
inline constexpr int kFileTypeCount = 34;

// Row 0 to 33 of the file types: the extension with its dot and its
// description; any other row gives two empty strings and false.
bool GetFileTypeEntry(int index, std::string& extension, std::string& description);

// Puts the two scripts and the registration's strings into the module; what
// the module has stays.
void AddRegistrationResources(HMODULE module);

extern "C"
{
    // Registers the scripts and the type library, then (unless crvdrv.ini's
    // RegisterMIMETypes is 0) the MIME type and the extensions: force 1 takes
    // every extension without asking. The scripts' result.
    HRESULT RegisterServer(int force);
    HRESULT DllRegisterServer();
    // Always S_OK; the type library stays registered.
    HRESULT DllUnregisterServer();
}
