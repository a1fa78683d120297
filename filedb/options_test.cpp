/*
 * Checks the slot defaults byte by byte and the command line parser case by case. The first test
 * fills a slot with a marker value before the reset, so that bytes the reset leaves alone can be
 * told from those it sets. The second runs a table: each row gives the parameters, the two
 * expected run flags and an optional function that looks at the slot and the result.
 */
#include "filedb/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/testing/temp_dir.h"

namespace tv::filedb {
namespace {

TEST(FileOptions, DefaultsAsTheSlotsStoreThem) {
    FileOptionsRec s;
    // 0xEE isn't a default of any field checked here, so finding it afterwards shows that the
    // field was left alone.
    std::memset(&s, 0xEE, sizeof s);
    ResetOptions(s);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&s);
    EXPECT_EQ(b[0], 1);        // Add
    EXPECT_EQ(b[1], 0);        // no description file
    EXPECT_EQ(b[67], 0);       // no stored path
    // The area number is put together from two bytes, low byte first, so the stored order is
    // checked too.
    EXPECT_EQ(b[134] | b[135] << 8, 1);
    EXPECT_EQ(b[136], 0xEE);   // the area name is kept
    EXPECT_EQ(b[167], 0);      // no uploader
    EXPECT_EQ(b[200], 0xEE);   // the prompt flag is kept
    // The last 13 of the 214 bytes: four column words (1, 12, 36, 77), the four bytes of Unused209
    // starting with 1, and InUse as 0.
    const uint8_t tail[] = {1, 0, 12, 0, 36, 0, 77, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(b + 201, tail, sizeof tail), 0);
    for (int off : {66, 132, 133, 193, 194, 195, 196, 197, 198, 199}) EXPECT_EQ(b[off], 0) << off;

