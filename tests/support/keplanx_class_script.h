#pragma once

// The registration script of the KeplanX control's class as its own
// registration would run it, for tests and fuzz targets that register the
// control of the build without running the library's registration.

namespace keplanx_class
{

inline constexpr char kRegistration[] = R"(HKCR
{
    NoRemove CLSID
    {
        ForceRemove {D1AED11F-3900-4E0B-AF4C-879466619779} = s 'KeplanX Control'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            Control
            MiscStatus = s '0'
            {
                '1' = s '131473'
            }
        }
    }
})";

inline constexpr const char16_t* kControlClass = u"{D1AED11F-3900-4E0B-AF4C-879466619779}";

} // namespace keplanx_class
