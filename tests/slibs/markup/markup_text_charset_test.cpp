// Markup texts are windows-1252: its letters above 0x7F stay what they are
// through every road a text takes (set, typed, the native, older and XML
// formats both ways, the DXF and PDF exports read by other programs), and
// the five bytes it leaves undefined stay refused.

#include "export_testing.h"
#include "markup_text.h"
#include "outside_program.h"
#include "pdf_page.h"
#include "recording_canvas.h"
#include "test_page.h"
#include "text_caret.h"
#include "xml_redline_testing.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct CCharacters
{
    const char* name;
    // What a text is given, and what it keeps.
    std::string given;
    std::string kept;
};

// Every printable byte above 0x7F, in words of sixteen.
std::string EveryLetter()
{
    std::string letters;
    int inWord = 0;
    for (int c = 0x80; c <= 0xFF; ++c)
    {
        if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
            continue;
        if (inWord == 16)
        {
            letters += ' ';
            inWord = 0;
        }
        letters += static_cast<char>(c);
        ++inWord;
    }
    return letters;
}

const std::vector<CCharacters>& Table()
{
    static const std::vector<CCharacters> table = {
        {"German",
         "Gr\xFC\xDF"
         "e \xC4\xD6\xDC",
         "Gr\xFC\xDF"
         "e \xC4\xD6\xDC"},
        {"the euro sign, quotes and a dash",
         "\x80 5 \x84"
         "a\x93 \x96 \x85",
         "\x80 5 \x84"
         "a\x93 \x96 \x85"},
        {"every printable byte above 0x7F", EveryLetter(), EveryLetter()},
        // The code page leaves five bytes undefined; controls are no
        // letters either.
        {"the undefined bytes",
         "a\x81"
         "b\x8D"
         "c\x8F"
         "d\x90"
         "e\x9D"
         "f",
         "a b c d e f"},
        {"controls",
         "a\x01"
         "b\x7F"
         "c",
         "a b c"},
    };
    return table;
}

class TextCharacters : public MarkupDocumentTest
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitXmlRedline(KEPLAN_XML_DTD_DIR)); }

    TextCharacters() { m_caret.AddRef(); }
    ~TextCharacters() override { m_caret.Release(); }

    // A text of the row's characters on the page, a row of its own.
    static CMarkupText& AddText(CEntityContainer& page, std::size_t row, const std::string& content)
    {
        const double top = 0.95 - 0.18 * static_cast<double>(row);
        auto text = std::make_unique<CMarkupText>(CDRect(CDPoint(0.05, top - 0.15), CDPoint(0.95, top)),
                                                  CVectEntityProp(), &page);
        CVectEntityProp& prop = text->Properties();
        prop.SetTextHeight(0.02);
        prop.SetFontFace("Arial");
        text->SetText(content);
        return static_cast<CMarkupText&>(*page.AddEntity(std::move(text), false, false));
    }

    // A document of one layer with a text per row; laid out, the texts are
    // written as their lines, else whole.
    std::unique_ptr<CMarkupDocument> TableDocument(bool layOut)
    {
        auto document = EmptyDocument();
        document->AddLayer("Review", "reviewer");
        CMarkupPage& page = *document->GetPage(0);
        for (std::size_t row = 0; row < Table().size(); ++row)
        {
            CMarkupText& text = AddText(page, row, Table()[row].given);
            if (layOut)
                text.Reformat(m_canvas);
        }
        return document;
    }

    static void ExpectTableTexts(const CMarkupDocument& document)
    {
        const auto& entities = document.FindPage(0)->Entities();
        ASSERT_EQ(entities.size(), Table().size());
        for (std::size_t row = 0; row < Table().size(); ++row)
            EXPECT_EQ(entities[row]->AsText()->Text(), Table()[row].kept) << Table()[row].name;
    }

    CRecordingCanvas m_canvas{1000, 1000};
    CTextCaret m_caret;
    CTestPage m_page{{{0, 0, 0}}, {{"Review", "reviewer"}}};
};

