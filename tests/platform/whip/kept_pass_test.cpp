// A pass kept and handed out again gives the actions what a pass that reads
// gives them: every object, with the whole rendition it came with, in the
// same calls, with the same end; and where an action fails, the pass goes on
// as a reading pass would. Bytes that changed, other limits, a pass handed
// out before or a read that fails are read. Packages read once are shared by
// later opens while their file stays the same.

#include "whip_p.h"
#include "whip_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace
{

// Everything a pass shows, as text: each call's result, each object handed
// to an action with the rendition at that moment, the version, the message
// and the sheets.
struct CTranscript
{
    // Holds one line per object, ended by the rendition's newline, so FirstDifference can show the
    // first object where two passes part.
    std::string text;
    // Counts the objects handed to actions, failed ones included. It is compared with failAt
    // before it is incremented, so failAt 0 fails the first object.
    int objects = 0;
    int failAt = -1; // the action of this object answers failure
    // The result the action answers for the failing object.
    WT_Result failure = WT_Result_User_Requested_Abort;
};

void Put(std::string& text, const WT_String& s)
{
    // ASCII and Unicode strings get different prefixes, so the same text in the two forms still
    // differs; Unicode is written as decimal code units. The closing ';' keeps two strings in a
    // row from running together.
    if (s.is_ascii())
    {
        text.append("a:");
        text.append(s.ascii());
    }
    else
    {
        text.append("u:");
        for (int i = 0; i < s.length(); ++i)
        {
            text.append(",");
            text.append(std::to_string(s.unicode()[i]));
        }
    }
    text += ';';
}

void Put(std::string& text, const WT_Logical_Point& p)
{
    text += std::to_string(p.m_x) + "," + std::to_string(p.m_y) + ";";
}

void Put(std::string& text, const WT_Color_Map& map)
{
    // A 64-bit xor-then-multiply hash over every entry's red, green, blue and alpha bytes, written
    // beside the entry count, so a whole colour map takes one short token.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (int i = 0; i < map.size(); ++i)
    {
        WT_RGBA32 c = map.map(i);
        for (uint8_t byte : {c.m_r, c.m_g, c.m_b, c.m_a})
            hash = (hash ^ byte) * 0x100000001b3ULL;
    }
    text += "map" + std::to_string(map.size()) + ":" + std::to_string(hash) + " ";
}

// The first line where two transcripts part, for a failure's message.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    size_t line = a.rfind('\n', at);
    line = line == std::string::npos ? 0 : line + 1;
    return "at line " + std::to_string(std::count(a.begin(), a.begin() + long(line), '\n')) + ":\n  " +
           a.substr(line, a.find('\n', line) - line) + "\n  " + b.substr(line, b.find('\n', line) - line);
}

// Compares with ==, and only on failure builds the message from both texts.
#define EXPECT_SAME(a, b) EXPECT_TRUE((a) == (b)) << FirstDifference(a, b)

void PutRendition(std::string& text, const WT_Rendition& r)
{
    // Writes the colour index and RGB, the map, weight, fill, visibility, font, pattern, style and
    // layer, so a kept pass that lost any of these shows a difference.
    text += " | colour " + std::to_string(r.color().index()) + " " + std::to_string(r.color().rgba().m_r) +
            "." + std::to_string(r.color().rgba().m_g) + "." + std::to_string(r.color().rgba().m_b) + " ";
    Put(text, r.color_map());
    text += " weight " + std::to_string(r.line_weight()) + " fill " + std::to_string(r.fill()) + " visible " +
            std::to_string(r.visibility()) + " font ";
    const WT_Font& f = r.font();
    Put(text, f.font_name());
    // Each font value is widened to long so all of them print the same way.
    for (long v : {long(f.height()), long(f.rotation()), long(f.width_scale()), long(f.spacing()),
                   long(f.oblique()), long(f.bold()), long(f.italic()), long(f.charset()), long(f.pitch()),
                   long(f.family()), long(f.flags())})
        text += std::to_string(v) + ",";
    text += " pattern " + std::to_string(r.line_pattern().pattern_id());
    const WT_Line_Style& s = r.line_style();
    text += " style " + std::to_string(s.pattern_scale()) + "," + std::to_string(s.adapt_patterns()) + "," +
            std::to_string(s.m_lineStartCap) + "," + std::to_string(s.m_lineEndCap) + "," +
            std::to_string(s.m_dashStartCap) + "," + std::to_string(s.m_dashEndCap) + "," +
            std::to_string(s.m_lineJoin) + "," + std::to_string(s.m_miterAngle) + "," +
            std::to_string(s.m_miterLength);
    text += " layer " + std::to_string(r.layer().layer_num()) + " ";
    Put(text, r.layer().layer_name());
    text += std::to_string(r.layer().visibility()) + "\n";
}

