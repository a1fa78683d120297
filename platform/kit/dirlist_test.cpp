/*
 * Checks the directory list and its path functions against a small real directory tree that the
 * tests see as drive C:. A test first builds the tree, then the kit's test screen where a list is
 * needed, then the list, which is given its window before its first read. After that it reads with
 * different masks and attributes and compares the names, the directory and the highlight. The last
 * test calls the path functions directly and so does without a screen.
 */
#include "platform/kit/dirlist.h"

#include <utime.h>

#include <ctime>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/kit/script.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/timezone.h"

using namespace tv;
using namespace tv::kit;
using tv::testing::TempDir;

namespace {

// C:\ holds README.TXT, A.DAT, b.dat, a long name that DOS cannot list, and the folders SUB
// (with X.DAT and DEEP) and alpha.
struct Folder {
    TempDir t;
    Folder() {
        // The size test counts on these 1234 bytes.
        t.WriteFile("README.TXT", std::string(1234, 'r'));
        t.WriteFile("A.DAT", "0123456789");
        t.WriteFile("b.dat", "b");
        t.WriteFile("longfilename.text", "not 8.3");
        t.WriteFile("SUB/X.DAT", "x");
        t.WriteFile("SUB/DEEP/Y.DAT", "y");
        // The file only brings the folder into being. Its lower-case name must come out as ALPHA
        // and sort before SUB.
        t.WriteFile("alpha/.keep", "");
    }
};

// Joins the names with blanks in list order, so one comparison checks both content and order.
// Items count from 1, and an empty list gives "".
std::string Names(const DirList& l) {
    std::string s;
    for (uint32_t i = 1; i <= l.EntryCount(); ++i) s += (s.empty() ? "" : " ") + l.Entry(i).name;
    return s;
}

}  // namespace

TEST(DirList, DirectoriesFirstThenFilesByMaskWithTheParentBelowTheRoot) {
    Folder f;
    KitTest kit;
    DirList l;
    ASSERT_EQ(l.Init(10, 5, 35, 15, DefaultColors()), kErrNone);
    const struct { const char* spec; uint8_t attr; const char* dir; const char* names; } cases[] = {
        {"*.*", 0x10, "C:\\", "ALPHA SUB A.DAT B.DAT README.TXT"},  // no ".." at a drive's root
        {"", 0x00, "C:\\", "A.DAT B.DAT README.TXT"},
        {"*.DAT", 0x10, "C:\\", "ALPHA SUB A.DAT B.DAT"},           // folders whatever the mask
        {"?.dat", 0x00, "C:\\", "A.DAT B.DAT"},
        {"C:\\SUB\\*.*", 0x10, "C:\\SUB\\", ".. DEEP X.DAT"},
        {"sub\\", 0x10, "C:\\SUB\\", ".. DEEP X.DAT"},
        {"C:\\SUB\\DEEP\\..\\*.*", 0x00, "C:\\SUB\\", "X.DAT"},
        {"SUB\\*.TXT", 0x00, "C:\\SUB\\", ""},
    };
    for (auto c : cases) {
        ASSERT_EQ(l.Read(c.spec, c.attr), 0) << c.spec;
        EXPECT_EQ(l.Directory(), c.dir) << c.spec;
        EXPECT_EQ(Names(l), c.names) << c.spec;
        EXPECT_EQ(l.Empty(), std::string(c.names).empty()) << c.spec;
    }
    // Back at the root the items are ALPHA 1, SUB 2, A.DAT 3, B.DAT 4 and README.TXT 5; the item
    // numbers below rest on this order.
    ASSERT_EQ(l.Read("*.*", 0x10), 0);
    EXPECT_EQ(l.Mask(), "*.*");
    // The blank in front and the backslash after a folder belong to the drawn row; the entry's own
    // name is plain "SUB".
    EXPECT_EQ(l.ItemString(2), " SUB\\");
    EXPECT_EQ(l.ItemString(5), " README.TXT");
    EXPECT_EQ(l.FullName(l.Entry(3)), "C:\\A.DAT");
}

