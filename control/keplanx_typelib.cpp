/*
 * Describes the KeplanXLib type library as constant tables built at static initialization and
 * never changed afterwards. The kMembers table holds IKeplanX's methods and properties, each entry
 * binding a method pointer to its DISPID, name, invoke kind, help string and named parameters with
 * direction flags. The kEvents table holds _KeplanXEvents, whose entries name no method and give
 * each parameter's VARTYPE. Four type records point into these tables, and a single library record
 * points at the four type records. KeplanXTypeLibrary hands out that library record, so callers
 * reach every table through one reference without needing any call order.
 */
#include "keplanx_typelib.h"

#include "KeplanX.h"

#include <iterator>

namespace
{

// The parameter is only read by the callee; it is used for every plain argument of a method, a
// property put or an event.
constexpr USHORT kIn = PARAMFLAG_FIN;
// The parameter is both read and written back. It is used only in kEvents, always with a VT_BYREF
// type, so a handler can change the value or set Cancel before the action goes ahead;
// PreSaveMarkup, for example, passes FileName and Cancel this way.
constexpr USHORT kInOut = PARAMFLAG_FIN | PARAMFLAG_FOUT;
// The parameter is written by the callee but is not the return value. It is used only by
// GetCurrentView, whose four coordinates x0, y0, x1 and y1 cannot all be the single retval, so
// each one is a plain out parameter.
constexpr USHORT kOut = PARAMFLAG_FOUT;
// The parameter becomes the method's result for IDispatch callers. In every kMembers entry there
// is at most one such parameter and it is always the last, as in LayerName, where LayerIndex comes
// in first and pLayerName comes back.
constexpr USHORT kRetval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;

// A property get and its put share one DISPID and one name, and only this kind tells them apart.
// FileName, for example, appears twice with DISPID_KX_FILENAME: the get entry returns pVal through
// kRetval, and the put entry takes pVal as its one kIn argument.
constexpr INVOKEKIND kGet = INVOKE_PROPERTYGET;
// The put half of a property pair. Each put in kMembers takes exactly one kIn parameter, the new
// value.
constexpr INVOKEKIND kPut = INVOKE_PROPERTYPUT;
// An ordinary method. It may take no parameters, as ZoomIn and Print do, or several, as
// SetCurrentView does with four.
constexpr INVOKEKIND kMethod = INVOKE_FUNC;

// IKeplanX, in the order of its table.
const StandInMemberInfo kMembers[] = {
    StandInMember<&IKeplanX::get_FileName>(DISPID_KX_FILENAME, "FileName", kGet, " Get the current File Name",
                                           {{"pVal", kRetval}}),
    StandInMember<&IKeplanX::put_FileName>(DISPID_KX_FILENAME, "FileName", kPut, " Load the named file",
                                           {{"pVal", kIn}}),
    StandInMember<&IKeplanX::Reset>(DISPID_KX_RESET, "Reset", kMethod,
                                    "Release View Specific Resources and Remove File Name"),
    StandInMember<&IKeplanX::get_CurrentPage>(DISPID_KX_CURRENTPAGE, "CurrentPage", kGet,
                                              "property CurrentPage", {{"pVal", kRetval}}),
    StandInMember<&IKeplanX::put_CurrentPage>(DISPID_KX_CURRENTPAGE, "CurrentPage", kPut,
                                              "property CurrentPage", {{"pVal", kIn}}),
    StandInMember<&IKeplanX::get_TotalPages>(DISPID_KX_TOTALPAGES, "TotalPages", kGet, "property TotalPages",
                                             {{"pVal", kRetval}}),
    StandInMember<&IKeplanX::InsertCustomMenuItem>(
        DISPID_KX_INSERTCUSTOMMENUITEM, "InsertCustomMenuItem", kMethod,
        "Add A Custom Menu Item.  Returns S_OK if the menu item was added, S_FALSE if not",
        {{"menuText", kIn}, {"menuID", kIn}}),
    StandInMember<&IKeplanX::RemoveCustomMenuItem>(DISPID_KX_REMOVECUSTOMMENUITEM, "RemoveCustomMenuItem",
                                                   kMethod,
                                                   "call to remove a previously added menu item.  Returns "
                                                   "S_OK if the item was removed, S_FALSE if the item "
                                                   "was not found",
                                                   {{"menuID", kIn}}),
    StandInMember<&IKeplanX::get_ToolbarEnabled>(DISPID_KX_TOOLBARENABLED, "ToolbarEnabled", kGet,
                                                 "Is the toolbar enabled", {{"pVal", kRetval}}),
    StandInMember<&IKeplanX::put_ToolbarEnabled>(DISPID_KX_TOOLBARENABLED, "ToolbarEnabled", kPut,
                                                 "Is the toolbar enabled", {{"pVal", kIn}}),
    StandInMember<&IKeplanX::ZoomExtents>(DISPID_KX_ZOOMEXTENTS, "ZoomExtents", kMethod,
                                          "view all of the image"),
    StandInMember<&IKeplanX::ZoomIn>(DISPID_KX_ZOOMIN, "ZoomIn", kMethod, "centered zoomin by factor 1.25 "),
    StandInMember<&IKeplanX::ZoomOut>(DISPID_KX_ZOOMOUT, "ZoomOut", kMethod,
                                      "centered zoomout by factor 1.25 "),
    StandInMember<&IKeplanX::ZoomWidth>(DISPID_KX_ZOOMWIDTH, "ZoomWidth", kMethod,
                                        "zoom to full image width "),
    StandInMember<&IKeplanX::RotateOrtho>(
        DISPID_KX_ROTATEORTHO, "RotateOrtho", kMethod,
        "method Rotate clockwise/counter clockwise for -90/90, -180/180, and -270/270 degree ",
        {{"Angle", kIn}}),
    StandInMember<&IKeplanX::ZoomByFactor>(DISPID_KX_ZOOMBYFACTOR, "ZoomByFactor", kMethod,
                                           "zoom in or out by a factor ,values < -1 zoomout; values > 1 "
                                           "causes zoomin, values between -1 and 1 are "
                                           "invalid, and will return S_FALSE",
                                           {{"pValZoomFactor", kIn}}),
    StandInMember<&IKeplanX::ToggleMonochrome>(DISPID_KX_TOGGLEMONOCHROME, "ToggleMonochrome", kMethod,
                                               "Toggles monochrome on and off for vector images, and returns "
                                               "0 if raster image, 1 if set to monochrome, "
                                               "and 2 if set to color",
                                               {{"on", kRetval}}),
    StandInMember<&IKeplanX::ToggleRasterMode>(DISPID_KX_TOGGLERASTERMODE, "ToggleRasterMode", kMethod,
                                               "Toggles between raster modes; for pMode = 1 sets to sample "
                                               "mode, 2 is full draw, 3 is scale to grey, and "
                                               "returns 0 if non raster image, or 1,2,or 3 if mode is set ",
                                               {{"pMode", kIn}, {"pretMode", kRetval}}),
    StandInMember<&IKeplanX::TotalLayers>(DISPID_KX_TOTALLAYERS, "TotalLayers", kMethod,
                                          "Returns in pNLayers total number of layers for current page",
                                          {{"pNLayers", kRetval}}),
    StandInMember<&IKeplanX::LayerName>(DISPID_KX_LAYERNAME, "LayerName", kMethod,
                                        "Returns layer's name of a given  layer index",
                                        {{"LayerIndex", kIn}, {"pLayerName", kRetval}}),
    StandInMember<&IKeplanX::SetLayer>(
        DISPID_KX_SETLAYER, "SetLayer", kMethod,
        "Sets a layer defined by index  invisible if Visible  is 0 or visible for Visible >0",
        {{"LayerIndex", kIn}, {"Visible", kIn}}),
    StandInMember<&IKeplanX::get_SRC>(DISPID_KX_SRC, "SRC", kGet, "property SRC", {{"pVal", kRetval}}),
    StandInMember<&IKeplanX::put_SRC>(DISPID_KX_SRC, "SRC", kPut, "property SRC", {{"pVal", kIn}}),
    StandInMember<&IKeplanX::TotalMarkupLayers>(
        DISPID_KX_TOTALMARKUPLAYERS, "TotalMarkupLayers", kMethod,
        "Returns in pNLayers total number of Markup layers for current page", {{"pNLayers", kRetval}}),
    StandInMember<&IKeplanX::MarkupLayerInfo>(
        DISPID_KX_MARKUPLAYERINFO, "MarkupLayerInfo", kMethod,
        "Returns in pLayerInfo author name, layer name and the time  of last modification",
        {{"LayerIndex", kIn}, {"LayerInfo", kRetval}}),
    StandInMember<&IKeplanX::SetMarkupLayerVisible>(
        DISPID_KX_SETMARKUPLAYERVISIBLE, "SetMarkupLayerVisible", kMethod,
        "Sets Markup layer defined by LayerIndex to visible if Visible > 0 else to invisible",
        {{"LayerIndex", kIn}, {"Visible", kIn}}),
    StandInMember<&IKeplanX::TotalEditableLayers>(
        DISPID_KX_TOTALEDITABLELAYERS, "TotalEditableLayers", kMethod,
        "Returns number of Editable Markup Layers for the current page", {{"pNLayers", kRetval}}),
    StandInMember<&IKeplanX::EditableLayerInfo>(
        DISPID_KX_EDITABLELAYERINFO, "EditableLayerInfo", kMethod,
        "Returns in LayerInfo author name, layer name, and last changes time for Editable Markup Layer",
        {{"LayerIndex", kIn}, {"LayerInfo", kRetval}}),
    StandInMember<&IKeplanX::NewEditableLayer>(
        DISPID_KX_NEWEDITABLELAYER, "NewEditableLayer", kMethod,
        " Creates a new Editable Markup Layer and returns in pLayerIndex the created  Editable Layer index, "
        "if "
        "AuthorName is an empty string created layer has current author name",
        {{"LayerName", kIn}, {"AuthorName", kIn}, {"pLayerIndex", kRetval}}),
    StandInMember<&IKeplanX::DeleteEditableLayer>(
        DISPID_KX_DELETEEDITABLELAYER, "DeleteEditableLayer", kMethod,
        "method DeleteEditableLayer, value LayerIndex is 0 based", {{"LayerIndex", kIn}}),
    StandInMember<&IKeplanX::RenameEditableLayer>(
        DISPID_KX_RENAMEEDITABLELAYER, "RenameEditableLayer", kMethod,
        "Renames Editable Markup Layer defined by LayerIndex to NewLayerName",
        {{"LayerIndex", kIn}, {"NewLayerName", kIn}}),
    StandInMember<&IKeplanX::GetActiveLayer>(DISPID_KX_GETACTIVELAYER, "GetActiveLayer", kMethod,
                                             "Returns in pLayerIndex an active Editable Markup Layer index ",
                                             {{"pLayerIndex", kRetval}}),
    StandInMember<&IKeplanX::SetActiveLayer>(
        DISPID_KX_SETACTIVELAYER, "SetActiveLayer", kMethod,
        "Sets by LayerIndex value EditableMarkupLayer to edit  markup entities", {{"LayerIndex", kIn}}),
    StandInMember<&IKeplanX::SetAuthorName>(
        DISPID_KX_SETAUTHORNAME, "SetAuthorName", kMethod,
        "This method should be used only to overwrite client machine's User name, which is by default author "
        "name  in Markup layer info",
        {{"AuthorName", kIn}}),
    StandInMember<&IKeplanX::DefaultZoomTool>(
        DISPID_KX_DEFAULTZOOMTOOL, "DefaultZoomTool", kMethod,
        "This method will cancel Markup Draw Tool mode and set a mouse zoom mode "),
    StandInMember<&IKeplanX::GetMarkupLayerVisibility>(
        DISPID_KX_GETMARKUPLAYERVISIBILITY, "GetMarkupLayerVisibility", kMethod,
        " Gets Markup Layer Visibility by LayerIndex value, returns 0 if invisible, else  pVisible >0",
        {{"LayerIndex", kIn}, {"pVisibility", kRetval}}),
    StandInMember<&IKeplanX::NewMarkup>(
        DISPID_KX_NEWMARKUP, "NewMarkup", kMethod,
        "Creates a new Markup file; if no AuthorName and LayerName uses defaults",
        {{"LayerName", kIn}, {"AuthorName", kIn}}),
    StandInMember<&IKeplanX::OpenMarkup>(
        DISPID_KX_OPENMARKUP, "OpenMarkup", kMethod,
        "Opens Markup file specified in MarkupPath; MarkupPath can be URL name", {{"MarkupPath", kIn}}),
    StandInMember<&IKeplanX::ViewMarkup>(DISPID_KX_VIEWMARKUP, "ViewMarkup", kMethod,
                                         "Opens Markup file specified in MarkupPath for viewing only",
                                         {{"MarkupPath", kIn}}),
    StandInMember<&IKeplanX::SaveMarkup>(DISPID_KX_SAVEMARKUP, "SaveMarkup", kMethod,
                                         "Saves currently open editable Markup into MarkupPath; if "
                                         "MarkupPath is an empty string it saves into a "
                                         "current file",
                                         {{"MarkupPath", kIn}}),
    StandInMember<&IKeplanX::CloseMarkup>(
        DISPID_KX_CLOSEMARKUP, "CloseMarkup", kMethod,
        "Closes currently open editable markup file; changes since last save can be ignored or saved",
        {{"Save", kIn}}),
    StandInMember<&IKeplanX::VisibleMarkupLayers>(
        DISPID_KX_VISIBLEMARKUPLAYERS, "VisibleMarkupLayers", kMethod,
        "VisibleMarkupLayers - calls internal dialog to toglle visible markup layers"),
    StandInMember<&IKeplanX::EditMarkupLayers>(
        DISPID_KX_EDITMARKUPLAYERS, "EditMarkupLayers", kMethod,
        "EditMarkupLayers - calls internal dialog to edit markup layers"),
    StandInMember<&IKeplanX::SelectMarkups>(DISPID_KX_SELECTMARKUPS, "SelectMarkups", kMethod,
                                            "SelectRedlines - activates Markup's select tool"),
    StandInMember<&IKeplanX::AuthorName>(DISPID_KX_AUTHORNAME, "AuthorName", kMethod,
                                         "AuthorName - returns a local machine user name",
                                         {{"AuthorName", kRetval}}),
    StandInMember<&IKeplanX::PrintCurrentPage>(
        DISPID_KX_PRINTCURRENTPAGE, "PrintCurrentPage", kMethod,
        "Calls PrintDialog to setup a printer and then prints a current document page."),
    StandInMember<&IKeplanX::Print>(DISPID_KX_PRINT, "Print", kMethod,
                                    "Calls PrintDialog to setup a printer and prints the document."),
    StandInMember<&IKeplanX::get_MarkupEnabled>(
        DISPID_KX_MARKUPENABLED, "MarkupEnabled", kGet,
        "property MarkupEnabled will enable/disable markuptoolbar and markup functionality .",
        {{"pVal", kRetval}}),
    StandInMember<&IKeplanX::put_MarkupEnabled>(
        DISPID_KX_MARKUPENABLED, "MarkupEnabled", kPut,
        "property MarkupEnabled will enable/disable markuptoolbar and markup functionality .",
        {{"pVal", kIn}}),
    StandInMember<&IKeplanX::VisibleLayersDlg>(
        DISPID_KX_VISIBLELAYERSDLG, "VisibleLayersDlg", kMethod,
        "method VisibleLayersDlg - KeplanX Layers visibility dialog for main document"),
    StandInMember<&IKeplanX::GetEditableMarkupName>(
        DISPID_KX_GETEDITABLEMARKUPNAME, "GetEditableMarkupName", kMethod,
        "method GetEditableMarkupName - returns local path name for editable markup",
        {{"MarkupLocalName", kRetval}}),
    StandInMember<&IKeplanX::GetCurrentView>(
        DISPID_KX_GETCURRENTVIEW, "GetCurrentView", kMethod,
        "method GetCurrentView - gets the current view, in NDC coordinates",
        {{"x0", kOut}, {"y0", kOut}, {"x1", kOut}, {"y1", kOut}}),
    StandInMember<&IKeplanX::SetCurrentView>(
        DISPID_KX_SETCURRENTVIEW, "SetCurrentView", kMethod,
        "method SetCurrentView - sets the current view to specified NDC coordinates",
        {{"x0", kIn}, {"y0", kIn}, {"x1", kIn}, {"y1", kIn}}),
    StandInMember<&IKeplanX::get_ScrollbarsEnabled>(
        DISPID_KX_SCROLLBARSENABLED, "ScrollbarsEnabled", kGet,
        "property ScrollbarsEnabled will enable/disable scrollbars of the view.", {{"pVal", kRetval}}),
    StandInMember<&IKeplanX::put_ScrollbarsEnabled>(
        DISPID_KX_SCROLLBARSENABLED, "ScrollbarsEnabled", kPut,
        "property ScrollbarsEnabled will enable/disable scrollbars of the view.", {{"pVal", kIn}}),
    StandInMember<&IKeplanX::QuickPrint>(DISPID_KX_QUICKPRINT, "QuickPrint", kMethod,
                                         "Prints the current document page on the standard printer."),
    StandInMember<&IKeplanX::LineTool>(DISPID_KX_LINETOOL, "LineTool", kMethod,
                                       "Selects the markup line tool."),
    StandInMember<&IKeplanX::ArcTool>(DISPID_KX_ARCTOOL, "ArcTool", kMethod, "Selects the markup arc tool."),
    StandInMember<&IKeplanX::RectangleTool>(DISPID_KX_RECTANGLETOOL, "RectangleTool", kMethod,
                                            "Selects the markup rectangle tool."),
    StandInMember<&IKeplanX::EllipseTool>(DISPID_KX_ELLIPSETOOL, "EllipseTool", kMethod,
                                          "Selects the markup elipse tool."),
    StandInMember<&IKeplanX::CloudTool>(DISPID_KX_CLOUDTOOL, "CloudTool", kMethod,
                                        "Selects the markup cloud tool."),
    StandInMember<&IKeplanX::NoteTool>(DISPID_KX_NOTETOOL, "NoteTool", kMethod,
                                       "Selects the markup note tool."),
    StandInMember<&IKeplanX::TextTool>(DISPID_KX_TEXTTOOL, "TextTool", kMethod,
                                       "Selects the markup text tool."),
    StandInMember<&IKeplanX::UndoMarkup>(DISPID_KX_UNDOMARKUP, "UndoMarkup", kMethod,
                                         "Undoes the last markup action."),
    StandInMember<&IKeplanX::MarkupSettings>(DISPID_KX_MARKUPSETTINGS, "MarkupSettings", kMethod,
                                             "Shows the settings dialog for the current markup object."),
    StandInMember<&IKeplanX::FontSettings>(DISPID_KX_FONTSETTINGS, "FontSettings", kMethod,
                                           "Shows the font settings dialog."),
    StandInMember<&IKeplanX::get_HybridLoadEnabled>(
        DISPID_KX_HYBRIDLOADENABLED, "HybridLoadEnabled", kGet,
        "property HybridLoadEnabled will enable/disable the loading of Rasterfiles with DWGs.",
        {{"pVal", kRetval}}),
    StandInMember<&IKeplanX::put_HybridLoadEnabled>(
        DISPID_KX_HYBRIDLOADENABLED, "HybridLoadEnabled", kPut,
        "property HybridLoadEnabled will enable/disable the loading of Rasterfiles with DWGs.",
        {{"pVal", kIn}}),
    StandInMember<&IKeplanX::PanTool>(DISPID_KX_PANTOOL, "PanTool", kMethod, "Selects the pan tool."),
    StandInMember<&IKeplanX::DocumentIsOfficeDocument>(
        DISPID_KX_DOCUMENTISOFFICEDOCUMENT, "DocumentIsOfficeDocument", kMethod,
        "Returns whether or not the document is an office document", {{"pVal", kRetval}}),
    StandInMember<&IKeplanX::RedrawView>(DISPID_KX_REDRAWVIEW, "RedrawView", kMethod,
                                         "Redraws the current view", {{"pVal", kRetval}}),
    StandInMember<&IKeplanX::put_BackColor>(DISPID_KX_BACKCOLOR, "BackColor", kPut, "", {{"clr", kIn}}),
    StandInMember<&IKeplanX::get_BackColor>(DISPID_KX_BACKCOLOR, "BackColor", kGet, "", {{"pclr", kRetval}}),
};

// Event entries carry no method pointer, so each parameter lists its direction and VARTYPE
// explicitly. The Pre… events pass Cancel (and any value the handler may replace) as VT_BYREF with
// kInOut, while the matching after-the-fact events take plain values with kIn. Redraw,
// MarkupClosed and ViewPrinted carry no parameters.
const StandInMemberInfo kEvents[] = {
    StandInEvent(DISPID_KXE_CUSTOMMENUCOMMAND, "CustomMenuCommand",
                 "Indicates that a custom command has been invoked.", {{"commandID", kIn, VT_I4}}),
    StandInEvent(DISPID_KXE_KEYPRESS, "KeyPress", "A key has been pressed.", {{"key", kIn, VT_I4}}),
    StandInEvent(DISPID_KXE_REDRAW, "Redraw", "The view has been redrawn."),
    StandInEvent(DISPID_KXE_PRENEWMARKUP, "PreNewMarkup", "A new markup is about to be created.",
                 {{"AuthorName", kInOut, VT_BYREF | VT_BSTR},
                  {"LayerName", kInOut, VT_BYREF | VT_BSTR},
                  {"Cancel", kInOut, VT_BYREF | VT_I4}}),
    StandInEvent(DISPID_KXE_NEWMARKUPCREATED, "NewMarkupCreated", "A new markup was created.",
                 {{"AuthorName", kIn, VT_BSTR}, {"LayerName", kIn, VT_BSTR}}),
    StandInEvent(DISPID_KXE_PREOPENMARKUP, "PreOpenMarkup", "A markup is about to be opened.",
                 {{"FileName", kInOut, VT_BYREF | VT_BSTR},
                  {"Editing", kInOut, VT_BYREF | VT_I4},
                  {"Cancel", kInOut, VT_BYREF | VT_I4}}),
    StandInEvent(DISPID_KXE_MARKUPOPENED, "MarkupOpened", "A markup was opened.",
                 {{"FileName", kIn, VT_BSTR}, {"Editing", kIn, VT_I4}, {"LocalFile", kIn, VT_I4}}),
    StandInEvent(DISPID_KXE_PRESAVEMARKUP, "PreSaveMarkup", "A markup is about to be saved.",
                 {{"FileName", kInOut, VT_BYREF | VT_BSTR}, {"Cancel", kInOut, VT_BYREF | VT_I4}}),
    StandInEvent(DISPID_KXE_MARKUPSAVED, "MarkupSaved", "A markup was saved.", {{"FileName", kIn, VT_BSTR}}),
    StandInEvent(DISPID_KXE_PRECLOSEMARKUP, "PreCloseMarkup", "The editable markup is about to be closed.",
                 {{"Changed", kIn, VT_I4}, {"Cancel", kInOut, VT_BYREF | VT_I4}}),
    StandInEvent(DISPID_KXE_MARKUPCLOSED, "MarkupClosed", "The editable markup was closed."),
    StandInEvent(DISPID_KXE_PREPRINTVIEW, "PrePrintView", "The current view is about to be printed.",
                 {{"Flags", kIn, VT_I4}, {"Cancel", kInOut, VT_BYREF | VT_I4}}),
    StandInEvent(DISPID_KXE_VIEWPRINTED, "ViewPrinted", "The current view was printed."),
    StandInEvent(DISPID_KXE_ITEMCLICKED, "ItemClicked",
                 "A item of the user interface (toolbar, menu...) has been clicked.",
                 {{"commandID", kIn, VT_I4}, {"Cancel", kInOut, VT_BYREF | VT_I4}}),
};

// The dual interface: FDUAL together with FOLEAUTOMATION lets callers reach the members either
// through IDispatch by DISPID or directly through the interface's table. The member count comes
// from std::size, so an entry added to or removed from kMembers changes it without further edits.
// The two trailing null pointers are left empty because an interface record points at no other
// type.
const StandInTypeData kInterface{&IID_IKeplanX,
                                 "IKeplanX",
                                 TKIND_DISPATCH,
                                 TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE,
                                 "KeplanX Control Interface",
                                 kMembers,
                                 std::size(kMembers),
                                 nullptr,
                                 nullptr};
// The event interface carries only FDISPATCHABLE and not FDUAL, so the event parameters described
// in kEvents are the whole contract a sink sees through Invoke. Its count comes from kEvents
// through std::size.
const StandInTypeData kEventInterface{&DIID__KeplanXEvents,
                                      "_KeplanXEvents",
                                      TKIND_DISPATCH,
                                      TYPEFLAG_FDISPATCHABLE,
                                      "EventInterface for KeplanX Control",
                                      kEvents,
                                      std::size(kEvents),
                                      nullptr,
                                      nullptr};
// The control's class has no members of its own, hence null and 0, and instead points at the
// interface record and the event record. FCONTROL marks it as a control and FCANCREATE as
// creatable. It has to stay below kInterface and kEventInterface, because it takes their addresses
// by name.
const StandInTypeData kControlClass{&CLSID_KeplanX,
                                    "KeplanX",
                                    TKIND_COCLASS,
                                    TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL,
                                    "KeplanX Control",
                                    nullptr,
                                    0,
                                    &kInterface,
                                    &kEventInterface};
// The property page's class is creatable but not marked as a control, and it points at no
// interface or event record, so it describes nothing beyond its GUID, name and help string.
const StandInTypeData kPropertyPageClass{&CLSID_KeplanXProp,
                                         "KeplanXProp",
                                         TKIND_COCLASS,
                                         TYPEFLAG_FCANCREATE,
                                         "KeplanX Control ViewProp Class",
                                         nullptr,
                                         0,
                                         nullptr,
                                         nullptr};

// The library's four types, the two interfaces first and then the two classes. The count handed to
// kLibrary is taken from this array, so a type added here is counted without further change.
const StandInTypeData* const kTypes[] = {&kInterface, &kEventInterface, &kControlClass, &kPropertyPageClass};

// The library record ties the LIBID, name, the version given by kKeplanXLibMajor and
// kKeplanXLibMinor, and the help string to kTypes. Every other table in this namespace is reached
// through this single object.
const StandInTypeLibraryData kLibrary{&LIBID_KeplanXLib, "KeplanXLib", kKeplanXLibMajor, kKeplanXLibMinor,
                                      "KeplanX Control", kTypes,       std::size(kTypes)};

} // namespace

// Returns a reference to the namespace-scope constant, so every call yields the same object,
// nothing is allocated, and the reference stays valid for as long as the module is loaded.
const StandInTypeLibraryData& KeplanXTypeLibrary()
{
    return kLibrary;
}