void PutImage(std::string& text, const WT_Image& image)
{
    text += std::to_string(image.rows()) + "x" + std::to_string(image.columns()) + " f" +
            std::to_string(image.format()) + " id" + std::to_string(image.identifier()) + " ";
    // An image's colour map is optional; without one, nothing is written for it.
    if (image.color_map())
        Put(text, *image.color_map());
    Put(text, image.min_corner());
    Put(text, image.max_corner());
    // The image bytes go into the same hash as colour maps, together with their count, rather than
    // being written in full.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (uint32_t i = 0; i < image.data_size(); ++i)
        hash = (hash ^ image.data()[i]) * 0x100000001b3ULL;
    text += std::to_string(image.data_size()) + ":" + std::to_string(hash);
}

template <typename Object>
WT_Result Seen(const char* kind, Object& object, WT_File& file)
{
    // The transcript reaches the action through the file's user data, set by Transcribing, so it
    // must outlive every read of the file.
    CTranscript& t = *static_cast<CTranscript*>(file.user_data());
    std::string& text = t.text;
    text += kind;
    text += ' ';
    // if constexpr picks the writer by object type at compile time. Any type not named falls
    // through to PutImage, which serves both the image and the PNG/Group 4 image actions.
    if constexpr (std::is_same_v<Object, WT_Polyline> || std::is_same_v<Object, WT_Polytriangle>)
        for (int i = 0; i < object.count(); ++i)
            Put(text, object.points()[i]);
    else if constexpr (std::is_same_v<Object, WT_Color_Map>)
        Put(text, object);
    else if constexpr (std::is_same_v<Object, WT_Layer>)
    {
        text += std::to_string(object.layer_num()) + " " + std::to_string(object.visibility()) + " ";
        Put(text, object.layer_name());
    }
    else if constexpr (std::is_same_v<Object, WT_Outline_Ellipse>)
    {
        Put(text, object.position());
        text += std::to_string(object.major()) + "," + std::to_string(object.minor()) + "," +
                std::to_string(object.start()) + "," + std::to_string(object.end()) + "," +
                std::to_string(object.tilt());
    }
    else if constexpr (std::is_same_v<Object, WT_View>)
    {
        Put(text, object.view().m_min);
        Put(text, object.view().m_max);
    }
    else if constexpr (std::is_same_v<Object, WT_Units>)
        text += std::to_string(object.units().length());
    else if constexpr (std::is_same_v<Object, WT_Line_Style>)
        text += std::to_string(object.pattern_scale());
    else if constexpr (std::is_same_v<Object, WT_Line_Pattern>)
        text += std::to_string(object.pattern_id());
    else if constexpr (std::is_same_v<Object, WT_Text>)
    {
        Put(text, object.position());
        Put(text, object.string());
        if (object.bounds())
            for (int i = 0; i < 4; ++i)
                Put(text, object.bounds()[i]);
    }
    else
        PutImage(text, object);
    PutRendition(text, file.rendition());
    // Failure is answered for the object whose index equals failAt; every other object succeeds.
    return t.objects++ == t.failAt ? t.failure : WT_Result_Success;
}

