// A library that stands where the control's library is looked for: one
// build has no registration entry points, another's fail.

#include <cstdint>

#if defined(FAKE_REGISTRATION_FAILS)
extern "C" int32_t DllRegisterServer()
{
    return static_cast<int32_t>(0x80004005); // E_FAIL
}

extern "C" int32_t DllUnregisterServer()
{
    return static_cast<int32_t>(0x80004005);
}
#else
extern "C" int FakeControlEntry()
{
    return 0;
}
#endif