TEST_F(TextCharacters, SettingAndTypingKeepTheLettersAndRefuseTheRest)
{
    for (const CCharacters& c : Table())
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AddText(m_page, 0, c.given).Text(), c.kept);

        // Typed one by one: a character that is no letter is refused with
        // a beep.
        CMarkupText& typed = AddText(m_page, 0, "");
        typed.SetCaret(&m_caret);
        typed.BeginEdit();
        m_canvas.Clear();
        std::string taken;
        int refused = 0;
        for (const char character : c.given)
        {
            typed.InsertChar(&m_canvas, character, true);
            const bool letter = c.kept.find(character) != std::string::npos;
            taken += letter ? std::string(1, character) : std::string();
            refused += letter ? 0 : 1;
        }
        EXPECT_EQ(typed.Text(), taken);
        EXPECT_EQ(m_canvas.CountOf("Beep"), refused);
        typed.EndEdit();
    }
}

TEST_F(TextCharacters, NativeAndOlderFilesKeepTheLetters)
{
    for (const bool layOut : {false, true})
    {
        SCOPED_TRACE(layOut ? "written as lines" : "written whole");
        const auto document = TableDocument(layOut);
        const std::string file = WrittenDocument(*document);
        ExpectTableTexts(*ReadDocument(file));
    }

    // An older record: its attribute numbers, five values, a first part
    // of size / 2 - 1 characters, then the text up to its line's end.
    for (const CCharacters& c : Table())
    {
        SCOPED_TRACE(c.name);
        const std::string& given = c.given;
        const std::size_t size = given.size() + 25;
        const std::string record = "1 1 0.002 0 " + std::to_string(size) + " 0.1 0.1 0.5 0.4 0 0 1 0 0" +
                                   std::string(size / 2 - 1, '-') + given + "\nLINE";
        std::istringstream in(record, std::ios::in | std::ios::binary);
        CMarkupText& text = AddText(m_page, 0, "");
        text.ReadOldTag(in, CMarkupExtent(), 0);
        EXPECT_EQ(text.Text(), c.kept);
    }
}

// A markup written on Windows holds its letters as single bytes of the code
// page, in its texts, authors and layer names: they read as those letters,
// draw as them, and a save that changes nothing writes the file back byte
// for byte.
TEST_F(TextCharacters, AFileWrittenInTheCodePageReadsAndWritesBackByteForByte)
{
    const std::string file = DocumentFixture("accents_1252.mrk");
    const auto document = ReadDocument(file);
    const auto& entities = document->FindPage(0)->Entities();
    ASSERT_EQ(entities.size(), 1u);
    const std::string letters = "Gr\xFC\xDF"
                                "e \xF6\xDF\x80 \x96 \x84Stra\xDF"
                                "e\x93";
    EXPECT_EQ(entities[0]->AsText()->Text(), letters);
    EXPECT_STREQ(entities[0]->Properties().Author(), "J\xFCrgen");
    EXPECT_EQ(WrittenDocument(*document), file);
}

TEST_F(TextCharacters, XmlKeepsTheLettersBothWaysAndThroughANativeSave)
{
    COutsideScratch scratch;
    const std::string dtd = "ZEMRedline-050101.dtd";
    std::filesystem::copy_file(std::string(KEPLAN_XML_DTD_DIR) + dtd, scratch.Path(dtd));

    for (const bool layOut : {false, true})
    {
        SCOPED_TRACE(layOut ? "Text lines" : "UnformattedText");
        const auto document = TableDocument(layOut);
        const std::string path = scratch.Path(layOut ? "lines.xml" : "whole.xml");
        {
            std::ofstream out(path, std::ios::binary);
            CXmlRedlineIO writer;
            ASSERT_TRUE(document->WritePersist(writer, "table", out));
        }
        // Valid against the DTD, and holding the letters as UTF-8 for any
        // reader.
        EXPECT_TRUE(RunOutside({"xmllint", "--noout", "--dtdvalid", scratch.Path(dtd), path}));
        if (!layOut)
        {
            for (std::size_t row = 0; row < Table().size(); ++row)
            {
                const std::string query = "string(//*[local-name()='UnformattedText'][" +
                                          std::to_string(row + 1) + "]/*[local-name()='String'])";
                std::string value;
                EXPECT_TRUE(RunOutside({"xmllint", "--xpath", query, path}, &value));
                EXPECT_EQ(value, Utf8FromWindows1252(Table()[row].kept) + "\n") << Table()[row].name;
            }
        }

        // Read back, then saved in the native format and opened again.
        auto read = EmptyDocument();
        {
            CXmlRedlineIO reader;
            read->ReadPersist(reader, path, 0, "Arial");
        }
        ExpectTableTexts(*read);
        ExpectTableTexts(*ReadDocument(WrittenDocument(*read)));
    }

    // Written by another program, in UTF-8.
    XmlParts parts;
    parts.entities =
        "<UnformattedText author=\"reviewer\" bold=\"false\" charheight=\"0.02\" colorindex=\"0\" "
        "font=\"Arial\" italic=\"false\" layerindex=\"0\" opaquebox=\"false\" orientation=\"0\" "
        "time=\"1000\"><Extents><Left>0.1</Left><Bottom>0.1</Bottom><Right>0.9</Right>"
        "<Top>0.5</Top></Extents><String>" +
        Utf8FromWindows1252(Table()[0].given + " " + Table()[1].given) + "</String></UnformattedText>";
    const std::string outside = scratch.Path("outside.xml");
    std::ofstream(outside, std::ios::binary) << XmlDocument(parts);
    auto read = EmptyDocument();
    {
        CXmlRedlineIO reader;
        read->ReadPersist(reader, outside, 0, "Arial");
    }
    ASSERT_EQ(read->FindPage(0)->Entities().size(), 1u);
    EXPECT_EQ(read->FindPage(0)->Entities()[0]->AsText()->Text(), Table()[0].kept + " " + Table()[1].kept);
}

