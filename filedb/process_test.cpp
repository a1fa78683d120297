/*
 * Runs the file processor against real files in a temporary BBS home and checks what it leaves
 * behind: database records, counters, log lines, the NODEINFO.DAT total and the screen. The
 * fixture starts the ISAM engine, the log, the two databases and the area file in that order, then
 * hands them to the processor; tests lay out files, fill in the shared slot and run a whole pass
 * or single steps. Fault hooks on the DOS layer make chosen operations fail or serve as the moment
 * to look at the screen. Time comes from replaceable clocks, so stamps and rates are fixed.
 * Reports and log positions carry on between calls, so a test that provokes a fatal report must
 * clear it before it ends.
 */
#include "filedb/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/descfiles.h"
#include "common/nodeinfo.h"
#include "common/typedfile.h"
#include "common/users.h"
#include "filedb/filelog.h"
#include "filedb/text.h"
#include "isam/engine.h"
#include "isam/varrec.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/kit/script.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "tools/mkhome/mkhome.h"
#include "tools/qxcheck/qxcheck.h"

namespace tv::filedb {
namespace {

// Global because the report hook is a plain function and cannot reach the fixture. SetUp empties
// it and TearDown expects it empty, so an unexpected fatal report fails whichever test caused it.
std::vector<std::string> g_fatal;
// Keeps the text and the exit code in one string, separated by a space.
void RecordFatal(std::string_view text, int code) { g_fatal.push_back(std::string(text) + " " + std::to_string(code)); }
// Takes the place of the log's exit function, so that a stop of the program returns to the test,
// which then reads it from fileLog().stopped and lastStop.
void NoExit(int) {}

// A stamp as day and seconds, for comparisons.
std::pair<int, int> S(const FileStamp& s) { return {s.Day, s.Seconds}; }

// A line of a description file: the name in columns 1 to 12, the description from column 36.
std::string Line(const std::string& name, const std::string& desc) {
    // 12 name columns and 23 blanks make 35, so the description starts in column 36.
    return PadTo(name, 12) + std::string(23, ' ') + desc + "\r\n";
}
// A continuation line: its name columns are blank and its text starts in column 36 like that of a
// name line.
std::string More(const std::string& desc) { return std::string(35, ' ') + desc + "\r\n"; }

// Gives each test its own home, an empty file database and three empty area directories. The
// members live from before SetUp until after TearDown, so TearDown has to close what SetUp opened
// while the home is still there.
class FileWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        isam::IsamUnitInit();
        // Comes before BTInitIsam, which is given the network type out of this configuration.
        ASSERT_EQ(mkhome::ReadHomeConfig(home.home(), board().Config), 0);
        ASSERT_GT(isam::BTInitIsam(board().Config.NetworkType, isam::kBufferHeapLimited), 0);
        isam::InitVarRecBuffer(512);
        g_fatal.clear();
        // Set before the databases open, so that a failure in their Init is recorded too.
        SetFatalReport(RecordFatal);
        ResetFileLog();
        fileLog().InteractiveMode = false;
        fileLog().exit = NoExit;
        ASSERT_EQ(OpenLog(), 0);
        // Deleted before db.Init, while nothing holds them. A record left from the sample home
        // would turn an expected add into a skip.
        for (const char* f : {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.QX"}) dos::Delete(home.Dos("FILEDB\\") + f);
        // the sample home's area files are for the demo; these tests lay out their own
        for (const char* d : {"UPLOADS", "GAMES", "UTILS"}) {
            // The directory is made again at once because it must exist, though empty: several
            // tests scan one or point an area at it.
            std::filesystem::remove_all(home.Linux(std::string("BBS/FILES/") + d));
            std::filesystem::create_directory(home.Linux(std::string("BBS/FILES/") + d));
        }
        ASSERT_TRUE(db.Init());
        ASSERT_TRUE(users.Init());
        ASSERT_EQ(dos::Open("FILEAREA.DAT", kFileModeShared, areas), 0);
        // Made last: it keeps references to both databases and the handle of the area file, which
        // have to be open by now.
        work = std::make_unique<TFileProcessor>(db, users, areas);
        ResetOptions(slot);
        slot.InUse = 1;
    }
    void TearDown() override {
        // Goes first, as the processor still refers to the databases and the area handle closed
        // below.
        work.reset();
        dos::Close(areas);
        users.Done();
        db.Done();
        ResetFileLog();
        SetFatalReport(nullptr);
        // Starts the engine's unit state afresh, so that nothing of this test reaches the next one
        // in the same process.
        isam::IsamUnitInit();
        // The first report is read only when the expectation fails, that is when there is one, so
        // indexing an empty list cannot happen.
        EXPECT_TRUE(g_fatal.empty()) << g_fatal[0];
    }

    // A file of the home (a path below C:\BBS\) with `size` bytes.
    void File(const std::string& rel, size_t size) { home.WriteFile("BBS/" + rel, std::string(size, 'x')); }
    // The log lines written since the last call.
    std::vector<std::string> Log() {
        // Reads the whole log each time and cuts off the part already returned. This relies on the
        // log only growing during a test.
        std::string all = home.ReadFile("BBS/TVFILE.LOG");
        std::vector<std::string> lines;
        std::istringstream in(all.substr(logSeen));
        logSeen = all.size();
        for (std::string l; std::getline(in, l);) {
            // The log's lines end in CR LF; getline takes the LF and this takes the CR.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
        return lines;
    }
    // Looks a record up by its name and area key. When there is none it returns false and leaves
    // rec as it was, so a test reusing one record must assert the result before reading it.
    bool Find(const char* name, uint16_t area, FileDataRec* rec = nullptr) {
        int32_t ref = 0;
        if (!db.FindKey(kFileKeyNameArea, ref, NameAreaKey(name, area))) return false;
        if (rec) db.GetRec(ref, rec);
        return true;
    }
    int32_t TotalFiles() {
        NodeInfoMasterRec m{};
        std::string data;
        EXPECT_EQ(dos::ReadWholeFile("NODEINFO.DAT", data), 0);
        // The master record stands at the start of the file; copying it out avoids reading a
        // struct through a character buffer.
        std::memcpy(&m, data.data(), sizeof m);
        return m.TotalFiles;
    }
    // A slot of the update pass over `area`.
    static FileOptionsRec UpdateSlot(uint16_t area) {
        // Names no description file, since one would select the add pass whatever the processing
        // type says.
        FileOptionsRec upd{};
        ResetOptions(upd);
        upd.InUse = 1;
        upd.ProcessType = kProcessUpdate;
        upd.FileArea = area;
        return upd;
    }
    dos::SearchRec OnDisk(const std::string& dosPath) {
        dos::SearchRec s;
        EXPECT_EQ(dos::FindFirst(dosPath, 0, s), 0) << dosPath;
        return s;
    }

    // Area 2 (Games, C:\BBS\FILES\GAMES\) with three files on disk and a description file that
    // lists them, one more that is missing, continuation lines and a download count.
    void GamesArea() {
        File("FILES/GAMES/CHESS21.ZIP", 1200);
        File("FILES/GAMES/TETRIS.ZIP", 800);
        File("FILES/GAMES/DOOM.ZIP", 2500);
        // Long on purpose: 39 characters and eight parts of 33, each joined by a blank, give 39 +
        // 8 * 34 = 311. At 70 characters a line that needs five lines, so the text cannot fit the
        // short description.
        std::string doom = Line("DOOM.ZIP", "First person shooter in a base on Mars,");
        for (int i = 1; i <= 8; ++i) doom += More("| part " + std::to_string(i) + " of a long description text");
        // Each entry tries one rule of the reader: lines joined by a bar, a download count inside
        // the text, an empty line, a name with blanks in place of the dot, a file missing from the
        // disk, and a word without an extension that is no file name. README comes right after
        // MISSING.ZIP, so its text goes there.
        home.WriteFile("BBS/FILES.BBS",
                       Line("CHESS21.ZIP", "Chess for two players, with a") +
                           More("| computer opponent and a clock") +
                           More("| DWNLDS: 12") +
                           "\r\n" +
                           Line("TETRIS  ZIP", "Falling blocks game") +
                           Line("MISSING.ZIP", "A file that is not on disk") +
                           Line("README", "not a name: joins the file before") + doom);
        slot.FileArea = 2;
        slot.DescFile = "FILES.BBS";
        slot.DescType = kDescFromFile;
    }

    mkhome::TempHome home;
    // Stands still unless a test advances it, so a stamp taken by the processor equals the
    // StampNow() a test takes afterwards.
    FakeClock clock{LocalMsOf(2024, 3, 1, 10, 0, 0)};
    // Declared after the clock it installs, so it is destroyed first and the clock in use never
    // refers to a dead object.
    ScopedClock scoped{clock};
    FileDB db;
    TUsersDatabase users;
    dos::Handle areas = dos::kNoHandle;
    std::unique_ptr<TFileProcessor> work;
    FileOptionsRec slot{};
    // Length of the log at the last Log() call, in bytes.
    size_t logSeen = 0;
};

TEST_F(FileWorkTest, AddsTheFilesOfADescriptionFileWithTheirLinesAndCounts) {
    GamesArea();
    slot.ExtDesc = 1;
    slot.KeepDownloads = 1;
    slot.GenKeywords = 1;
    slot.Uploader = "ALICE MARTIN";
    int32_t before = TotalFiles();
    ASSERT_TRUE(work->ProcessSlot(slot));

    // The lines follow the order of the description file, not of the directory. The rate counts
    // four files, three added and one skipped, over one second: 4 * 60 = 240.
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "File  CHESS21.ZIP   added to     2 - Games",
                         "File  TETRIS.ZIP    added to     2 - Games",
                         "File  MISSING.ZIP   skipped      2 - Games",
                         "File  DOOM.ZIP      added to     2 - Games",
                         "   Added: 3",
                         " Skipped: 1",
                         " Updated: 0",
                         "    Rate: 240/min.",
                     }));
    EXPECT_EQ(work->pass.Added, 3);
    EXPECT_EQ(work->run.Skipped, 1);
    EXPECT_EQ(TotalFiles(), before + 3);