void Transcribing(WT_File& file, CTranscript& transcript)
{
    // The captureless lambdas all route to Seen, each under its own kind name, so every object
    // type leaves a labelled line.
    file.set_user_data(&transcript);
    file.set_color_map_action([](WT_Color_Map& o, WT_File& f) { return Seen("map", o, f); });
    file.set_layer_action([](WT_Layer& o, WT_File& f) { return Seen("layer", o, f); });
    file.set_outline_ellipse_action([](WT_Outline_Ellipse& o, WT_File& f) { return Seen("ellipse", o, f); });
    file.set_polyline_action([](WT_Polyline& o, WT_File& f) { return Seen("polyline", o, f); });
    file.set_polytriangle_action([](WT_Polytriangle& o, WT_File& f) { return Seen("strip", o, f); });
    file.set_view_action([](WT_View& o, WT_File& f) { return Seen("view", o, f); });
    file.set_units_action([](WT_Units& o, WT_File& f) { return Seen("units", o, f); });
    file.set_line_style_action([](WT_Line_Style& o, WT_File& f) { return Seen("style", o, f); });
    file.set_line_pattern_action([](WT_Line_Pattern& o, WT_File& f) { return Seen("pattern", o, f); });
    file.set_text_action([](WT_Text& o, WT_File& f) { return Seen("text", o, f); });
    file.set_image_action([](WT_Image& o, WT_File& f) { return Seen("image", o, f); });
    file.set_png_group4_image_action([](WT_PNG_Group4_Image& o, WT_File& f) { return Seen("png", o, f); });
}

// read is a plain pass, keep records what the pass hands out, and replay hands a kept pass back
// out instead of reading when it still fits.
enum class EHow
{
    read,
    keep,
    replay,
};

struct CPassResult
{
    std::string transcript;
    std::shared_ptr<CW2dKeptPass> kept;
    // True only when a pass was handed in and is marked used after open.
    bool replayed = false;
};

// One pass over the file or sheet; the calls go on after a failure up to
// the end or a limit of calls.
CPassResult PassOver(const std::string& name, EHow how, std::shared_ptr<CW2dKeptPass> pass = nullptr,
                     int failAt = -1, std::shared_ptr<CDwfPackage> package = nullptr,
                     CMemoryStream* memory = nullptr)
{
    CTranscript transcript;
    transcript.failAt = failAt;
    WT_File file;
    Transcribing(file, transcript);
    // Everything that decides how the file is read (stream, shared package, keeping or replaying)
    // is set before open, and replayed is read right after it.
    file.set_filename(name.c_str());
    file.set_file_mode(WT_File::File_Read);
    if (memory)
        UseMemoryStream(file, *memory);
    if (package)
        StandInWhipUsePackage(file, package);
    if (how == EHow::keep)
        StandInWhipKeepPass(file);
    if (how == EHow::replay)
        StandInWhipReplayPass(file, pass);
    CPassResult result;
    WT_Result opened = file.open();
    std::string& text = transcript.text;
    text += "open " + std::to_string(opened) + " " + StandInWhipMessage(file) + " v" +
            std::to_string(file.decimal_revision()) + " entry " + StandInWhipEntry(file) + "\n";
    result.replayed = pass && pass->used;
    // Calls stop at the end of the file or at a failure that leaves a message. A failure without
    // one, such as an action's answer, lets the pass go on. The 2,000,000 cap stops a stream that
    // never ends.
    for (int call = 0; opened == WT_Result_Success && call < 2000000; ++call)
    {
        WT_Result step = file.process_next_object();
        if (step != WT_Result_Success)
        {
            text += "call " + std::to_string(call) + " gives " + std::to_string(step) + " " +
                    StandInWhipMessage(file) + "\n";
            if (step == WT_Result_End_Of_File_Error || !std::string(StandInWhipMessage(file)).empty())
                break;
        }
    }
    text += "end v" + std::to_string(file.decimal_revision()) + "\n";
    // The final rendition is written too, so state changed after the last object is also compared.
    PutRendition(text, file.rendition());
    // The kept pass is taken before close.
    result.kept = StandInWhipKeptPass(file);
    file.close();
    result.transcript = std::move(text);
    return result;
}

