// BSTRs, VARIANT conversions and safe arrays.

#include "com_test_support.h"
#include "oleauto.h"
#include "standin_com.h"
#include "winnls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using comtest::Ascii;
using comtest::U16;
using comtest::Variant;

namespace
{

// Each case checks the allocation against the length, the 4-byte prefix and the terminator; a null
// source gives a null BSTR, whose length reads as 0.
TEST(Bstr, LengthsPrefixAndTerminator)
{
    struct Case
    {
        const char* what;
        std::u16string text;
        bool fromNull;
    };
    const Case cases[] = {
        {"null", u"", true},
        {"empty", u"", false},
        {"plain", u"KeplanX", false},
        {"embedded zero", std::u16string(u"ab\0cd", 5), false},
    };
    // The count of live strings at the start; all cases together must free everything they
    // allocate.
    const size_t live = StandInLiveBstrCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        BSTR text = c.fromNull ? SysAllocString(nullptr)
                               : SysAllocStringLen(c.text.data(), static_cast<UINT>(c.text.size()));
        if (c.fromNull)
        {
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(SysStringLen(text), 0u);
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(SysStringLen(text), c.text.size());
        // The byte length is twice the character count: "KeplanX" has 7 characters, which is 14
        // bytes.
        EXPECT_EQ(SysStringByteLen(text), c.text.size() * 2);
        uint32_t prefix = 0;
        // The prefix is the 4 bytes just before the pointer and holds the byte count, not the
        // character count.
        std::memcpy(&prefix, reinterpret_cast<char*>(text) - 4, 4);
        EXPECT_EQ(prefix, c.text.size() * 2);
        EXPECT_EQ(text[c.text.size()], 0);
        EXPECT_EQ(std::u16string(text, SysStringLen(text)), c.text);
        SysFreeString(text);
    }
    EXPECT_EQ(StandInLiveBstrCount(), live);
}

TEST(Bstr, Windows1252RoundTrips)
{
    const struct
    {
        const char* narrow;
        std::u16string wide;
    } cases[] = {
        {"plain", u"plain"},
        {"\x80 euro", u"\u20AC euro"},
        {"caf\xE9", u"caf\u00E9"},
        {"\x93quoted\x94", u"\u201Cquoted\u201D"},
        {"\x9F", u"\u0178"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.narrow);
        // With -1 the count includes the terminator: "plain" gives 6. The BSTR is therefore
        // allocated for 5 characters, and its own terminator takes the sixth.
        const int length = MultiByteToWideChar(CP_ACP, 0, c.narrow, -1, nullptr, 0);
        ASSERT_GT(length, 0);
        BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(length - 1));
        // The second call fills the allocated characters and writes the terminator into the BSTR's
        // terminator slot.
        MultiByteToWideChar(CP_ACP, 0, c.narrow, -1, text, length);
        EXPECT_EQ(std::u16string(text, SysStringLen(text)), c.wide);
        char back[64] = {};
        // Converting back must give the original narrow bytes, so each case shows the mapping both
        // ways.
        WideCharToMultiByte(CP_ACP, 0, text, -1, back, sizeof back, nullptr, nullptr);
        EXPECT_STREQ(back, c.narrow);
        SysFreeString(text);
    }
}