    FileDataRec r{};
    ASSERT_TRUE(Find("CHESS21.ZIP", 2, &r));
    EXPECT_EQ(r.ShortDesc.str(), "Chess for two players, with a computer opponent and a clock DWNLDS: 12");
    EXPECT_EQ(r.Downloads, 12);
    EXPECT_EQ(r.Size, 1200);
    // The host's file system dates the file, not the fake clock, so the expected stamp is read
    // back from the disk. The upload date below does come from the fake clock.
    EXPECT_EQ(S(r.FileDate), S(StampFromDos(OnDisk("FILES\\GAMES\\CHESS21.ZIP").Time)));
    EXPECT_EQ(S(r.UploadDate), S(StampNow()));
    EXPECT_EQ(r.Uploader.str(), "Alice Martin");  // as the users database has it
    EXPECT_NE(r.UploaderNumber, 0);
    EXPECT_EQ(r.Keywords[0].str(), "CHESS");
    EXPECT_TRUE(r.StoredPath.empty());  // in its area's own directory
    EXPECT_EQ(ExtDescText(r), "");      // one line of at most 70 characters
    EXPECT_EQ(r.Flags, 0);

    ASSERT_TRUE(Find("TETRIS.ZIP", 2, &r));
    EXPECT_EQ(r.ShortDesc.str(), "Falling blocks game");
    EXPECT_EQ(r.Downloads, 0);
    EXPECT_FALSE(Find("MISSING.ZIP", 2));

    ASSERT_TRUE(Find("DOOM.ZIP", 2, &r));
    std::string ext = std::string(ExtDescText(r));
    EXPECT_EQ(ext.substr(0, r.ShortDesc.size() + 1), r.ShortDesc.str() + "\r");  // line 1 too
    // Every line, the last one included, ends in a CR, so the number of CRs is the number of
    // lines.
    EXPECT_EQ(std::count(ext.begin(), ext.end(), '\r'), 5);  // 8 parts of 33 after 39 characters
    std::string flat = ext;
    // Turns line ends into blanks, so that the searches below do not depend on where the text was
    // wrapped.
    std::replace(flat.begin(), flat.end(), '\r', ' ');
    EXPECT_NE(flat.find("Mars, part 1 of a long description text part 2 "), std::string::npos) << flat;
    EXPECT_NE(flat.find("part 8 of a long description text "), std::string::npos) << flat;
    EXPECT_EQ(ext.substr(ext.size() - 5), "text\r");
    EXPECT_LE(r.ShortDesc.size(), 72u);
}

