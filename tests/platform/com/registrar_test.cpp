// The registrar: registering, unregistering and refusing scripts.

#include "atlbase.h"
#include "com_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using comtest::ClassesRootKeyExists;
using comtest::ClassesRootString;
using comtest::SetClassesRootValue;

namespace
{

// Registering this script exercises each construct the tests check: a plain key with a default
// value, NoRemove and ForceRemove keys, a named value through val, a quoted key name, the %MODULE%
// and %MODE% replacements, and a d number. Unregistering it shows how each marker treats keys that
// others added.
const char kScript[] = R"(HKCR
{
    Sample.Object = s 'Sample Object'
    {
        CLSID = s '{11111111-2222-3333-4444-555555555555}'
    }
    NoRemove CLSID
    {
        ForceRemove {11111111-2222-3333-4444-555555555555} = s 'Sample Object'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            ToolboxBitmap32 = s '%MODULE%, 1'
            'Mode' = s '%MODE%'
            Flags = d '17'
        }
    }
    NoRemove Shared
    {
        Ours = s 'ours'
    }
}
)";

// The ForceRemove class key of the script, joined with subkey names in the checks below.
const char kClassKey[] = "CLSID\\{11111111-2222-3333-4444-555555555555}";

// The module path fills %MODULE%, and the map gives only MODE, so any other %NAME% in a script is
// unknown.
HRESULT RunScript(const char* script, BOOL doRegister)
{
    // The null pair ends the replacement table.
    const _ATL_REGMAP_ENTRY replacements[] = {{u"MODE", u"fast"}, {nullptr, nullptr}};
    // The length is taken with strlen, so the script must end in a null character.
    return StandInRegistrarRun(script, std::strlen(script), doRegister, "/opt/keplan/libsample.so", replacements);
}

TEST(Registrar, RegistersKeysValuesAndReplacements)
{
    comtest::ScratchRegistry registry;
    // The second pass registers over keys that are already there; it must still give S_OK and the
    // same values.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass == 0 ? "first registration" : "registering twice");
        ASSERT_EQ(RunScript(kScript, TRUE), S_OK);
        EXPECT_EQ(ClassesRootString("Sample.Object"), "Sample Object");
        EXPECT_EQ(ClassesRootString("Sample.Object\\CLSID"), "{11111111-2222-3333-4444-555555555555}");
        EXPECT_EQ(ClassesRootString(std::string(kClassKey) + "\\InprocServer32"), "/opt/keplan/libsample.so");
        EXPECT_EQ(ClassesRootString(std::string(kClassKey) + "\\InprocServer32", "ThreadingModel"), "Apartment");
        // Only the %MODULE% token is replaced; the ", 1" after it stays.
        EXPECT_EQ(ClassesRootString(std::string(kClassKey) + "\\ToolboxBitmap32"), "/opt/keplan/libsample.so, 1");
        // The quoted 'Mode' names the subkey Mode, and its value comes from the MODE entry of the
        // map.
        EXPECT_EQ(ClassesRootString(std::string(kClassKey) + "\\Mode"), "fast");
        EXPECT_EQ(ClassesRootString("Shared\\Ours"), "ours");
    }
}

TEST(Registrar, UnregisteringKeepsWhatOthersAdded)
{
    comtest::ScratchRegistry registry;
    ASSERT_EQ(RunScript(kScript, TRUE), S_OK);
    // Others' additions: under the ForceRemove key, beside ours under a
    // plain key, and under the NoRemove keys.
    SetClassesRootValue(std::string(kClassKey) + "\\Extra", nullptr, "theirs");
    // A named value in our plain key: unregistering removes our default value, but the key stays
    // because of this value.
    SetClassesRootValue("Sample.Object", "Theirs", "kept");
    SetClassesRootValue("CLSID\\{99999999-2222-3333-4444-555555555555}", nullptr, "other class");

    // The same script is run to unregister.
    ASSERT_EQ(RunScript(kScript, FALSE), S_OK);
    const struct
    {
        const char* key;
        bool exists;
    } cases[] = {
        {"CLSID\\{11111111-2222-3333-4444-555555555555}", false}, // ForceRemove: whole
        {"CLSID", true},                                           // NoRemove
        {"CLSID\\{99999999-2222-3333-4444-555555555555}", true},
        {"Sample.Object", true},        // another's value is left in it
        {"Sample.Object\\CLSID", false}, // ours, emptied
        {"Shared", true},               // NoRemove, even when empty
        {"Shared\\Ours", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ClassesRootKeyExists(c.key), c.exists) << c.key;
    }
    // ClassesRootString gives "<no value>" when the default value is absent.
    EXPECT_EQ(ClassesRootString("Sample.Object"), "<no value>") << "our default value went";
    EXPECT_EQ(ClassesRootString("Sample.Object", "Theirs"), "kept");

    // Unregistering again finds nothing to remove and still succeeds.
    EXPECT_EQ(RunScript(kScript, FALSE), S_OK);
}