// Streams and sheets: the samples, every sheet of the packages, the fuzz
// seeds.
std::vector<std::string> Streams()
{
    // "path(entry)" opens one sheet and the bare path opens the first sheet, so each package is
    // read in both ways.
    std::vector<std::string> names = {SamplePath("ocean_90.w2d"), SamplePath("Shuttle.w2d")};
    for (const char* package : {"1 - IRD Addition.dwf", "UT_Symbols.dwf", "content.dwf", "SpaceShip.dwf"})
    {
        WT_File file;
        const std::string path = SamplePath(package);
        file.set_filename(path.c_str());
        file.set_file_mode(WT_File::File_Read);
        file.open();
        for (const StandInWhipSheet& sheet : StandInWhipSheets(file))
            names.push_back(path + "(" + sheet.entry + ")");
        names.push_back(path);
    }
    // Every fuzz seed is added whether or not it opens; the open result and message are part of
    // the transcript and are compared too.
    for (const char* folder : {"w2d", "dwf"})
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(KEPLAN_FUZZ_SEEDS) + "/" + folder))
            names.push_back(entry.path().string());
    return names;
}

} // namespace

TEST(W2dKeptPassTest, AKeptPassHandsOutWhatAReadingPassGives)
{
    int replayed = 0;
    for (const std::string& name : Streams())
    {
        SCOPED_TRACE(name);
        // Keeping must not change what the actions see: the keeping pass matches a plain read.
        const CPassResult read = PassOver(name, EHow::read);
        const CPassResult kept = PassOver(name, EHow::keep);
        EXPECT_SAME(kept.transcript, read.transcript);
        // Some streams leave nothing kept; these are only compared as read.
        if (!kept.kept)
            continue;
        const CPassResult again = PassOver(name, EHow::replay, kept.kept);
        EXPECT_TRUE(again.replayed);
        replayed += again.replayed;
        EXPECT_SAME(again.transcript, read.transcript);
        // Once only: a second pass reads.
        const CPassResult third = PassOver(name, EHow::replay, kept.kept);
        // The same kept pass has already been used, so this pass reads, and it must still match.
        EXPECT_SAME(third.transcript, read.transcript);
    }
    // At least 20 names must actually replay, so the comparisons above are not all between reading
    // passes.
    EXPECT_GE(replayed, 20);
}

TEST(W2dKeptPassTest, WhereAnActionFailsThePassGoesOnAsAReadingPass)
{
    for (const char* sample : {"ocean_90.w2d", "1 - IRD Addition.dwf"})
    {
        const std::string name = SamplePath(sample);
        const CPassResult kept = PassOver(name, EHow::keep);
        // The sample must keep a pass at all before any failures are tried.
        ASSERT_TRUE(kept.kept);
        // Failing at the first object and at later ones; a reading pass that fails at the same
        // object is the reference for each.
        for (int failAt : {0, 1, 977, 1913})
        {
            SCOPED_TRACE(std::string(sample) + " failing at " + std::to_string(failAt));
            const CPassResult read = PassOver(name, EHow::read, nullptr, failAt);
            // Each replay uses its pass up: a new one is kept for each.
            const CPassResult keptAgain = PassOver(name, EHow::keep);
            const CPassResult again = PassOver(name, EHow::replay, keptAgain.kept, failAt);
            EXPECT_TRUE(again.replayed);
            EXPECT_SAME(again.transcript, read.transcript);
        }
    }
    // A pass whose action failed is not kept.
    const CPassResult failed = PassOver(SamplePath("ocean_90.w2d"), EHow::keep, nullptr, 5);
    EXPECT_EQ(failed.kept, nullptr);
}

