// The viewer on an X display, alone and under twm: the person prints the
// pages typed in the Print dialog, its Pages chosen by the typing alone.

#include "keplan_display_support.h"
#include "outside_program.h"
#include "window_manager.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace keplantest;

namespace
{

using KeplanPrint = AloneOrUnderTwm<KeplanOnADisplay>;

int PagesOf(const std::filesystem::path& pdf)
{
    std::string info;
    if (!RunOutside({"pdfinfo", pdf.string()}, &info))
        return -1;
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Ctrl+P opens Print on the 11 sheets with All chosen; the person goes to
// a page field by its letter, types a page and presses Return: the pages
// from "from" to "to" are printed.
TEST_P(KeplanPrint, TheRangeTypedIsWhatPrints)
{
    struct Case
    {
        const char* name;
        KeySym letter;
        const char* typed;
        int pages;
    };
    const Case cases[] = {
        {"to 3", XK_t, "3", 3},
        {"from 10", XK_f, "10", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::filesystem::path printed = root / c.name;
        std::filesystem::create_directories(printed);
        std::filesystem::remove(root / "plan.dwf");
        std::string failure;
        std::filesystem::path pdf;
        const CProgramRun run =
            ThePlanWorkedByAPerson(root, program,
                                   [&](const CPerson& at, ::Window frame)
                                   {
                                       at.SettledPicture(frame);
                                       at.KeyWith(frame, XK_Control_L, XK_p);
                                       const ::Window dialog = at.Find("Print", 10);
                                       if (dialog == 0)
                                       {
                                           failure = "Ctrl+P showed no Print dialog";
                                           return;
                                       }
                                       at.AltKey(dialog, c.letter);
                                       at.Type(dialog, c.typed);
                                       at.Key(dialog, XK_Return);
                                       if (!at.Gone(dialog))
                                       {
                                           failure = "the Print dialog stayed";
                                           at.Key(dialog, XK_Escape);
                                           return;
                                       }
                                       pdf = WholePdfIn(printed);
                                       if (pdf.empty())
                                           failure = "nothing was printed";
                                   },
                                   failure, {"KEPLAN_PRINTER=A4,landscape,50," + printed.string()});
        EXPECT_EQ(failure, "") << run.err;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(pdf.empty() ? 0 : PagesOf(pdf), c.pages);
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, KeplanPrint, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "UnderTwm" : "Alone"; });

} // namespace
