// The driver user interface as drivers call it during a load: the values
// each export takes, texts and references at paint, settings, refusals of
// what a misbehaving driver sends, and handles that no longer hold.

#include "driver_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace
{

// Attributes the poly calls accept: the first value is the layer (0 is taken without
// registration), the third the line style, where -1 names none, and an infinite fifth value is
// refused.
const DwfAttributes kPlain = {0, 0, -1, 0, 0};

// Loads a .tst file whose load step runs body; the viewport attached.
VuiHandle LoadWith(CDriverSession& session, CRecordingTables& tables,
                   std::function<int(DuiWord, DuiWord, int)> body, int expectedLoad = 0)
{
    // Attach runs this body during the load, so it has to be in place before the attach below.
    TestDriver()->load = std::move(body);
    VuiHandle viewport = 0;
    int load = -1;
    // Attach writes a one-character d.tst into the session and loads it. load receives the
    // driver's answer. The returned category must be 0 for a load answering 0 and 6 otherwise.
    int category = session.Attach(session.Write("d.tst", "x"), viewport, tables, load);
    // On a mismatch the kernel's last message is printed to show why the load answered as it did.
    EXPECT_EQ(load, expectedLoad) << StandInKernelLastMessage();
    EXPECT_EQ(category, expectedLoad == 0 ? 0 : 6);
    return viewport;
}

// A linear scan over the record: it returns the first call of that name, or null when none was
// kept.
const StandInDuiCall* FindCall(const char* name)
{
    for (int i = 0; i < StandInDuiCallCount(); ++i)
        if (std::strcmp(StandInDuiGetCall(i)->name, name) == 0)
            return StandInDuiGetCall(i);
    return nullptr;
}

// The item kinds of a type-8 article, and the text of its text items.
std::vector<int> ItemKinds(const std::vector<uint8_t>& article, std::u16string& text)
{
    std::vector<int> kinds;
    // The item count lies at byte 56 and the first item at byte 60. Each item starts with two
    // ints, its kind and its size in bytes.
    int count = ArticleValue<int>(article, 56);
    size_t at = 60;
    for (int i = 0; i < count && at + 8 <= article.size(); ++i)
    {
        int kind = ArticleValue<int>(article, at), size = ArticleValue<int>(article, at + 4);
        kinds.push_back(kind);
        // A kind-9 item holds its character count at +8 and that many UTF-16 units from +12.
        if (kind == 9)
            for (int k = 0; k < ArticleValue<int>(article, at + 8); ++k)
                text += ArticleValue<char16_t>(article, at + 12 + 2 * size_t(k));
        // A size below 8 would not move past the item's own header, so the walk ends rather than
        // reread the same bytes. The at + 8 check keeps every header read inside the article.
        if (size < 8)
            break;
        at += size_t(size);
    }
    return kinds;
}

TEST(DriverInterface, TheShortTrueTypeStartReachesTheExportWithElevenValues)
{
    // As the driver interface manager binds id 28: the one export, its last four values fixed.
    using StartText = int32_t (*)(DuiWord, DuiWord, DuiWord, DuiWord, double, DuiWord, DuiWord, DuiWord, DuiWord,
                                  DuiWord, DuiWord);
    // The export is fetched by name and called through this eleven-value pointer type, whose fifth
    // value is a double.
    auto start = reinterpret_cast<StartText>(dlsym(RTLD_DEFAULT, "dui_startTruetypeTextEx"));
    ASSERT_NE(start, nullptr);
    // A static, because the load body is a lambda that captures nothing and still has to reach the
    // pointer.
    static StartText s_start;
    s_start = start;
    CDriverSession session;
    CRecordingTables tables;
    // Recording is on before the load so the driver's call is kept, and it is switched off only
    // after FindCall has found it.
    StandInDuiRecordCalls(1);
    LoadWith(session, tables,
             [](DuiWord, DuiWord image, int)
             {
                 double point[2] = {10, 20}, box[4] = {0, 0, 100, 100};
                 float angle = 30;
                 uint32_t bits;
                 // The angle travels as the bit pattern of a 32-bit float in an integer word, so
                 // 30.0f must come back out of the low 32 bits of the recorded value.
                 std::memcpy(&bits, &angle, 4);
                 DwfAttributes attributes = kPlain;
                 int text = s_start(image, DuiWord(point), DuiWord(bits), DuiWord("Arial"), 12.5, DuiWord(box),
                                    DuiWord(&attributes), 3, 0, 1, 0);
                 // A zero text handle makes the load answer FF_BAD_ENTITY, which LoadWith's
                 // expectation of 0 catches.
                 return text != 0 ? FF_OK : FF_BAD_ENTITY;
             });
    const StandInDuiCall* call = FindCall("dui_startTruetypeTextEx");
    StandInDuiRecordCalls(0);
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(call->valueCount, 11);
    // Index 4 is the fifth value, the 12.5 height, which the record must keep as a real and not as
    // a word.
    EXPECT_TRUE(call->values[4].isDouble);
    EXPECT_EQ(call->values[4].real, 12.5);
    float angle;
    uint32_t low = uint32_t(call->values[2].word);
    std::memcpy(&angle, &low, 4);
    EXPECT_EQ(angle, 30.0f);
    // The last four values as passed (3, 0, 1, 0) must reach the export unchanged at indices 7 to
    // 10.
    const int64_t last[] = {3, 0, 1, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(call->values[7 + i].word, last[i]);
    EXPECT_NE(call->result, 0);
}

TEST(DriverInterface, PlainAndTrueTypeTextAreOneTypeEightArticleEach)
{
    CDriverSession session;
    CRecordingTables tables;
    VuiHandle viewport = LoadWith(session, tables,
                                  [](DuiWord, DuiWord image, int) -> int
                                  {
                                      DwfTextRecord plain{};
                                      plain.x = 100, plain.y = 500, plain.height = 20, plain.width = 60;
                                      // The record's length bounds the text, not its terminator,
                                      // so only the first five characters reach the article:
                                      // "Plain".
                                      plain.length = 5;
                                      std::strcpy(plain.text, "Plain text");
                                      plain.attributes = kPlain;
                                      int status = dui_insertTextD(image, DuiWord(&plain));
                                      double point[2] = {100, 300}, box[4] = {100, 300, 200, 330};
                                      float angle = 0;
                                      uint32_t bits;
                                      std::memcpy(&bits, &angle, 4);
                                      DwfAttributes attributes = kPlain;
                                      int text = dui_startTruetypeTextEx(image, DuiWord(point), DuiWord(bits),
                                                                         DuiWord("Arial"), 22.2, DuiWord(box),
                                                                         DuiWord(&attributes), 3, 0, 1, 0);
                                      // Each add answers the text handle to use next, or 0 when
                                      // refused. Items 4, 5, 10 and 11 must appear in this order
                                      // in the article, ahead of the text item.
                                      text = dui_addTruetypeTextItem(image, text, 4, 7, 0, 0, 0);
                                      text = dui_addTruetypeTextItem(image, text, 5, 1, 0, 0, 0);
                                      text = dui_addTruetypeTextItem(image, text, 10, 0, 0, 0.9, 0);
                                      text = dui_addTruetypeTextItem(image, text, 11, 0, 0, 0.0, 0);
                                      const char16_t characters[] = u"TT";
                                      // Kind 9 with a count of 2 takes two units from the UTF-16
                                      // array, giving the article's text "TT".
                                      text = dui_addTruetypeTextItem(image, text, 9, 0, 2, 0, DuiWord(characters));
                                      // The text is inserted, then freed. A failing step fails the
                                      // load; otherwise the load answers with the plain
                                      // insertion's status.
                                      if (text == 0 || dui_insertTruetypeText(image, text) != FF_OK ||
                                          dui_freeTruetypeText(image, text) != FF_OK)
                                          return FF_BAD_ENTITY;
                                      return status;
                                  });
    // Parsing the viewport fills the recording tables the articles are read from, and it must
    // answer 1.
    EXPECT_EQ(session.Parse(viewport, tables), 1);
    auto articles = tables.Articles(VUI_ARTICLE_TEXT);
    ASSERT_EQ(articles.size(), 2u);
    std::u16string plain, trueType;
    // The plain record becomes three items of kinds 0, 2 and 9. The TrueType text keeps kind 0,
    // then its four added items, then its text.
    EXPECT_EQ(ItemKinds(articles[0]->bytes, plain), (std::vector<int>{0, 2, 9}));
    EXPECT_EQ(plain, u"Plain");
    EXPECT_EQ(ItemKinds(articles[1]->bytes, trueType), (std::vector<int>{0, 4, 5, 10, 11, 9}));
    EXPECT_EQ(trueType, u"TT");
    // The header: left alignment, the default character set, the face.
    EXPECT_EQ(ArticleValue<int>(articles[1]->bytes, 4), 1);
    EXPECT_EQ(ArticleValue<int>(articles[1]->bytes, 20), 3);
    // The face name lies as a terminated string from byte 24 of the header.
    EXPECT_STREQ(reinterpret_cast<const char*>(articles[1]->bytes.data() + 24), "Arial");
    // No article may have been recorded as faulty.
    EXPECT_TRUE(tables.articleFaults.empty());
}

TEST(DriverInterface, LineStyleTypeJustificationAndScaleBecomeTheStyleArticle)
{
    CDriverSession session;
    CRecordingTables tables;
    VuiHandle viewport = LoadWith(session, tables,
                                  [](DuiWord, DuiWord image, int)
                                  {
                                      DwfLineStyle dashed{};
                                      dashed.count = 2;
                                      dashed.elements[0] = 18.9, dashed.elements[1] = 6.3;
                                      // The returned id becomes the polyline's third attribute
                                      // value, so the style article belongs to the line drawn.
                                      int style = dui_registerLinestyle(image, DuiWord(&dashed));
                                      // These three setters fill the style article: type 0 at byte
                                      // 0, justification 2 at byte 4, and the scale at byte 8.
                                      dui_setLineStyleType(image, 0);
                                      dui_setLineStyleJustificationType(image, 2);
                                      dui_setLineStyleScale(image, 2.0);
                                      const double points[] = {100, 100, 900, 900};
                                      DwfPolyRecord poly{points, 2, {0, 0, style, 0, 0}};
                                      return dui_insertPlineD(image, DuiWord(&poly));
                                  });
    EXPECT_EQ(session.Parse(viewport, tables), 1);
    auto styles = tables.Articles(VUI_ARTICLE_LINE_STYLE);
    ASSERT_EQ(styles.size(), 1u);
    const auto& bytes = styles[0]->bytes;
    EXPECT_EQ(ArticleValue<int>(bytes, 0), 0);
    EXPECT_EQ(ArticleValue<int>(bytes, 4), 2);
    // Lengths kept in thousandths, the scale taking the thousand back.
    EXPECT_DOUBLE_EQ(ArticleValue<double>(bytes, 8), 0.002);
    EXPECT_EQ(ArticleValue<int>(bytes, 16), 2);
    // 18.9 × 1000 gives 18900 and 6.3 gives 6300, stored at bytes 24 and 28 after the element
    // count at byte 16.
    EXPECT_EQ(ArticleValue<uint32_t>(bytes, 24), 18900u);
    EXPECT_EQ(ArticleValue<uint32_t>(bytes, 28), 6300u);
}

TEST(DriverInterface, RefusedRegistrationsAnswerMinusOne)
{
    CDriverSession session;
    CRecordingTables tables;
    // Layers are refused from the start of the load. The body then switches refusals itself, so
    // each registration meets a known setting.
    StandInDuiRefuse(STANDIN_DUI_REFUSE_LAYERS);
    // A static, because the body captures nothing. It is cleared so a repeated run starts empty.
    static std::vector<int> s_answers;
    s_answers.clear();
    LoadWith(
        session, tables,
        [](DuiWord, DuiWord image, int)
        {
            DwfLayerRecord layer{};
            std::strcpy(layer.name, "Walls");
            DwfLineStyle style{};
            style.count = 2;
            style.elements[0] = 18.9, style.elements[1] = 6.3;
            s_answers.push_back(dui_registerLayer(image, DuiWord(&layer)));
            // With only layers refused, the style registers and gets id 0, the second expected
            // answer.
            s_answers.push_back(dui_registerLinestyle(image, DuiWord(&style)));
            StandInDuiRefuse(STANDIN_DUI_REFUSE_LINE_STYLES);
            s_answers.push_back(dui_registerLinestyle(image, DuiWord(&style)));
            StandInDuiRefuse(0);
            // A name that fills its whole field with no terminator is refused even with refusals
            // off.
            std::memset(layer.name, 'x', sizeof layer.name); // unterminated
            s_answers.push_back(dui_registerLayer(image, DuiWord(&layer)));
            // A style of 13 elements is refused with -1.
            style.count = 13;
            s_answers.push_back(dui_registerLinestyle(image, DuiWord(&style)));
            // The body fails with FF_BAD_LAYER when the first layer was refused, which is the
            // answer LoadWith is told to expect.
            return s_answers.front() == -1 ? FF_BAD_LAYER : FF_OK;
        },
        FF_BAD_LAYER);
    // Reset again after the load, so later tests meet no refusal even if the body stopped early.
    StandInDuiRefuse(0);
    EXPECT_EQ(s_answers, (std::vector<int>{-1, 0, -1, -1, -1}));
}

TEST(DriverInterface, ConfigurationValuesComeFromTheDriverIni)
{
    // The ini text handed to the session holds a set key, a key with nothing after '=', and a
    // 300-character value.
    CDriverSession session("\n[DWF]\nUseTTF=Yes\nEmpty=\nLong=" + std::string(300, 'v') + "\n");
    CRecordingTables tables;
    struct Answer
    {
        int result;
        std::string value;
    };
    static std::vector<Answer> s_answers;
    s_answers.clear();
    LoadWith(session, tables,
             [](DuiWord kernel, DuiWord, int)
             {
                 for (const char* key : {"UseTTF", "Missing", "Empty", "Long"})
                 {
                     char value[VUI_PATH_SIZE];
                     // The '?' fill shows any part of the buffer the call leaves untouched.
                     // strnlen stops at the buffer's end if no terminator was written.
                     std::memset(value, '?', sizeof value);
                     int result = dui_getConfigParam(kernel, "DWF", key, value);
                     s_answers.push_back({result, std::string(value, strnlen(value, sizeof value))});
                 }
                 return FF_OK;
             });
    ASSERT_EQ(s_answers.size(), 4u);
    EXPECT_EQ(s_answers[0].result, 1);
    EXPECT_EQ(s_answers[0].value, "Yes");
    // A missing key answers 0 and still leaves an empty string, not the '?' fill.
    EXPECT_EQ(s_answers[1].result, 0);
    EXPECT_EQ(s_answers[1].value, "");
    // An empty value counts as found: it answers 1 with an empty string, unlike a missing key.
    EXPECT_EQ(s_answers[2].result, 1);
    EXPECT_EQ(s_answers[2].value, "");
    EXPECT_EQ(s_answers[3].result, 1);
    // The 300-character value comes back cut to its first 259 characters, terminated inside the
    // buffer.
    EXPECT_EQ(s_answers[3].value, std::string(259, 'v'));
}

TEST(DriverInterface, AReferenceRegistersItsFileOnceAndDrawsAnOverlayArticle)
{
    CDriverSession session;
    CRecordingStorage storage;
    // The storage object receives an AddImage for each reference registered. It is detached at the
    // end so later tests run without it.
    vui_setstorage(0, &storage);
    // An embedded raster as drivers write them, a file elsewhere, and a link in the temporary directory.
    static std::string s_temporary, s_elsewhere, s_link;
    // The pid keeps this name from meeting another run's file.
    s_temporary = (std::filesystem::temp_directory_path() / ("dui-test-" + std::to_string(::getpid()) + ".png"))
                      .string();
    s_link = s_temporary + ".link.png";
    s_elsewhere = session.Write("kept.png", "x");
    std::ofstream(s_temporary) << "x";
    // The link lies in the temporary directory but points at the file in the session's folder.
    std::filesystem::create_symlink(s_elsewhere, s_link);
    CRecordingTables tables;
    VuiHandle viewport = LoadWith(session, tables,
                                  [](DuiWord kernel, DuiWord image, int)
                                  {
                                      int status = FF_OK;
                                      auto insert = [&](const std::string& path, int flag)
                                      {
                                          DwfFileReference reference{};
                                          std::strcpy(reference.path, path.c_str());
                                          reference.x0 = 100, reference.y0 = 100;
                                          reference.x1 = 400, reference.y1 = 300;
                                          reference.attributes = kPlain;
                                          reference.flag1 = reference.flag2 = 1;
                                          if (dui_insertExternalFileReference(image, kernel, DuiWord(&reference),
                                                                              flag) != FF_OK)
                                              status = FF_BAD_ENTITY;
                                      };
                                      // Four inserts: the temporary file with the delete flag, the
                                      // file elsewhere with it, the temporary file again without
                                      // it, and the link with it.
                                      insert(s_temporary, 1);
                                      insert(s_elsewhere, 1);
                                      insert(s_temporary, 0);
                                      insert(s_link, 1);
                                      return status;
                                  });
    auto added = storage.Of("AddImage");
    ASSERT_EQ(added.size(), 4u);
    EXPECT_EQ(added[0]->file, s_temporary);
    // Only the first insert hands on a flag of 1. A file outside the temporary directory, a call
    // without the flag, and a link to the session's folder are all handed 0.
    const int deleteFlags[] = {1, 0, 0, 0};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(added[i]->flag, deleteFlags[i]) << i;
    EXPECT_EQ(session.Parse(viewport, tables), 1);
    auto overlays = tables.Articles(VUI_ARTICLE_OVERLAY);
    ASSERT_EQ(overlays.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        // Each overlay article, in insertion order, holds at byte 264 the id its AddImage received
        // and 1 at byte 268.
        EXPECT_EQ(ArticleValue<int>(overlays[i]->bytes, 264), added[i]->id);
        EXPECT_EQ(ArticleValue<int>(overlays[i]->bytes, 268), 1);
    }
    vui_setstorage(0, nullptr);
    // The two temporary-directory entries this test made are removed by hand.
    std::filesystem::remove(s_temporary);
    std::filesystem::remove(s_link);
}

// A raster a driver wrote into the temporary directory and handed over
// with delete-on-close lives as long as the document that shows it, or
// goes to the storage object with its flag (also in storage mode, where no
// document takes it); a reference the kernel refuses leaves no file behind.
// Other files stay where they are.
TEST(DriverInterface, ADeleteOnCloseFileGoesWithItsDocumentOrToTheStorageObject)
{
    enum class Host
    {
        Document,             // no storage object
        DocumentWithStorage,  // the storage object registers overlay files
        StorageMode,          // the driver run directly for an overlay image
    };
    struct Case
    {
        const char* name;
        Host host;
        bool temporary; // written into the temporary directory
        int flag;
        bool placed;    // coordinates the kernel takes
        int answer;
        int handedFlag; // the flag AddImage receives, -1 not called
        bool whileOpen; // the file exists after the load
        bool afterClose;
    };
    const Case cases[] = {
        {"kernel keeps it", Host::Document, true, 1, true, FF_OK, -1, true, false},
        {"no flag", Host::Document, true, 0, true, FF_OK, -1, true, true},
        {"not temporary", Host::Document, false, 1, true, FF_OK, -1, true, true},
        {"refused", Host::Document, true, 1, false, FF_BAD_ENTITY, -1, false, false},
        {"refused without flag", Host::Document, true, 0, false, FF_BAD_ENTITY, -1, true, true},
        {"storage object", Host::DocumentWithStorage, true, 1, true, FF_OK, 1, true, true},
        {"storage object, not temporary", Host::DocumentWithStorage, false, 1, true, FF_OK, 0, true, true},
        {"storage mode", Host::StorageMode, true, 1, true, FF_OK, 1, true, true},
        {"storage mode, no flag", Host::StorageMode, true, 0, true, FF_OK, 0, true, true},
        {"storage mode, refused", Host::StorageMode, true, 1, false, FF_BAD_ENTITY, -1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        static std::string s_file;
        // Statics, because the load body captures nothing. s_answer starts at -1, so a body that
        // never ran fails the answer check.
        static int s_answer, s_placed;
        s_answer = -1;
        s_placed = c.placed;
        // A file elsewhere lies in a folder of the temporary directory, which outlives the session.
        const auto temporary = std::filesystem::temp_directory_path();
        const auto elsewhere = temporary / ("dui-test-elsewhere-" + std::to_string(::getpid()));
        std::filesystem::create_directories(elsewhere);
        // One file name per case, placed directly in the temporary directory or in the folder
        // beneath it, as the case's temporary field chooses.
        s_file = ((c.temporary ? temporary : elsewhere) / ("dui-test-" + std::to_string(::getpid()) + ".bmp"))
                     .string();
        // The storage object outlives the session, so its AddImage record can be read after the
        // document is closed.
        CRecordingStorage storage;
        {
            // The session lives only inside this block. Leaving it closes the document, and the
            // afterClose check depends on that.
            CDriverSession session;
            std::ofstream(s_file) << "x";
            static int s_flag;
            s_flag = c.flag;
            TestDriver()->load = [](DuiWord kernel, DuiWord image, int)
            {
                DwfFileReference reference{};
                std::strcpy(reference.path, s_file.c_str());
                reference.x0 = reference.y0 = 100;
                // An x1 of INT32_MAX is a placement the kernel refuses, giving FF_BAD_ENTITY in
                // the refused cases.
                reference.x1 = s_placed ? 400 : INT32_MAX;
                reference.y1 = 300;
                reference.attributes = kPlain;
                s_answer = dui_insertExternalFileReference(image, kernel, DuiWord(&reference), s_flag);
                return FF_OK;
            };
            // In storage mode the driver runs directly on the file, with vui_setstorage given 1.
            // Either way the storage object is detached right after.
            if (c.host == Host::StorageMode)
            {
                vui_setstorage(1, &storage);
                EXPECT_EQ(DirectDriver(KEPLAN_TEST_DRIVER).Run(s_file), FF_OK);
                vui_setstorage(0, nullptr);
            }
            else
            {
                if (c.host == Host::DocumentWithStorage)
                    vui_setstorage(0, &storage);
                CRecordingTables tables;
                VuiHandle viewport = 0;
                int load = -1;
                EXPECT_EQ(session.Attach(session.Write("d.tst", "x"), viewport, tables, load), 0);
                vui_setstorage(0, nullptr);
            }
            EXPECT_EQ(s_answer, c.answer);
            // A refused reference with the delete flag loses its file at once; every other case
            // keeps the file while the session is open.
            EXPECT_EQ(std::filesystem::exists(s_file), c.whileOpen);
        }
        // Closing removes only the kernel-kept file; the two refused-with-flag files were already
        // gone.
        EXPECT_EQ(std::filesystem::exists(s_file), c.afterClose);
        auto added = storage.Of("AddImage");
        // AddImage is called once when a storage object is set and the kernel takes the reference,
        // and not at all otherwise.
        ASSERT_EQ(added.size(), c.handedFlag < 0 ? 0u : 1u);
        if (c.handedFlag >= 0)
        {
            EXPECT_EQ(added[0]->file, s_file);
            EXPECT_EQ(added[0]->flag, c.handedFlag);
        }
        // The file, if still there, goes first, so the folder is empty when it is removed.
        std::filesystem::remove(s_file);
        std::filesystem::remove(elsewhere);
    }
}

TEST(DriverInterface, AMisbehavingDriverGetsAStatusNeverACrash)
{
    CDriverSession session;
    CRecordingTables tables;
    static std::vector<int> s_answers;
    s_answers.clear();
    // The display list takes three primitives during this load. The limit is reset to 0 after it.
    StandInDuiSetPrimitiveLimit(3);
    LoadWith(session, tables,
             [](DuiWord, DuiWord image, int)
             {
                 const double nan = std::nan(""), inf = INFINITY;
                 const double good[] = {0, 0, 10, 10, 20, 0};
                 const double bad[] = {0, 0, nan, 10};
                 const double far[] = {0, 0, 1e300, 10};
                 auto poly = [&](const double* points, int count, DwfAttributes a = kPlain)
                 {
                     DwfPolyRecord record{points, count, a};
                     return dui_insertPlineD(image, DuiWord(&record));
                 };
                 // A NaN coordinate and a coordinate of 1e300 are both refused with 22.
                 s_answers.push_back(poly(bad, 2));
                 s_answers.push_back(poly(far, 2));
                 // One point, a negative count, null points and a null record are each refused
                 // with 22.
                 s_answers.push_back(poly(good, 1));
                 s_answers.push_back(poly(good, -5));
                 s_answers.push_back(poly(nullptr, 2));
                 s_answers.push_back(dui_insertPlineD(image, 0));
                 // An unregistered layer answers 21, the only refusal here that is not 22.
                 s_answers.push_back(poly(good, 2, {7, 0, -1, 0, 0})); // a layer never registered
                 s_answers.push_back(poly(good, 2, {0, 0, 9, 0, 0}));  // a line style never registered
                 s_answers.push_back(poly(good, 2, {0, 0, -1, 0, inf}));
                 DwfPolyRecord strip{good, 2, kPlain};
                 // A strip of two points is refused with 22.
                 s_answers.push_back(dui_insertTriStripD(image, DuiWord(&strip)));
                 DwfArcRecord arc{0, 0, -1, 0, 3600, kPlain};
                 s_answers.push_back(dui_insertArcD(image, DuiWord(&arc)));
                 DwfTextRecord text{};
                 std::memset(text.text, 'x', sizeof text.text); // unterminated
                 // A text field with no terminator is refused, and so is a length of 3 over the
                 // two-character "ab".
                 text.length = 3;
                 s_answers.push_back(dui_insertTextD(image, DuiWord(&text)));
                 std::strcpy(text.text, "ab");
                 s_answers.push_back(dui_insertTextD(image, DuiWord(&text))); // longer than its text
                 // An item that would overrun its text: the text is refused as a whole.
                 double point[2] = {0, 0}, box[4] = {};
                 DwfAttributes attributes = kPlain;
                 int tt = dui_startTruetypeTextEx(image, DuiWord(point), 0, DuiWord("Arial"), 10, DuiWord(box),
                                                  DuiWord(&attributes), 3, 0, 1, 0);
                 // An item whose count of 1 << 20 would overrun the one-character text answers 0.
                 // Inserting the text by its handle afterwards answers 22.
                 s_answers.push_back(dui_addTruetypeTextItem(image, tt, 9, 0, 1 << 20, 0, DuiWord(u"x")));
                 s_answers.push_back(dui_insertTruetypeText(image, tt));
                 s_answers.push_back(dui_insertScanline(image, DuiWord("x"), 1)); // rows into a vector image
                 // The display list is full after three primitives.
                 for (int i = 0; i < 4; ++i)
                     s_answers.push_back(poly(good, 3));
                 return FF_OK;
             });
    StandInDuiSetPrimitiveLimit(0);
    // None of the refused calls used up room: the first three full polylines answer 2, and the
    // fourth, beyond the limit, answers 5.
    EXPECT_EQ(s_answers, (std::vector<int>{22, 22, 22, 22, 22, 22, 21, 22, 22, 22, 22, 22, 22, 0, 22, 22, 2, 2, 2, 5}));
}

TEST(DriverInterface, HandlesOfAnotherLoadOrAfterExitAreRefused)
{
    CDriverSession session;
    CRecordingTables tables;
    // The handles are kept in statics so they can be used after the load has ended.
    static DuiWord s_kernel, s_image;
    static std::vector<int> s_answers;
    s_answers.clear();
    LoadWith(session, tables,
             [](DuiWord kernel, DuiWord image, int)
             {
                 s_kernel = kernel;
                 s_image = image;
                 // A token that names no load.
                 s_answers.push_back(dui_init(0));
                 DwfFileReference reference{};
                 std::strcpy(reference.path, "/nowhere.png");
                 reference.attributes = kPlain;
                 // The image with a kernel handle of nothing it belongs to.
                 s_answers.push_back(dui_insertExternalFileReference(image, image, DuiWord(&reference), 0));
                 return FF_OK;
             });
    // dui_init(0) answers 0, and the kernel word that is really the image answers 22.
    EXPECT_EQ(s_answers, (std::vector<int>{0, 22}));
    // The load is over: its connection and image are gone.
    const double points[] = {0, 0, 1, 1};
    DwfPolyRecord poly{points, 2, kPlain};
    // After the load, every call on its old handles is refused. Drawing and exit answer 22;
    // creating an image and reading the configuration answer 0.
    EXPECT_EQ(dui_insertPlineD(s_image, DuiWord(&poly)), 22);
    FFImageHeader header{};
    header.kind = VUI_IMAGE_VECTOR;
    EXPECT_EQ(dui_createImage(s_kernel, DuiWord(&header)), 0);
    char value[VUI_PATH_SIZE];
    EXPECT_EQ(dui_getConfigParam(s_kernel, "DWF", "UseTTF", value), 0);
    EXPECT_EQ(dui_exit(s_kernel), 22);
    // An arbitrary token names no load either and answers 0.
    EXPECT_EQ(dui_init(12345), 0);
}

TEST(DriverInterface, CallsTheKernelDoesNotServeAnswer12AndTheRecordKeepsEachCall)
{
    // Calls made outside any load are recorded too, five in all.
    StandInDuiRecordCalls(1);
    // Exports the kernel does not serve answer 12, whatever words they are given.
    EXPECT_EQ(dui_insertLineL(1, 2), 12);
    EXPECT_EQ(dui_insertAttribD(1, 2, 3, 4), 12);
    EXPECT_EQ(dui_getSupportFile(1, nullptr, nullptr, nullptr, nullptr, nullptr), 12);
    DwfArcRecord arc{1, 2, 3, 4, 5, kPlain};
    // An image word of 0 names no image, so the arc is refused with 22, but its record is still
    // kept.
    dui_insertArcD(0, DuiWord(&arc));
    // A strip's record goes with the points it names.
    const double points[] = {0, 0, 1, 1, 2, 0};
    DwfPolyRecord strip{points, 3, kPlain};
    dui_insertTriStripD(0, DuiWord(&strip));
    ASSERT_EQ(StandInDuiCallCount(), 5);
    EXPECT_STREQ(StandInDuiGetCall(0)->name, "dui_insertLineL");
    // The record keeps all six values passed to dui_getSupportFile.
    EXPECT_EQ(StandInDuiGetCall(2)->valueCount, 6);
    const StandInDuiCall* call = StandInDuiGetCall(3);
    ASSERT_EQ(call->recordSize, int(sizeof arc));
    EXPECT_EQ(std::memcmp(call->record, &arc, sizeof arc), 0);
    EXPECT_EQ(call->result, 22);
    call = StandInDuiGetCall(4);
    // A strip's record is its own bytes followed by the six doubles its points name, 48 bytes
    // more.
    ASSERT_EQ(call->recordSize, int(sizeof strip + sizeof points));
    EXPECT_EQ(std::memcmp(call->record, &strip, sizeof strip), 0);
    EXPECT_EQ(std::memcmp(call->record + sizeof strip, points, sizeof points), 0);
    StandInDuiRecordCalls(0);
}

} // namespace