TEST(W2dKeptPassTest, OtherBytesOrOtherLimitsAreRead)
{
    const Bytes ocean = ReadFileBytes(SamplePath("ocean_90.w2d"));
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("kept-pass-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const std::string path = (directory / "ocean.w2d").string();
    auto write = [&](const Bytes& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };

    // A file is known by what it is: untouched, it hands out again; written
    // again, even with the same bytes, it is read.
    struct CCase
    {
        const char* what;
        std::optional<Bytes> bytes; // written between the passes
        bool replays;
    };
    Bytes changed = ocean;
    // The middle byte becomes '2' if it was '1', and '1' otherwise, so it always differs.
    changed[ocean.size() / 2] = changed[ocean.size() / 2] == '1' ? '2' : '1';
    Bytes longer = ocean;
    longer.push_back(' ');
    const Bytes cut(ocean.begin(), ocean.begin() + long(ocean.size() / 2));
    const CCase cases[] = {
        {"untouched", std::nullopt, true},  {"the same bytes again", ocean, false},
        {"a byte changed", changed, false}, {"cut short", cut, false},
        {"longer", longer, false},
    };
    for (const CCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from the original bytes and a freshly kept pass.
        write(ocean);
        const CPassResult kept = PassOver(path, EHow::keep);
        ASSERT_TRUE(kept.kept);
        if (c.bytes)
        {
            // Written a moment later: another modification time.
            std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) -
                                                       std::chrono::seconds(3));
            write(*c.bytes);
        }
        // The reading pass runs after any rewrite, so it gives what the replay must match whether
        // the replay hands out or reads.
        const CPassResult read = PassOver(path, EHow::read);
        const CPassResult again = PassOver(path, EHow::replay, kept.kept);
        EXPECT_EQ(again.replayed, c.replays);
        EXPECT_SAME(again.transcript, read.transcript);
    }

    // A stream that is no file is known by its bytes.
    const Bytes streams[] = {ocean, changed, cut, longer};
    for (size_t i = 0; i < std::size(streams); ++i)
    {
        SCOPED_TRACE("stream " + std::to_string(i));
        // A fresh stream for each pass, each starting at 0. Only case 0, whose bytes are identical
        // to those kept, replays.
        CMemoryStream first{ocean, 0, 4096};
        const CPassResult kept = PassOver("memory.w2d", EHow::keep, nullptr, -1, nullptr, &first);
        ASSERT_TRUE(kept.kept);
        CMemoryStream readStream{streams[i], 0, 4096}, replayStream{streams[i], 0, 4096};
        const CPassResult read = PassOver("memory.w2d", EHow::read, nullptr, -1, nullptr, &readStream);
        const CPassResult again = PassOver("memory.w2d", EHow::replay, kept.kept, -1, nullptr, &replayStream);
        EXPECT_EQ(again.replayed, i == 0);
        EXPECT_SAME(again.transcript, read.transcript);
    }

    // Other limits: read.
    write(ocean);
    const CPassResult kept = PassOver(path, EHow::keep);
    const StandInWhipLimits limits = StandInWhipGetLimits();
    StandInWhipLimits lower = limits;
    // maxPoints of 3 differs from the limits the pass was kept under, so the replay reads, and it
    // must match a read under the same lowered limits.
    lower.maxPoints = 3;
    StandInWhipSetLimits(lower);
    const CPassResult read = PassOver(path, EHow::read);
    const CPassResult again = PassOver(path, EHow::replay, kept.kept);
    EXPECT_FALSE(again.replayed);
    EXPECT_SAME(again.transcript, read.transcript);

    // Beyond the limit of what a pass may keep: nothing kept.
    lower = limits;
    // A pass of ocean_90 needs more than 100000 bytes to keep, so keeping gives null.
    lower.maxKeptBytes = 100000;
    StandInWhipSetLimits(lower);
    EXPECT_EQ(PassOver(path, EHow::keep).kept, nullptr);
    // The limits are set back before the directory is removed.
    StandInWhipSetLimits(limits);
    std::filesystem::remove_all(directory);
}

