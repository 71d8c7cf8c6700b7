/*
 * Fires the control's outgoing events to connected sinks. Each Fire_ function packs its parameters
 * into a local array of VARIANTs and passes the array and its count to FireEvent under the event's
 * DISPID. Values go in as VT_I4 or VT_BSTR and pointers as their VT_BYREF forms, so the variants
 * only borrow what the caller passes.
 */
#pragma once

// The connection point of _KeplanXEvents: one firing function per event,
// which hands its arguments, last first, to every connected sink in
// connection order. By-reference arguments point at the caller's
// variables, so each sink sees what the sinks before it wrote there.

#include "keplanx_ids.h"

#include <atlcom.h>

// T is the control class; IConnectionPointImpl keeps the list of sinks advised on the
// _KeplanXEvents dispatch interface.
template <class T>
class CProxy_KeplanXEvents : public IConnectionPointImpl<T, &DIID__KeplanXEvents>
{
public:
    void Fire_CustomMenuCommand(LONG commandID)
    {
        VARIANT arguments[1];
        Long(arguments[0], commandID);
        this->FireEvent(DISPID_KXE_CUSTOMMENUCOMMAND, arguments, 1);
    }
    void Fire_KeyPress(LONG key)
    {
        VARIANT arguments[1];
        Long(arguments[0], key);
        this->FireEvent(DISPID_KXE_KEYPRESS, arguments, 1);
    }
    // Events without parameters pass a null array and a count of zero.
    void Fire_Redraw() { this->FireEvent(DISPID_KXE_REDRAW, nullptr, 0); }
    // All three parameters are by reference: a sink may replace the author or layer BSTR or set
    // *Cancel, and the caller's variables keep whatever the last sink wrote.
    void Fire_PreNewMarkup(BSTR* AuthorName, BSTR* LayerName, LONG* Cancel)
    {
        // The array is filled from the end: Cancel, the last parameter, goes to arguments[0], and
        // AuthorName, the first, goes to arguments[2].
        VARIANT arguments[3];
        LongRef(arguments[0], Cancel);
        BstrRef(arguments[1], LayerName);
        BstrRef(arguments[2], AuthorName);
        this->FireEvent(DISPID_KXE_PRENEWMARKUP, arguments, 3);
    }
    void Fire_NewMarkupCreated(BSTR AuthorName, BSTR LayerName)
    {
        VARIANT arguments[2];
        Bstr(arguments[0], LayerName);
        Bstr(arguments[1], AuthorName);
        this->FireEvent(DISPID_KXE_NEWMARKUPCREATED, arguments, 2);
    }
    void Fire_PreOpenMarkup(BSTR* FileName, LONG* Editing, LONG* Cancel)
    {
        VARIANT arguments[3];
        LongRef(arguments[0], Cancel);
        LongRef(arguments[1], Editing);
        BstrRef(arguments[2], FileName);
        this->FireEvent(DISPID_KXE_PREOPENMARKUP, arguments, 3);
    }
    void Fire_MarkupOpened(BSTR FileName, LONG Editing, LONG LocalFile)
    {
        VARIANT arguments[3];
        Long(arguments[0], LocalFile);
        Long(arguments[1], Editing);
        Bstr(arguments[2], FileName);
        this->FireEvent(DISPID_KXE_MARKUPOPENED, arguments, 3);
    }
    void Fire_PreSaveMarkup(BSTR* FileName, LONG* Cancel)
    {
        VARIANT arguments[2];
        LongRef(arguments[0], Cancel);
        BstrRef(arguments[1], FileName);
        this->FireEvent(DISPID_KXE_PRESAVEMARKUP, arguments, 2);
    }
    void Fire_MarkupSaved(BSTR FileName)
    {
        VARIANT arguments[1];
        Bstr(arguments[0], FileName);
        this->FireEvent(DISPID_KXE_MARKUPSAVED, arguments, 1);
    }
    // Changed goes by value, so sinks cannot alter it; only Cancel is writable.
    void Fire_PreCloseMarkup(LONG Changed, LONG* Cancel)
    {
        VARIANT arguments[2];
        LongRef(arguments[0], Cancel);
        Long(arguments[1], Changed);
        this->FireEvent(DISPID_KXE_PRECLOSEMARKUP, arguments, 2);
    }
    void Fire_MarkupClosed() { this->FireEvent(DISPID_KXE_MARKUPCLOSED, nullptr, 0); }
    void Fire_PrePrintView(LONG Flags, LONG* Cancel)
    {
        VARIANT arguments[2];
        LongRef(arguments[0], Cancel);
        Long(arguments[1], Flags);
        this->FireEvent(DISPID_KXE_PREPRINTVIEW, arguments, 2);
    }
    void Fire_ViewPrinted() { this->FireEvent(DISPID_KXE_VIEWPRINTED, nullptr, 0); }
    void Fire_ItemClicked(LONG commandID, LONG* Cancel)
    {
        VARIANT arguments[2];
        LongRef(arguments[0], Cancel);
        Long(arguments[1], commandID);
        this->FireEvent(DISPID_KXE_ITEMCLICKED, arguments, 2);
    }

private:
    // The variants only point at the caller's values: nothing to clear.
    static void Long(VARIANT& argument, LONG value)
    {
        VariantInit(&argument);
        argument.vt = VT_I4;
        argument.lVal = value;
    }
    static void LongRef(VARIANT& argument, LONG* value)
    {
        VariantInit(&argument);
        argument.vt = VT_BYREF | VT_I4;
        argument.plVal = value;
    }
    // The BSTR is stored, not copied, so the caller keeps ownership and the string must stay valid
    // until FireEvent returns.
    static void Bstr(VARIANT& argument, BSTR value)
    {
        VariantInit(&argument);
        argument.vt = VT_BSTR;
        argument.bstrVal = value;
    }
    static void BstrRef(VARIANT& argument, BSTR* value)
    {
        VariantInit(&argument);
        argument.vt = VT_BYREF | VT_BSTR;
        argument.pbstrVal = value;
    }
};