TEST(DirList, EntriesKeepTheirSizeAndTheirOwnTimeInLocalTime) {
    Folder f;
    KitTest kit;
    struct tm when = {};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024.
    when.tm_year = 124, when.tm_mon = 2, when.tm_mday = 1, when.tm_hour = 23, when.tm_min = 5, when.tm_sec = 8;
    // timegm takes the fields as UTC whatever the zone, so the file has the same instant in all
    // three passes.
    utimbuf times{timegm(&when), timegm(&when)};  // 1 March 2024, 23:05:08 UTC
    ASSERT_EQ(utime(f.t.Linux("README.TXT").c_str(), &times), 0);
    // In TZ strings the sign is what must be added to reach UTC. EST5 turns 23:05:08 into
    // 18:05:08; JST-9 gives 32:05:08, which is 08:05:08 on the next day.
    const struct { const char* tz; int32_t day; int32_t seconds; } zones[] = {
        {"UTC", DayNumberOf(2024, 3, 1), 23 * 3600 + 5 * 60 + 8},
        {"EST5", DayNumberOf(2024, 3, 1), 18 * 3600 + 5 * 60 + 8},
        {"JST-9", DayNumberOf(2024, 3, 2), 8 * 3600 + 5 * 60 + 8},
    };
    for (auto z : zones) {
        // The zone has to be in force before the read, which fills in the entries' local day and
        // time.
        tv::testing::ScopedTimeZone zone(z.tz);
        DirList l;
        ASSERT_EQ(l.Init(10, 5, 35, 15, DefaultColors()), kErrNone);
        ASSERT_EQ(l.Read("*.*", 0x10), 0);
        ASSERT_TRUE(l.SelectByName("readme.txt"));
        const DirEntry* e = l.Current();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->size, 1234u);
        EXPECT_FALSE(e->IsDir());
        EXPECT_EQ(e->day, z.day) << z.tz;
        EXPECT_EQ(e->seconds, z.seconds) << z.tz;
        ASSERT_TRUE(l.SelectByName("SUB"));
        EXPECT_TRUE(l.Current()->IsDir());
    }
}

TEST(DirList, EnteringADirectoryReadsItAgainAndTheHooksSeeTheReadsAndMoves) {
    Folder f;
    KitTest kit;
    DirList l;
    ASSERT_EQ(l.Init(10, 5, 35, 15, DefaultColors()), kErrNone);
    std::string reads;
    int moves = 0;
    // The closing call adds the directory, so the log also proves that the list already holds the
    // new one when the hook gets false.
    l.onReading = [&](DirList& d, bool on) { reads += on ? "[" : d.Directory() + "]"; };
    l.onMove = [&](PickList&) { ++moves; };
    ASSERT_EQ(l.Read("*.DAT", 0x10), 0);
    EXPECT_EQ(reads, "[C:\\]");
    l.Draw();
    // typing searches, Enter on a folder enters it, on a file it ends the list
    PushKeys("s<Enter>x<Enter>");
    // "s" finds SUB and Enter reads it, giving "..", DEEP and X.DAT; "x" then finds the file, and
    // the second Enter ends the list.
    EXPECT_EQ(l.Process(), ccSelect);
    EXPECT_EQ(l.Directory(), "C:\\SUB\\");
    EXPECT_EQ(l.Mask(), "*.DAT");
    ASSERT_NE(l.Current(), nullptr);
    EXPECT_EQ(l.Current()->name, "X.DAT");
    EXPECT_EQ(reads, "[C:\\][C:\\SUB\\]");
    // Both searched letters move the highlight; the exact number of calls is left open.
    EXPECT_GE(moves, 2);
    EXPECT_TRUE(KitTest::Shows(" X.DAT"));
    // back up: the folder just left is highlighted
    ASSERT_TRUE(l.SelectByName(".."));
    ASSERT_EQ(l.EnterDirectory(), 0);
    EXPECT_EQ(l.Directory(), "C:\\");
    EXPECT_EQ(l.Current()->name, "SUB");
    // a file is not entered
    ASSERT_TRUE(l.SelectByName("A.DAT"));
    EXPECT_NE(l.EnterDirectory(), 0);
    EXPECT_EQ(l.Directory(), "C:\\");
}

