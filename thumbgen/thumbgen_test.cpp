#include "thumbgen/thumbgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "thumbgen/gif_test_util.h"
#include "thumbgen/gif_writer.h"
#include "thumbgen/thumbnail.h"
#include "tools/testing/temp_dir.h"

namespace tv::thumb {
namespace {

using namespace testgif;

// Writes a small GIF image with our writer: a white w x h rectangle.
void MakeGif(const std::string& name, int w = 40, int h = 30) {
    Palette pal;
    BuildPalette(pal);
    std::ostringstream msgs;
    TGifWriter wr;
    ASSERT_TRUE(wr.Init(name, w, h, pal, msgs));
    std::vector<uint8_t> px(size_t(w) * h, 255);
    wr.WritePixels(px.data(), px.size());
    ASSERT_TRUE(wr.Done());
}

// "<prefix><n>.GIF"
std::string GifName(const char* prefix, int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%d.GIF", prefix, n);
    return buf;
}

std::string RunThumbGen(const std::vector<std::string>& args) {
    std::ostringstream out;
    ThumbGen program(out);
    EXPECT_EQ(program.MakeThumbSheets(args), 0);
    return out.str();
}

// The screen size of a written sheet.
std::pair<int, int> SheetSize(tv::testing::TempDir& dir, const std::string& name) {
    std::string f = dir.ReadFile(name);
    if (f.size() < 10) return {0, 0};
    return {uint8_t(f[6]) | uint8_t(f[7]) << 8, uint8_t(f[8]) | uint8_t(f[9]) << 8};
}

TEST(ThumbGen, NumbersResolutionsAndGrids) {
    const struct { const char* text; bool ok; unsigned value; } numbers[] = {
        {"2", true, 2}, {"10H", true, 16}, {"0x1f", true, 31}, {"0X10", true, 16}, {"500", true, 500},
        {"FF", false, 0}, {"", false, 0}, {"1Z", false, 0}, {"-1", false, 0}, {"H", false, 0},
    };
    for (auto c : numbers) {
        unsigned v = 0;
        EXPECT_EQ(ParseThumbNumber(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    const struct { int count, columns; } grids[] = {{1, 2}, {4, 2}, {5, 3}, {9, 3}, {10, 4}, {36, 6}, {37, 7}, {100, 10}};
    for (auto g : grids) EXPECT_EQ(GridColumns(g.count), g.columns) << g.count;
    EXPECT_EQ(ResolutionFor(0).width, 640);
    EXPECT_EQ(ResolutionFor(1).mostImages, 36);
    EXPECT_EQ(ResolutionFor(2).height, 600);
    EXPECT_EQ(ResolutionFor(3).width, 1024);
    EXPECT_EQ(ResolutionFor(4).height, 1024);
}

TEST(ThumbGen, UsageForBadCommandLines) {
    tv::testing::TempDir dir;
    MakeGif("A.GIF");
    const std::vector<std::vector<std::string>> cases = {
        {}, {"?"}, {"-h"}, {"/x", "A.GIF"}, {"A.GIF", "/RES:x"}, {"A.GIF", "/MAX:"}, {"A.GIF", "/BOGUS"},
    };
    for (const auto& args : cases) {
        std::string out = RunThumbGen(args);
        EXPECT_EQ(out.substr(0, 54), "THUMBGEN Version 4.0\nTorvale! GIF Thumbnail Generator\n") << args.size();
        EXPECT_NE(out.find("  /OUT:name Name of the output GIF file (default THUMB.GIF)\n"), std::string::npos);
        EXPECT_FALSE(dir.Exists("THUMB.GIF"));
    }
}

// Five images make a 3 x 3 grid of 213 x 160 cells, four left empty.
TEST(ThumbGen, FileModeSheet) {
    tv::testing::TempDir dir;
    for (const char* n : {"P1.GIF", "P2.GIF", "P3.GIF", "P4.GIF"}) MakeGif(n);
    MakeGif("P5.GIF", 400, 200);
    dir.WriteFile("P6.TXT", "not an image");
    dir.WriteFile("BAD.GIF", "GIF89a\x10");
    std::string out = RunThumbGen({"p?.*", "NONE*.GIF"});
    EXPECT_NE(out.find("File not found: NONE*.GIF\n"), std::string::npos);
    EXPECT_EQ(out.find("P6"), std::string::npos);  // not a GIF: passed over silently
    EXPECT_NE(out.find("Initializing 640x480 image\n"), std::string::npos);
    EXPECT_NE(out.find("Adding file P1.GIF       0%"), std::string::npos);
    EXPECT_NE(out.find("100%\b\b\b\b, done.\n"), std::string::npos);
    EXPECT_NE(out.find("Converting image to THUMB.GIF\n"), std::string::npos);
    EXPECT_EQ(SheetSize(dir, "THUMB.GIF"), std::make_pair(640, 480));
    Decoded sheet = DecodeOurs(dir.ReadFile("THUMB.GIF"));
    ASSERT_TRUE(sheet.finished);
#ifdef TV_HAVE_GIFLIB
    EXPECT_EQ(DecodeGiflib(dir.ReadFile("THUMB.GIF")).pixels, sheet.pixels);  // the reference agrees
#endif
    auto at = [&](int x, int y) { return sheet.pixels[size_t(y) * 640 + x]; };
    // image i at column i mod 3, row i div 3; the 40 x 30 images keep their size
    for (int i = 0; i < 4; ++i) {
        int x = (i % 3) * 213, y = (i / 3) * 160;
        EXPECT_EQ(at(x + 39, y), 255) << i;
        EXPECT_EQ(at(x + 40, y), 0) << i;
        EXPECT_EQ(at(x + 39, y + 29 - 8 - 1), 255) << i;  // above the label
    }
    // the 400 x 200 image is squeezed to the cell width: 213 x 160 (it ends at x 213 + 212)
    EXPECT_EQ(at(213 + 212, 160), 255);
    EXPECT_EQ(at(213 + 212, 160 + 159 - 8), 255);
    // the four cells after it stay black
    for (int i = 5; i < 9; ++i)
        for (int y = 0; y < 160; y += 7)
            for (int x = 0; x < 213; x += 5) ASSERT_EQ(at((i % 3) * 213 + x, (i / 3) * 160 + y), 0) << i;
    // the label sits on the bottom 8 rows of the reduced cell
    int lit = 0;
    for (int y = 22; y < 30; ++y)
        for (int x = 0; x < 48; ++x) lit += at(x, y) == 0;
    EXPECT_GT(lit, 0);
}

// The label of an image less than 8 rows high stays in its own cell: the cell above keeps its
// image and its own label.
TEST(ThumbGen, LabelOfAFlatImageStaysInItsCell) {
    tv::testing::TempDir dir;
    MakeGif("A.GIF", 40, 200);
    MakeGif("B.GIF");
    MakeGif("FLAT.GIF", 40, 1);  // the third of a 2 x 2 grid of 320 x 240: right under A.GIF
    RunThumbGen({"A.GIF", "B.GIF", "FLAT.GIF"});
    Decoded sheet = DecodeOurs(dir.ReadFile("THUMB.GIF"));
    ASSERT_TRUE(sheet.finished);
    auto at = [&](int x, int y) { return sheet.pixels[size_t(y) * 640 + x]; };
    EXPECT_EQ(at(39, 191), 255);  // A.GIF above its label
    for (int y = 200; y < 240; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(at(x, y), 0) << x << "," << y;  // under A.GIF: black
    int lit = 0;
    for (int y = 241; y < 248; ++y)
        for (int x = 0; x < 64; ++x) lit += at(x, y) == 255;
    EXPECT_GT(lit, 0);  // FLAT.GIF's label, at the top of its cell
}

TEST(ThumbGen, ListsAndBadFiles) {
    tv::testing::TempDir dir;
    MakeGif("GOOD.GIF");
    dir.WriteFile("BAD.GIF", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x0C", 23));
    dir.WriteFile("LIST.TXT", "GOOD.GIF\r\nREADME.TXT\r\nMISSING.GIF\r\nBAD.GIF\r\n");
    std::string out = RunThumbGen({"@LIST.TXT", "@NOLIST.TXT"});
    EXPECT_NE(out.find("Error opening NOLIST.TXT\n"), std::string::npos);
    EXPECT_NE(out.find("Adding file MISSING.GIF     Error: Could not open MISSING.GIF\n"), std::string::npos);
    EXPECT_NE(out.find(" Error in GIF file, skipping BAD.GIF\n"), std::string::npos);
    EXPECT_EQ(out.find("README"), std::string::npos);
    EXPECT_NE(out.find("Adding file GOOD.GIF"), std::string::npos);
    EXPECT_EQ(SheetSize(dir, "THUMB.GIF"), std::make_pair(640, 480));

    // A name out of a list reaches the sysop's terminal without its control characters.
    dir.WriteFile("ODD.TXT", "X\x1b]0;owned\x07\x1b[2J.GIF\r\n");
    out = RunThumbGen({"@ODD.TXT"});
    EXPECT_EQ(out.find_first_of("\x1b\x07"), std::string::npos) << out;
    EXPECT_NE(out.find("Could not open X?]0;owned??[2J.GIF\n"), std::string::npos) << out;
}

TEST(ThumbGen, OutputNamesAndLimits) {
    tv::testing::TempDir dir;
    for (int i = 0; i < 12; ++i) MakeGif(GifName("I", 10 + i), 8, 8);
    RunThumbGen({"I*.GIF", "/MULTI", "/MAX:1", "/OUT:longname"});
    std::vector<std::string> want = {"LONGNAME.GIF"};
    for (int i = 1; i <= 9; ++i) want.push_back(GifName("LONGNAM", i));
    want.push_back("LONGNA10.GIF");
    want.push_back("LONGNA11.GIF");
    for (const auto& n : want) EXPECT_TRUE(dir.Exists(n)) << n;
    EXPECT_FALSE(dir.Exists("LONGNA12.GIF"));

    RunThumbGen({"I1?.GIF", "/MULTI", "/MAX:4", "/OUT:PICS.PNG", "/RES:9"});
    for (const char* n : {"PICS.GIF", "PICS1.GIF", "PICS2.GIF"}) {
        EXPECT_EQ(SheetSize(dir, n), std::make_pair(1280, 1024)) << n;
    }
    EXPECT_FALSE(dir.Exists("PICS3.GIF"));

    RunThumbGen({"I*.GIF", "/MAX:500", "/RES:3", "/OUT:ALL"});  // one sheet of every image
    EXPECT_EQ(SheetSize(dir, "ALL.GIF"), std::make_pair(1024, 768));
    EXPECT_FALSE(dir.Exists("ALL1.GIF"));

    std::string out = RunThumbGen({"I*.GIF", "/MAX:0"});
    EXPECT_EQ(out, "");
    EXPECT_FALSE(dir.Exists("THUMB.GIF"));
}

// The /OUT: name is taken whole. A DOS path one past the 79 characters with its ".GIF" is refused
// (it was cut to "...\SHEETSXY.GI"); a Linux path, which knows no such limit, is written where it
// says, with the letters as typed (it was cut to a file beside the folder, named by part of it).
TEST(ThumbGen, AnOutputNameIsTakenWhole) {
    tv::testing::TempDir dir;
    MakeGif("A.GIF", 8, 8);
    std::string folder = "C:\\";
    for (int i = 0; i < 7; ++i) folder += "AAAAAAA\\";
    folder += "AAAAAAAA\\";  // 68 characters, the most a folder may have
    std::filesystem::create_directories(dir.Linux("AAAAAAA/AAAAAAA/AAAAAAA/AAAAAAA/AAAAAAA/AAAAAAA/AAAAAAA/AAAAAAAA"));
    ASSERT_EQ(folder.size(), 68u);
    std::string out = RunThumbGen({"A.GIF", "/OUT:" + folder + "SHEETSX"});  // 79 with ".GIF"
    EXPECT_TRUE(dos::FileExists(folder + "SHEETSX.GIF")) << out;
    out = RunThumbGen({"A.GIF", "/OUT:" + folder + "SHEETSXY.PNG"});  // 80 with ".GIF"
    EXPECT_NE(out.find("Error creating " + folder + "SHEETSXY.GIF\n"), std::string::npos) << out;
    EXPECT_FALSE(dos::FileExists(folder + "SHEETSXY.GI"));

    out = RunThumbGen({"A.GIF", "/OUT:night"});  // a DOS name as DOS shows it
    EXPECT_NE(out.find("Converting image to NIGHT.GIF\n"), std::string::npos) << out;

    const std::string sheets = "Sheets for the callers, kept beside the pictures of the board \xC3\xA4";
    std::filesystem::create_directory(dir.Linux(sheets));
    const auto before = std::distance(std::filesystem::directory_iterator(dir.Root()), {});
    out = RunThumbGen({"A.GIF", "/OUT:" + dir.Linux(sheets) + "/Night"});
    EXPECT_EQ(SheetSize(dir, sheets + "/Night.GIF"), std::make_pair(640, 480)) << out;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()), {}), before);
}

// An image's path, found by a search or read from a list, is taken whole: a Linux path deeper than
// 79 characters was cut to a folder of it ("Adding file deeper     Error: Could not open
// .../deeper"), and the sheet showed none of the pictures.
TEST(ThumbGen, AnImagePathIsTakenWhole) {
    tv::testing::TempDir dir;
    const std::string folder = "pictures of the board, kept in folders/that go deeper than a DOS path/deeper still";
    ASSERT_GT(folder.size() + 6, 79u);
    std::filesystem::create_directories(dir.Linux(folder));
    MakeGif(folder + "/ONE.GIF");
    MakeGif(folder + "/TWO.GIF");
    dir.WriteFile("LIST.TXT", folder + "/TWO.GIF\r\n");
    for (const std::string& spec : {folder + "/*.GIF", std::string("@LIST.TXT")}) {
        SCOPED_TRACE(spec);
        const std::string out = RunThumbGen({spec, "/OUT:SHEET"});
        EXPECT_EQ(out.find("Could not open"), std::string::npos) << out;
        EXPECT_NE(out.find("Adding file TWO.GIF"), std::string::npos) << out;
        EXPECT_EQ(SheetSize(dir, "SHEET.GIF"), std::make_pair(640, 480));
    }
}

// A line of a list is taken whole too: cut at 255 characters, a deeper picture's path had no GIF
// extension left and the picture was passed over without a word.
TEST(ThumbGen, AListLineLongerThanATextLineIsTakenWhole) {
    tv::testing::TempDir dir;
    std::string folder = "pictures of the board";
    while (folder.size() < 270) folder += "/kept in one more folder below the last one";
    std::filesystem::create_directories(dir.Linux(folder));
    MakeGif(folder + "/DEEP.GIF");
    dir.WriteFile("LIST.TXT", folder + "/DEEP.GIF\r\n");
    const std::string out = RunThumbGen({"@LIST.TXT", "/OUT:SHEET"});
    EXPECT_NE(out.find("Adding file DEEP.GIF"), std::string::npos) << out;
    EXPECT_NE(out.find(", done."), std::string::npos) << out;
}

// From the hundredth sheet on the number takes three places: the name part gives way to it, so
// that every sheet keeps a DOS name of its own.
TEST(ThumbGen, TheHundredthSheetKeepsANameOfItsOwn) {
    tv::testing::TempDir dir;
    MakeGif("SEED.GIF", 2, 2);
    const std::string gif = dir.ReadFile("SEED.GIF");
    for (int i = 1; i <= 101; ++i) dir.WriteFile(GifName("P", i), gif);
    RunThumbGen({"P*.GIF", "/MULTI", "/MAX:1", "/OUT:PICTURES"});
    for (const char* n : {"PICTURES.GIF", "PICTURE9.GIF", "PICTUR10.GIF", "PICTUR99.GIF", "PICTU100.GIF"})
        EXPECT_TRUE(dir.Exists(n)) << n;
    EXPECT_FALSE(dir.Exists("PICTUR100.GIF"));
}

// Each file named on the command line, as a shell gives a folder's files, is found by itself: the
// folder is not read once per name (2,000 pictures took three times as long as "*.GIF"), and the
// sheets are those of the search, a name typed in other letters than the folder has included.
TEST(ThumbGen, FilesNamedOneByOneAreFoundWithoutReadingTheFolderForEach) {
    tv::testing::TempDir dir;
    MakeGif("SEED.GIF", 6, 4);
    const std::string gif = dir.ReadFile("SEED.GIF");
    std::vector<std::string> names;
    for (int i = 1; i <= 60; ++i) names.push_back(GifName("P", i));
    std::sort(names.begin(), names.end());  // the order of the search
    for (const std::string& n : names) dir.WriteFile(n == "P7.GIF" ? "p7.gif" : n, gif);
    const std::string searched = RunThumbGen({"P*.GIF", "/MULTI", "/OUT:BYMASK"});
    std::vector<std::string> args = names;
    for (const char* a : {"/MULTI", "/OUT:BYNAME"}) args.push_back(a);
    const uint32_t before = dos::FolderReads();
    const std::string named = RunThumbGen(args);
    EXPECT_LT(dos::FolderReads() - before, names.size() / 4);
    for (const char* sheet : {"", "1"}) {
        const std::string a = std::string("BYMASK") + sheet + ".GIF", b = std::string("BYNAME") + sheet + ".GIF";
        ASSERT_TRUE(dir.Exists(a) && dir.Exists(b)) << sheet;
        EXPECT_EQ(dir.ReadFile(a), dir.ReadFile(b)) << sheet;
    }
    EXPECT_FALSE(dir.Exists("BYNAME2.GIF"));
    auto lines = [](std::string out, const char* sheet) {  // the console, the sheets' names aside
        for (size_t at; (at = out.find(sheet)) != std::string::npos;) out.erase(at, 6);
        return out;
    };
    EXPECT_EQ(lines(named, "BYNAME"), lines(searched, "BYMASK"));
    EXPECT_NE(named.find("Adding file P7.GIF"), std::string::npos);
}

// A sheet that the disk cannot take whole is erased, not left half written for the BBS to send,
// and the run ends there.
TEST(ThumbGen, ASheetThatCannotBeWrittenWholeIsErasedAndEndsTheRun) {
    tv::testing::TempDir dir;
    for (int i = 0; i < 3; ++i) MakeGif(GifName("I", i), 8, 8);
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write && path.ends_with("THUMB1.$$G")) count /= 2;
        return 0;
    });
    std::string out = RunThumbGen({"I*.GIF", "/MULTI", "/MAX:1"});
    dos::SetFaultHook({});
    EXPECT_NE(out.find("Error writing THUMB1.GIF\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Adding file I2.GIF"), std::string::npos) << out;
    EXPECT_EQ(SheetSize(dir, "THUMB.GIF"), std::make_pair(640, 480));
    EXPECT_FALSE(dir.Exists("THUMB1.GIF"));
    EXPECT_FALSE(dir.Exists("THUMB2.GIF"));
}

// A stop at any moment of a run (the power goes, the process is killed) leaves every sheet the
// BBS may send whole: the earlier sheet of that name or the new one. The same run made again
// afterwards writes the new sheets and leaves no side file.
TEST(ThumbGen, AStopAtAnyMomentLeavesTheEarlierSheetOrTheNew) {
    tv::testing::TempDir dir;
    for (int i = 0; i < 3; ++i) MakeGif(GifName("I", i), 8, 8);
    RunThumbGen({"I1.GIF", "I2.GIF", "/MULTI", "/MAX:1"});
    const std::string old0 = dir.ReadFile("THUMB.GIF"), old1 = dir.ReadFile("THUMB1.GIF");
    const std::vector<std::string> args = {"I*.GIF", "/MULTI", "/MAX:1"};
    RunThumbGen(args);
    const std::string new0 = dir.ReadFile("THUMB.GIF"), new1 = dir.ReadFile("THUMB1.GIF");
    ASSERT_NE(old0, new0);
    ASSERT_NE(old1, new1);
    int moments = 0;
    auto runStoppedAt = [&](int stopAt) {
        return tv::testing::RunStoppedAt(stopAt, [&] {
            std::ostringstream out;
            ThumbGen program(out);
            return program.MakeThumbSheets(args);
        }, &moments);
    };
    auto sides = [&] {
        std::string left;
        for (auto& e : std::filesystem::directory_iterator(dir.Root()))
            if (e.path().extension() != ".GIF") left += e.path().filename().string() + " ";
        return left;
    };
    ASSERT_EQ(runStoppedAt(0), 0);
    const int count = moments;
    ASSERT_GT(count, 3);
    for (int stop = 1; stop <= count; ++stop) {
        dir.WriteFile("THUMB.GIF", old0);
        dir.WriteFile("THUMB1.GIF", old1);
        ASSERT_EQ(runStoppedAt(stop), 99) << stop;
        const std::string got0 = dir.ReadFile("THUMB.GIF"), got1 = dir.ReadFile("THUMB1.GIF");
        EXPECT_TRUE(got0 == old0 || got0 == new0) << "stop " << stop << ": THUMB.GIF of " << got0.size() << " bytes";
        EXPECT_TRUE(got1 == old1 || got1 == new1) << "stop " << stop << ": THUMB1.GIF of " << got1.size() << " bytes";
        ASSERT_EQ(runStoppedAt(0), 0) << stop;
        EXPECT_EQ(dir.ReadFile("THUMB.GIF"), new0) << stop;
        EXPECT_EQ(dir.ReadFile("THUMB1.GIF"), new1) << stop;
        EXPECT_EQ(sides(), "") << stop;
    }
}

// A FILEINFO.DAT of a header and 7-line records; record i's image is IMG<i>.GIF unless given.
std::string FileInfo(int records, const std::vector<std::pair<int, std::string>>& marks = {},
                     const std::vector<std::pair<int, std::string>>& paths = {}) {
    std::string f = "FILEINFO HEADER\r\n";
    for (int i = 0; i < records; ++i) {
        std::string mark = "N", path = GifName("IMG", i);
        for (auto& [r, m] : marks)
            if (r == i) mark = m;
        for (auto& [r, p] : paths)
            if (r == i) path = p;
        f += "USER " + std::to_string(i) + "\r\nline 2\r\n\r\nline 4 \r\n" + mark + "\r\nline 6\r\n" + path + "\r\n";
    }
    return f;
}

TEST(ThumbGen, FileInfoQueue) {
    tv::testing::TempDir dir;
    for (int i = 0; i < 74; ++i) MakeGif(GifName("IMG", i), 12, 9);
    // 74 records: one already done, one not a GIF, one with a lower-case mark (not done): 72 pending
    std::string before = FileInfo(74, {{3, "Y"}, {5, "y"}}, {{7, "README.TXT"}});
    dir.WriteFile("FILEINFO.DAT", before);
    std::string out = RunThumbGen({"/TORVALE", "/RES:2"});
    EXPECT_NE(out.find("Initializing 800x600 image\n"), std::string::npos);
    EXPECT_EQ(SheetSize(dir, "THUMB.GIF"), std::make_pair(800, 600));
    EXPECT_FALSE(dir.Exists("FILEINFO.$$$"));
    std::string after = dir.ReadFile("FILEINFO.DAT");
    // the first 64 pending records are marked, every other line is unchanged
    std::vector<std::pair<int, std::string>> marks = {{3, "Y"}};
    int taken = 0;
    for (int i = 0; i < 74 && taken < 64; ++i)
        if (i != 3 && i != 7) {
            marks.push_back({i, "Y"});
            ++taken;
        }
    EXPECT_EQ(after, FileInfo(74, marks, {{7, "README.TXT"}}));
    EXPECT_NE(out.find("Adding file IMG65.GIF"), std::string::npos);
    EXPECT_EQ(out.find("Adding file IMG66.GIF"), std::string::npos);
    EXPECT_EQ(out.find("IMG3.GIF"), std::string::npos);

    // the second run takes the remaining 8
    out = RunThumbGen({"/TORVALE", "/RES:2"});
    int added = 0;
    for (size_t p = out.find("Adding file"); p != std::string::npos; p = out.find("Adding file", p + 1)) ++added;
    EXPECT_EQ(added, 8);
    EXPECT_NE(out.find("Adding file IMG73.GIF"), std::string::npos);
    // and a third finds nothing to do and makes no sheet
    std::filesystem::remove(dir.Linux("THUMB.GIF"));
    out = RunThumbGen({"/TORVALE"});
    EXPECT_EQ(out, "");
    EXPECT_FALSE(dir.Exists("THUMB.GIF"));
}

// A record the queue holds only in part at its end (the BBS still writing it) is no image to take,
// but its lines stay in the queue as they were.
TEST(ThumbGen, FileInfoKeepsARecordCutShortAtTheEnd) {
    tv::testing::TempDir dir;
    MakeGif("IMG0.GIF", 12, 9);
    MakeGif("IMG1.GIF", 12, 9);
    const std::string tail = "USER 2\r\nline 2\r\n\r\n";
    dir.WriteFile("FILEINFO.DAT", FileInfo(2) + tail);
    std::string out = RunThumbGen({"/TORVALE"});
    EXPECT_NE(out.find("Adding file IMG1.GIF"), std::string::npos) << out;
    EXPECT_EQ(dir.ReadFile("FILEINFO.DAT"), FileInfo(2, {{0, "Y"}, {1, "Y"}}) + tail);
}

TEST(ThumbGen, FileInfoFailures) {
    tv::testing::TempDir dir;
    EXPECT_EQ(RunThumbGen({"/TORVALE"}), "Error opening FILEINFO.DAT\n");
    dir.WriteFile("FILEINFO.DAT", FileInfo(2));
    dir.WriteFile("FILEINFO.$$$/x", "");  // a directory where the file should be
    EXPECT_EQ(RunThumbGen({"/TORVALE"}), "Error creating FILEINFO.$$$\n");
    EXPECT_EQ(dir.ReadFile("FILEINFO.DAT"), FileInfo(2));
    EXPECT_FALSE(dir.Exists("THUMB.GIF"));
    std::filesystem::remove_all(dir.Linux("FILEINFO.$$$"));

    // Failures of the exchange keep the queue as it was and make no sheet.
    MakeGif("IMG0.GIF");
    MakeGif("IMG1.GIF");
    const struct { dos::Op op; const char* file; const char* message; } faults[] = {
        {dos::Op::Read, "FILEINFO.DAT", "Error reading FILEINFO.DAT\n"},
        {dos::Op::Write, "FILEINFO.$$$", "Error writing FILEINFO.$$$\n"},
        {dos::Op::Rename, "FILEINFO.$$$", "Error renaming FILEINFO.$$$ to FILEINFO.DAT\n"},
    };
    for (const auto& f : faults) {
        dir.WriteFile("FILEINFO.DAT", FileInfo(2));
        dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
            if (op != f.op || !path.ends_with(f.file)) return 0;
            if (op == dos::Op::Write) {
                count = 0;  // a full disk
                return 0;
            }
            return op == dos::Op::Read ? dos::kReadFault : dos::kAccessDenied;
        });
        std::string out = RunThumbGen({"/TORVALE"});
        dos::SetFaultHook({});
        EXPECT_EQ(out, f.message) << f.message;
        EXPECT_EQ(dir.ReadFile("FILEINFO.DAT"), FileInfo(2)) << f.message;
        EXPECT_FALSE(dir.Exists("THUMB.GIF")) << f.message;
        EXPECT_FALSE(dir.Exists("FILEINFO.$$$")) << f.message;
    }
}

