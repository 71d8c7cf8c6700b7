#pragma once

// The type library KeplanXLib: IKeplanX with every member's DISPID, kind,
// parameters and help string, the event interface _KeplanXEvents, and the
// coclasses KeplanX and KeplanXProp. The library's module registers it when
// it loads; IDispatch answers TYPE_E_LIBNOTREGISTERED until then.

#include <oleauto.h>

const StandInTypeLibraryData& KeplanXTypeLibrary();
