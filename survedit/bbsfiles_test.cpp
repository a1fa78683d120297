/*
 * Checks what the survey editor reads from a sample home: conferences, security levels, file
 * areas, languages and packers. A test that needs files builds a Home first, then opens or reads
 * them and compares names, numbers and formatted rows. Failures that stop the program go through
 * StopMessage, which installs a halt hook that throws, so the test carries on and reads the
 * message back from the error log.
 */
#include "survedit/bbsfiles.h"

#include <gtest/gtest.h>

#include <string>

#include "common/config.h"
#include "common/errorlog.h"
#include "platform/dosfs.h"
#include "platform/runtime.h"
#include "tools/mkhome/mkhome.h"

namespace tv::survedit {
namespace {

// Carries the exit code out of the halt hook as an exception, which unwinds the code under test
// back to StopMessage instead of ending the test process.
struct Halted {
    int code;
};
void ThrowHalt(int code) { throw Halted{code}; }

// The sample home with its configuration loaded, the current directory.
struct Home : mkhome::TempHome {
    Home() { EXPECT_EQ(mkhome::ReadHomeConfig(home(), board().Config), 0); }
};

// Runs `f`, which must stop the program; returns the error log's last message line.
template <typename F>
std::string StopMessage(F f) {
    rt::SetHaltHook(ThrowHalt);
    // Stays -1 when `f` returns without halting, so the check for exit code 1 fails in that case
    // too.
    int code = -1;
    try {
        f();
    } catch (Halted h) {
        code = h.code;
    }
    rt::SetHaltHook(nullptr);
    EXPECT_EQ(code, 1);
    std::string log;
    dos::ReadWholeFile(ErrorLogName().str(), log);
    // Searched from the end, because earlier stops in the same home may have logged too. With ">>>
    // " at 10 and " <<<" at 30, the message starts at 14 and is 30 - 10 - 4 = 16 characters long.
    size_t at = log.rfind(">>> ");
    return at == std::string::npos ? std::string() : log.substr(at + 4, log.find(" <<<", at) - at - 4);
}

TEST(BbsFiles, ReadsTheSampleHomesDescriptions) {
    Home home;
    BbsFiles files;
    OpenBbsFiles(files);
    ConferenceFile& c = files.conferences;
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Conf().Name, "Main Board");  // conference 0 at open
    EXPECT_EQ(c.ConfIndexNumber(0), 3);      // the index is in name order
    EXPECT_EQ(c.ConfIndexName(0), "Mail Network");
    EXPECT_EQ(c.ConfIndexName(2), "Programming");
    c.ReadConfDesc(2);
    EXPECT_EQ(c.Conf().Name, "Programming");
    EXPECT_EQ(c.Conf().QuesPath, "C:\\BBS\\QUES\\");
    EXPECT_EQ(files.secLevels.Count(), 3u);
    EXPECT_EQ(files.secLevels.SecLevelName(2), "SYSOP");
    EXPECT_EQ(files.fileAreas.Count(), 3);
    CloseBbsFiles(files);

    LanguageList langs = ReadLanguageList();
    ASSERT_TRUE(langs.ok);
    ASSERT_EQ(langs.records.size(), 2u);
    // The match is exact, case included, and a name that is not found gives 0, the same number as
    // the default record with its blank name.
    EXPECT_EQ(LanguageNumberByName(langs.records, "SPANISH"), 1);
    EXPECT_EQ(LanguageNumberByName(langs.records, ""), 0);
    EXPECT_EQ(LanguageNumberByName(langs.records, "spanish"), 0);
    EXPECT_EQ(LanguageNumberByName(langs.records, "KLINGON"), 0);
    EXPECT_EQ(LanguageNameOf(langs.records, 1), "SPANISH");
    EXPECT_EQ(LanguageNameOf(langs.records, 2), "");
    EXPECT_EQ(LanguageRow(langs.records[1]), " SPANISH  - Espanol");
    EXPECT_EQ(LanguageRow(langs.records[0]), "          - English (default)");
    EXPECT_EQ(ConferenceRow(3, "Mail Network"), "     3 - Mail Network");
    EXPECT_EQ(SecLevelRow("SYSOP"), " SYSOP");