TEST_F(FileWorkTest, FilesNotOnDiskAreAddedOfflineWithTheSwitch) {
    GamesArea();
    slot.MarkOffline = 1;
    slot.CdRom = 1;
    ASSERT_TRUE(work->ProcessSlot(slot));
    // The three files on disk and MISSING.ZIP, which would count as skipped without the switch.
    EXPECT_EQ(work->pass.Added, 4);
    FileDataRec r{};
    ASSERT_TRUE(Find("MISSING.ZIP", 2, &r));
    EXPECT_EQ(r.Size, 0);
    EXPECT_EQ(r.Flags, kFileOffline | kFileOnCdRom);
    ASSERT_TRUE(Find("TETRIS.ZIP", 2, &r));
    EXPECT_EQ(r.Flags, kFileOnCdRom);  // on disk: not offline
    // the line whose name columns hold no file name joined the description of the file before
    ASSERT_TRUE(Find("MISSING.ZIP", 2, &r));
    EXPECT_EQ(r.ShortDesc.str(), "A file that is not on disk not a name: joins the file before");
}

TEST_F(FileWorkTest, ASecondAddRunSkipsEveryFileAndChangesNothing) {
    GamesArea();
    ASSERT_TRUE(work->ProcessSlot(slot));
    Log();
    std::string dat, ix, qx;
    ASSERT_EQ(dos::ReadWholeFile(home.Dos("FILEDB\\ALLFILES.DAT"), dat), 0);
    ASSERT_EQ(dos::ReadWholeFile(home.Dos("FILEDB\\ALLFILES.IX"), ix), 0);
    // The quick index is closed and opened again before its file is read, here and after the
    // second run, so both copies are taken in the same state.
    db.QuickIndex().Done();
    ASSERT_TRUE(db.QuickIndex().Init(home.Dos("FILEDB\\ALLFILES.QX")));
    ASSERT_EQ(dos::ReadWholeFile(home.Dos("FILEDB\\ALLFILES.QX"), qx), 0);
    int32_t total = TotalFiles();

    ASSERT_TRUE(work->ProcessSlot(slot));
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 8u);
    // One line for each of the four entries: the three that have records by now and MISSING.ZIP,
    // still not on disk.
    for (int i = 0; i < 4; ++i) EXPECT_NE(log[size_t(i)].find("  skipped      2 - Games"), std::string::npos) << log[size_t(i)];
    EXPECT_EQ(log[4], "   Added: 0");
    EXPECT_EQ(log[5], " Skipped: 4");
    EXPECT_EQ(TotalFiles(), total);
    std::string dat2, ix2, qx2;
    db.QuickIndex().Done();
    ASSERT_TRUE(db.QuickIndex().Init(home.Dos("FILEDB\\ALLFILES.QX")));
    ASSERT_EQ(dos::ReadWholeFile(home.Dos("FILEDB\\ALLFILES.DAT"), dat2), 0);
    ASSERT_EQ(dos::ReadWholeFile(home.Dos("FILEDB\\ALLFILES.IX"), ix2), 0);
    ASSERT_EQ(dos::ReadWholeFile(home.Dos("FILEDB\\ALLFILES.QX"), qx2), 0);
    // Compared as one truth value, so that a failure does not print whole binary files.
    EXPECT_TRUE(dat == dat2 && ix == ix2 && qx == qx2);
}

TEST_F(FileWorkTest, TwoSlotsAddTheirFilesToTheNodeInfoTotal) {
    File("FILES/UPLOADS/A1.ZIP", 10);
    File("FILES/UPLOADS/A2.ZIP", 10);
    File("FILES/UPLOADS/A3.ZIP", 10);
    File("FILES/UPLOADS/EMPTY.ZIP", 0);  // size 0: left out of the scan
    for (int i = 1; i <= 4; ++i) File("FILES/UTILS/U" + std::to_string(i) + ".EXE", 20);
    int32_t before = TotalFiles();
    slot.FileArea = 1;
    ASSERT_TRUE(work->ProcessSlot(slot));
    slot.FileArea = 3;
    ASSERT_TRUE(work->ProcessSlot(slot));
    // Three from the uploads and four from the utilities; run adds up over both slots, while pass
    // would show only the last.
    EXPECT_EQ(work->run.Added, 7);
    EXPECT_EQ(TotalFiles(), before + 7);
    EXPECT_TRUE(Find("U4.EXE", 3));
    EXPECT_FALSE(Find("EMPTY.ZIP", 1));
    // a run that adds nothing leaves the total alone
    ASSERT_TRUE(work->ProcessSlot(slot));
    EXPECT_EQ(TotalFiles(), before + 7);
}