TEST(DirList, AnEmptyListAFailedReadAndTheMemoryLimit) {
    Folder f;
    KitTest kit;
    DirList l;
    ASSERT_EQ(l.Init(10, 5, 35, 15, DefaultColors()), kErrNone);
    // Without the directory bit no folders are added, so a mask that matches nothing gives an
    // empty list, and that is a success, not an error.
    ASSERT_EQ(l.Read("*.ZZZ", 0), 0);
    l.Draw();
    EXPECT_TRUE(l.Empty());
    EXPECT_EQ(l.Current(), nullptr);
    // The window starts at column 10 of screen row 5; the eight characters from offset 9 are the
    // start of its first row.
    EXPECT_EQ(KitTest::Row(5).substr(9, 8), " (empty)");
    // a folder or a drive that is not there leaves the list as it was
    EXPECT_EQ(l.Read("NOPE\\*.*", 0x10), 3);
    EXPECT_EQ(l.Read("Q:\\*.*", 0x10), 15);
    EXPECT_EQ(l.Directory(), "C:\\");
    EXPECT_EQ(l.Mask(), "*.ZZZ");
    EXPECT_TRUE(l.Empty());
    // entries stop at the memory given to them
    l.SetMemoryLimit(2 * sizeof(DirEntry) + 7);  // ALPHA, but not SUB as well
    ASSERT_EQ(l.Read("*.*", 0x10), 0);
    EXPECT_TRUE(l.Truncated());
    EXPECT_EQ(Names(l), "ALPHA");
    // The limit counts from the next read on, which also clears the truncated mark.
    l.SetMemoryLimit(0);
    ASSERT_EQ(l.Read("*.*", 0x10), 0);
    EXPECT_FALSE(l.Truncated());
    EXPECT_EQ(l.EntryCount(), 5u);
}

TEST(DirList, PathPartsAndDirectoriesInFull) {
    Folder f;
    const struct { const char* path; const char* dir; const char* name; } parts[] = {
        {"C:\\BBS\\*.DAT", "C:\\BBS\\", "*.DAT"}, {"QUES*.DAT", "", "QUES*.DAT"}, {"C:X.DAT", "C:", "X.DAT"},
        {"/srv/bbs/x", "/srv/bbs/", "x"}, {"C:\\", "C:\\", ""},
    };
    for (auto p : parts) {
        EXPECT_EQ(DirectoryPart(p.path), p.dir) << p.path;
        EXPECT_EQ(NamePart(p.path), p.name) << p.path;
    }
    // A directory without a final separator gets one. README.TXT exists but is a file, so it fails
    // with 3 like a missing folder.
    const struct { const char* dir; uint16_t err; const char* full; } dirs[] = {
        {"", 0, "C:\\"}, {"sub", 0, "C:\\SUB\\"}, {"c:\\sub\\deep\\", 0, "C:\\SUB\\DEEP\\"},
        {"C:\\SUB\\DEEP\\..\\..\\ALPHA", 0, "C:\\ALPHA\\"}, {"C:", 0, "C:\\"}, {"C:\\", 0, "C:\\"},
        {"C:\\README.TXT", 3, ""}, {"C:\\NOPE\\", 3, ""}, {"Q:\\", 15, ""},
    };
    for (auto d : dirs) {
        // A fresh string for each row, so the failing rows show that nothing is put into it.
        std::string full;
        EXPECT_EQ(FullDirectory(d.dir, full), d.err) << d.dir;
        EXPECT_EQ(full, d.full) << d.dir;
    }
    // beside its case twin a folder keeps its own case, so that the name leads back to it
    f.t.WriteFile("SUB/deep/Z.DAT", "z");
    // SUB now holds both "deep" and "DEEP"; upper-casing the path would make the two the same.
    for (const char* twin : {"C:\\SUB\\deep\\", "C:\\SUB\\DEEP\\"}) {
        std::string full;
        EXPECT_EQ(FullDirectory(twin, full), 0) << twin;
        EXPECT_EQ(full, twin);
    }
}
