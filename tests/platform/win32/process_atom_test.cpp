/*
 * Checks the global atom table: a 311-character name round-trips and reads back cut short, one
 * name in two cases is one atom counted twice, and an integer atom keeps its number.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace
{

std::string NameOf(ATOM atom)
{
    char buffer[512];
    UINT length = GlobalGetAtomNameA(atom, buffer, sizeof(buffer));
    return length > 0 ? std::string(buffer, length) : "<none>";
}

TEST(Atoms, ANameAsLongAsAPathRoundTrips)
{
    std::string name = "/plans/" + std::string(300, 'p') + ".dwg";
    ATOM atom = GlobalAddAtomA(name.c_str());
    ASSERT_GE(atom, 0xC000);
    EXPECT_EQ(NameOf(atom), name);
    char small[8];
    // Eight bytes hold seven characters and the terminator; the count excludes it.
    EXPECT_EQ(GlobalGetAtomNameA(atom, small, sizeof(small)), 7u);
    EXPECT_STREQ(small, "/plans/");
    EXPECT_EQ(GlobalDeleteAtom(atom), 0);
    EXPECT_EQ(NameOf(atom), "<none>");
}

TEST(Atoms, OneNameInTwoCasesIsOneAtomThatNeedsTwoDeletes)
{
    ATOM first = GlobalAddAtomA("C:\\Plans\\Sheet1.dwg");
    ATOM second = GlobalAddAtomA("c:\\plans\\SHEET1.DWG");
    ASSERT_NE(first, 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(NameOf(first), "C:\\Plans\\Sheet1.dwg") << "kept as first added";
    // The second add counted, so one delete keeps the name.
    EXPECT_EQ(GlobalDeleteAtom(first), 0);
    EXPECT_EQ(NameOf(first), "C:\\Plans\\Sheet1.dwg");
    EXPECT_EQ(GlobalDeleteAtom(first), 0);
    EXPECT_EQ(NameOf(first), "<none>");
    EXPECT_EQ(GlobalDeleteAtom(first), first) << "a failed delete gives the atom back";
    EXPECT_EQ(GlobalAddAtomA(""), 0);
    EXPECT_EQ(GlobalAddAtomA(MAKEINTATOM(42)), 42);
    EXPECT_EQ(NameOf(42), "#42");
}

} // namespace