TEST_F(FileWorkTest, TheScanPlacesFilesByTheDirectoryTheyAreIn) {
    // a stored path with subdirectories: the Games directory is area 2's own, OTHER is no area's
    File("FILES/GAMES/CHESS21.ZIP", 100);
    File("FILES/OTHER/TOOL.ZIP", 200);
    File("FILES/OTHER/DEEP/INNER.ZIP", 300);
    File("FILES/OTHER/a_long_linux_name.zip", 10);
    File("FILES/OTHER/forged\n** tvFILE finished on\x1b[2J.zip", 10);  // control characters in a name
    // Points at a directory the scan visits anyway. If the link were followed, TOOL.ZIP and
    // INNER.ZIP would be found twice.
    std::filesystem::create_directory_symlink(home.Linux("BBS/FILES/OTHER"), home.Linux("BBS/FILES/LOOP"));
    slot.FileArea = 1;
    slot.StoredPath = "C:\\BBS\\FILES";
    slot.ScanSubdirs = 1;
    // ScanDrive and AddFiles work on the slot taken here; only ProcessSlot takes it by itself.
    work->UseSlot(slot);
    ASSERT_TRUE(work->ScanDrive(slot.StoredPath.str(), true));
    // CHESS21.ZIP, TOOL.ZIP and INNER.ZIP; the two long names are logged and not counted.
    EXPECT_EQ(work->ScannedFiles(), 3);
    EXPECT_EQ(work->ScannedDirs(), 5);  // GAMES OTHER DEEP UPLOADS UTILS; the link is not one
    // Only directories that gave a file are listed, so UPLOADS and UTILS count as scanned but do
    // not appear. DEEP stands before OTHER because a subdirectory is finished before its parent's
    // own files are taken.
    EXPECT_EQ(work->PathList(), (std::vector<std::string>{"#2", "C:\\BBS\\FILES\\OTHER\\DEEP\\", "C:\\BBS\\FILES\\OTHER\\"}));
    std::vector<std::string> log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "Link  LOOP  not followed, in C:\\BBS\\FILES\\"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "File  a_long_linux_name.zip  skipped: not a DOS 8.3 name, in C:\\BBS\\FILES\\OTHER\\"),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "File  forged?** tvFILE finished on?[2J.zip  skipped: not a DOS 8.3 name, in C:\\BBS\\FILES\\OTHER\\"),
              log.end());

    FileAreaRec area{};
    ASSERT_EQ(ReadFileAreaRec(areas, 1, area), 0);
    work->AddFiles(area, 1);
    EXPECT_EQ(work->pass.Added, 3);
    FileDataRec r{};
    // Goes to area 2 although the slot is for area 1, because it lies in area 2's own directory.
    // For the same reason its stored path stays empty, while the files below OTHER stay in area 1
    // with theirs filled in.
    EXPECT_TRUE(Find("CHESS21.ZIP", 2, &r));
    EXPECT_TRUE(r.StoredPath.empty());
    ASSERT_TRUE(Find("TOOL.ZIP", 1, &r));
    EXPECT_EQ(r.StoredPath.str(), "C:\\BBS\\FILES\\OTHER\\");
    ASSERT_TRUE(Find("INNER.ZIP", 1, &r));
    EXPECT_EQ(r.StoredPath.str(), "C:\\BBS\\FILES\\OTHER\\DEEP\\");
    EXPECT_EQ(r.Size, 300);
    EXPECT_TRUE(home.Exists("BBS/SCANFILE.DAT"));  // kept until the next scan
}

TEST_F(FileWorkTest, AreasSharingADirectoryGetTheFilesInTheAreaAskedFor) {
    // areas 1 and 3 are on the Games directory too; the run is for area 2
    FileAreaRec rec{};
    for (uint16_t n : {1, 3}) {
        ASSERT_EQ(ReadFileAreaRec(areas, n, rec), 0);
        rec.Path = "C:\\BBS\\FILES\\GAMES\\";
        uint32_t done = 0;
        // Areas are numbered from 1, so area n starts at (n - 1) record sizes: area 1 at 0, area 3
        // at two records. The change must come before the scan, as the processor reads the areas
        // only once a run.
        ASSERT_EQ(dos::WriteAt(areas, uint32_t((n - 1) * sizeof rec), &rec, sizeof rec, done), 0);
    }
    File("FILES/GAMES/CHESS21.ZIP", 100);
    slot.FileArea = 2;
    work->UseSlot(slot);
    ASSERT_TRUE(work->ScanDrive("C:\\BBS\\FILES\\GAMES\\", false));
    // The directory belongs to areas 1, 2 and 3 alike; the slot's area wins over area 1, which
    // comes first in the file.
    EXPECT_EQ(work->PathList(), (std::vector<std::string>{"#2"}));
    ASSERT_EQ(ReadFileAreaRec(areas, 2, rec), 0);
    work->AddFiles(rec, 2);
    EXPECT_TRUE(Find("CHESS21.ZIP", 2));
    EXPECT_FALSE(Find("CHESS21.ZIP", 1));
}

TEST_F(FileWorkTest, ANameTheScanDidNotFindIsSkippedNotTakenFromTheFileBefore) {
    File("FILES/GAMES/CHESS21.ZIP", 1200);
    home.WriteFile("BBS/FILES.BBS", Line("CHESS21.ZIP", "Chess") + Line("GHOST.ZIP", "Not on disk"));
    slot.FileArea = 2;
    slot.DescFile = "FILES.BBS";
    // With this switch the missing file gets a record, so the test can see which size it was
    // given.
    slot.MarkOffline = 1;
    ASSERT_TRUE(work->ProcessSlot(slot));
    FileDataRec r{};
    ASSERT_TRUE(Find("GHOST.ZIP", 2, &r));
    EXPECT_EQ(r.Size, 0);  // not CHESS21.ZIP's 1200
    EXPECT_EQ(r.Flags, kFileOffline);
}

TEST_F(FileWorkTest, EscOrAClickOnTheBottomLineStopsTheScanAndItsFilesAreErased) {
    for (int i = 0; i < 3; ++i) File("FILES/GAMES/G" + std::to_string(i) + ".ZIP", 10);
    work->UseSlot(slot);
    // the scan's window: columns 4 to 76, rows 9 to 17; its stop zone the 12 columns around 40
    const struct {
        // The lambdas capture nothing, so they convert to plain function pointers. The clicks at
        // columns 34 and 45 are the first and last of the stop zone (45 - 34 + 1 = 12), and 46 is
        // the first one outside it.
        void (*push)();
        bool stops;
    } cases[] = {
        {[] { kit::PushKeys("<Esc>"); }, true},
        {[] { kit::PushClick(34, 17); }, true},
        {[] { kit::PushClick(45, 17); }, true},
        {[] { kit::PushClick(46, 17); }, false},
        {[] { kit::PushClick(40, 16); }, false},
        {[] { kit::PushClick(40, 17, 2); }, false},  // the right button
    };
    for (const auto& c : cases) {
        // Input that did not stop the previous scan must not be left to decide this one. The new
        // key or click is queued before the scan starts, which finds it when it polls.
        keyboard().Clear();
        c.push();
        EXPECT_EQ(work->ScanDrive("C:\\BBS\\FILES\\GAMES\\", false), !c.stops);
        EXPECT_EQ(work->ScanMode(), !c.stops);
        EXPECT_EQ(home.Exists("BBS/SCANFILE.DAT"), !c.stops);
        EXPECT_EQ(home.Exists("BBS/SCANFILE.IX"), !c.stops);
        EXPECT_EQ(work->PathList().empty(), c.stops);
    }
    // The keyboard queue is shared by all tests of the process.
    keyboard().Clear();
}

