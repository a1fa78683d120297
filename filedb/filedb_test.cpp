/*
 * Checks adding, rewriting and finding file records, and the word index kept beside them. The
 * fixture gives each test a new, empty database in a temporary home and collects warnings and
 * fatal reports in two lists. Tests change records through db, then look at the result from
 * outside: the stored bytes, the keys, and the index file as the checker reads it. A fatal report
 * fails the test at teardown, while warnings are left for the test to judge. The last test covers
 * how a typed uploader becomes a user's name and number.
 */
#include "filedb/filedb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/typedfile.h"
#include "filedb/filelog.h"
#include "filedb/words.h"
#include "isam/engine.h"
#include "isam/varrec.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"
#include "tools/qxcheck/qxcheck.h"

namespace tv::filedb {
namespace {

// Filled by the two report hooks and emptied in SetUp, since they outlive a single test.
std::vector<std::string> g_warnings, g_fatal;
void RecordWarning(std::string_view text, int) { g_warnings.emplace_back(text); }
void RecordFatal(std::string_view text, int code) { g_fatal.push_back(std::string(text) + " " + std::to_string(code)); }

// Starts from a zero-filled record, so tests can compare all its bytes. The date is 1 March 2024
// at midnight.
FileDataRec File(const char* name, uint16_t area, const char* desc = "") {
    FileDataRec r{};
    r.Name = name;
    r.Area = area;
    r.Size = 1000;
    r.FileDate = StampFromDos(0x58610000);
    r.UploadDate = r.FileDate;
    r.ShortDesc = desc;
    return r;
}

class FileDbTest : public ::testing::Test {
protected:
    // The engine is started and the report hooks are set before db.Init, so a failure while
    // opening is recorded too.
    void SetUp() override {
        isam::IsamUnitInit();
        ASSERT_EQ(mkhome::ReadHomeConfig(home.home(), board().Config), 0);
        ASSERT_GT(isam::BTInitIsam(board().Config.NetworkType, isam::kBufferHeapLimited), 0);
        g_warnings.clear();
        g_fatal.clear();
        SetDbWarningReport(RecordWarning);
        SetFatalReport(RecordFatal);
        // The sample home's files are for the tools; these tests start from nothing.
        for (const char* f : {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.QX"}) dos::Delete(home.Dos("FILEDB\\") + f);
        ASSERT_TRUE(db.Init()) << isam::engine().IsamError;
    }
    // The database is closed while the hooks are still set, so a fatal report from closing also
    // reaches the check at the end.
    void TearDown() override {
        db.Done();
        SetDbWarningReport(nullptr);
        SetFatalReport(nullptr);
        isam::IsamUnitInit();
        EXPECT_TRUE(g_fatal.empty()) << g_fatal[0];
    }
    // Reads the index from disk while the database stays open, so tests see what has really been
    // written. Its checks don't stop the test, and the report is returned even if it has faults.
    qxcheck::QxReport Index() {
        qxcheck::QxReport r;
        std::string error;
        EXPECT_TRUE(qxcheck::CheckQxFile(home.Dos("FILEDB\\ALLFILES.QX"), r, error)) << error;
        EXPECT_TRUE(r.Sound()) << r.faults[0];
        return r;
    }
    // The record as the data file holds it.
    std::string Stored(int32_t ref) {
        // The buffer is larger than the 1511-byte record, so a record stored too long would show
        // in its length and not be cut to fit.
        std::string buf(2000, '\0');
        uint16_t len = 0;
        isam::GetVarRec(db.Fileblock(), ref, buf.data(), len, uint16_t(buf.size()));
        EXPECT_TRUE(isam::engine().IsamSucceeded);
        return buf.substr(0, len);
    }
    // Returns 0 when the file isn't found, so tests can compare the result with a reference
    // directly.
    int32_t Find(const char* name, uint16_t area) {
        int32_t ref = 0;
        return db.FindKey(kFileKeyNameArea, ref, NameAreaKey(name, area)) ? ref : 0;
    }

    // Declared before db, so db is destroyed first, while the directory with its files still
    // exists.
    mkhome::TempHome home;
    FileDB db;
};

TEST_F(FileDbTest, ANewDatabaseAndIndexAreMadeBesideEachOther) {
    EXPECT_TRUE(FileDatabaseOpen());
    EXPECT_TRUE(home.Exists("BBS/FILEDB/ALLFILES.DAT"));
    EXPECT_TRUE(home.Exists("BBS/FILEDB/ALLFILES.IX"));
    // A new index is 16384 zero bytes, with no words in it.
    EXPECT_EQ(home.ReadFile("BBS/FILEDB/ALLFILES.QX"), std::string(16384, '\0'));
    EXPECT_EQ(db.Fileblock()->RecLen(), kFileDbSection);
    EXPECT_EQ(db.NumKeys(), kFileKeys);
    db.Done();
    EXPECT_FALSE(FileDatabaseOpen());

    // Without the index the database is closed again: nothing stays open or locked.
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        return op == dos::Op::Open && path.ends_with("ALLFILES.QX") ? dos::kAccessDenied : 0;
    });
    EXPECT_FALSE(db.Init());
    dos::SetFaultHook({});
    // The error of the refused open must survive the closing of the database, or the caller
    // couldn't tell why Init failed.
    EXPECT_EQ(isam::engine().IsamError, isam::kErrAccess);
    EXPECT_EQ(db.Fileblock(), nullptr);
    EXPECT_FALSE(FileDatabaseOpen());
    // Opening again shows that the failed try left nothing in the way, and gives TearDown an open
    // database.
    ASSERT_TRUE(db.Init());
}

TEST_F(FileDbTest, RecordsAreStoredWithTheirOwnLength) {
    FileDataRec small = File("SMALL.ZIP", 5, "No extended description");
    FileDataRec big = File("BIG.ZIP", 5, "A long one");
    std::string ext;
    while (ext.size() < 1200) ext += "line of text " + std::to_string(ext.size()) + "\r";
    // The loop can run past 1200 bytes. The cut gives exactly the longest description SetExtDesc
    // accepts.
    ext.resize(1200);
    ASSERT_TRUE(SetExtDesc(big, ext));
    int32_t a = 0, b = 0;
    ASSERT_TRUE(db.AddRecord(a, &small));
    ASSERT_TRUE(db.AddRecord(b, &big));
    // Without an extended description just the 310 fixed bytes are stored. The big record takes
    // 310 + 1200 = 1510, one byte less than the structure.
    EXPECT_EQ(Stored(a), std::string(reinterpret_cast<const char*>(&small), 310));
    EXPECT_EQ(Stored(b), std::string(reinterpret_cast<const char*>(&big), 1510));
    // Bytes 0-3, 21-35 and 160-161 are zero.
    const std::string s = Stored(b);
    EXPECT_EQ(s.substr(0, 4), std::string(4, '\0'));
    EXPECT_EQ(s.substr(21, 15), std::string(15, '\0'));
    EXPECT_EQ(s.substr(160, 2), std::string(2, '\0'));

    FileDataRec back;
    // The 55h filling shows up any byte that GetRec fails to set.
    std::memset(&back, 0x55, sizeof back);
    db.GetRec(b, &back);
    EXPECT_EQ(std::memcmp(&back, &big, sizeof back), 0);
    // The buffer still holds the 1200 description bytes of the big record, so anything left over
    // from them would make the comparison fail.
    db.GetRec(a, &back);  // the rest of the buffer is zero-filled
    EXPECT_EQ(std::memcmp(&back, &small, sizeof back), 0);
}

// The description, the keywords and the extended description repeat the same words on purpose.
// Each must still lead to a record once.
TEST_F(FileDbTest, AFileIsOncePerAreaAndItsWordsGoIntoTheIndex) {
    FileDataRec r = File("FILE.ZIP", 5, "The best utility");
    r.Uploader = "Ann Marie Lee";
    r.UploaderNumber = 7;
    GenerateKeywords(r.ShortDesc.view(), r);
    ASSERT_TRUE(SetExtDesc(r, "The best utility\rWith extras\r"));
    int32_t first = 0, second = 0, dup = 0;
    ASSERT_TRUE(db.AddRecord(first, &r));
    r.Area = 6;
    ASSERT_TRUE(db.AddRecord(second, &r));
    EXPECT_FALSE(db.AddRecord(dup, &r));  // the same name in the same area
    EXPECT_EQ(db.KeyCount(kFileKeyAreaName), 2);
    // The lower-case name is found because NameAreaKey turns it into upper case.
    EXPECT_EQ(Find("file.zip", 5), first);
    EXPECT_EQ(Find("FILE.ZIP", 6), second);
    EXPECT_EQ(Find("FILE.ZIP", 7), 0);

    auto index = Index();
    // The index lists the record added last first.
    const std::vector<int32_t> both = {second, first};
    for (const char* w : {"FILE.ZIP", "ANN", "MARIE", "LEE", "THE", "BEST", "UTILITY"})
        EXPECT_EQ(index.RecordsOf(w), both) << w;
    EXPECT_TRUE(index.RecordsOf("EXTRAS").empty());  // extended descriptions only with the option
    // The name gives one word, the uploader three and the description three. WITH and EXTRAS occur
    // only in the extended description and are missing.
    EXPECT_EQ(index.words.size(), 7u);

    // The option is switched on while the database is open and applies from the next add. The
    // records already stored are not indexed again.
    board().Config.OptionFlags = kOptExtDescKeywords;
    r = File("MORE.ZIP", 5);
    ASSERT_TRUE(SetExtDesc(r, "With extras\r"));
    int32_t third = 0;
    ASSERT_TRUE(db.AddRecord(third, &r));
    EXPECT_EQ(Index().RecordsOf("EXTRAS"), std::vector<int32_t>{third});
    std::vector<int32_t> recs;
    // The word is given in lower case but is stored as UTILITY, so Find must not depend on case.
    EXPECT_EQ(db.QuickIndex().Find("utility", recs), QxResult::Done);
    EXPECT_EQ(recs, both);
}

// The new description keeps ARCHIVE and TOOL and adds FOR, ZIP and FILES. Only the added ones may
// go into the index, or a record would be listed twice under a word.
TEST_F(FileDbTest, ARewrittenRecordAddsOnlyTheWordsItDidNotHold) {
    FileDataRec old = File("FILE.ZIP", 5, "Archive tool");
    old.Uploader = "Bob Keller";
    int32_t ref = 0;
    ASSERT_TRUE(db.AddRecord(ref, &old));
    const uint32_t before = Index().size;

    FileDataRec neu = old;
    neu.ShortDesc = "Archive tool for ZIP files";  // ZIP is inside FILE.ZIP, but no word of it
    neu.Downloads = 3;
    neu.FileDate = StampFromDos(0x58620000);
    FileDataRec found = File("FILE.ZIP", 5);  // only the primary key is needed to find it
    ASSERT_TRUE(db.RewriteRecord(&found, &neu));
    // RewriteRecord fills its first argument with the record as it was before the change, so
    // Downloads is still 0 here.
    EXPECT_EQ(std::memcmp(&found, &old, sizeof old), 0);  // the stored record, read back

    auto index = Index();
    EXPECT_EQ(index.RecordsOf("ZIP"), std::vector<int32_t>{ref});
    EXPECT_EQ(index.RecordsOf("FILES"), std::vector<int32_t>{ref});
    EXPECT_EQ(index.RecordsOf("ARCHIVE"), std::vector<int32_t>{ref});  // not added twice
    EXPECT_EQ(index.elements, 0u);
    EXPECT_GT(index.size, before);
    FileDataRec back;
    db.GetRec(ref, &back);
    EXPECT_EQ(back.Downloads, 3);
    // The keys that changed follow the record: key 3 holds the new date.
    int32_t r3 = 0;
    EXPECT_TRUE(db.FindKey(kFileKeyAreaDate, r3, FileKey(neu, kFileKeyAreaDate)));
    EXPECT_EQ(r3, ref);
    // The old date must no longer lead to the record. Together with the count of 1 this shows that
    // the entry was replaced and not added to.
    EXPECT_FALSE(db.FindKey(kFileKeyAreaDate, r3, FileKey(old, kFileKeyAreaDate)));
    EXPECT_EQ(db.KeyCount(kFileKeyAreaDate), 1);
}

// A keyword the sysop gives a record when it is rewritten (the update pass's description prompt)
// finds the record from then on.
TEST_F(FileDbTest, ARewrittenRecordsNewKeywordsGoIntoTheIndex) {
    FileDataRec old = File("CHESS.ZIP", 5, "Board game");
    old.Keywords[0] = "CHESS";
    int32_t ref = 0;
    ASSERT_TRUE(db.AddRecord(ref, &old));
    FileDataRec neu = old;
    // STRATEGY is in neither the name, the uploader nor the description, so it can reach the index
    // only through the Keywords field.
    neu.Keywords[1] = "STRATEGY";
    FileDataRec found = File("CHESS.ZIP", 5);
    ASSERT_TRUE(db.RewriteRecord(&found, &neu));
    auto index = Index();
    EXPECT_EQ(index.RecordsOf("STRATEGY"), std::vector<int32_t>{ref});
    EXPECT_EQ(index.RecordsOf("CHESS"), std::vector<int32_t>{ref});  // not added twice
}

// The first word left out is reported, every one is logged.
TEST_F(FileDbTest, WordsThatCannotBeIndexedAreReported) {
    ASSERT_EQ(OpenLog(home.Dos("TVFILE.LOG")), 0);
    dos::Handle h;
    ASSERT_EQ(dos::Open(home.Dos("FILEDB\\ALLFILES.QX"), 66, h), 0);
    // A second handle holds a lock on the first byte of the index, so adding words must fail while
    // the data and key files stay usable.
    ASSERT_EQ(dos::Lock(h, 0, 1), 0);
    FakeClock clock;
    ScopedClock scoped(clock);
    FileDataRec r = File("LOCKED.ZIP", 5, "Two words");
    int32_t ref = 0;
    ASSERT_TRUE(db.AddRecord(ref, &r));  // the record is stored all the same
    // The lock has to go before Index() reads the file.
    dos::Unlock(h, 0, 1);
    dos::Close(h);
    EXPECT_EQ(Find("LOCKED.ZIP", 5), ref);
    ASSERT_EQ(g_warnings.size(), 1u);
    // The warning names the file name because it is the first word tried. TWO and WORDS appear in
    // the log alone.
    EXPECT_EQ(g_warnings[0], "FILE DATABASE : Word LOCKED.ZIP of record " + std::to_string(ref) + " not indexed (index locked)");
    EXPECT_TRUE(Index().words.empty());
    // Closes the log before it is read back as a whole file.
    ResetFileLog();
    std::string log;
    ASSERT_EQ(dos::ReadWholeFile(home.Dos("TVFILE.LOG"), log), 0);
    for (const char* w : {"TWO", "WORDS"})
        EXPECT_NE(log.find("FILE DATABASE : Word " + std::string(w) + " of record " + std::to_string(ref) +
                           " not indexed (index locked)"), std::string::npos) << log;
}

TEST_F(FileDbTest, UploadersAreFoundByNameOrNumber) {
    TUsersDatabase users;
    ASSERT_TRUE(users.Init());
    // A second Bob Keller: his name no longer names one user.
    UsersRec twin{};
    twin.UserName = "Bob Keller";
    twin.UserNumber = 900;
    int32_t ref = 0;
    ASSERT_TRUE(users.AddRecord(ref, &twin));

    // A match replaces the typed text with the user's stored name. Without one, or with a name two
    // users share, the text stays as typed and the number is 0. Numbers may be decimal, or
    // hexadecimal with 0X in front or H behind, so 0X4 and 4H both find user 4, while 4X is no
    // number.
    const struct { const char* typed; int32_t number; const char* stored; } cases[] = {
        {"SYSOP", 1, "Sam Sysop"},
        {"sysop", 1, "Sam Sysop"},
        {"ALL", 0, "ALL"},
        {"All", 0, "All"},
        {"ALICE MARTIN", 2, "Alice Martin"},
        {"Ann Marie Lee", 7, "Ann Marie Lee"},
        {"BOB KELLER", 0, "BOB KELLER"},
        {"NOBODY HERE", 0, "NOBODY HERE"},
        {"4", 4, "Carol Dunn"},
        {"0X4", 4, "Carol Dunn"},
        {"4H", 4, "Carol Dunn"},
        {"12345", 0, "12345"},
        {"4X", 0, "4X"},
    };
    for (auto c : cases) {
        // A fresh copy for each case, because UploaderNumber may change the name it is given.
        std::string name = c.typed;
        EXPECT_EQ(UploaderNumber(users, name), c.number) << c.typed;
        EXPECT_EQ(name, c.stored) << c.typed;
    }
    users.Done();
}

}  // namespace
}  // namespace tv::filedb
