// The office viewer stand-in: its text documents, and the answers of its
// window class to each message and record.

#include "sccvw.h"
#include "text_document.h"

#include "gdi_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

TEST(SccViewerText, PagesAreSplitAtFormFeedsAndTheFirstLineMayGiveTheSize)
{
    // One text and what reading it must give: the width and height, then each page as its lines in
    // order.
    struct Case
    {
        const char* text;
        int width, height;
        // A page with no lines is an empty list. The empty text still reads as one empty page, and
        // a form feed at the very end opens a last, empty page. "\r\n" ends a line as "\n" does,
        // with the "\r" dropped, and an empty line inside a page stays as "".
        std::vector<std::vector<std::string>> pages;
    } cases[] = {
        {"", 12240, 15840, {{}}},
        {"one\ntwo", 12240, 15840, {{"one", "two"}}},
        {"a\r\nb\r\n\fc\f", 12240, 15840, {{"a", "b"}, {"c"}, {}}},
        {"a\fb\n\nc", 12240, 15840, {{"a"}, {"b", "", "c"}}},
        {"#pagesize 15840 12240\nwide", 15840, 12240, {{"wide"}}},
        {"#pagesize\t720 1440 \r\n", 720, 1440, {{}}},
        {"#page is a heading\n", 12240, 15840, {{"#page is a heading"}}},
    };
    for (const Case& c : cases)
    {
        // A first line of "#pagesize" followed by width then height, separated by blanks or tabs
        // and possibly followed by trailing blanks, sets the size and is not a line of the page.
        // "#page is a heading" is not such a line and stays as text.
        SCOPED_TRACE(c.text);
        sccvw::TextDocument document;
        std::string error;
        // ASSERT ends the whole test at the first text that fails to read, so no later check runs
        // against a half-filled document.
        ASSERT_TRUE(sccvw::ReadTextDocument(c.text, document, error)) << error;
        EXPECT_EQ(document.width, c.width);
        EXPECT_EQ(document.height, c.height);
        EXPECT_EQ(document.pages, c.pages);
    }
}

TEST(SccViewerText, ABadSizeLineOrTooManyPagesIsRefused)
{
    // kMaxPages form feeds split the text into kMaxPages + 1 pages, one more than allowed; 3 form
    // feeds, for example, would give 4 pages.
    std::string pages(sccvw::kMaxPages, '\f');
    // The size lines fail for a missing height, a zero, a value too large, a third value,
    // non-numbers and a negative width. Each refusal must also fill in the error text.
    for (const std::string& text :
         {std::string("#pagesize 100\n"), std::string("#pagesize 0 100\n"),
          std::string("#pagesize 100 288001\n"), std::string("#pagesize 10 10 10\n"),
          std::string("#pagesize x y\n"), std::string("#pagesize -5 10"), pages})
    {
        sccvw::TextDocument document;
        std::string error;
        // Only the first 30 characters go into the failure message, because the page case is
        // kMaxPages characters long.
        EXPECT_FALSE(sccvw::ReadTextDocument(text, document, error)) << text.substr(0, 30);
        EXPECT_FALSE(error.empty());
    }
}