TEST_F(FileWorkTest, DirectoriesTooLongForDosAreLoggedAndLeftOut) {
    std::string deep = "FILES/UPLOADS";
    // Each level adds 9 characters to the 21 of C:\BBS\FILES\UPLOADS\. Five levels make 66, which
    // is still scanned, and the sixth makes 75, which is refused.
    for (int i = 0; i < 6; ++i) deep += "/LEVEL" + std::to_string(i) + "XX";
    File(deep + "/FAR.ZIP", 10);
    File("FILES/UPLOADS/NEAR.ZIP", 10);
    work->UseSlot(slot);
    ASSERT_TRUE(work->ScanDrive("C:\\BBS\\FILES\\UPLOADS", true));
    EXPECT_EQ(work->ScannedFiles(), 1);
    std::vector<std::string> log = Log();
    // A single line: the five shorter directories on the way down are scanned without a word.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Directory C:\\BBS\\FILES\\UPLOADS\\LEVEL0XX\\LEVEL1XX\\LEVEL2XX\\LEVEL3XX\\LEVEL4XX\\LEVEL5XX\\"
                      " not scanned: its path is longer than DOS allows");
}

TEST_F(FileWorkTest, TheAreaAfterTheDescriptionIsWhereTheFilesAreLookedFor) {
    File("FILES/UTILS/ONE.ZIP", 10);
    File("FILES/UPLOADS/TWO.ZIP", 10);
    File("FILES/UPLOADS/THREE.ZIP", 10);
    // the number after column 77 counts on a name line only with "Dls:" in its description, and
    // on the lines that follow one; an area the configuration does not have is refused
    const std::string pad36(36, ' ');
    // The blanks are counted so that each area number stands in column 78: "Second" and 36 blanks
    // fill columns 36 to 77, as do the 13 characters of "First  Dls: 4" and 29 blanks. The last
    // line has one blank inside its number field.
    home.WriteFile("BBS/AREAS.BBS", Line("ONE.ZIP", "First  Dls: 4" + std::string(29, ' ') + "3") +
                                        Line("TWO.ZIP", "Second" + pad36 + "2") + More("| more" + pad36 + "1") +
                                        Line("THREE.ZIP", "Third") + More("| extra" + std::string(35, ' ') + "7") +
                                        More("| odd" + pad36 + " 8\x1b[2J"));
    slot.FileArea = 2;  // its directory is empty: no scan, the files are looked for in their areas
    slot.DescFile = "AREAS.BBS";
    slot.AreaAfterDesc = 1;
    ASSERT_TRUE(work->ProcessSlot(slot));
    EXPECT_TRUE(Find("ONE.ZIP", 3));
    // The 2 on its name line is ignored for want of "Dls:"; the 1 on the line after it counts.
    EXPECT_TRUE(Find("TWO.ZIP", 1));
    // Has no valid number of its own, as 7 is refused. It stays in area 1, which TWO.ZIP's
    // continuation line set, and does not go back to the slot's area 2.
    EXPECT_TRUE(Find("THREE.ZIP", 1));
    EXPECT_EQ(work->pass.Added, 3);
    std::vector<std::string> log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "File area 7 after the description is not one of the 3 file areas; area 1 is kept."),
              log.end());
    // the log shows what follows a description without its control characters
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "File area 8?[2J after the description is not one of the 3 file areas; area 1 is kept."),
              log.end());
}

TEST_F(FileWorkTest, AMissingDescriptionFileIsLoggedAndTheDirectoryTaken) {
    File("FILES/GAMES/CHESS21.ZIP", 10);
    slot.FileArea = 2;
    slot.DescFile = "NOFILE.BBS";
    ASSERT_TRUE(work->ProcessSlot(slot));
    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 3u);
    // Only the first digit of the month is compared; the fixture's clock stands in March, so it is
    // 0. This heading and the next line make up one error entry.
    EXPECT_EQ(log[0].substr(0, 22), ">> Error occurred on 0");
    EXPECT_EQ(log[1], "Unable to open description file NOFILE.BBS.  IoError: 2  The files found on disk are added.");
    EXPECT_EQ(log[2], "File  CHESS21.ZIP   added to     2 - Games");
    EXPECT_TRUE(Find("CHESS21.ZIP", 2));
}

// An error logged as the clock passes midnight is dated by one moment (the clock moves on at every
// reading here), never by the day before with the time after.
TEST_F(FileWorkTest, AnErrorLoggedAtMidnightIsDatedByOneMoment) {
    // One millisecond before midnight, moving on by 1 ms at each reading. A second reading within
    // the first entry would already give 12:00am. As 2100 is not a leap year, the day after
    // February 28 is March 1.
    SteppingClock midnight(LocalMsOf(2100, 2, 28, 23, 59, 59, 999), 1);
    ScopedClock use(midnight);
    LogError("late");
    LogError("later");
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], ">> Error occurred on 02/28/00  11:59pm <<");
    EXPECT_EQ(log[2], ">> Error occurred on 03/01/00  12:00am <<");
}

