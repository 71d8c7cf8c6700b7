// The driver interface manager against the kernel: every identifier reaches
// its export with the record's values in order, and the answer lands where
// the record says; bindings survive copies and refuse what they must.

#include "crvdim.h"
#include "kernel_standin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// One export call as the kernel logged it: the export's name and the argument values it received,
// in the order they were passed.
struct Recorded
{
    std::string name;
    std::vector<StandInDuiValue> values;
};

// Runs one call with the kernel's dui_* record on and gives what the kernel saw.
std::vector<Recorded> Record(CDriverInterfaceManager& manager, DUIFunctionTypes id, void* record,
                             BOOL& answer)
{
    // Recording is on only while this single CallDUI runs, so the list read back holds the calls
    // that one record made. It is switched off again before returning, so later calls in the same
    // test are not logged.
    StandInDuiRecordCalls(1);
    answer = manager.CallDUI(id, record);
    std::vector<Recorded> calls;
    // The logged values are copied into owned vectors, from values up to values + valueCount, so
    // the result does not depend on the kernel's log once recording is off.
    for (int i = 0; i < StandInDuiCallCount(); ++i)
    {
        const StandInDuiCall* call = StandInDuiGetCall(i);
        calls.push_back(
            {call->name, std::vector<StandInDuiValue>(call->values, call->values + call->valueCount)});
    }
    StandInDuiRecordCalls(0);
    return calls;
}

// Flattens a call's values to integers and puts -999 in each slot that holds a double. One vector
// comparison then checks every integer argument and the position of each double, and the doubles
// themselves are compared through .real.
std::vector<int64_t> Words(const Recorded& call)
{
    std::vector<int64_t> words;
    for (const auto& v : call.values)
        words.push_back(v.isDouble ? -999 : v.word);
    return words;
}

// Each identifier from 0 up to DUIFunc_count - 1 must be bound. Each table entry must carry its
// own index as its id, so the table can be indexed directly by identifier.
TEST(DriverInterfaceManager, BindsEveryExportOfTheKernelByName)
{
    CDriverInterfaceManager manager;
    for (int id = 0; id < DUIFunc_count; ++id)
    {
        EXPECT_TRUE(manager.DUIFunctionAvailable(DUIFunctionTypes(id))) << g_duiFunctionNames[id].name;
        EXPECT_EQ(g_duiFunctionNames[id].id, id);
    }
    // The short and long truetype identifiers both name the Ex export, so the short record has to
    // be widened before it reaches the kernel.
    EXPECT_STREQ(g_duiFunctionNames[DUIFunc_startTruetypeText].name, "dui_startTruetypeTextEx");
    EXPECT_STREQ(g_duiFunctionNames[DUIFunc_startTruetypeTextEx].name, "dui_startTruetypeTextEx");
    EXPECT_STREQ(g_duiFunctionNames[DUIFunc_insertClippingRegionD].name, "dui_insertClippingRegionD");
    EXPECT_STREQ(g_duiFunctionNames[DUIFunc_insertLineD].name, "dui_insertLineD");
    EXPECT_EQ(manager.GetExpectedDUIVersion(), DUIVersion1);
    // A default-constructed manager binds crvkrnl.dll and expects version 1.
    EXPECT_EQ(manager.GetDUIFunctionTable().GetLibraryName(), "crvkrnl.dll");
}

TEST(DriverInterfaceManager, ShortTruetypeStartPassesTheFixedTail)
{
    CDriverInterfaceManager manager;
    // The record's last field is the result slot, preset to -7 so the test can tell a value the
    // call wrote from an untouched slot.
    DUIStartTruetypeTextArgs shortForm{11, 12, 13, 14, 2.5, 15, 16, -7};
    BOOL answer = 0;
    auto calls = Record(manager, DUIFunc_startTruetypeText, &shortForm, answer);
    ASSERT_TRUE(answer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "dui_startTruetypeTextEx");
    // The short record's seven arguments pass in field order, the double in slot 4. The four
    // values after them are not in the record: the manager adds them to fill the Ex export's extra
    // slots.
    EXPECT_EQ(Words(calls[0]), (std::vector<int64_t>{11, 12, 13, 14, -999, 15, 16, 3, 0, 1, 0}));
    EXPECT_EQ(calls[0].values[4].real, 2.5);
    EXPECT_EQ(shortForm.result, 0); // the kernel refuses the made-up image

    // The long record carries those four slots itself, so 17 to 20 reach the kernel unchanged
    // where the short form had its fixed tail.
    DUIStartTruetypeTextExArgs longForm{11, 12, 13, 14, 2.5, 15, 16, 17, 18, 19, 20, -7};
    calls = Record(manager, DUIFunc_startTruetypeTextEx, &longForm, answer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Words(calls[0]), (std::vector<int64_t>{11, 12, 13, 14, -999, 15, 16, 17, 18, 19, 20}));
}

