// What the control is to COM: its identifiers, the interfaces it answers,
// its type library as late binding and class information read it, its
// object safety, and its library coming and going.

#include "keplanx_test_support.h"

#include <dlfcn.h>

namespace keplanxtest
{
namespace
{

std::string GuidText(const GUID& guid)
{
    // StringFromGUID2 writes the braced form, 38 characters and a terminator, so 64 is enough.
    // Narrowing each character to char is exact, since that form uses only ASCII.
    OLECHAR wide[64] = {};
    StringFromGUID2(guid, wide, 64);
    std::string text;
    for (const OLECHAR* c = wide; *c != 0; ++c)
        text.push_back(static_cast<char>(*c));
    return text;
}

TEST(KeplanXIdentifiers, TextFormsNameTheSameIdentifiers)
{
    EXPECT_EQ(GuidText(LIBID_KeplanXLib), kLibidKeplanXLibText);
    EXPECT_EQ(GuidText(CLSID_KeplanX), kClsidKeplanXText);
    EXPECT_EQ(GuidText(CLSID_KeplanXProp), kClsidKeplanXPropText);
    EXPECT_EQ(GuidText(__uuidof(IKeplanX)), GuidText(IID_IKeplanX));
    // Every pair of the five identifiers, ten pairs in all, must differ.
    const GUID all[] = {LIBID_KeplanXLib, IID_IKeplanX, DIID__KeplanXEvents, CLSID_KeplanX,
                        CLSID_KeplanXProp};
    for (size_t i = 0; i < std::size(all); ++i)
        for (size_t j = i + 1; j < std::size(all); ++j)
            EXPECT_NE(all[i], all[j]) << i << " " << j;
}

TEST_F(KeplanXTest, AnswersTheInterfacesOfItsComMap)
{
    ASSERT_EQ(Create(), S_OK);
    IUnknown* control = host.Control();
    const IID answered[] = {IID_IKeplanX,
                            IID_IDispatch,
                            IID_IViewObjectEx,
                            IID_IViewObject2,
                            IID_IViewObject,
                            IID_IOleInPlaceObjectWindowless,
                            IID_IOleInPlaceObject,
                            IID_IOleWindow,
                            IID_IOleInPlaceActiveObject,
                            IID_IOleControl,
                            IID_IOleObject,
                            IID_IPersistStorage,
                            IID_IPersistStreamInit,
                            IID_IPersistPropertyBag,
                            IID_IPerPropertyBrowsing,
                            IID_ISpecifyPropertyPages,
                            IID_IDataObject,
                            IID_IProvideClassInfo,
                            IID_IProvideClassInfo2,
                            IID_IObjectSafety,
                            IID_IConnectionPointContainer};
    // Each answered interface must lead back to this same IUnknown, which is COM's identity rule.
    CComPtr<IUnknown> identity;
    ASSERT_EQ(control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    for (const IID& iid : answered)
    {
        SCOPED_TRACE(GuidText(iid));
        CComPtr<IUnknown> found;
        ASSERT_EQ(control->QueryInterface(iid, reinterpret_cast<void**>(&found)), S_OK);
        CComPtr<IUnknown> back;
        found->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back));
        EXPECT_EQ(back.p, identity.p) << "one object";
    }
    CComPtr<IUnknown> none;
    // IPersistStream and IPropertyPage must be refused with E_NOINTERFACE.
    EXPECT_EQ(control->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    EXPECT_EQ(control->QueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&none)), E_NOINTERFACE);

    CComPtr<IProvideClassInfo2> info;
    control->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info));
    GUID source{};
    // The default source dispatch interface given by class information is the events interface.
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(source, DIID__KeplanXEvents);
    CComPtr<IOleObject> object;
    control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object));
    CLSID clsid{};
    // GetUserClassID reports the control's own class id.
    EXPECT_EQ(object->GetUserClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_KeplanX);
}