TEST(Bstr, DamagedStringsAreRefusedNotFreed)
{
    // Two zero characters in front make foreign + 2 look like a string with a zero prefix,
    // although it was not allocated as one.
    OLECHAR foreign[] = {0, 0, u'x', u'y', 0};
    BSTR lying = SysAllocString(u"four");
    BSTR unterminated = SysAllocString(u"four");
    BSTR freed = SysAllocString(u"gone");
    SysFreeString(freed);

    const uint32_t lie = 200;
    // The prefix is overwritten with 200 bytes, while the string holds 4 characters, which is 8
    // bytes.
    std::memcpy(reinterpret_cast<char*>(lying) - 4, &lie, 4);
    // Index 4 is the terminator slot of "four".
    unterminated[4] = u'!';

    const struct
    {
        const char* what;
        BSTR text;
    } cases[] = {
        {"not made by the allocator", foreign + 2},
        {"lying length", lying},
        {"no terminator", unterminated},
        {"already freed", freed},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(StandInBstrIsSound(c.text));
        const size_t refused = StandInRefusedBstrFrees();
        const size_t live = StandInLiveBstrCount();
        // Each free is refused: the refusal count goes up by one and the live count does not
        // change.
        SysFreeString(c.text);
        EXPECT_EQ(StandInRefusedBstrFrees(), refused + 1);
        EXPECT_EQ(StandInLiveBstrCount(), live);
    }
    // The record, not the prefix, gives the length.
    EXPECT_EQ(SysStringLen(lying), 4u);

    // Mended, they free as usual.
    const uint32_t truth = 8;
    // 8 bytes is the true length of the 4 characters, so the string is sound again.
    std::memcpy(reinterpret_cast<char*>(lying) - 4, &truth, 4);
    unterminated[4] = 0;
    const size_t live = StandInLiveBstrCount();
    SysFreeString(lying);
    SysFreeString(unterminated);
    EXPECT_EQ(StandInLiveBstrCount(), live - 2);
}

// One row of the conversion table: how to build the source, the target type, the expected result
// and, on success, the expected text.
struct Change
{
    const char* what;
    void (*make)(VARIANT*);
    VARTYPE to;
    HRESULT result;
    const char* text; // the value as a string, when it converts
};

void MakeI2(VARIANT* v)
{
    v->vt = VT_I2;
    v->iVal = 7;
}
// Takes a second argument, so the table wraps it in lambdas without captures, which convert to the
// make pointer.
void MakeR8(VARIANT* v, double d)
{
    v->vt = VT_R8;
    v->dblVal = d;
}
void MakeString(VARIANT* v, const char16_t* s)
{
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocString(s);
}

// Renders a value as its type and value so that each row can compare one string; unknown types
// show their vt number.
std::string Text(const VARIANT& value)
{
    switch (value.vt)
    {
    case VT_EMPTY:
        return "empty";
    case VT_NULL:
        return "null";
    case VT_I2:
        return "i2 " + std::to_string(value.iVal);
    case VT_I4:
        return "i4 " + std::to_string(value.lVal);
    case VT_UI4:
        return "ui4 " + std::to_string(value.ulVal);
    case VT_R8: {
        char text[40];
        std::snprintf(text, sizeof text, "r8 %g", value.dblVal);
        return text;
    }
    case VT_BOOL:
        // VARIANT_TRUE is stored as -1, so a true value reads "bool -1".
        return "bool " + std::to_string(value.boolVal);
    case VT_BSTR:
        return "bstr '" + Ascii(value.bstrVal) + "'";
    default:
        return "vt " + std::to_string(value.vt);
    }
}

// A dispatch object whose value property is 42.
struct ValueObject : IDispatch
{
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch)
        {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Release only counts down and never deletes, since the object is a global; the table checks
    // that the count ends at 1.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                     UINT*) override
    {
        // Only a property get of DISPID_VALUE with a place for the result answers; anything else
        // is reported as not found.
        if (id != DISPID_VALUE || (flags & DISPATCH_PROPERTYGET) == 0 || result == nullptr)
        {
            return DISP_E_MEMBERNOTFOUND;
        }
        result->vt = VT_I4;
        result->lVal = 42;
        return S_OK;
    }
};

ValueObject g_valueObject;