TEST(DriverInterfaceManager, RecordsReachTheKernelInFieldOrder)
{
    CDriverInterfaceManager manager;
    BOOL answer = 0;

    // Seven arguments and then the result slot; the double is the sixth argument.
    DUITruetypeItemArgs item{1, 2, 3, 4, 5, 0.75, 6, -7};
    auto calls = Record(manager, DUIFunc_addTruetypeTextItem, &item, answer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Words(calls[0]), (std::vector<int64_t>{1, 2, 3, 4, 5, -999, 6}));
    EXPECT_EQ(calls[0].values[5].real, 0.75);
    EXPECT_EQ(item.result, 0);

    // The scale record's double is passed second, and the kernel's status is written back into the
    // record's last field.
    DUIScaleArgs scale{9, 1.5, 0};
    calls = Record(manager, DUIFunc_setLineStyleScale, &scale, answer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "dui_setLineStyleScale");
    EXPECT_EQ(calls[0].values[1].real, 1.5);
    EXPECT_EQ(scale.status, 2);

    // All four leading fields go through unchanged. The result slot no longer holding -7 shows the
    // answer was copied back.
    DUICall3Args three{1, 2, 3, 4, -7};
    calls = Record(manager, DUIFunc_insertAttribD, &three, answer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "dui_insertAttribD");
    EXPECT_EQ(Words(calls[0]), (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_NE(three.result, -7);

    // The zero passes through as the third value unchanged.
    DUICall2Args two{1, 2, 0, -7}; // no bytes for the kernel to copy
    calls = Record(manager, DUIFunc_insertScanline, &two, answer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Words(calls[0]), (std::vector<int64_t>{1, 2, 0}));
}

// Init fills two fields, a handle in result and a status. Exit writes only status, and that is why
// exit's handle field survives the call.
TEST(DriverInterfaceManager, InitWritesResultThenStatusAndExitOnlyStatus)
{
    CDriverInterfaceManager manager;
    DUIInitArgs init{0, -7, -7};
    ASSERT_TRUE(manager.CallDUI(DUIFunc_init, &init));
    EXPECT_NE(init.result, -7);
    EXPECT_EQ(init.status, 2);

    // A handle the kernel does not know: its refusal does not reach the record.
    DUIStatusArgs exit{123456, -7};
    // CallDUI still answers TRUE, because it reports only whether the export was called, not what
    // the kernel thought of the handle.
    ASSERT_TRUE(manager.CallDUI(DUIFunc_exit, &exit));
    EXPECT_EQ(exit.status, 2);
    // Only a handle that init actually returned is passed to exit, so the session the kernel
    // opened is closed again.
    if (init.result != 0)
    {
        DUIStatusArgs done{init.result, -7};
        EXPECT_TRUE(manager.CallDUI(DUIFunc_exit, &done));
    }
}

TEST(DriverInterfaceManager, RefusesWhatItCannotCall)
{
    CDriverInterfaceManager manager;
    DUICallArgs call{1, 2, -7};
    // -1, 88 and 1000 are identifiers outside the table. Each is refused before any export is
    // called, so the record's -7 survives all three calls.
    for (int id : {-1, 88, 1000})
        EXPECT_FALSE(manager.CallDUI(DUIFunctionTypes(id), &call)) << id;
    EXPECT_EQ(call.result, -7);

    // A null record calls nothing and still answers TRUE.
    StandInDuiRecordCalls(1);
    EXPECT_TRUE(manager.CallDUI(DUIFunc_insertLineD, nullptr));
    // No call was logged, so the TRUE above came without any export being reached.
    EXPECT_EQ(StandInDuiCallCount(), 0);
    StandInDuiRecordCalls(0);

    // Version 1 is the only version the bound kernel reports as available; 0 and 2 are not.
    for (auto [version, available] : {std::pair{0, false}, {1, true}, {2, false}})
        EXPECT_EQ(bool(manager.GetIsDUIVersionAvailable(DUIVersionType(version))), available) << version;

    // Expecting a version the kernel lacks makes every call refuse, even for an identifier that is
    // bound, and the record stays as it was.
    manager.SetExpectedDUIVersion(DUIVersionType(2));
    EXPECT_FALSE(manager.CallDUI(DUIFunc_insertLineD, &call));
    EXPECT_EQ(call.result, -7);
}

TEST(DriverInterfaceManager, WithoutTheKernelNothingIsBound)
{
    // Constructing with 0 leaves the manager unbound. Reattaching to a library that does not exist
    // fails and binds nothing.
    CDriverInterfaceManager unbound(0);
    EXPECT_FALSE(unbound.DUIFunctionAvailable(DUIFunc_init));
    EXPECT_FALSE(unbound.ReattachToDUI("crvnosuchkernel.dll"));
    DUIInitArgs init{0, -7, -7};
    EXPECT_FALSE(unbound.CallDUI(DUIFunc_init, &init));
    EXPECT_EQ(init.result, -7);

    // A library that exports none of the names binds nothing either.
    EXPECT_FALSE(unbound.ReattachToDUI(std::string(KEPLAN_DRIVER_DIR) + "/libcrvraster.so"));
    EXPECT_FALSE(unbound.DUIFunctionAvailable(DUIFunc_exit));
}

TEST(DriverInterfaceManager, EmptyNameKeepsTheBinding)
{
    CDriverInterfaceManager manager;
    // An empty name is refused before anything is unloaded, so the earlier binding and its library
    // name remain.
    EXPECT_FALSE(manager.ReattachToDUI(""));
    EXPECT_TRUE(manager.DUIFunctionAvailable(DUIFunc_insertPlineD));
    EXPECT_EQ(manager.GetDUIFunctionTable().GetLibraryName(), "crvkrnl.dll");
}

TEST(DriverInterfaceManager, CopiesOwnTheirBinding)
{
    CDriverInterfaceManager original;
    {
        // The copy gets a function array of its own, distinct from the original's pointer. So
        // destroying the copy cannot release the table the original still uses.
        CDriverInterfaceManager copy(original);
        EXPECT_TRUE(copy.DUIFunctionAvailable(DUIFunc_init));
        EXPECT_NE(copy.GetDUIFunctionTable().GetFunctionArray(),
                  original.GetDUIFunctionTable().GetFunctionArray());
        // Assigning into an unbound manager gives it a working binding of its own.
        CDriverInterfaceManager assigned(0);
        assigned = original;
        EXPECT_TRUE(assigned.DUIFunctionAvailable(DUIFunc_exit));
    }
    // Both the copy and the assigned manager are destroyed by now. Init succeeding through the
    // original shows their destructors left its binding intact.
    DUIInitArgs init{0, -7, -7};
    ASSERT_TRUE(original.CallDUI(DUIFunc_init, &init));
    EXPECT_EQ(init.status, 2);
    if (init.result != 0)
    {
        DUIStatusArgs exit{init.result, 0};
        EXPECT_TRUE(original.CallDUI(DUIFunc_exit, &exit));
    }
}

// Asking for the identifier needs no binding of its own, so an unbound manager is enough.
TEST(DriverInterfaceManager, AsksADriverForItsIdentifier)
{
    CDriverInterfaceManager manager(0);
    DIMDriverID id = DIMDriverUnknown;
    // An empty or missing path fails and leaves the id where it was.
    EXPECT_FALSE(manager.GetDriverID("", id));
    EXPECT_FALSE(manager.GetDriverID("/nonexistent/libnodriver.so", id));
    EXPECT_EQ(id, DIMDriverUnknown);
    // The raster driver library answers with identifier 4.
    ASSERT_TRUE(manager.GetDriverID(std::string(KEPLAN_DRIVER_DIR) + "/libcrvraster.so", id));
    EXPECT_EQ(int(id), 4);
}

} // namespace