TEST_F(KeplanXTest, TypeLibraryDescribesEveryMemberAndEvent)
{
    ASSERT_EQ(Create(), S_OK);
    CComPtr<ITypeLib> library;
    // Version 1.0, locale 0.
    ASSERT_EQ(LoadRegTypeLib(LIBID_KeplanXLib, 1, 0, 0, &library), S_OK)
        << "announced by the library as it loads";
    BSTR name = nullptr;
    BSTR help = nullptr;
    // Index -1 asks for the library's own name and help string rather than a type's.
    ASSERT_EQ(library->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(Utf8(name), "KeplanXLib");
    EXPECT_EQ(Utf8(help), "KeplanX Control");
    SysFreeString(name);
    SysFreeString(help);

    // The names a script uses, to the DISPIDs the program calls by.
    const struct
    {
        const char* name;
        DISPID id;
    } members[] = {
        {"FileName", 1},
        {"Reset", 2},
        {"CurrentPage", 3},
        {"TotalPages", 4},
        {"InsertCustomMenuItem", 5},
        {"RemoveCustomMenuItem", 6},
        {"ToolbarEnabled", 7},
        {"ZoomExtents", 8},
        {"ZoomIn", 9},
        {"ZoomOut", 10},
        {"ZoomWidth", 11},
        {"RotateOrtho", 12},
        {"ZoomByFactor", 13},
        {"ToggleMonochrome", 14},
        {"ToggleRasterMode", 15},
        {"TotalLayers", 16},
        {"LayerName", 17},
        {"SetLayer", 18},
        {"SRC", 19},
        {"TotalMarkupLayers", 20},
        {"MarkupLayerInfo", 21},
        {"SetMarkupLayerVisible", 22},
        {"TotalEditableLayers", 23},
        {"EditableLayerInfo", 24},
        {"NewEditableLayer", 25},
        {"DeleteEditableLayer", 26},
        {"RenameEditableLayer", 27},
        {"GetActiveLayer", 28},
        {"SetActiveLayer", 29},
        {"SetAuthorName", 30},
        {"DefaultZoomTool", 31},
        {"GetMarkupLayerVisibility", 32},
        {"NewMarkup", 33},
        {"OpenMarkup", 34},
        {"ViewMarkup", 35},
        {"SaveMarkup", 36},
        {"CloseMarkup", 37},
        {"VisibleMarkupLayers", 38},
        {"EditMarkupLayers", 39},
        {"SelectMarkups", 40},
        {"AuthorName", 41},
        {"PrintCurrentPage", 42},
        {"Print", 43},
        {"MarkupEnabled", 44},
        {"VisibleLayersDlg", 45},
        {"GetEditableMarkupName", 46},
        {"GetCurrentView", 47},
        {"SetCurrentView", 48},
        {"ScrollbarsEnabled", 49},
        {"QuickPrint", 50},
        {"LineTool", 51},
        {"ArcTool", 52},
        {"RectangleTool", 53},
        {"EllipseTool", 54},
        {"CloudTool", 55},
        {"NoteTool", 56},
        {"TextTool", 57},
        {"UndoMarkup", 58},
        {"MarkupSettings", 59},
        {"FontSettings", 60},
        {"HybridLoadEnabled", 61},
        {"PanTool", 62},
        {"DocumentIsOfficeDocument", 63},
        {"RedrawView", 65},
        {"BackColor", -501},
    };
    CComQIPtr<IDispatch> dispatch(host.Control());
    for (const auto& member : members)
    {
        // The wide string must outlive the call, because names points into its buffer.
        std::u16string wide = Utf16(member.name);
        LPOLESTR names[] = {wide.data()};
        DISPID id = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << member.name;
        EXPECT_EQ(id, member.id) << member.name;
    }

    // The coclass: IKeplanX by default, the events as its source.
    CComPtr<ITypeInfo> coclass;
    ASSERT_EQ(library->GetTypeInfoOfGuid(CLSID_KeplanX, &coclass), S_OK);
    const struct
    {
        UINT index;
        INT flags;
        GUID guid;
    } implemented[] = {{0, IMPLTYPEFLAG_FDEFAULT, IID_IKeplanX},
                       {1, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE, DIID__KeplanXEvents}};
    for (const auto& entry : implemented)
    {
        INT flags = 0;
        EXPECT_EQ(coclass->GetImplTypeFlags(entry.index, &flags), S_OK);
        EXPECT_EQ(flags, entry.flags);
        HREFTYPE reference = 0;
        ASSERT_EQ(coclass->GetRefTypeOfImplType(entry.index, &reference), S_OK);
        CComPtr<ITypeInfo> type;
        ASSERT_EQ(coclass->GetRefTypeInfo(reference, &type), S_OK);
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(type->GetTypeAttr(&attributes), S_OK);
        EXPECT_EQ(attributes->guid, entry.guid);
        if (entry.index == 1)
        {
            // The events interface declares 14 functions.
            EXPECT_EQ(attributes->cFuncs, 14) << "the fourteen events";
        }
        type->ReleaseTypeAttr(attributes);
    }
    CComPtr<ITypeInfo> page;
    // The property page class is described in the same library.
    EXPECT_EQ(library->GetTypeInfoOfGuid(CLSID_KeplanXProp, &page), S_OK);
}

TEST_F(KeplanXTest, ObjectSafety)
{
    ASSERT_EQ(Create(), S_OK);
    CComPtr<IObjectSafety> safety;
    ASSERT_EQ(host.Control()->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety)), S_OK);
    // An interface id the control does not answer.
    const IID unknownInterface{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    const struct
    {
        const char* what;
        IID iid;
        HRESULT result;
        DWORD options;
    } cases[] = {
        {"IDispatch: safe to call", IID_IDispatch, S_OK, INTERFACESAFE_FOR_UNTRUSTED_CALLER},
        {"IKeplanX: answered, not declared safe", IID_IKeplanX, E_FAIL, 0},
        {"IPersistStreamInit: safe data", IID_IPersistStreamInit, S_OK, INTERFACESAFE_FOR_UNTRUSTED_DATA},
        {"IPersistStorage: safe data", IID_IPersistStorage, S_OK, INTERFACESAFE_FOR_UNTRUSTED_DATA},
        {"IPersistPropertyBag: not declared safe", IID_IPersistPropertyBag, E_FAIL, 0},
        {"an interface the control lacks", unknownInterface, E_NOINTERFACE, 0xDEAD},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both outputs start at 0xDEAD. The unknown-interface case expects 0xDEAD back, so the
        // control must leave them untouched on E_NOINTERFACE, while the E_FAIL cases expect 0 in
        // both.
        DWORD supported = 0xDEAD;
        DWORD enabled = 0xDEAD;
        EXPECT_EQ(safety->GetInterfaceSafetyOptions(c.iid, &supported, &enabled), c.result);
        EXPECT_EQ(supported, c.options);
        EXPECT_EQ(enabled, c.options);
    }
    DWORD out = 0;
    // A null pointer for either output gives E_FAIL.
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &out), E_FAIL);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &out, nullptr), E_FAIL);

    const struct
    {
        IID iid;
        DWORD mask;
        DWORD enabled;
        HRESULT result;
    } sets[] = {
        {IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_CALLER, INTERFACESAFE_FOR_UNTRUSTED_CALLER, S_OK},
        {IID_IOleObject, INTERFACESAFE_FOR_UNTRUSTED_DATA, 0, S_OK},
        {IID_IDispatch, 0, 0, E_FAIL},
        {unknownInterface, 1, 1, E_NOINTERFACE},
    };
    for (const auto& s : sets)
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(s.iid, s.mask, s.enabled), s.result);
}

