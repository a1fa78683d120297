/*
 * Runs the tvdump program on sample data and checks the exit codes and printed text of its files
 * and qx subcommands. Each test builds its own TempHome and passes a TVDRIVES setting that maps
 * drive C to that home's root, so the tests share no files. The second test also damages the index
 * it has just checked, so its checks of the intact file must come first.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/mkhome/mkhome.h"
#include "tools/testing/temp_dir.h"

namespace {

using tv::testing::ProgramPath;
using tv::testing::RunProgram;

TEST(TvDumpFiles, ShowsTheSampleFilesInAreaAndNameOrder) {
    tv::mkhome::TempHome home;
    const std::string env = "TVDRIVES=C=" + home.Root();
    auto r = RunProgram({ProgramPath("tvdump"), "files", "FILEDB\\ALLFILES"}, home.HomeLinux(), {env});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(": 4 files, sections of 316 bytes\n"), std::string::npos) << r.out;
    // LIST95.ZIP is record 5 and PKZ204G.EXE record 4, yet LIST95 must be printed first. That
    // shows the order comes from the key and not from record numbers. The 387 bytes of PKZ204G
    // also exceed one 316-byte section, so a record spanning sections is read.
    const size_t chess = r.out.find("  area 2 \"CHESS21.ZIP\" (record 1, 310 bytes):\n"),
                 tetris = r.out.find("  area 2 \"TETRIS.ZIP\""), list = r.out.find("  area 3 \"LIST95.ZIP\""),
                 pkz = r.out.find("  area 3 \"PKZ204G.EXE\" (record 4, 387 bytes):\n");
    // Checked before the comparisons because npos is the largest size_t: a missing last entry
    // would otherwise still satisfy EXPECT_LT.
    for (size_t at : {chess, tetris, list, pkz}) ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_LT(chess, tetris);
    EXPECT_LT(tetris, list);
    EXPECT_LT(list, pkz);
    EXPECT_NE(r.out.find("    Uploader: \"Sam Sysop\" (user 1)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    Keywords: \"CHESS\" \"TWO\" \"PLAYERS\" \"COMPUTER\" \"OPPONENT\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    ExtDesc: \"Compresses and extracts ZIP archives\"\n"), std::string::npos) << r.out;

    // The user database opens as a database, so this reaches the check of record length and key
    // count and not the one for a failed open.
    r = RunProgram({ProgramPath("tvdump"), "files", "USERS\\ALLUSERS"}, home.HomeLinux(), {env});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("not a file database (records of 733 bytes, 6 keys)"), std::string::npos) << r.out;
}

TEST(TvDumpQx, ListsTheWordsOfTheSampleFilesAndFindsFaults) {
    tv::mkhome::TempHome home;
    const std::string env = "TVDRIVES=C=" + home.Root();
    auto r = RunProgram({ProgramPath("tvdump"), "qx", "FILEDB\\ALLFILES.QX"}, home.HomeLinux(), {env});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("35 words, 2 list elements, sound\n"), std::string::npos) << r.out;
    // CHESS21.ZIP is record 1, TETRIS.ZIP 2, PKZ204G.EXE 4 (two sections with its extended
    // description), LIST95.ZIP 5; newest first.
    EXPECT_NE(r.out.find(" CHESS21.ZIP: 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" FILE: 5 4\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" SYSOP: 4\n"), std::string::npos) << r.out;  // the sysop as uploader, by name
    // The extended description of PKZ204G.EXE contains the word ZIP, so a line for it would appear
    // here if that text were indexed.
    EXPECT_EQ(r.out.find(" ZIP:"), std::string::npos) << r.out;         // extended descriptions are not indexed

    std::string qx = home.ReadFile("BBS/FILEDB/ALLFILES.QX");
    // Makes sure that the file extends past the first 16384 bytes before a byte at offset 16400 is
    // changed.
    ASSERT_GT(qx.size(), 16384u);
    qx[16384 + 16] = char(0xF3);  // the first node shares 15 characters with a parent it has not
    home.WriteFile("BBS/FILEDB/ALLFILES.QX", qx);
    r = RunProgram({ProgramPath("tvdump"), "qx", "FILEDB\\ALLFILES.QX"}, home.HomeLinux(), {env});
    // A fault turns the exit code to 1, but the dump still runs to its summary and lists the
    // fault.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("1 faults\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  fault: bucket "), std::string::npos) << r.out;

    // A file that does not exist gives the same exit code as a faulty one.
    r = RunProgram({ProgramPath("tvdump"), "qx", "FILEDB\\NONE.QX"}, home.HomeLinux(), {env});
    EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