TEST(VariantChangeType, Table)
{
    // The rows cover rounding half to even (2.5 gives 2, 3.5 gives 4, -2.5 gives -2), overflow
    // (40000 is above the i2 maximum of 32767, and -1 is below the ui4 range), string parsing,
    // booleans, empty, null, dispatch, arrays and by-reference values.
    const Change cases[] = {
        {"i2 7 to i4", MakeI2, VT_I4, S_OK, "i4 7"},
        {"i2 7 to bstr", MakeI2, VT_BSTR, S_OK, "bstr '7'"},
        {"i2 7 to r8", MakeI2, VT_R8, S_OK, "r8 7"},
        {"2.5 to i4 (half to even)", [](VARIANT* v) { MakeR8(v, 2.5); }, VT_I4, S_OK, "i4 2"},
        {"3.5 to i4 (half to even)", [](VARIANT* v) { MakeR8(v, 3.5); }, VT_I4, S_OK, "i4 4"},
        {"-2.5 to i2", [](VARIANT* v) { MakeR8(v, -2.5); }, VT_I2, S_OK, "i2 -2"},
        {"2.5 to bstr", [](VARIANT* v) { MakeR8(v, 2.5); }, VT_BSTR, S_OK, "bstr '2.5'"},
        {"1e20 to i4", [](VARIANT* v) { MakeR8(v, 1e20); }, VT_I4, DISP_E_OVERFLOW, nullptr},
        {"40000 to i2", [](VARIANT* v) { MakeR8(v, 40000); }, VT_I2, DISP_E_OVERFLOW, nullptr},
        {"-1 to ui4", [](VARIANT* v) { MakeR8(v, -1); }, VT_UI4, DISP_E_OVERFLOW, nullptr},
        {"\"12\" to i4", [](VARIANT* v) { MakeString(v, u"12"); }, VT_I4, S_OK, "i4 12"},
        {"\" 12 \" to r8", [](VARIANT* v) { MakeString(v, u" 12 "); }, VT_R8, S_OK, "r8 12"},
        {"\"abc\" to i4", [](VARIANT* v) { MakeString(v, u"abc"); }, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"\"\" to i4", [](VARIANT* v) { MakeString(v, u""); }, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"\"1e20\" to i4", [](VARIANT* v) { MakeString(v, u"1e20"); }, VT_I4, DISP_E_OVERFLOW, nullptr},
        {"\"true\" to bool", [](VARIANT* v) { MakeString(v, u"True"); }, VT_BOOL, S_OK, "bool -1"},
        {"VARIANT_TRUE to i4",
         [](VARIANT* v) {
             v->vt = VT_BOOL;
             v->boolVal = VARIANT_TRUE;
         },
         VT_I4, S_OK, "i4 -1"},
        {"VARIANT_TRUE to bstr",
         [](VARIANT* v) {
             v->vt = VT_BOOL;
             v->boolVal = VARIANT_TRUE;
         },
         VT_BSTR, S_OK, "bstr '-1'"},
        {"empty to i4", [](VARIANT*) {}, VT_I4, S_OK, "i4 0"},
        {"empty to bstr", [](VARIANT*) {}, VT_BSTR, S_OK, "bstr ''"},
        {"null to i4", [](VARIANT* v) { v->vt = VT_NULL; }, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"null to bstr", [](VARIANT* v) { v->vt = VT_NULL; }, VT_BSTR, DISP_E_TYPEMISMATCH, nullptr},
        {"dispatch to i4 (value property)",
         [](VARIANT* v) {
             v->vt = VT_DISPATCH;
             v->pdispVal = &g_valueObject;
             // The extra reference balances the release expected when the source is cleared, so
             // the count returns to 1 for the final check.
             g_valueObject.AddRef();
         },
         VT_I4, S_OK, "i4 42"},
        {"null dispatch to i4",
         [](VARIANT* v) {
             v->vt = VT_DISPATCH;
             v->pdispVal = nullptr;
         },
         VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"array to i4",
         [](VARIANT* v) {
             v->vt = VT_ARRAY | VT_I4;
             v->parray = SafeArrayCreateVector(VT_I4, 0, 2);
         },
         VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"by reference i4 to bstr",
         [](VARIANT* v) {
             // Static, because a by-reference variant points at storage it does not own, so the
             // value has to outlive the row.
             static LONG value = 31;
             v->vt = VT_BYREF | VT_I4;
             v->plVal = &value;
         },
         VT_BSTR, S_OK, "bstr '31'"},
    };
    const size_t live = StandInLiveBstrCount();
    for (const Change& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            Variant source;
            Variant destination;
            c.make(&source);
            EXPECT_EQ(VariantChangeType(&destination, &source, 0, c.to), c.result);
            if (c.text != nullptr)
            {
                EXPECT_EQ(Text(destination), c.text);
            }
            else
            {
                EXPECT_EQ(destination.vt, VT_EMPTY) << "a failed conversion leaves the destination alone";
            }
        }
        EXPECT_EQ(StandInLiveBstrCount(), live) << "nothing leaked";
    }
    EXPECT_EQ(g_valueObject.refs, 1u);
}