    // This time the slot starts from zero with three fields set, since ClearOptions has to keep
    // the two flags but replace the uploader.
    std::memset(&s, 0, sizeof s);
    s.AreaAfterDesc = 1;
    s.GenKeywords = 1;
    s.Uploader = "SOMEONE";
    ClearOptions(s, "  Sam Sysop ");
    EXPECT_EQ(s.AreaAfterDesc, 1);
    EXPECT_EQ(s.GenKeywords, 1);
    EXPECT_EQ(s.Uploader.str(), "SAM SYSOP");
    EXPECT_EQ(s.NameEnd, 12);
}

TEST(FileCommandLine, EverySwitch) {
    testing::TempDir dir;
    // The file has to exist before parsing, because /D selects descriptions from the file only
    // when it finds the name.
    dir.WriteFile("FILES.BBS", "x");
    struct Case {
        std::vector<std::string> args;
        bool interactive, usage;
        // A plain function pointer, which the lambdas convert to because they capture nothing;
        // null means that the two flags are all there is to check.
        void (*check)(const FileOptionsRec&, const FileCommandLine&);
    };
    const Case cases[] = {
        {{}, true, false, [](const FileOptionsRec& s, const FileCommandLine&) { EXPECT_EQ(s.InUse, 0); }},
        {{"/M"}, true, true, [](const FileOptionsRec&, const FileCommandLine& c) { EXPECT_TRUE(c.mono); }},
        {{"/F:5", "/D:FILES.BBS"}, false, false,
         [](const FileOptionsRec& s, const FileCommandLine&) {
             EXPECT_EQ(s.FileArea, 5);
             EXPECT_EQ(s.DescFile.str(), "FILES.BBS");
             EXPECT_EQ(s.DescType, kDescFromFile);
             EXPECT_EQ(s.InUse, 1);
             EXPECT_EQ(s.ProcessType, kProcessAdd);
         }},
        {{"/F:5", "/D:none.bbs"}, false, false,
         [](const FileOptionsRec& s, const FileCommandLine&) {
             // Parameters are put into capitals before they are stored, and a name that isn't
             // found is still kept.
             EXPECT_EQ(s.DescFile.str(), "NONE.BBS");
             EXPECT_EQ(s.DescType, kDescNone);
         }},
        {{"/N:file_keeper", "/F:1"}, false, false,
         [](const FileOptionsRec& s, const FileCommandLine&) { EXPECT_EQ(s.Uploader.str(), "FILE KEEPER"); }},
        {{"/N:" + std::string(40, 'a'), "/F:1"}, false, false,
         [](const FileOptionsRec& s, const FileCommandLine&) { EXPECT_EQ(s.Uploader.str(), std::string(25, 'A')); }},
        {{"/P:1;12;30;75", "/F:1"}, false, false,
         [](const FileOptionsRec& s, const FileCommandLine&) {
             EXPECT_EQ(s.NameStart, 1);
             EXPECT_EQ(s.NameEnd, 12);
             EXPECT_EQ(s.DescStart, 30);
             EXPECT_EQ(s.DescEnd, 75);
         }},
        {{"/P:2,13", "/F:1"}, false, false,
         [](const FileOptionsRec& s, const FileCommandLine&) {
             EXPECT_EQ(s.NameStart, 2);
             EXPECT_EQ(s.NameEnd, 13);
             // Only two numbers were given; the missing ones become 0 and don't fall back to the
             // defaults 36 and 77.
             EXPECT_EQ(s.DescStart, 0);
             EXPECT_EQ(s.DescEnd, 0);
         }},
        {{"/F:12a34"}, false, false, [](const FileOptionsRec& s, const FileCommandLine&) { EXPECT_EQ(s.FileArea, 1234); }},
        {{"/F:123456"}, false, false, [](const FileOptionsRec& s, const FileCommandLine&) { EXPECT_EQ(s.FileArea, 12345); }},
        {{"/F:65538"}, false, false,
         [](const FileOptionsRec& s, const FileCommandLine& c) {
             EXPECT_EQ(s.FileArea, 0);  // not area 2
             EXPECT_EQ(c.area, 65538);
         }},
        {{"  -f:3  "}, false, false, [](const FileOptionsRec& s, const FileCommandLine&) { EXPECT_EQ(s.FileArea, 3); }},
        {{"/A:UPDATE", "/F:1"}, false, false,
         [](const FileOptionsRec& s, const FileCommandLine&) { EXPECT_EQ(s.ProcessType, kProcessUpdate); }},
        {{"/A:U", "/A:add", "/F:1"}, false, false,
         [](const FileOptionsRec& s, const FileCommandLine&) { EXPECT_EQ(s.ProcessType, kProcessAdd); }},
        {{"/A:X", "/F:1"}, false, true, [](const FileOptionsRec&, const FileCommandLine& c) { EXPECT_EQ(c.bad, "/A:X"); }},
        {{"/Q", "/F:1"}, false, true, [](const FileOptionsRec&, const FileCommandLine& c) { EXPECT_EQ(c.bad, "/Q"); }},
        {{"/?"}, true, true, nullptr},
        {{"/H", "/F:1"}, false, true, nullptr},
        {{"FOO"}, true, true, nullptr},  // ignored, but no /F
        {{"FOO", "/F:2"}, false, false, nullptr},
        {{"/E", "/G", "/I", "/J", "/O", "/R", "/T", "/U", "/F:2", "/S:c:\\files\\new\\"}, false, false,
         [](const FileOptionsRec& s, const FileCommandLine&) {
             // Each flag is 1 when set, so a sum of 8 means that all eight switches took effect.
             EXPECT_EQ(s.ExtDesc + s.GenKeywords + s.KeepDownloads + s.AreaAfterDesc + s.MarkOffline + s.CdRom +
                           s.UseToday + s.ScanSubdirs,
                       8);
             EXPECT_EQ(s.StoredPath.str(), "C:\\FILES\\NEW\\");
             // /S names the path but doesn't turn on its use by the update pass.
             EXPECT_EQ(s.UpdateStoredPath, 0);
         }},
        {{"/M", "/C", "/K", "/5", "/F:1"}, false, false,
         [](const FileOptionsRec&, const FileCommandLine& c) { EXPECT_TRUE(c.mono && c.colour && c.noMouse && c.tall); }},
        {{"/M", "/K", "/5"}, true, true, nullptr},  // display switches alone leave the slot unused
    };
    for (const Case& c : cases) {
        // Each row gets a new slot, so one row's switches can't carry over to the next.
        FileOptionsRec s{};
        ResetOptions(s);
        FileCommandLine cmd = ParseCommandLine(c.args, s);
        // The joined parameters name the row in a failure message.
        std::string what;
        for (const auto& a : c.args) what += a + " ";
        EXPECT_EQ(cmd.interactive, c.interactive) << what;
        EXPECT_EQ(cmd.usage, c.usage) << what;
        if (c.check) {
            SCOPED_TRACE(what);
            c.check(s, cmd);
        }
    }
}

}  // namespace
}  // namespace tv::filedb