// Each script must give E_INVALIDARG and leave no key at all, even a key that comes before the
// error in the text.
TEST(Registrar, MalformedScriptsWriteNothing)
{
    comtest::ScratchRegistry registry;
    // Builds 100 nested keys, K0 to K99, with balanced braces, so only the depth is wrong.
    std::string deep = "HKCR {";
    for (int i = 0; i < 100; ++i)
    {
        deep += " K" + std::to_string(i) + " {";
    }
    for (int i = 0; i < 100; ++i)
    {
        deep += " }";
    }
    deep += " }";
    const struct
    {
        const char* what;
        std::string script;
    } cases[] = {
        {"a missing closing brace", "HKCR { Written = s 'x' { Inner = s 'y' }"},
        {"an extra closing brace", "HKCR { Written = s 'x' } }"},
        {"an unterminated string", "HKCR { Written = s 'x }"},
        {"an unknown root", "HKLM { Written = s 'x' }"},
        {"an unknown value type", "HKCR { Written = q 'x' }"},
        {"a bad number", "HKCR { Written = d 'x1' }"},
        {"an unknown replacement", "HKCR { Written = s '%NOPE%' }"},
        {"a lone percent sign", "HKCR { Written = s '50% off' }"},
        {"a backslash in a key name", "HKCR { 'Written\\Deeper' = s 'x' }"},
        {"a value outside any key", "HKCR { val Written = s 'x' }"},
        {"nesting too deep", deep},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunScript(c.script.c_str(), TRUE), E_INVALIDARG);
        EXPECT_FALSE(ClassesRootKeyExists("Written"));
        // K0 is the outermost key of the deep script, so its absence shows that none of it was
        // written.
        EXPECT_FALSE(ClassesRootKeyExists("K0"));
    }
    // A doubled percent sign stands for one literal percent sign, unlike the lone one above.
    EXPECT_EQ(RunScript("HKCR { Written = s '100%% sure' }", TRUE), S_OK);
    EXPECT_EQ(ClassesRootString("Written"), "100% sure");
}

} // namespace

namespace
{

TEST(AtlConversions, BetweenUtf16AndTheSystemCodePage)
{
    // Needed before A2OLE, OLE2A and A2BSTR are used in this scope.
    USES_CONVERSION;
    const struct
    {
        const char* narrow;
        std::u16string wide;
    } cases[] = {{"", u""}, {"plain.dwg", u"plain.dwg"}, {"caf\xE9 \x80", u"caf\u00E9 \u20AC"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(std::u16string(A2OLE(c.narrow)), c.wide);
        EXPECT_STREQ(OLE2A(c.wide.c_str()), c.narrow);
        // The BSTR from A2BSTR is measured with SysStringLen and freed by the caller.
        BSTR text = A2BSTR(c.narrow);
        EXPECT_EQ(std::u16string(text, SysStringLen(text)), c.wide);
        SysFreeString(text);
    }
    // A null input gives a null output in both directions; the casts pick the overload.
    EXPECT_EQ(OLE2A(static_cast<LPCOLESTR>(nullptr)), nullptr);
    EXPECT_EQ(A2OLE(static_cast<LPCSTR>(nullptr)), nullptr);
    // Earlier results stay valid while later ones are made.
    LPSTR first = OLE2A(u"first");
    for (int i = 0; i < 100; ++i)
    {
        OLE2A(u"more");
    }
    EXPECT_STREQ(first, "first");
}

} // namespace