TEST(VariantChangeType, InPlace)
{
    Variant value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(u"12");
    const size_t live = StandInLiveBstrCount();
    // Source and destination are the same variant, so the string it held is freed by the
    // conversion and the live count drops by one.
    EXPECT_EQ(VariantChangeType(&value, &value, 0, VT_I4), S_OK);
    EXPECT_EQ(Text(value), "i4 12");
    EXPECT_EQ(StandInLiveBstrCount(), live - 1) << "the string was freed";
}

TEST(SafeArray, ElementsAreCopiedInAndOut)
{
    // Lower bound 1 with 3 elements gives bounds 1 to 3; a second dimension does not exist, so
    // asking for it gives DISP_E_BADINDEX.
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 1, 3);
    ASSERT_NE(array, nullptr);
    LONG bound = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &bound), S_OK);
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &bound), S_OK);
    EXPECT_EQ(bound, 3);
    EXPECT_EQ(SafeArrayGetUBound(array, 2, &bound), DISP_E_BADINDEX);
    VARTYPE type = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(array, &type), S_OK);
    EXPECT_EQ(type, VT_BSTR);

    BSTR text = SysAllocString(u"two");
    LONG index = 2;
    // The element is stored as a copy, so the local string can be freed right after the put.
    EXPECT_EQ(SafeArrayPutElement(array, &index, text), S_OK);
    SysFreeString(text);
    BSTR back = nullptr;
    // The get hands back a new copy, which the caller frees.
    EXPECT_EQ(SafeArrayGetElement(array, &index, &back), S_OK);
    EXPECT_EQ(Ascii(back), "two");
    SysFreeString(back);

    // 0 and 4 lie just outside the bounds 1 to 3.
    for (LONG outside : {0, 4})
    {
        EXPECT_EQ(SafeArrayGetElement(array, &outside, &back), DISP_E_BADINDEX);
    }

    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(array, &data), S_OK);
    // A locked array cannot be destroyed until SafeArrayUnaccessData releases the lock.
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);

    Variant holder;
    holder.vt = VT_ARRAY | VT_BSTR;
    holder.parray = array;
    Variant copy;
    // VariantCopy copies the array itself, so the copy has its own SAFEARRAY with the same
    // element.
    EXPECT_EQ(VariantCopy(&copy, &holder), S_OK);
    ASSERT_NE(copy.parray, array);
    EXPECT_EQ(SafeArrayGetElement(copy.parray, &index, &back), S_OK);
    EXPECT_EQ(Ascii(back), "two");
    SysFreeString(back);

    SAFEARRAY stray{};
    // A zeroed SAFEARRAY that was never created is refused rather than freed.
    EXPECT_EQ(SafeArrayDestroy(&stray), E_INVALIDARG);
    // Two dimensions with no bounds cannot be created, so the result is null.
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, nullptr), nullptr);
}

} // namespace