namespace
{

// A stream of memory whose reads fail from a byte on.
struct CFailingStream
{
    Bytes bytes;
    size_t pos = 0;
    // SIZE_MAX means the reads never fail.
    size_t failFrom = SIZE_MAX;
};

WT_Result FailingRead(WT_File& file, int desired, int& bytesRead, void* buffer)
{
    CFailingStream& stream = *static_cast<CFailingStream*>(file.stream_user_data());
    bytesRead = 0;
    // Failure is checked where a read starts, so a read that starts before failFrom still returns
    // its whole chunk. With failFrom 5000, the read at 4096 returns bytes up to 8192 and the next
    // read fails.
    if (stream.pos >= stream.failFrom)
        return WT_Result_File_Open_Error;
    // At most 4096 bytes per read, fewer at the end; when no bytes are left, the stream answers
    // end of file.
    size_t count = std::min({stream.bytes.size() - stream.pos, size_t(desired), size_t(4096)});
    if (count == 0)
        return WT_Result_End_Of_File_Error;
    std::memcpy(buffer, stream.bytes.data() + stream.pos, count);
    stream.pos += count;
    bytesRead = int(count);
    return WT_Result_Success;
}

std::string RunFailing(CFailingStream& stream, EHow how, std::shared_ptr<CW2dKeptPass> pass,
                       std::shared_ptr<CW2dKeptPass>* kept = nullptr)
{
    CTranscript transcript;
    WT_File file;
    Transcribing(file, transcript);
    file.set_filename("failing.w2d");
    file.set_file_mode(WT_File::File_Read);
    file.set_stream_user_data(&stream);
    file.set_stream_open_action(
        [](WT_File& f)
        {
            // Rewinding on open lets the same stream serve the keep, the read and the replay in
            // turn.
            static_cast<CFailingStream*>(f.stream_user_data())->pos = 0;
            return WT_Result_Success;
        });
    file.set_stream_close_action([](WT_File&) { return WT_Result_Success; });
    file.set_stream_read_action(&FailingRead);
    if (how == EHow::keep)
        StandInWhipKeepPass(file);
    if (how == EHow::replay)
        StandInWhipReplayPass(file, pass);
    std::string& text = transcript.text;
    text += "open " + std::to_string(file.open()) + "\n";
    // Unlike PassOver, this stops at the first result that is not success, whether end of file or
    // a failed read.
    for (;;)
    {
        WT_Result step = file.process_next_object();
        if (step != WT_Result_Success)
        {
            text += "gives " + std::to_string(step) + " " + StandInWhipMessage(file) + "\n";
            break;
        }
    }
    if (kept)
        *kept = StandInWhipKeptPass(file);
    return text;
}

// The package a read of the file opens, and its sheets where asked for;
// null, the test failed, when the file does not open.
std::shared_ptr<CDwfPackage> OpenedPackage(const std::string& path,
                                           std::vector<StandInWhipSheet>* sheets = nullptr)
{
    WT_File file;
    file.set_filename(path.c_str());
    file.set_file_mode(WT_File::File_Read);
    if (file.open() != WT_Result_Success)
    {
        ADD_FAILURE() << path << " did not open";
        return nullptr;
    }
    std::shared_ptr<CDwfPackage> package = StandInWhipOpenedPackage(file);
    if (sheets != nullptr)
        *sheets = StandInWhipSheets(file);
    return package;
}

} // namespace

TEST(W2dKeptPassTest, AReadThatFailsFailsWhereTheParserComesToIt)
{
    CFailingStream stream{ReadFileBytes(SamplePath("ocean_90.w2d"))};
    std::shared_ptr<CW2dKeptPass> kept;
    RunFailing(stream, EHow::keep, nullptr, &kept);
    ASSERT_TRUE(kept);
    // The pass was kept from the whole stream; from here on, reads fail from the middle.
    stream.failFrom = stream.bytes.size() / 2;
    const std::string read = RunFailing(stream, EHow::read, nullptr);
    // The reading pass must end with the failure. The replay must give the same transcript,
    // failing at the same place rather than handing out kept objects past it.
    EXPECT_NE(read.find("gives 9"), std::string::npos) << read.substr(read.size() - 200);
    EXPECT_SAME(RunFailing(stream, EHow::replay, kept), read);
}