// The program itself ends with exit code 0, also after an error.
TEST(ThumbGen, ProgramExitsWithZero) {
    std::string bin = tv::testing::ProgramPath("THUMBGEN");
    if (!std::filesystem::exists(bin)) GTEST_SKIP() << bin << " not built";
    tv::testing::TempDir dir;
    auto r = tv::testing::RunProgram({bin, "/TORVALE"}, dir.Root(), {"TVDRIVES=C=" + dir.Root()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Error opening FILEINFO.DAT\n");
    r = tv::testing::RunProgram({bin}, dir.Root(), {"TVDRIVES=C=" + dir.Root()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.substr(0, 20), "THUMBGEN Version 4.0");
}

// Its lines and the system's warnings reach one reader (`THUMBGEN ... >LOG 2>&1`, cron's mail) in
// the order the run wrote them: the warning of an unmapped drive follows the line of the step
// that met it, not the middle of an earlier image's progress.
TEST(ThumbGen, AWarningFollowsTheLinesWrittenBeforeIt) {
    std::string bin = tv::testing::ProgramPath("THUMBGEN");
    if (!std::filesystem::exists(bin)) GTEST_SKIP() << bin << " not built";
    tv::testing::TempDir dir;
    MakeGif("P1.GIF");
    auto r = tv::testing::RunProgram({"/bin/sh", "-c", "exec \"$0\" P1.GIF '/OUT:D:\\X' 2>&1", bin}, dir.Root(),
                                     {"TVDRIVES=C=" + dir.Root()});
    EXPECT_EQ(r.exitCode, 0);
    const size_t done = r.out.find(", done.\nConverting image to D:\\X.GIF\n");
    const size_t warning = r.out.find("Drive D: is not mapped");
    const size_t error = r.out.find("Error creating D:\\X.GIF\n");
    ASSERT_NE(done, std::string::npos) << r.out;
    ASSERT_NE(warning, std::string::npos) << r.out;
    EXPECT_LT(done, warning) << r.out;
    EXPECT_LT(warning, error) << r.out;
}

// A reader of its lines that went away (`THUMBGEN /TORVALE | head -1`) must not end the run
// after the queue was marked and before the sheet was written.
TEST(ThumbGen, AConsoleReaderThatGoesAwayDoesNotStopTheSheet) {
    tv::testing::TempDir dir;
    MakeGif("IMG0.GIF");
    MakeGif("IMG1.GIF");
    dir.WriteFile("FILEINFO.DAT", FileInfo(2));
    const int code = tv::testing::RunWithoutConsoleReader({tv::testing::ProgramPath("THUMBGEN"), "/TORVALE"},
                                                          dir.Root(), {"TVDRIVES=C=" + dir.Root()});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(SheetSize(dir, "THUMB.GIF"), std::make_pair(640, 480));
    EXPECT_EQ(dir.ReadFile("FILEINFO.DAT"), FileInfo(2, {{0, "Y"}, {1, "Y"}}));
}

}  // namespace
}  // namespace tv::thumb
