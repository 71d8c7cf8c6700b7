// The control's library: its module with the object map, and what loading
// the library does (the module, the process's one kernel binding, the type
// library and the string table), undone when it is unloaded.

#include "ViewProp.h"
#include "ZEMCtrlView.h"
#include "keplanx_registration.h"
#include "keplanx_typelib.h"

#include <dialogs/layer_dialogs.h>
#include <kern.h>
#include <module_lock.h>
#include <view/kern_view_strings.h>

#include <standin_resource.h>

CComModule _Module;

// What the viewer program's About box shows of the library.
STANDIN_VERSION_INFO("\\VarFileInfo\\Translation=0409 04b0\n"
                     "\\StringFileInfo\\040904b0\\CompanyName=Keplan\n"
                     "\\StringFileInfo\\040904b0\\FileDescription=KeplanX Control\n"
                     "\\StringFileInfo\\040904b0\\FileVersion=1, 0, 0, 1\n"
                     "\\StringFileInfo\\040904b0\\ProductName=KeplanX\n"
                     "\\StringFileInfo\\040904b0\\ProductVersion=1, 0, 0, 1\n");

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_KeplanX, CZEMCtrlView)
OBJECT_ENTRY(CLSID_KeplanXProp, CViewProp)
END_OBJECT_MAP()

namespace
{

const StandInString kStrings[] = {
    {IDS_NO_FILENAME, "No Filename!"},
    {IDS_DOCUMENT_NOT_SHOWN, "The document is not shown."},
    {IDS_MARKUP_BY_FILENAME,
     "Can't open Markup files this way. Use the Open Markup or Review Markup functions."},
};

struct CLibraryLoad
{
    CLibraryLoad()
    {
        HMODULE module = StandInCurrentModule();
        _Module.Init(ObjectMap, module, &LIBID_KeplanXLib);
        StandInAddStrings(module, kStrings);
        AddKernViewStrings(module);
        AddLayerDialogTemplates(module);
        AddRegistrationResources(module);
        AddViewPropResources(module);
        StandInAddTypeLibrary(module, &KeplanXTypeLibrary());
        CreateKern();
    }
    ~CLibraryLoad()
    {
        DeleteKern();
        _Module.Term();
    }
} g_libraryLoad;

} // namespace

extern "C" HRESULT DllCanUnloadNow()
{
    return _Module.GetLockCount() == 0 && ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object)
{
    return _Module.GetClassObject(clsid, iid, object);
}