// The package serves its file by any name of the file: a hard link, or the
// path of a descriptor held open on it after another file took its name;
// not a copy, nor the file that took the name.
TEST(W2dKeptPassTest, APackageServesItsFileByAnyNameOfIt)
{
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("named-package-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const std::string path = (directory / "d.dwf").string();
    const Bytes bytes = PackageWithInside(0, "");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    const std::shared_ptr<CDwfPackage> package = OpenedPackage(path);
    ASSERT_TRUE(package);
    // Holds a descriptor to the original file. Its /proc/self/fd path keeps naming that file after
    // the name moves to another one.
    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string heldName = "/proc/self/fd/" + std::to_string(held);
    std::filesystem::create_hard_link(path, directory / "link.dwf");
    std::filesystem::copy_file(path, directory / "copy.dwf");
    // The package is matched to the same file, not to a name or to equal bytes: the path, a hard
    // link and the held descriptor fit, while an identical copy does not.
    EXPECT_TRUE(StandInWhipPackageFits(*package, path));
    EXPECT_TRUE(StandInWhipPackageFits(*package, (directory / "link.dwf").string()));
    EXPECT_TRUE(StandInWhipPackageFits(*package, heldName));
    EXPECT_FALSE(StandInWhipPackageFits(*package, (directory / "copy.dwf").string()));
    // Another file takes the name: the held one is still served, the name not.
    std::filesystem::rename(directory / "copy.dwf", path);
    EXPECT_TRUE(StandInWhipPackageFits(*package, heldName));
    EXPECT_FALSE(StandInWhipPackageFits(*package, path));
    {
        WT_File file;
        // Opening a sheet by the held descriptor's name, with the package handed in, reuses that
        // very package.
        const std::string sheet = heldName + "(" + package->Sheets().front().entry + ")";
        file.set_filename(sheet.c_str());
        file.set_file_mode(WT_File::File_Read);
        StandInWhipUsePackage(file, package);
        ASSERT_EQ(file.open(), WT_Result_Success) << StandInWhipMessage(file);
        EXPECT_EQ(StandInWhipOpenedPackage(file), package);
    }
    ::close(held);
    std::filesystem::remove_all(directory);
}

TEST(W2dKeptPassTest, APackageReadOnceServesItsSheetsWhileItsFileStaysTheSame)
{
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("shared-package-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const std::string path = (directory / "ird.dwf").string();
    // A copy, so that its modification time can change without touching the sample.
    std::filesystem::copy_file(SamplePath("1 - IRD Addition.dwf"), path);

    std::vector<StandInWhipSheet> sheets;
    const std::shared_ptr<CDwfPackage> package = OpenedPackage(path, &sheets);
    ASSERT_TRUE(package);
    ASSERT_EQ(sheets.size(), 11u);
    EXPECT_TRUE(StandInWhipPackageFits(*package, path));
    for (const StandInWhipSheet& sheet : sheets)
    {
        const std::string name = path + "(" + sheet.entry + ")";
        // Reading each sheet through the shared package must give what a fresh open gives.
        EXPECT_SAME(PassOver(name, EHow::read, nullptr, -1, package).transcript,
                    PassOver(name, EHow::read).transcript);
    }
    // A kept pass of a sheet read from the shared package hands out again
    // without the entry being inflated again.
    const std::string first = path + "(" + sheets[0].entry + ")";
    const CPassResult kept = PassOver(first, EHow::keep, nullptr, -1, package);
    ASSERT_TRUE(kept.kept);
    EXPECT_TRUE(PassOver(first, EHow::replay, kept.kept, -1, package).replayed);

    // The file changed (its modification time): the package is read again.
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Only the modification time moves, five seconds later; the bytes are untouched.
    const auto later = std::filesystem::last_write_time(path) + std::chrono::seconds(5);
    std::filesystem::last_write_time(path, later);
    EXPECT_FALSE(StandInWhipPackageFits(*package, path));
    {
        WT_File file;
        file.set_filename(first.c_str());
        file.set_file_mode(WT_File::File_Read);
        StandInWhipUsePackage(file, package);
        ASSERT_EQ(file.open(), WT_Result_Success);
        // The stale package is not used; the open reads a new one.
        EXPECT_NE(StandInWhipOpenedPackage(file), package);
    }
    std::filesystem::remove_all(directory);
}
