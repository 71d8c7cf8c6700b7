// The string's operations and reading text files a line at a time.

#include "mfc_test_support.h"

#include <cstdio>
#include <fstream>

using namespace mfctest;

TEST(MfcString, OperationsGiveWhatTheirNamesSay)
{
    // 24 characters: commas at 7, 9 and 11, and "doc" at 0 and 12, so Find("doc", 1) skips ahead
    // to 12.
    const CString text = "doc.dwf,x,y,doc.mrk tail";
    struct Case
    {
        const char* what;
        CString actual;
        const char* expected;
    } cases[] = {
        {"Left", text.Left(7), "doc.dwf"},
        {"Left beyond the end", text.Left(99), "doc.dwf,x,y,doc.mrk tail"},
        {"Left of a negative count", text.Left(-1), ""},
        {"Mid from", text.Mid(12), "doc.mrk tail"},
        {"Mid from and count", text.Mid(8, 1), "x"},
        {"Mid past the end", text.Mid(40, 3), ""},
        {"Right", text.Right(4), "tail"},
        {"SpanExcluding a blank", text.SpanExcluding(" "), "doc.dwf,x,y,doc.mrk"},
        {"SpanExcluding what is not there", CString("abc").SpanExcluding(" "), "abc"},
        {"concatenation", CString("a") + "b" + CString("c") + 'd', "abcd"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.actual, c.expected) << c.what;
    }
    EXPECT_EQ(text.Find(','), 7);
    EXPECT_EQ(text.Find(',', 8), 9);
    EXPECT_EQ(text.Find("doc", 1), 12);
    EXPECT_EQ(text.Find('#'), -1);
    EXPECT_EQ(text.ReverseFind(','), 11);
    EXPECT_EQ(text.GetLength(), 24);
    EXPECT_TRUE(CString().IsEmpty());
    EXPECT_EQ(CString("ABC").CompareNoCase("abc"), 0);
    EXPECT_LT(CString("abc").Compare("abd"), 0);
    EXPECT_TRUE(CString("x") == "x");
    EXPECT_TRUE(CString("x") != "y");

    CString formatted;
    formatted.Format("Layer %d of %s", 3, "plan");
    EXPECT_STREQ(formatted, "Layer 3 of plan");
    CString built = "a";
    built += "b";
    built += 'c';
    EXPECT_STREQ(built, "abc");

    CString buffer;
    // GetBuffer(32) leaves room for 32 characters plus a terminator, hence the size 33;
    // ReleaseBuffer then measures up to the terminator, giving 7.
    snprintf(buffer.GetBuffer(32), 33, "%s", "written");
    buffer.ReleaseBuffer();
    EXPECT_EQ(buffer.GetLength(), 7);
    EXPECT_STREQ(buffer, "written");
}

TEST(MfcString, LoadStringReadsTheProgramsTable)
{
    AddResources();
    CString text;
    EXPECT_TRUE(text.LoadString(kZoomIn));
    EXPECT_STREQ(text, "Zoom in\nZoom In");
    // A failed load leaves the string empty rather than holding the text of the last successful
    // load.
    EXPECT_FALSE(text.LoadString(9999));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(MfcRuntimeClass, ClassesAreMadeByNameAndKnowTheirBases)
{
    CObject* object = RUNTIME_CLASS(CTestView)->CreateObject();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CView)));
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(object->IsKindOf(RUNTIME_CLASS(CDocument)));
    EXPECT_STREQ(object->GetRuntimeClass()->m_lpszClassName, "CTestView");
    delete object;
    EXPECT_EQ(RUNTIME_CLASS(CView)->CreateObject(), nullptr) << "an abstract class is not made";
}

TEST(MfcStdioFile, ReadStringDropsTheLineEndsOfBothSystems)
{
    struct Case
    {
        const char* what;
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"line feeds", "doc.dwf,x,y,doc.mrk\nr1.mrk\nr2.mrk\n", {"doc.dwf,x,y,doc.mrk", "r1.mrk", "r2.mrk"}},
        {"carriage returns and line feeds", "doc.dwf\r\nr1.mrk\r\nr2.mrk\r\n", {"doc.dwf", "r1.mrk", "r2.mrk"}},
        {"no end on the last line", "a\nb", {"a", "b"}},
        {"a last line of CR LF only", "a\r\n\r\n", {"a", ""}},
        {"an empty file", "", {}},
        {"an empty line", "\n", {""}},
        {"a carriage return inside a line stays", "a\rb\n", {"a\rb"}},
        {"a long line", std::string(5000, 'x') + "\n", {std::string(5000, 'x')}},
    };
    // One file is rewritten for each case and removed after the loop.
    std::string path = testing::TempDir() + "readstring.txt";
    for (const Case& c : cases)
    {
        // Binary mode writes the bytes as given, so the CR LF cases reach ReadString unchanged.
        std::ofstream(path, std::ios::binary) << c.content;
        CStdioFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeText)) << c.what;
        std::vector<std::string> lines;
        CString line;
        // ReadString returns false at end of file, so an empty file yields no lines at all.
        while (file.ReadString(line))
        {
            lines.push_back(line.str());
        }
        EXPECT_EQ(lines, c.lines) << c.what;
    }
    std::remove(path.c_str());
    CStdioFile missing;
    // A failed Open leaves the file unopened, and ReadString on it is expected to return false
    // rather than a line.
    EXPECT_FALSE(missing.Open("/nonexistent/list.txt", CFile::modeRead));
    CString line;
    EXPECT_FALSE(missing.ReadString(line));
}
