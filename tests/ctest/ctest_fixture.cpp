// A test program as CTest meets it through keplan_discover_tests: cases that
// pass, skip, fail, fail in their suite's set-up, look up a sample that is
// missing, a disabled case, and parameterised suites whose parameters print
// as their bytes or by a printer. Its samples are tests/data. With
// CTEST_FIXTURE_EARLY_LOOKUP set it looks up a sample that is there before
// main, as a test program must not.

#include "param_name.h"
#include "sample_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>

namespace
{

const std::string kEarly =
    std::getenv("CTEST_FIXTURE_EARLY_LOOKUP") != nullptr ? SamplePath("kernel/sheet.ktd") : "";

TEST(Fixture, Passes)
{
    EXPECT_TRUE(kEarly.empty());
}

TEST(Fixture, SkipsWithAReason)
{
    SCOPED_TRACE("the second case");
    GTEST_SKIP() << "the moon is down;\nand late";
}

TEST(Fixture, Fails)
{
    ADD_FAILURE() << "as it should";
}

TEST(Fixture, DISABLED_WaitsItsTurn) {}

TEST(Fixture, FindsASampleThatIsThere)
{
    EXPECT_EQ(SamplePath("kernel/sheet.ktd"), std::string(KEPLAN_SAMPLES) + "/kernel/sheet.ktd");
}

TEST(Fixture, ReadsAMissingSample)
{
    SamplePath("no such drawing.dwf");
}

class FailingSetUp : public testing::Test
{
public:
    static void SetUpTestSuite() { SamplePath("no such suite drawing.dwf"); }
};

TEST_F(FailingSetUp, NeedsTheSuitesSample) {}

// A parameter without a printer prints as its bytes, its pointer's among them.
struct CUnprinted
{
    const char* what;
    int value;
};

class Unprinted : public testing::TestWithParam<CUnprinted>
{
};

TEST_P(Unprinted, Runs)
{
    EXPECT_GT(GetParam().value, 0);
}

INSTANTIATE_TEST_SUITE_P(Bytes, Unprinted, testing::Values(CUnprinted{"one", 1}, CUnprinted{"two", 2}));

struct CPrinted
{
    const char* what;
};

void PrintTo(const CPrinted& printed, std::ostream* out)
{
    *out << printed.what;
}

class Printed : public testing::TestWithParam<CPrinted>
{
};

TEST_P(Printed, Runs)
{
    EXPECT_NE(GetParam().what, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Answers, Printed,
                         testing::Values(CPrinted{"No, then No"}, CPrinted{"force 2 asks"},
                                         CPrinted{"- 8 -"}),
                         PrintedParamName());

class Numbers : public testing::TestWithParam<int>
{
};

TEST_P(Numbers, Run)
{
    EXPECT_GT(GetParam(), 0);
}

INSTANTIATE_TEST_SUITE_P(Writers, Numbers, testing::Values(2, 0x7FFF), PrintedParamName());

} // namespace
