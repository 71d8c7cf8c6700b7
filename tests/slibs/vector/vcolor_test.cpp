/*
 * Checks how CVColor stores its channels. The int constructor and Set keep only the low eight bits
 * and raise no report. The unsigned constructor reports through InvariantCapture when a channel is
 * 256 or more, then truncates. ColorRef puts red in the low byte.
 */
#include "vcolor.h"

#include "invariant_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CVColor, IntsKeepTheLowEightBitsUnchecked)
{
    struct Case
    {
        int r, g, b;
        int red, green, blue;
    };
    // Each row traces the low-byte rule: 300 is 256 + 44, so red is 44; -1 keeps all eight bits,
    // 255; 256 keeps none, 0.
    const Case cases[] = {
        {300, 0, 0, 44, 0, 0},
        {-1, 256, 511, 255, 0, 255},
        {12, 34, 56, 12, 34, 56},
    };
    InvariantCapture capture;
    for (const Case& c : cases)
    {
        const CVColor made(c.r, c.g, c.b);
        CVColor set(1, 2, 3);
        set.Set(c.r, c.g, c.b);
        for (const CVColor& colour : {made, set})
        {
            EXPECT_EQ(colour.Red(), c.red);
            EXPECT_EQ(colour.Green(), c.green);
            EXPECT_EQ(colour.Blue(), c.blue);
        }
    }
    EXPECT_TRUE(capture.Empty());
}

TEST(CVColor, UnsignedValuesAreCheckedThenTruncated)
{
    InvariantCapture capture;
    const CVColor fine(255u, 128u, 0u);
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(fine, CVColor(255, 128, 0));

    const CVColor wide(300u, 0u, 256u);
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{"r<256 && g<256 && b<256"});
    EXPECT_EQ(capture.Reports().front().file, "vcolor.h");
    EXPECT_EQ(wide.Red(), 44);
    EXPECT_EQ(wide.Blue(), 0);
}

TEST(CVColor, WindowsColourValueHasRedInTheLowByte)
{
    EXPECT_EQ(CVColor(0x12, 0x34, 0x56).ColorRef(), 0x563412u);
    EXPECT_EQ(CVColor().ColorRef(), 0u);
}