    // Unlike the files OpenBbsFiles needs, a missing language file is reported in the result and
    // does not halt; 2 is the DOS code for file not found.
    dos::Delete("LANGDESC.DAT");
    langs = ReadLanguageList();
    EXPECT_FALSE(langs.ok);
    EXPECT_EQ(langs.message, "Unable to open LANGDESC.DAT.  IoError: 2");
    EXPECT_TRUE(langs.records.empty());
}

TEST(BbsFiles, AMissingFileStopsTheProgramWithItsMessage) {
    const struct {
        const char* missing;
        const char* message;
    } cases[] = {
        {"SECLEVEL.DAT", kSecLevelOpenStop},
        {"CONFDESC.UX", "Unable to open CONFDESC.UX.  Run BOARDCFG to repair.  FILE NOT FOUND."},
        {"CONFDESC.DAT", kConfDescOpenStop},
        {"FILEAREA.UX", "Unable to open FILEAREA.UX.  Run BOARDCFG to repair.  FILE NOT FOUND."},
        {"FILEAREA.DAT", kFileAreaOpenStop},
    };
    for (auto c : cases) {
        Home home;
        ASSERT_EQ(dos::Delete(c.missing), 0);
        BbsFiles files;
        EXPECT_EQ(StopMessage([&] { OpenBbsFiles(files); }), c.message) << c.missing;
    }
}

TEST(BbsFiles, AFailedReadLaterStopsTheProgram) {
    Home home;
    BbsFiles files;
    OpenBbsFiles(files);
    // The sample home has three conferences and three security levels, so index 9 lies past the
    // end and the read fails after a successful open.
    EXPECT_EQ(StopMessage([&] { files.conferences.ConfIndexName(9); }),
              "Unable to read CONFDESC index file.  Run BOARDCFG to repair.  DISK READ ERROR.");
    EXPECT_EQ(StopMessage([&] { files.secLevels.SecLevelName(9); }), "Unable to read SECLEVEL.DAT.  DISK READ ERROR.");

    auto f = RecordFile::Open("LANGDESC.DAT");
    ASSERT_TRUE(f);
    // Two records of 85 bytes: offset 85 is the first byte of the second one, where its name's
    // length byte stands.
    EXPECT_EQ(f->Size(), 170u);
    char buf[4];
    f->ReadAt(85, buf, 1);
    EXPECT_EQ(buf[0], 7);  // the length of "SPANISH"
    // Faults just the writes to this file, so the error log, which StopMessage reads, can still be
    // written.
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        return op == dos::Op::Write && path.find("LANGDESC") != std::string::npos ? dos::kWriteFault : 0;
    });
    std::string message = StopMessage([&] { f->WriteBytes("x", 1); });
    dos::SetFaultHook(nullptr);
    EXPECT_EQ(message, "Unable to write LANGDESC.DAT.  DEVICE WRITE FAULT.");
    EXPECT_FALSE(RecordFile::Open(""));
    uint16_t io = 0;
    EXPECT_FALSE(RecordFile::Open("NOSUCH.DAT", &io));
    EXPECT_EQ(io, 2);
}

TEST(BbsFiles, PackerRows) {
    PackerRec packers[10] = {};
    for (auto& p : packers) p.Key = ' ';
    EXPECT_TRUE(PackerRows(packers).empty());  // the caller says kNoPackersMessage

    packers[0].Key = 'Z';
    packers[0].Description = "ZIP archives with a description longer than it fits";
    packers[1].Key = 'A';
    packers[1].Description = "ARJ";
    packers[2].Key = 'L';
    packers[2].Description = "LHA";
    packers[4].Key = 'R';  // after the first blank: not defined
    auto rows = PackerRows(packers);
    // Three packers before the blank key in slot 3, then ASK and ALL: 3 + 2 rows.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "Z - ZIP archives with a descriptio");  // the description holds 30
    EXPECT_EQ(rows[1], "A - ARJ");
    EXPECT_EQ(rows[3], "ASK");
    EXPECT_EQ(rows[4], "ALL");
    EXPECT_EQ(PackerRowValue(packers, 1), "A");
    EXPECT_EQ(PackerRowValue(packers, 3), std::string(1, kPackerAsk));
    EXPECT_EQ(PackerRowValue(packers, 4), std::string(1, kPackerAll));

    // With all ten slots filled there is no blank to stop at, so the end of the array ends the
    // list: 10 + 2 rows.
    for (int i = 0; i < 10; ++i) packers[i].Key = char('A' + i);
    EXPECT_EQ(PackerRows(packers).size(), 12u);

    // A key of 0 is no letter either (a table never filled in): no row "\0 - ", whose value
    // would be the one of "ASK".
    packers[3].Key = 0;
    EXPECT_EQ(PackerRows(packers).size(), 5u);
    PackerRec zeroed[10] = {};
    EXPECT_TRUE(PackerRows(zeroed).empty());
}

}  // namespace
}  // namespace tv::survedit