TEST_F(FileWorkTest, AnUpdateWithAMissingDescriptionFileKeepsTheDescriptions) {
    GamesArea();
    slot.GenKeywords = 1;
    slot.ExtDesc = 1;
    ASSERT_TRUE(work->ProcessSlot(slot));
    FileDataRec before{};
    ASSERT_TRUE(Find("DOOM.ZIP", 2, &before));
    ASSERT_FALSE(before.ShortDesc.empty());
    // Without a description to lose, the comparisons at the end would hold for empty texts too.
    ASSERT_GT(uint16_t(before.ExtDescLength), 0);
    Log();

    slot.ProcessType = kProcessUpdate;
    slot.DescFile = "NOFILE.BBS";
    ASSERT_TRUE(work->ProcessSlot(slot));
    EXPECT_EQ(work->pass.Updated, 3);
    FileDataRec r{};
    ASSERT_TRUE(Find("DOOM.ZIP", 2, &r));
    EXPECT_EQ(r.ShortDesc.view(), before.ShortDesc.view());
    EXPECT_EQ(r.Keywords[0].view(), before.Keywords[0].view());
    EXPECT_EQ(ExtDescText(r), ExtDescText(before));
}

TEST_F(FileWorkTest, AFailedWriteIsReportedAndNotCounted) {
    GamesArea();
    // A result other than 0 is the DOS error the operation fails with; 0 lets it go ahead. Only
    // writes to the data file fail here, so the log can still be written.
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        return op == dos::Op::Write && path.find("ALLFILES.DAT") != std::string::npos ? dos::kWriteFault : 0;
    });
    ASSERT_TRUE(work->ProcessSlot(slot));
    dos::SetFaultHook(nullptr);
    EXPECT_EQ(work->pass.Added, 0);
    // The search minds case, so the summary's "Added: 0" does not match.
    for (const std::string& l : Log()) EXPECT_EQ(l.find("added"), std::string::npos) << l;
    // the database's own failure is its fatal report
    EXPECT_FALSE(g_fatal.empty());
    // Cleared because TearDown treats a remaining report as a failure.
    g_fatal.clear();
}

// A second tvFILE in the same home holds SCANFILE: the scan cannot be made. The files of a stored
// path are then nowhere to be looked for; none may be skipped or added offline as not on disk.
TEST_F(FileWorkTest, AStoredPathThatCouldNotBeScannedAddsNothing) {
    File("FILES/OTHER/TOOL.ZIP", 200);
    File("FILES/OTHER/GAME.ZIP", 300);
    slot.FileArea = 1;
    slot.StoredPath = "C:\\BBS\\FILES\\OTHER";
    // Makes a mistake visible: a lookup without a scan would add both files as offline.
    slot.MarkOffline = 1;
    const int32_t total = TotalFiles();
    // Refuses to delete SCANFILE, as happens while another run holds it, so the scan cannot start
    // with files of its own.
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        return op == dos::Op::Delete && path.find("SCANFILE") != std::string::npos ? dos::kAccessDenied : 0;
    });
    File("SCANFILE.DAT", 10);  // the other run's
    work->ProcessSlot(slot);
    dos::SetFaultHook(nullptr);
    EXPECT_FALSE(Find("TOOL.ZIP", 1));
    EXPECT_FALSE(Find("GAME.ZIP", 1));
    // Neither added nor skipped: the pass did not touch the files at all.
    EXPECT_EQ(work->pass.Added + work->pass.Skipped, 0);
    EXPECT_EQ(TotalFiles(), total);
    std::vector<std::string> log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "BTree: Creating ScanFile.  IsamError: 10140"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Area     1 - Uploads  not processed: C:\\BBS\\FILES\\OTHER could not be scanned"),
              log.end());
}

// Between the scan and the add pass SCANFILE stays open: a second tvFILE in the same home cannot
// make its own scan there and hand this pass its files.
TEST_F(FileWorkTest, TheAddPassReadsItsOwnScan) {
    File("FILES/OTHER/TOOL.ZIP", 200);
    File("FILES/THEIRS/ALIEN.ZIP", 300);
    work->UseSlot(slot);
    ASSERT_TRUE(work->ScanDrive("C:\\BBS\\FILES\\THEIRS", false));
    // Copies of a finished scan of the other directory are put aside before DeleteScanFile erases
    // the originals. They serve as the other run's files below.
    const std::string dat = home.Linux("BBS/SCANFILE.DAT"), ix = home.Linux("BBS/SCANFILE.IX");
    std::filesystem::copy_file(dat, dat + ".THEIRS");
    std::filesystem::copy_file(ix, ix + ".THEIRS");
    work->DeleteScanFile();

    slot.FileArea = 1;
    slot.StoredPath = "C:\\BBS\\FILES\\OTHER";
    int opens = 0;
    // the other run's scan replaces the files whenever nobody holds them
    dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        // The first open belongs to the slot's own scan and is left alone. At any later open the
        // other run's files are put in place first, so closing and reopening between scan and add
        // pass would bring in ALIEN.ZIP.
        if (op == dos::Op::Open && path == dat && ++opens > 1) {
            std::filesystem::copy_file(dat + ".THEIRS", dat, std::filesystem::copy_options::overwrite_existing);
            std::filesystem::copy_file(ix + ".THEIRS", ix, std::filesystem::copy_options::overwrite_existing);
        }
        return 0;
    });
    work->ProcessSlot(slot);
    dos::SetFaultHook(nullptr);
    EXPECT_TRUE(Find("TOOL.ZIP", 1));
    EXPECT_FALSE(Find("ALIEN.ZIP", 1));
    EXPECT_EQ(work->pass.Added, 1);
}