TEST_F(KeplanXTest, LibraryLoadMakesTheKernelAndUnloadEndsIt)
{
    const auto loaded = []
    {
        // RTLD_NOLOAD returns a handle only if the library is already loaded; that handle adds a
        // reference, so it is closed again at once.
        void* handle = dlopen(KEPLANX_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr)
            dlclose(handle);
        return handle != nullptr;
    };
    // Baseline count of live kernel handles; each round must return to it.
    const int handles = StandInKernelLiveHandles();
    EXPECT_FALSE(loaded());
    // Two rounds show the library loads again after an unload.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_EQ(Create(), S_OK);
        EXPECT_TRUE(loaded());
        EXPECT_GT(StandInKernelLiveHandles(), handles) << "the kernel and its folder";
        // A null output pointer gives E_POINTER.
        EXPECT_EQ(host.Control()->QueryInterface(IID_IKeplanX, nullptr), E_POINTER);
        CloseControl();
        // CoFreeUnusedLibraries unloads a library once it reports it can be unloaded; the
        // control's last object is gone after CloseControl.
        CoFreeUnusedLibraries();
        EXPECT_FALSE(loaded()) << "unloaded once its last object went";
        EXPECT_EQ(StandInKernelLiveHandles(), handles);
    }
}

} // namespace
} // namespace keplanxtest