// A PDF file around one page of markup content: the unit page on a square
// of 500 points, the fonts the texts ask for as the standard Times faces.
std::string PdfAroundContent(const std::string& content)
{
    return OnePagePdf(content, 500, 500,
                      {{"TimesNewRoman", "Times-Roman"},
                       {"TimesNewRoman_B", "Times-Bold"},
                       {"TimesNewRoman_I", "Times-Italic"},
                       {"TimesNewRoman_BI", "Times-BoldItalic"}},
                      50);
}

// Per DXF file, every TEXT's string in UTF-8, in hex, a line each.
constexpr const char* kDxfTexts = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1], errors='strict')
print(doc.encoding)
for entity in doc.modelspace().query('TEXT'):
    print(entity.dxf.text.encode('utf-8').hex())
)";

TEST_F(TextCharacters, DxfAndPdfCarryTheLettersToOtherPrograms)
{
    COutsideScratch scratch;
    const auto document = TableDocument(true);
    std::vector<std::string> lines;
    for (const auto& entity : document->FindPage(0)->Entities())
        for (const CTextRun& run : entity->AsText()->Runs())
            lines.push_back(run.TextWithoutBreaks());

    // The DXF names its code page; ezdxf decodes every TEXT by it.
    const std::string dxf = scratch.Path("table.dxf");
    {
        std::ofstream out(dxf, std::ios::binary);
        ASSERT_TRUE(document->WriteDxf(out, COrientedRect(100.0), 0));
    }
    std::string expected = "cp1252\n";
    for (const std::string& line : lines)
        expected += HexBytes(Utf8FromWindows1252(line)) + "\n";
    std::string found;
    ASSERT_TRUE(RunEzdxf(kDxfTexts, {dxf}, &found));
    EXPECT_EQ(found, expected) << "UTF-8 in hex";

    // The PDF texts, read back as text.
    std::string content;
    document->ExportPdfPage(0, content, 1.0, {}, nullptr, 0);
    const std::string pdf = scratch.Path("table.pdf");
    std::ofstream(pdf, std::ios::binary) << PdfAroundContent(content);
    EXPECT_TRUE(RunOutside({"qpdf", "--check", pdf}));
    std::string text;
    ASSERT_TRUE(RunOutside({"pdftotext", "-enc", "UTF-8", "-raw", pdf, "-"}, &text));
    for (std::string line : lines)
    {
        // WinAnsiEncoding draws the no-break space as a space and the soft
        // hyphen as a hyphen; a line's last blank is not read back.
        for (char& c : line)
            c = c == '\xA0' ? ' ' : c == '\xAD' ? '-' : c;
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        EXPECT_NE(text.find(Utf8FromWindows1252(line) + "\n"), std::string::npos)
            << Utf8FromWindows1252(line) << "\nin\n"
            << text;
    }
}

} // namespace