TEST_F(FileWorkTest, TheUpdatePassKeepsWhatTheRecordsHold) {
    GamesArea();
    slot.Uploader = "BOB KELLER";
    slot.KeepDownloads = 1;
    slot.GenKeywords = 1;
    ASSERT_TRUE(work->ProcessSlot(slot));
    FileDataRec before{};
    ASSERT_TRUE(Find("CHESS21.ZIP", 2, &before));
    File("FILES/GAMES/NEW.ZIP", 50);
    File("FILES/GAMES/CHESS21.ZIP", 1300);  // grew
    // One day on, so an upload date stamped anew would differ from the one stored.
    clock.Advance(86400000);
    // Drops the add pass's lines, so that the next call returns the update's alone.
    Log();

    FileOptionsRec upd = UpdateSlot(2);
    upd.CdRom = 1;
    ASSERT_TRUE(work->ProcessSlot(upd));
    // The files come in directory order. The rate counts only the three updated files, 3 * 60 =
    // 180; NEW.ZIP is logged as added but does not enter it.
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "File  CHESS21.ZIP   updated      2 - Games",
                         "File  DOOM.ZIP      updated      2 - Games",
                         "File  NEW.ZIP       added        2 - Games",
                         "File  TETRIS.ZIP    updated      2 - Games",
                         " Updated: 3",
                         "    Rate: 180",
                     }));
    FileDataRec r{};
    ASSERT_TRUE(Find("CHESS21.ZIP", 2, &r));
    EXPECT_EQ(r.Size, 1300);
    EXPECT_EQ(r.ShortDesc.view(), before.ShortDesc.view());
    EXPECT_EQ(S(r.UploadDate), S(before.UploadDate));
    EXPECT_EQ(r.Uploader.view(), before.Uploader.view());
    EXPECT_EQ(r.UploaderNumber, before.UploaderNumber);
    // Still the count from the description file, though this slot reads none and does not set
    // KeepDownloads.
    EXPECT_EQ(r.Downloads, 12);
    EXPECT_EQ(r.Keywords[0].view(), before.Keywords[0].view());
    EXPECT_EQ(r.Flags, kFileOnCdRom);
    ASSERT_TRUE(Find("NEW.ZIP", 2, &r));
    // A file first met by an update gets no upload date, unlike one from the add pass, which is
    // stamped with the present time.
    EXPECT_EQ(S(r.UploadDate), S(EmptyStamp()));
    EXPECT_EQ(r.Flags, kFileOnCdRom);
    EXPECT_EQ(work->run.Added, 3 + 1);
    EXPECT_EQ(work->run.Updated, 3);
}

// Over what a record held, the update pass takes its slot's CD-ROM mark and uploader, and a file
// that is in the directory again is no longer offline.
TEST_F(FileWorkTest, TheUpdatePassTakesTheSlotsMarksAndUploader) {
    GamesArea();
    slot.Uploader = "BOB KELLER";
    slot.CdRom = 1;
    slot.MarkOffline = 1;
    ASSERT_TRUE(work->ProcessSlot(slot));
    FileDataRec before{};
    ASSERT_TRUE(Find("MISSING.ZIP", 2, &before));
    ASSERT_EQ(before.Flags, kFileOnCdRom | kFileOffline);
    File("FILES/GAMES/MISSING.ZIP", 100);  // on the disk now
    Log();

    FileOptionsRec upd = UpdateSlot(2);
    upd.Uploader = "SYSOP";
    ASSERT_TRUE(work->ProcessSlot(upd));
    FileDataRec r{};
    ASSERT_TRUE(Find("MISSING.ZIP", 2, &r));
    // Both marks go: the file is on disk, and this slot does not set the CD-ROM switch.
    EXPECT_EQ(r.Flags, 0);
    // The slot holds a short name; the record gets the name under which the users database knows
    // that user. Both sides are compared in capitals.
    EXPECT_EQ(UpperName(r.Uploader.view()), "SAM SYSOP");
    EXPECT_EQ(UpperName(before.Uploader.view()), "BOB KELLER");
}

// The stored path as the sysop types or picks it ends without a backslash; the records hold the
// directory as the scan writes it, so that one directory reads the same in every record.
TEST_F(FileWorkTest, TheUpdatePassStoresTheStoredPathAsADirectory) {
    File("FILES/OTHER/TOOL.ZIP", 200);
    slot.FileArea = 1;
    slot.StoredPath = "C:\\BBS\\FILES\\OTHER";
    ASSERT_TRUE(work->ProcessSlot(slot));
    FileDataRec r{};
    ASSERT_TRUE(Find("TOOL.ZIP", 1, &r));
    EXPECT_EQ(r.StoredPath.str(), "C:\\BBS\\FILES\\OTHER\\");

    File("FILES/OTHER/NEW.ZIP", 50);
    FileOptionsRec upd = UpdateSlot(1);
    upd.UpdateStoredPath = 1;
    upd.StoredPath = "C:\\BBS\\FILES\\OTHER";
    ASSERT_TRUE(work->ProcessSlot(upd));
    // TOOL.ZIP has its record from the add pass and NEW.ZIP has none, so the two ways a stored
    // path gets into a record are both covered.
    EXPECT_EQ(work->pass.Updated, 1);
    EXPECT_EQ(work->pass.Added, 1);
    for (const char* name : {"TOOL.ZIP", "NEW.ZIP"}) {
        ASSERT_TRUE(Find(name, 1, &r)) << name;
        EXPECT_EQ(r.StoredPath.str(), "C:\\BBS\\FILES\\OTHER\\") << name;
    }
}

// The update window has its status on a row of its own, under the file's name.
TEST_F(FileWorkTest, TheUpdateWindowShowsTheStatusBesideItsLabel) {
    File("FILES/GAMES/CHESS21.ZIP", 10);
    slot.ProcessType = kProcessUpdate;
    slot.FileArea = 2;
    std::string fileRow, statusRow;
    // Writing the record is a moment at which the pass window is surely up, so the hook reads the
    // rows there. Once a status row is found it looks no more, and it always returns 0 to let the
    // write go on.
    dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        if (op != dos::Op::Write || path.find("ALLFILES.DAT") == std::string::npos || !statusRow.empty()) return 0;
        for (int r = 1; r <= screen().Rows(); ++r) {
            const std::string row = screen().GetRow(r);
            if (row.find("File:") != std::string::npos) fileRow = row;
            if (row.find("Status:") != std::string::npos) statusRow = row;
        }
        return 0;
    });
    ASSERT_TRUE(work->ProcessSlot(slot));
    dos::SetFaultHook(nullptr);
    EXPECT_NE(fileRow.find("CHESS21.ZIP"), std::string::npos) << fileRow;
    EXPECT_EQ(fileRow.find("Adding"), std::string::npos) << fileRow;
    EXPECT_NE(statusRow.find("Status:  Adding"), std::string::npos) << statusRow;
}