class SccViewerTest : public ::testing::Test
{
protected:
    // The testing switches are reset before the window exists, so a switch left set by another
    // test cannot change this one's answers.
    void SetUp() override
    {
        *SccViewerTesting() = {};
        // mkdtemp replaces the trailing XXXXXX in this array in place and returns it. The path is
        // copied into m_root before the array leaves scope.
        char pattern[] = "/tmp/keplan-sccvw-XXXXXX";
        m_root = mkdtemp(pattern);
        // A zero-sized popup with no parent: the tests only send it messages and never show it.
        m_window = CreateWindowExA(0, kSccViewerClass, "viewer", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(m_window, nullptr) << "the class is registered when the library loads";
    }
    void TearDown() override
    {
        // The window is destroyed before the switches are reset and the directory removed, the
        // reverse of SetUp's order.
        DestroyWindow(m_window);
        *SccViewerTesting() = {};
        fs::remove_all(m_root);
    }

    std::string Write(const std::string& name, const std::string& text)
    {
        fs::path path = m_root / name;
        // Binary mode writes the text byte for byte, so the "\r\n" and form feeds the reader must
        // handle reach it unchanged. The temporary stream is closed at the end of this statement,
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    template <class Record>
    LRESULT Send(UINT message, Record& record)
    {
        // wParam is always 0 here. The record travels as its address in lParam, and SendMessageA
        // returns only after the window has answered, so a record on the caller's stack stays
        // valid throughout.
        return SendMessageA(m_window, message, 0, reinterpret_cast<LPARAM>(&record));
    }

    LRESULT Open(const std::string& path)
    {
        // size must equal the record's own size, since the test below shows a record of another
        // size refused. fileName points into the caller's string, which outlives the send.
        SccViewerOpenFile open{};
        open.size = sizeof open;
        open.nameKind = 2;
        open.fileName = path.c_str();
        return Send(SCCVIEWER_OPEN_FILE, open);
    }

    static SccViewerDrawPage Draw(int page, int mode, HDC dc = nullptr)
    {
        // Every draw describes the same page of 12240 by 15840 units at 1440 per inch. The pixel
        // height and width differ, so a viewer that swapped them would fail the drawn-size checks.
        SccViewerDrawPage draw{};
        draw.size = sizeof draw;
        draw.page = page;
        draw.mode = mode;
        draw.unitsPerInch = 1440;
        draw.pageWidth = 12240;
        draw.pageHeight = 15840;
        draw.pixelHeight = 110;
        draw.pixelWidth = 85;
        draw.dc = dc;
        return draw;
    }

    // The temporary directory, removed with all its files in TearDown.
    fs::path m_root;
    HWND m_window = nullptr;
};

// The offsets pin each record's layout for this build. The dc-to-infoDc distances equal
// sizeof(HDC), so the two handles sit next to each other at pointer size.
TEST_F(SccViewerTest, RecordsKeepTheirFieldOrderWithPointerSizedHandles)
{
    EXPECT_EQ(offsetof(SccViewerOpenFile, fileName), 8u);
    EXPECT_EQ(offsetof(SccViewerOpenFile, reserved280) - offsetof(SccViewerOpenFile, reserved20), 260u);
    EXPECT_EQ(sizeof(SccViewerSection), 144u);
    EXPECT_EQ(offsetof(SccViewerSection, type), 140u);
    EXPECT_EQ(offsetof(SccViewerPageSize, height), 24u);
    EXPECT_EQ(offsetof(SccViewerPageSize, infoDc) - offsetof(SccViewerPageSize, dc), sizeof(HDC));
    EXPECT_EQ(offsetof(SccViewerDrawPage, drawnWidth), 56u);
    EXPECT_EQ(offsetof(SccViewerDrawPage, infoDc) - offsetof(SccViewerDrawPage, dc), sizeof(HDC));
}

TEST_F(SccViewerTest, AnOpenDocumentAnswersItsSectionSizeAndPages)
{
    // The size line swaps the default width and height, giving a wide page, and two form feeds
    // make three pages numbered 0 to 2.
    ASSERT_EQ(Open(Write("memo.txt", "#pagesize 15840 12240\none\ftwo\fthree")), 0);
    EXPECT_EQ(SendMessageA(m_window, SCCVIEWER_FILE_OPENED, 0, 0), 0);
    SccViewerSection section{};
    section.size = sizeof section;
    EXPECT_EQ(Send(SCCVIEWER_GET_SECTION, section), 0);
    EXPECT_EQ(section.type, SCCVIEWER_SECTION_WORDPROCESSOR);
    SccViewerPageSize size{};
    size.size = sizeof size;
    size.unitsPerInch = 1440;
    // The page size answered is the document's own, read from its size line, not the default.
    EXPECT_EQ(Send(SCCVIEWER_GET_PAGE_SIZE, size), 0);
    EXPECT_EQ(size.width, 15840);
    EXPECT_EQ(size.height, 12240);
    struct Case
    {
        int page;
        LRESULT answer;
    } cases[] = {{0, 0}, {1, 0}, {2, SCCVIEWER_LAST_PAGE}, {7, SCCVIEWER_LAST_PAGE}};
    for (const Case& c : cases)
    {
        SccViewerDrawPage draw = Draw(c.page, SCCVIEWER_DRAW_COUNT);
        EXPECT_EQ(Send(SCCVIEWER_DRAW_PAGE, draw), c.answer) << c.page;
        // In counting mode the drawn size comes back as the pixel size asked for, 110 by 85,
        // whatever the page.
        EXPECT_EQ(draw.drawnHeight, 110);
        EXPECT_EQ(draw.drawnWidth, 85);
    }
    uint32_t on = 1;
    SccViewerOption option{sizeof(SccViewerOption), SCCVIEWER_OPTION_METAFILE_PASS, 2, &on};
    EXPECT_EQ(Send(SCCVIEWER_SET_OPTION, option), 0);
    EXPECT_EQ(SendMessageA(m_window, SCCVIEWER_CLOSE_FILE, 0, 0), 0);
    EXPECT_EQ(SendMessageA(m_window, SCCVIEWER_CLOSE_NOTICE, 0, 0), 0);
    SccViewerDrawPage closed = Draw(0, SCCVIEWER_DRAW_COUNT);
    EXPECT_EQ(Send(SCCVIEWER_DRAW_PAGE, closed), SCCVIEWER_ERROR) << "no file after 2081";
}

TEST_F(SccViewerTest, RecordsOfAnotherSizeOrFilesItCannotReadAreRefused)
{
    // A file that does not exist and a file whose size line the reader refuses both fail to open
    // with SCCVIEWER_ERROR.
    EXPECT_EQ(Open((m_root / "missing.txt").string()), SCCVIEWER_ERROR);
    EXPECT_EQ(Open(Write("bad.txt", "#pagesize 0 0\n")), SCCVIEWER_ERROR);
    SccViewerOpenFile shortOpen{};
    shortOpen.size = 296; // the 32-bit record
    shortOpen.nameKind = 2;
    std::string path = Write("memo.txt", "text");
    shortOpen.fileName = path.c_str();
    // Apart from its size, this record matches what Open sends, so the size alone causes the
    // refusal.
    EXPECT_EQ(Send(SCCVIEWER_OPEN_FILE, shortOpen), SCCVIEWER_ERROR);
    ASSERT_EQ(Open(path), 0);
    SccViewerSection section{};
    section.size = 4;
    // A section record that is too small, a draw record of 72 bytes and no record at all are each
    // refused with SCCVIEWER_ERROR.
    EXPECT_EQ(Send(SCCVIEWER_GET_SECTION, section), SCCVIEWER_ERROR);
    SccViewerDrawPage draw = Draw(0, SCCVIEWER_DRAW_COUNT);
    draw.size = 72;
    EXPECT_EQ(Send(SCCVIEWER_DRAW_PAGE, draw), SCCVIEWER_ERROR);
    EXPECT_EQ(SendMessageA(m_window, SCCVIEWER_DRAW_PAGE, 0, 0), SCCVIEWER_ERROR);
    SccViewerDrawPage noContext = Draw(0, SCCVIEWER_DRAW_METAFILE);
    // A metafile pass without a device context answers SCCVIEWER_FAILED, an answer distinct from
    // the SCCVIEWER_ERROR given to malformed records.
    EXPECT_EQ(Send(SCCVIEWER_DRAW_PAGE, noContext), SCCVIEWER_FAILED);
}

TEST_F(SccViewerTest, AMetafilePassDrawsThePageLinesAndACountingPassNothing)
{
    ASSERT_EQ(Open(Write("memo.txt", "first page\fsecond page")), 0);
    for (int mode : {SCCVIEWER_DRAW_COUNT, SCCVIEWER_DRAW_METAFILE})
    {
        // Each mode gets a fresh white 170 by 220 bitmap, and the record's pixel size is set to
        // match it, so each pass starts with no ink.
        Dib page(170, 220);
        page.Clear(0xFFFFFF);
        SccViewerDrawPage draw = Draw(0, mode, page.dc);
        draw.pixelWidth = 170;
        draw.pixelHeight = 220;
        EXPECT_EQ(Send(SCCVIEWER_DRAW_PAGE, draw), 0);
        // Any pixel that is no longer white counts as ink.
        int ink = 0;
        for (int y = 0; y < page.h; ++y)
            for (int x = 0; x < page.w; ++x)
                ink += page.At(x, y) != 0xFFFFFF;
        if (mode == SCCVIEWER_DRAW_COUNT)
            EXPECT_EQ(ink, 0);
        else
            EXPECT_GT(ink, 0) << "the line is drawn";
    }
}

TEST_F(SccViewerTest, TestSwitchesChangeTheAnswers)
{
    std::string path = Write("memo.txt", "text");
    // openResult is answered in place of the real result. Once it is set back to 0, the same file
    // opens normally.
    SccViewerTesting()->openResult = 5;
    EXPECT_EQ(Open(path), 5);
    SccViewerTesting()->openResult = 0;
    ASSERT_EQ(Open(path), 0);
    // sectionType replaces the type written into the record, and sectionResult replaces the
    // answer.
    SccViewerTesting()->sectionType = 4;
    SccViewerSection section{};
    section.size = sizeof section;
    EXPECT_EQ(Send(SCCVIEWER_GET_SECTION, section), 0);
    EXPECT_EQ(section.type, 4);
    SccViewerTesting()->sectionResult = 1;
    EXPECT_EQ(Send(SCCVIEWER_GET_SECTION, section), 1);
    // With zeroPageSize the page size is answered as 0 while the call still succeeds.
    SccViewerTesting()->zeroPageSize = 1;
    SccViewerPageSize size{};
    size.size = sizeof size;
    size.unitsPerInch = 1440;
    EXPECT_EQ(Send(SCCVIEWER_GET_PAGE_SIZE, size), 0);
    EXPECT_EQ(size.width, 0);
    SccViewerTesting()->zeroDrawnSize = 1;
    SccViewerDrawPage draw = Draw(0, SCCVIEWER_DRAW_COUNT);
    // "text" has no form feed, so page 0 is the only page and the last. zeroDrawnSize then makes
    // the drawn height come back as 0.
    EXPECT_EQ(Send(SCCVIEWER_DRAW_PAGE, draw), SCCVIEWER_LAST_PAGE);
    EXPECT_EQ(draw.drawnHeight, 0);
}

} // namespace
