/*
 * Checks that a failed VASSERT is recorded by the innermost InvariantCapture with its expression
 * text, file name and line, and that the caller keeps running.
 */
#include "invariant.h"
#include "invariant_capture.h"

#include <gtest/gtest.h>

namespace
{
int CheckedHalf(int value)
{
    VASSERT(value % 2 == 0);
    // Runs even after a failed check: for 5 the integer division yields 2, which the test expects.
    return value / 2;
}
} // namespace

TEST(Invariant, FailingCheckReportsTextFileAndLineAndGoesOn)
{
    InvariantCapture capture;
    EXPECT_EQ(CheckedHalf(4), 2);
    EXPECT_TRUE(capture.Empty());

    EXPECT_EQ(CheckedHalf(5), 2);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].text, "value % 2 == 0");
    // Only the bare file name is reported, not a path.
    EXPECT_EQ(capture.Reports()[0].file, "invariant_test.cpp");
    EXPECT_GT(capture.Reports()[0].line, 0);
}

TEST(Invariant, CapturesNestAndRestore)
{
    InvariantCapture outer;
    {
        InvariantCapture inner;
        CheckedHalf(1);
        EXPECT_EQ(inner.Reports().size(), 1u);
    }
    // The inner capture took the report, and the outer one was restored once the inner went out of
    // scope.
    EXPECT_TRUE(outer.Empty());
    CheckedHalf(3);
    EXPECT_EQ(outer.Reports().size(), 1u);
}