// When daylight saving time ends in a pass, the local time goes back an hour; the window goes on
// being shown as the files pass, not only once the hour has come round again.
TEST_F(FileWorkTest, ThePassWindowIsShownOnWhenTheClockGoesBackAnHour) {
    for (int i = 0; i < 20; ++i) File("FILES/GAMES/GAME" + std::to_string(i) + ".ZIP", 10);
    slot.ProcessType = kProcessUpdate;
    slot.FileArea = 2;
    // A system clock whose every reading takes 20 ms; from the fifth on the local time is an hour
    // back, while the tick counter runs on.
    class FallBack : public Clock {
    public:
        // The hour is taken off the returned value only; steady_ keeps growing, so TickMs never
        // goes back.
        int64_t LocalMs() override { return Next() - (++readings_ > 5 ? 3600000 : 0); }
        int64_t TickMs() override { return Next(); }
        // Ignores negative times, which would turn the steady count back.
        void SleepMs(int64_t ms) override { steady_ += ms > 0 ? ms : 0; }
        bool Virtual() const override { return true; }

    private:
        int64_t Next() { return steady_ += 20; }
        int64_t steady_ = LocalMsOf(2024, 11, 3, 1, 59, 0);
        int readings_ = 0;
    } fallBack;
    struct Shown : ScreenBackend {
        int count = 0;
        void Show(const Screen&) override { ++count; }
    };
    // The screen takes ownership; the plain pointer is kept only to read the counter while the
    // backend is still installed.
    auto* shown = new Shown;
    screen().SetBackend(std::unique_ptr<ScreenBackend>(shown));
    SetClock(&fallBack);
    const bool ok = work->ProcessSlot(slot);
    // Put back before any assertion: a failed ASSERT leaves the test at once, and the global clock
    // would go on pointing at a local object.
    SetClock(&clock);
    // Must be read before the next line, which destroys the backend together with its counter.
    const int count = shown->count;
    screen().SetBackend(nullptr);
    ASSERT_TRUE(ok);
    EXPECT_GE(count, 10);
}

TEST_F(FileWorkTest, TheDescriptionPromptEditsAndEscKeepsTheText) {
    GamesArea();
    ASSERT_TRUE(work->ProcessSlot(slot));
    std::vector<std::string> asked;
    work->PromptDescription = [&](const std::string& name, const std::string& areaName, uint16_t area,
                                  std::string& desc, std::string& keywords) {
        // Records the texts as they are handed over, before any change. The keyword field is empty
        // because the add pass ran without GenKeywords.
        asked.push_back(name + "|" + areaName + "|" + std::to_string(area) + "|" + desc + "|" + keywords);
        if (name != "TETRIS.ZIP") return false;  // Esc
        desc = "Blocks that fall";
        keywords = "BLOCKS PUZZLE";
        return true;
    };
    FileOptionsRec upd{};
    ResetOptions(upd);
    upd.ProcessType = kProcessUpdate;
    upd.FileArea = 2;
    upd.PromptDesc = 1;
    upd.DescType = kDescPrompt;
    ASSERT_TRUE(work->ProcessSlot(upd));
    // The prompt comes once for each file on disk, in directory order, so TETRIS.ZIP is the third;
    // MISSING.ZIP is not asked about.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2], "TETRIS.ZIP|Games|2|Falling blocks game|");
    FileDataRec r{};
    ASSERT_TRUE(Find("TETRIS.ZIP", 2, &r));
    EXPECT_EQ(r.ShortDesc.str(), "Blocks that fall");
    // The edited line is split at its blank into separate keywords.
    EXPECT_EQ(r.Keywords[0].str(), "BLOCKS");
    EXPECT_EQ(r.Keywords[1].str(), "PUZZLE");
    ASSERT_TRUE(Find("CHESS21.ZIP", 2, &r));
    EXPECT_EQ(r.ShortDesc.str(), "Chess for two players, with a computer opponent and a clock DWNLDS: 12");
}

TEST_F(FileWorkTest, AnAreaOutsideTheConfigurationIsRefused) {
    // Just below the range, just above it with three areas, and the largest value the field can
    // hold.
    for (uint16_t area : {0, 4, 65535}) {
        slot.FileArea = area;
        EXPECT_FALSE(work->ProcessSlot(slot));
        std::vector<std::string> log = Log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1], "File area " + std::to_string(area) + " is not one of the 3 file areas of the configuration.");
    }
}

TEST_F(FileWorkTest, NodeInfoFailuresAndAFullPathListStopTheProgram) {
    // another node holds the master record
    dos::Handle other = dos::kNoHandle;
    ASSERT_EQ(dos::Open("NODEINFO.DAT", kFileModeShared, other), 0);
    // Locks the start of the file, where the master record stands, through a second handle, so the
    // processor's own lock must fail.
    ASSERT_EQ(dos::Lock(other, 0, 241), 0);
    work->AddNodeInfoFiles(1);
    EXPECT_TRUE(fileLog().stopped);
    EXPECT_EQ(fileLog().lastStop, "Unable to lock \"NODEINFO.DAT\".  IsamError:10335");
    dos::Close(other);
    // The log is opened again and the stop flag cleared, so that the second half can show a stop
    // of its own.
    ASSERT_EQ(OpenLog(), 0);
    fileLog().stopped = false;

    File("FILES/GAMES/A.ZIP", 10);
    File("FILES/GAMES/SUB/B.ZIP", 10);
    {
        // Both GAMES and SUB hold a file and need an entry of 72 bytes each, so the second one no
        // longer fits. The inner block ends the limit before the log is read.
        ScopedMemBudget budget(kPathNodeSize);  // room for one directory
        work->ScanDrive("C:\\BBS\\FILES\\GAMES", true);
    }
    EXPECT_TRUE(fileLog().stopped);
    EXPECT_EQ(fileLog().lastStop, "Unable to allocate memory for path.  (Too many paths on drive)");
    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 2u);
    // A stop writes two lines, its message and then the date, so the message is the last but one.
    EXPECT_EQ(log[log.size() - 2], ">> Unable to allocate memory for path.  (Too many paths on drive) <<");
    EXPECT_EQ(log.back().substr(0, 9), ">> Date: ");
}

}  // namespace
}  // namespace tv::filedb
