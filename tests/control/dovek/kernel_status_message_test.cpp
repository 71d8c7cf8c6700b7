/*
 * Checks KernelStatusMessage, which overwrites a string with the text for an error category;
 * category 6 is detailed by the load code and the file name, and category 10 by the markup code.
 * Each test is a table of rows giving the inputs and the exact expected text, run through Message
 * and ExpectAll so a failing row prints its inputs. The last two tests read the module string
 * table that holds the texts, and check that AddKernelStatusStrings keeps a string a module
 * already has while adding the others.
 */
#include "kernel_status_message.h"

#include "standin_resource.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace
{

// One row: the four inputs to KernelStatusMessage and the exact text it must leave.
struct StatusCase
{
    int32_t category;
    int32_t markupCode;
    int32_t loadCode;
    const char* fileName;
    const char* expected;
};

// gtest streams a failing row through this; a null fileName is printed as "(null)" because
// streaming a null char pointer is undefined.
std::ostream& operator<<(std::ostream& out, const StatusCase& c)
{
    return out << "category " << c.category << ", markup " << c.markupCode << ", load " << c.loadCode
               << ", file " << (c.fileName != nullptr ? c.fileName : "(null)");
}

std::string Message(int32_t category, int32_t markupCode, int32_t loadCode, const char* fileName)
{
    // The string starts non-empty so that appending instead of replacing fails; e.g. category 0
    // must leave "" rather than this text.
    std::string text = "left over from before";
    KernelStatusMessage(text, category, markupCode, loadCode, fileName);
    return text;
}

// EXPECT rather than ASSERT, so every row runs and all wrong rows are reported together.
void ExpectAll(const StatusCase* begin, const StatusCase* end)
{
    for (const StatusCase* c = begin; c != end; ++c)
    {
        EXPECT_EQ(Message(c->category, c->markupCode, c->loadCode, c->fileName), c->expected) << *c;
    }
}

// The array reference lets N be deduced, so a table is passed without a count.
template <size_t N>
void ExpectAll(const StatusCase (&cases)[N])
{
    ExpectAll(cases, cases + N);
}

TEST(KernelStatusMessageTest, EachCategoryHasItsText)
{
    // Codes that would give a detail are passed to the categories without
    // one: they must not show.
    const StatusCase cases[] = {
        {0, 3, 6, "plan.dwf", ""},
        {1, 3, 6, "plan.dwf", "Unable to allocate required memory."},
        {2, 3, 6, "plan.dwf", "Unable to open folder."},
        {3, 3, 6, "plan.dwf", "This file format is not supported."},
        {4, 3, 6, "plan.dwf", "Unable to save the current view."},
        {5, 3, 6, "plan.dwf", "An internal error occurred in the folder."},
        {6, 0, 0, "plan.dwf", "File load error:\n   "},
        {7, 3, 6, "plan.dwf", "An internal error occurred while attempting to view the file."},
        {8, 3, 6, "plan.dwf", "Unable to restore the view."},
        {9, 3, 6, "plan.dwf", "Only one file exists in the document stack."},
        {10, 0, 0, "plan.dwf", "Redline error: "},
        // Any other category is shown by number, without a prefix.
        {11, 3, 6, "plan.dwf", "Unregistered error status 11."},
        {42, 3, 6, "plan.dwf", "Unregistered error status 42."},
        {-1, 0, 0, nullptr, "Unregistered error status -1."},
        {INT32_MAX, 0, 0, nullptr, "Unregistered error status 2147483647."},
        {INT32_MIN, 0, 0, nullptr, "Unregistered error status -2147483648."},
    };
    ExpectAll(cases);
}

TEST(KernelStatusMessageTest, LoadCodeDetailsFileLoadError)
{
    // The load code picks the detail put after "File load error:\n   "; codes 6 and 7 need a file
    // name and are checked in the next test.
    const StatusCase cases[] = {
        // Codes below 3 and 13 add nothing: the text ends with the line
        // break and the three blanks.
        {6, 0, INT32_MIN, nullptr, "File load error:\n   "},
        {6, 0, -1, nullptr, "File load error:\n   "},
        {6, 0, 0, nullptr, "File load error:\n   "},
        {6, 0, 1, nullptr, "File load error:\n   "},
        {6, 0, 2, nullptr, "File load error:\n   "},
        {6, 0, 13, nullptr, "File load error:\n   "},
        {6, 0, 3, nullptr, "File load error:\n   Out of memory."},
        {6, 0, 4, nullptr, "File load error:\n   Out of stack."},
        {6, 0, 5, nullptr, "File load error:\n   Out of image cache space."},
        {6, 0, 8, nullptr, "File load error:\n   Could not create file."},
        {6, 0, 9, nullptr, "File load error:\n   Could not read from file."},
        {6, 0, 10, nullptr, "File load error:\n   Could not write to file."},
        {6, 0, 11, nullptr, "File load error:\n   File appears to be corrupt."},
        {6, 0, 12, nullptr, "File load error:\n   Unsupported File Format."},
        {6, 0, 14, nullptr, "File load error:\n   Could not create display image."},
        {6, 0, 15, nullptr, "File load error:\n   File contains invalid entities."},
        {6, 0, 16, nullptr, "File load error:\n   Could not register layer."},
        {6, 0, 17, nullptr, "File load error:\n   Out of linestyle definitions."},
        {6, 0, 18, nullptr, "File load error:\n   Source file's limits appear corrupt."},
        {6, 0, 19, nullptr, "File load error:\n   Invalid page specified."},
        {6, 0, 20, nullptr, "File load error:\n   Driver is not compatible with application."},
        {6, 0, 21, nullptr, "File load error:\n   Cannot insert entities onto invalid layer."},
        {6, 0, 22, nullptr, "File load error:\n   File contains invalid entities."},
        {6, 0, 23, nullptr, "File load error:\n   Application callback reported an error."},
        {6, 0, 24, nullptr, "File load error:\n   Internal library error."},
        {6, 0, 25, nullptr,
         "File load error:\n   Hardware (access/floating point/integer) exception thrown."},
        {6, 0, 26, nullptr, "File load error:\n   No 2D entities found. Can't display drawing."},
        // Above the known codes: shown by number.
        {6, 0, 27, nullptr, "File load error:\n   Unregistered error status 27."},
        // The kernel's own: the document's bytes changed on disk after it was opened.
        {6, 0, 28, nullptr, "File load error:\n   The document changed on disk after it was opened; open it again."},
        {6, 0, 30, nullptr, "File load error:\n   Unregistered error status 30."},
        {6, 0, INT32_MAX, nullptr, "File load error:\n   Unregistered error status 2147483647."},
        // The markup code does not matter here.
        {6, 3, 3, nullptr, "File load error:\n   Out of memory."},
    };
    ExpectAll(cases);
}

TEST(KernelStatusMessageTest, OpenAndFindNameTheFileWhenThereIsOne)
{
    // Codes 6 and 7 quote a non-empty name; an empty or null name falls back to the generic text,
    // e.g. {6, 0, 6, ""} gives "Could not open file.". The %-row shows the name is copied as text,
    // not used as a format.
    const StatusCase cases[] = {
        {6, 0, 6, "c:\\plans\\a.dwf", "File load error:\n   Unable to open the file \"c:\\plans\\a.dwf\"."},
        {6, 0, 7, "c:\\plans\\a.dwf", "File load error:\n   Unable to find file \"c:\\plans\\a.dwf\"."},
        {6, 0, 6, "", "File load error:\n   Could not open file."},
        {6, 0, 7, "", "File load error:\n   Could not find file."},
        {6, 0, 6, nullptr, "File load error:\n   Could not open file."},
        {6, 0, 7, nullptr, "File load error:\n   Could not find file."},
        // Only those two codes use the name.
        {6, 0, 8, "c:\\plans\\a.dwf", "File load error:\n   Could not create file."},
        {6, 0, 30, "c:\\plans\\a.dwf", "File load error:\n   Unregistered error status 30."},
        // A name is text, never a format.
        {6, 0, 6, "%s%d%n%%%", "File load error:\n   Unable to open the file \"%s%d%n%%%\"."},
    };
    ExpectAll(cases);
}

// The kernel's names are the system's, in its code page: the message holds
// them as they are (a name carried from the file system as UTF-8 included).
TEST(KernelStatusMessageTest, FileNamesAreTheSystemsOwn)
{
    // Bytes above 0x7F in a name are copied unchanged, with no code-page conversion.
    const StatusCase cases[] = {
        {6, 0, 6, "/srv/plan\xFC.dwf", "File load error:\n   Unable to open the file \"/srv/plan\xFC.dwf\"."},
        {6, 0, 7, "\x80.dwf", "File load error:\n   Unable to find file \"\x80.dwf\"."},
        {6, 0, 6, "\xE6\x97\xA5.dwf", "File load error:\n   Unable to open the file \"\xE6\x97\xA5.dwf\"."},
    };
    ExpectAll(cases);
}

TEST(KernelStatusMessageTest, MarkupCodeDetailsRedlineError)
{
    // Markup codes 1 to 6 have their own texts, and 0 leaves the prefix alone.
    const StatusCase cases[] = {
        {10, 0, 0, nullptr, "Redline error: "},
        {10, 1, 0, nullptr, "Redline error: No markup file was specified."},
        {10, 2, 0, nullptr, "Redline error: Unable to create new markup file."},
        {10, 3, 0, nullptr, "Redline error: Redline file does not match source document."},
        {10, 4, 0, nullptr, "Redline error: Unable to open markup file."},
        {10, 5, 0, nullptr, "Redline error: Unable to write to the markup file."},
        {10, 6, 0, nullptr,
         "Redline error: You already opened this markup for editing. Please close it, before opening it for "
         "review."},
        // Any other code, below or above, is shown by number.
        {10, 7, 0, nullptr, "Redline error: Unregistered error status 7."},
        {10, 9, 0, nullptr, "Redline error: Unregistered error status 9."},
        {10, -1, 0, nullptr, "Redline error: Unregistered error status -1."},
        {10, INT32_MIN, 0, nullptr, "Redline error: Unregistered error status -2147483648."},
        // The load code and the file name do not matter here.
        {10, 3, 6, "plan.dwf", "Redline error: Redline file does not match source document."},
    };
    ExpectAll(cases);
}

TEST(KernelStatusMessageTest, LongFileNameIsKeptWhole)
{
    // Lengths on both sides of 260 and 1024 and far beyond; the < and > at the two ends make a cut
    // at either end show in the comparison.
    for (size_t length : {259u, 260u, 1023u, 1024u, 100000u})
    {
        std::string name(length, 'n');
        name.front() = '<';
        name.back() = '>';
        // The length is streamed so that a failure names the size that broke.
        EXPECT_EQ(Message(6, 0, 6, name.c_str()),
                  "File load error:\n   Unable to open the file \"" + name + "\".")
            << length;
        EXPECT_EQ(Message(6, 0, 7, name.c_str()),
                  "File load error:\n   Unable to find file \"" + name + "\".")
            << length;
    }
}

TEST(KernelStatusMessageTest, TextsAreInTheModuleStringTable)
{
    std::string text;
    // KernelStatusMessage is called once before the table is read; its text is not checked here.
    KernelStatusMessage(text, 1, 0, 0, nullptr);
    char buffer[256];
    // LoadStringA returns the number of chars copied and 0 when the ID is absent, so the assert
    // stops before an unfilled buffer is compared; 54405 holds the %s format of the category 6
    // text and 54100 the %d format used for unknown codes.
    ASSERT_GT(LoadStringA(StandInCurrentModule(), 54405, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "File load error:\n   %s");
    ASSERT_GT(LoadStringA(StandInCurrentModule(), 54100, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Unregistered error status %d.");
}

TEST(KernelStatusMessageTest, StringsTheModuleHasKeepTheirText)
{
    // A control that registers its own table first keeps its wording; the
    // error map only fills what is missing.
    static const char ownModule = 0;
    HMODULE module = reinterpret_cast<HMODULE>(const_cast<char*>(&ownModule));
    const StandInString own[] = {{54400, "Memory is short."}};
    // The module's own string must be in place before AddKernelStatusStrings runs for the
    // keep-what-exists rule to be tested.
    StandInAddStrings(module, own);
    AddKernelStatusStrings(module);
    char buffer[256];
    ASSERT_GT(LoadStringA(module, 54400, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Memory is short.");
    // 54401 is absent from the module's own table, so it comes from the error map, with the
    // category 3 text.
    ASSERT_GT(LoadStringA(module, 54401, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "This file format is not supported.");
}

} // namespace
