#include "platform/dosfs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/screen.h"
#include "tools/testing/scoped_locale.h"
#include "tools/testing/temp_dir.h"

using namespace tv;
using tv::testing::TempDir;

namespace {

dos::Handle OpenOk(std::string_view path, uint8_t mode) {
    dos::Handle h = dos::kNoHandle;
    EXPECT_EQ(dos::Open(path, mode, h), 0) << path;
    return h;
}

// True when some open file description holds a lock on [start, start+len) that conflicts with a
// write lock of a fresh descriptor.
bool AnyLock(const std::string& linuxPath, off_t start, off_t len) {
    int fd = ::open(linuxPath.c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    fcntl(fd, F_OFD_GETLK, &fl);
    ::close(fd);
    return fl.l_type != F_UNLCK;
}

}  // namespace

TEST(DosPath, MapsDrivesAndMatchesCaseInsensitively) {
    TempDir t;
    t.WriteFile("BBS/Msgs/MSG1.DAT", "x");
    std::string lp;
    ASSERT_EQ(dos::ToLinuxPath("C:\\BBS\\MSGS\\MSG1.DAT", lp), 0);
    EXPECT_EQ(lp, t.Root() + "/BBS/Msgs/MSG1.DAT");
    ASSERT_EQ(dos::ToLinuxPath("c:\\bbs\\msgs\\msg1.dat", lp), 0);
    EXPECT_EQ(lp, t.Root() + "/BBS/Msgs/MSG1.DAT");
    // a missing last component is given in upper case, a missing folder is an error
    ASSERT_EQ(dos::ToLinuxPath("C:\\bbs\\new.dat", lp), 0);
    EXPECT_EQ(lp, t.Root() + "/BBS/NEW.DAT");
    EXPECT_EQ(dos::ToLinuxPath("C:\\NOPE\\X.DAT", lp), dos::kPathNotFound);
    EXPECT_EQ(dos::ToLinuxPath("Q:\\X.DAT", lp), dos::kInvalidDrive);
    // relative paths and drive-relative roots
    ASSERT_EQ(dos::ChDir("C:\\BBS"), 0);
    ASSERT_EQ(dos::ToLinuxPath("msgs\\msg1.dat", lp), 0);
    EXPECT_EQ(lp, t.Root() + "/BBS/Msgs/MSG1.DAT");
    ASSERT_EQ(dos::ToLinuxPath("\\BBS\\MSGS\\MSG1.DAT", lp), 0);
    EXPECT_EQ(lp, t.Root() + "/BBS/Msgs/MSG1.DAT");
    std::string cur;
    dos::GetCurDir(cur);
    EXPECT_EQ(cur, "C:\\BBS");
    // Linux paths are taken as they are, the rest matched without regard to case
    ASSERT_EQ(dos::ToLinuxPath(t.Root() + "/bbs\\MSGS\\msg1.dat", lp), 0);
    EXPECT_EQ(lp, t.Root() + "/BBS/Msgs/MSG1.DAT");
    ASSERT_EQ(dos::ToLinuxPath(t.Root() + "/bbs/new.txt", lp), 0);  // a new name keeps its case
    EXPECT_EQ(lp, t.Root() + "/BBS/new.txt");
}

// Names match without regard to the case of their ASCII letters only, whatever the terminal's
// locale. The C library's case-blind compare follows it: in a locale of one-byte characters it took
// the PC's box corners and Greek letters for capitals and small letters of its own, and a new file
// named with the box corner C1h opened the file named with beta (E1h) in its place and wrote over
// it; in a Turkish one the capital I is no small i, and a name with an I did not find its file
// written in small letters. (The sanitizers' own compare is ASCII: there the old one passed.)
TEST(DosPath, NamesMatchWithoutRegardToTheCaseOfAsciiLettersOnlyInEveryLocale) {
    struct Case {
        const char* dos;
        const char* linux;  // under the root; none: no such folder
    };
    const struct {
        const char* source;
        const char* charmap;
        std::vector<Case> cases;
    } locales[] = {
        {"en_US", "ISO-8859-1",
         {
             {"C:\\D\\\xC1" "ETA.DAT", "/D/\xC1" "ETA.DAT"},  // a name of its own, made new
             {"C:\\D\\\xE1" "eta.dat", "/D/\xE1" "ETA.DAT"},  // the same name
             {"C:\\D\\\xC0" "LPHA\\X.DAT", nullptr},
             {"C:\\D\\\xE0" "lpha\\x.dat", "/D/\xE0" "LPHA/X.DAT"},
         }},
        {"tr_TR", "UTF-8", {{"C:\\D\\INFO.BBS", "/D/info.bbs"}, {"C:\\D\\PRINT\\LIST.TXT", "/D/print/list.txt"}}},
        {"tr_TR", "ISO-8859-9", {{"C:\\D\\INFO.bbs", "/D/info.bbs"}}},
    };
    for (const auto& l : locales) {
        const std::string locale = std::string(l.source) + "." + l.charmap;
        tv::testing::ScopedLocale scoped(l.source, l.charmap);
        if (!scoped.Made()) GTEST_SKIP() << "the locale " << locale << " cannot be made here";
        for (const Case& c : l.cases) {
            SCOPED_TRACE(locale + " " + c.dos);
            TempDir t;
            t.WriteFile("D/\xE1" "ETA.DAT", "beta");
            t.WriteFile("D/\xE0" "LPHA/X.DAT", "alpha");
            t.WriteFile("D/info.bbs", "info");
            t.WriteFile("D/print/list.txt", "list");
            std::string lp;
            if (!c.linux) {
                EXPECT_EQ(dos::ToLinuxPath(c.dos, lp), dos::kPathNotFound) << lp;
                continue;
            }
            ASSERT_EQ(dos::ToLinuxPath(c.dos, lp), 0);
            EXPECT_EQ(lp, t.Root() + c.linux);
            // a truncating create writes over the file the name finds, and no other
            dos::Handle h = dos::kNoHandle;
            ASSERT_EQ(dos::Create(c.dos, 0, h), 0);
            dos::Close(h);
            EXPECT_EQ(t.ReadFile("D/\xE1" "ETA.DAT"), std::string_view(c.linux) == "/D/\xE1" "ETA.DAT" ? "" : "beta");
            EXPECT_EQ(t.ReadFile("D/info.bbs"), std::string_view(c.linux) == "/D/info.bbs" ? "" : "info");
            EXPECT_TRUE(t.Exists(c.linux + 1));
        }
    }
}

// A folder beside another whose name differs only in case ("bbs" and "BBS", an old copy unpacked
// beside the live one): the DOS form of a place in it leads back to it, not to its twin.
TEST(DosPath, TheDosFormOfAFolderLeadsBackToItBesideItsCaseTwin) {
    TempDir t;
    t.WriteFile("bbs/TVWORK/Node1/X.DAT", "live");
    t.WriteFile("BBS/TVWORK/NODE1/X.DAT", "old");
    t.WriteFile("Only/Msgs/X.DAT", "x");
    const struct {
        const char* linux;
        const char* dos;
    } cases[] = {
        {"bbs/TVWORK/Node1", "C:\\bbs\\TVWORK\\NODE1"},
        {"BBS/TVWORK/NODE1", "C:\\BBS\\TVWORK\\NODE1"},
        {"Only/Msgs", "C:\\ONLY\\MSGS"},  // no twin: upper case, as DOS shows it
    };
    for (auto c : cases) {
        const std::string dosForm = dos::ToDosPath(t.Linux(c.linux));
        EXPECT_EQ(dosForm, c.dos);
        std::string lp;
        ASSERT_EQ(dos::ToLinuxPath(dosForm + "\\X.DAT", lp), 0) << dosForm;
        EXPECT_EQ(lp, t.Linux(c.linux) + "/X.DAT");
        ASSERT_EQ(::chdir(t.Linux(c.linux).c_str()), 0);
        std::string cur;
        dos::GetCurDir(cur);
        EXPECT_EQ(cur, c.dos);
    }
}

TEST(DosPath, ALargeFolderUnchangedIsReadOnceForTheNamesItLacks) {
    TempDir t;
    for (int n = 0; n < 600; ++n) t.WriteFile("BBS/MSGS/MSG" + std::to_string(n) + ".DAT", "");
    t.WriteFile("BBS/MSGS/Mixed.Txt", "x");
    const std::string folder = t.Root() + "/BBS/MSGS";
    auto age = [&](int seconds) {  // the folder last changed that long ago
        timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    };
    age(60);
    std::string lp;
    const uint32_t before = dos::FolderReads();
    for (int n = 0; n < 50; ++n) EXPECT_FALSE(dos::FileExists("C:\\BBS\\MSGS\\MSG" + std::to_string(n) + ".SAV"));
    ASSERT_EQ(dos::ToLinuxPath("C:\\BBS\\MSGS\\MIXED.TXT", lp), 0);
    EXPECT_EQ(lp, folder + "/Mixed.Txt");
    EXPECT_EQ(dos::FolderReads() - before, 1u);
    // a name made by another program is found at once, and one removed is gone
    t.WriteFile("BBS/MSGS/new.sav", "");
    EXPECT_TRUE(dos::FileExists("C:\\BBS\\MSGS\\NEW.SAV"));
    std::filesystem::remove(folder + "/Mixed.Txt");
    age(30);
    ASSERT_EQ(dos::ToLinuxPath("C:\\BBS\\MSGS\\MIXED.TXT", lp), 0);
    EXPECT_EQ(lp, folder + "/MIXED.TXT");
    ASSERT_EQ(dos::ToLinuxPath("C:\\BBS\\MSGS\\NEW.SAV", lp), 0);
    EXPECT_EQ(lp, folder + "/new.sav");
}

TEST(DosPath, TellsTheMappedDrives) {
    dos::SetDrives("D=/tmp,C=/");
    EXPECT_EQ(dos::MappedDrives(), "CD");
    dos::ReloadDrives();
}

TEST(DosPath, AnUnmappedDriveIsNamedOnceWithoutWritingOverTheScreen) {
    struct Shown : ScreenBackend {
        void Show(const Screen&) override {}
    };
    const std::string said = "Drive Q: is not mapped to a directory: set TVDRIVES (for example TVDRIVES=Q=/srv/bbs)\n";
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "at a terminal" : "without a terminal");
        TempDir t;
        if (terminal) screen().SetBackend(std::make_unique<Shown>());
        ::testing::internal::CaptureStderr();
        std::string lp;
        EXPECT_EQ(dos::ToLinuxPath("Q:\\X.BBS", lp), dos::kInvalidDrive);
        EXPECT_EQ(dos::ToLinuxPath("Q:\\Y.BBS", lp), dos::kInvalidDrive);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), terminal ? "" : said);
        screen().SetBackend(nullptr);
        ::testing::internal::CaptureStderr();
        FlushHeldConsoleLines();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), terminal ? said : "");
    }
}

// Blanks around a letter and its "=" (", D=...", "C = ...") are no part of them: the drive is
// mapped. A drive mapped to what is no folder (a mistyped root, a blank after it, a file) says so
// once, naming TVDRIVES, where its paths all failed without a word.
TEST(DosPath, BlanksAroundADriveLetterAndARootThatIsNoFolder) {
    TempDir t;
    t.WriteFile("BBS/X.DAT", "x");
    std::string lp;
    for (const std::string& table : {"C=" + t.Root() + ", D = " + t.Root() + "/BBS", " c =" + t.Root() + ",D=" + t.Linux("BBS")}) {
        dos::SetDrives(table);
        ASSERT_EQ(dos::ToLinuxPath("C:\\BBS\\X.DAT", lp), 0) << table;
        EXPECT_EQ(lp, t.Linux("BBS/X.DAT"));
        ASSERT_EQ(dos::ToLinuxPath("D:\\X.DAT", lp), 0) << table;
        EXPECT_EQ(lp, t.Linux("BBS/X.DAT"));
    }
    // the root is a Linux path, shown as it is written
    for (const std::string& root : {t.Linux("NOPE"), t.Linux("BBS") + " ", t.Linux("BBS/X.DAT"), t.Linux("D\xc3\xa9P\xc3\x94T")}) {
        dos::SetDrives("C=" + root);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(dos::FileExists("C:\\X.DAT")) << root;
        EXPECT_FALSE(dos::FileExists("C:\\Y.DAT"));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Drive C: is mapped to \"" + root + "\", which is not a folder: check TVDRIVES\n");
    }
    // a root made after the table was read is taken without a word
    dos::SetDrives("C=" + t.Linux("LATER"));
    t.WriteFile("LATER/X.DAT", "x");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(dos::FileExists("C:\\X.DAT"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    dos::SetDrives("C=" + t.Root());
}

TEST(DosPath, RefusesPathsOverTheDosLimits) {
    TempDir t;
    std::string lp;
    std::string longName = "C:\\" + std::string(70, 'A') + "\\X.DAT";  // folder part over 67
    EXPECT_EQ(dos::ToLinuxPath(longName, lp), dos::kPathNotFound);
    std::string ok = "C:\\" + std::string(60, 'A') + "\\X.DAT";
    dos::MkDir("C:\\" + std::string(60, 'A'));
    EXPECT_EQ(dos::ToLinuxPath(ok, lp), 0);
    // The limits hold for the path that is meant: "." and ".." are gone from it first, so a
    // short file is reached from a deep folder, and a long path is not hidden by them either.
    t.WriteFile("BBS/BOARDCFG.DAT", "x");
    std::string deep = "C:\\" + std::string(30, 'A') + "\\" + std::string(29, 'B');  // 63 characters
    ASSERT_EQ(dos::MkDir("C:\\" + std::string(30, 'A')), 0);
    ASSERT_EQ(dos::MkDir(deep), 0);
    ASSERT_EQ(dos::ChDir(deep), 0);
    EXPECT_EQ(dos::ToLinuxPath("..\\..\\BBS\\BOARDCFG.DAT", lp), 0);
    EXPECT_EQ(lp, t.Linux("BBS/BOARDCFG.DAT"));
    EXPECT_TRUE(dos::FileExists(".\\..\\..\\BBS\\.\\BOARDCFG.DAT"));
    EXPECT_TRUE(dos::FileExists(deep + "\\..\\..\\BBS\\BOARDCFG.DAT"));
    EXPECT_EQ(dos::ToLinuxPath("..\\" + std::string(50, 'C') + "\\X.DAT", lp), dos::kPathNotFound);
}

// In a current directory too deep for DOS (a home far below the folder its drive is mapped to)
// no path taken from it fits the limits: the refusal says why, once, where "Could not find
// BOARDCFG.DAT" of a file that is there said nothing of it. Its folders' names are Linux names,
// shown as they are (an accented one is no DOS text).
TEST(DosPath, ACurrentDirectoryTooDeepForDosIsNamedOnce) {
    const struct {
        std::string top;  // the first folder below the drive's root
        std::string dos;  // its DOS form
    } cases[] = {
        {std::string(40, 'A'), std::string(40, 'A')},
        {"D\xc3\xa9p\xc3\xb4t" + std::string(35, 'A'), "D\xc3\xa9P\xc3\xb4T" + std::string(35, 'A')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        TempDir t;
        const std::string deep = c.top + "/" + std::string(20, 'B') + "/BBS";  // C:\ and 65 or more
        t.WriteFile(deep + "/BOARDCFG.DAT", "x");
        t.WriteFile(c.top + "/X.DAT", "x");
        ASSERT_EQ(::chdir(t.Linux(deep).c_str()), 0);
        std::string lp;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(dos::FileExists("BOARDCFG.DAT"));
        EXPECT_FALSE(dos::FileExists("C:BOARDCFG.DAT"));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "The current directory C:\\" + c.dos + "\\" + std::string(20, 'B') +
                      "\\BBS is too deep for DOS paths (more than 67 characters): map its drive to a folder "
                      "nearer to it in TVDRIVES\n");
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(dos::FileExists("..\\..\\X.DAT"));  // a path that fits is taken
        EXPECT_TRUE(dos::FileExists("C:\\" + c.dos + "\\X.DAT"));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        dos::SetDrives("C=" + t.Linux(c.top));
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(dos::FileExists("BOARDCFG.DAT"));  // mapped nearer, it is found
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

// A drive's root has no parent: ".." there does not lead out of the folder the drive is mapped to.
TEST(DosPath, DotDotStopsAtTheDriveRoot) {
    TempDir t;
    t.WriteFile("BBS/X.DAT", "x");
    std::string lp;
    ASSERT_EQ(dos::ChDir("C:\\BBS"), 0);
    EXPECT_EQ(dos::ToLinuxPath("..\\BBS\\X.DAT", lp), 0);
    EXPECT_EQ(lp, t.Linux("BBS/X.DAT"));
    for (const char* outside : {"C:\\..\\X.DAT", "\\..\\X.DAT", "..\\..\\X.DAT", "C:..\\..\\X.DAT", "C:\\BBS\\..\\..\\X.DAT"}) {
        EXPECT_EQ(dos::ToLinuxPath(outside, lp), dos::kPathNotFound) << outside << " gave " << lp;
        EXPECT_FALSE(dos::FileExists(outside)) << outside;
    }
}

// As under DOS, no file or folder is made with a wildcard in its name (TXTIDENT /? made a file "?")
// nor with nothing in front of its extension (THUMBGEN /OUT: made a hidden ".GIF").
TEST(DosPath, NoNameIsMadeWithAWildcardOrWithoutABase) {
    TempDir t;
    dos::Handle h = dos::kNoHandle;
    for (const char* name : {"C:\\?", "C:\\A*.DAT", "C:\\X?Y.TXT", "C:\\.GIF", ".GIF", "C:.DAT"}) {
        EXPECT_EQ(dos::Create(name, 0, h), dos::kPathNotFound) << name;
        EXPECT_EQ(dos::CreateNew(name, dos::kReadWrite, h), dos::kPathNotFound) << name;
        EXPECT_EQ(dos::MkDir(name), dos::kPathNotFound) << name;
    }
    ASSERT_EQ(dos::Create("C:\\A.DAT", 0, h), 0);
    dos::Close(h);
    EXPECT_EQ(dos::Rename("C:\\A.DAT", "C:\\B?.DAT"), dos::kPathNotFound);
    EXPECT_EQ(dos::Rename("C:\\A.DAT", "C:\\.DAT"), dos::kPathNotFound);
    EXPECT_TRUE(dos::FileExists("C:\\A.DAT"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.Root()), std::filesystem::directory_iterator()), 1);
}

TEST(DosFind, WildcardsOverShortNames) {
    TempDir t;
    for (const char* n : {"msg1.dat", "MSG2.DAT", "Msg10.dat", "README", "notes.txt", "a_very_long_name.dat"})
        t.WriteFile(std::string("D/") + n, "");
    std::filesystem::create_directory(t.Linux("D/SUB"));
    auto find = [](std::string spec, uint8_t attr = 0) {
        std::vector<std::string> names;
        dos::SearchRec s;
        for (uint16_t e = dos::FindFirst(spec, attr, s); e == 0; e = dos::FindNext(s)) names.push_back(s.Name);
        return names;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(find("C:\\D\\*.*"), (V{"MSG1.DAT", "MSG10.DAT", "MSG2.DAT", "NOTES.TXT", "README"}));
    EXPECT_EQ(find("C:\\D\\MSG?.DAT"), (V{"MSG1.DAT", "MSG2.DAT"}));
    EXPECT_EQ(find("C:\\D\\*."), (V{"README"}));
    EXPECT_EQ(find("C:\\D\\*.*", dos::kAttrDirectory), (V{".", "..", "MSG1.DAT", "MSG10.DAT", "MSG2.DAT", "NOTES.TXT", "README", "SUB"}));
    dos::SearchRec s;
    EXPECT_EQ(dos::FindFirst("C:\\D\\*.ZIP", 0, s), dos::kNoMoreFiles);
    EXPECT_EQ(dos::FindFirst("C:\\NONE\\*.*", 0, s), dos::kPathNotFound);
    // the names left out are told, and a link is listed as what it points to, marked
    std::filesystem::create_directory_symlink(t.Linux("D/SUB"), t.Linux("D/LINK"));
    ASSERT_EQ(dos::FindFirst("C:\\D\\LINK", dos::kAttrDirectory, s), 0);
    EXPECT_TRUE(s.Link);
    EXPECT_TRUE(s.Attr & dos::kAttrDirectory);
    EXPECT_EQ(s.Skipped, (V{"a_very_long_name.dat"}));
    ASSERT_EQ(dos::FindFirst("C:\\D\\README", 0, s), 0);
    EXPECT_FALSE(s.Link);
}

// Files and folders whose names differ only in case are one DOS name: a search lists it once, with
// the size of the file that opening the name reaches, as a DOS folder would hold it.
TEST(DosFind, NamesThatDifferOnlyInCaseAreListedOnceAsTheFileTheNameOpens) {
    TempDir t;
    t.WriteFile("D/pic.gif", "lower");
    t.WriteFile("D/PIC.GIF", "up");
    t.WriteFile("D/Mixed.Txt", "m");
    t.WriteFile("D/mixed.txt", "mm");
    t.WriteFile("D/ONE.DAT", "1");
    t.WriteFile("D/Sub/A.DAT", "a");
    t.WriteFile("D/SUB/B.DAT", "b");
    std::vector<std::string> names;
    dos::SearchRec s;
    for (uint16_t e = dos::FindFirst("C:\\D\\*.*", dos::kAttrDirectory, s); e == 0; e = dos::FindNext(s)) {
        if (s.Name == "." || s.Name == "..") continue;
        names.push_back(s.Name);
        std::string lp;
        ASSERT_EQ(dos::ToLinuxPath("C:\\D\\" + s.Name, lp), 0);
        if (s.Attr & dos::kAttrDirectory) continue;
        EXPECT_EQ(s.Size, std::filesystem::file_size(lp)) << s.Name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"MIXED.TXT", "ONE.DAT", "PIC.GIF", "SUB"}));
}

// A search lists its names in the order of their ASCII letters, whatever the terminal's locale: in
// a Turkish one the C library's case-blind order took the capital I for no small i, and listed
// INFO.BBS before hello.bbs and MSGI.DAT before MSGA.DAT. (The sanitizers' compare is ASCII.)
TEST(DosFind, ASearchListsItsNamesInTheSameOrderInEveryLocale) {
    tv::testing::ScopedLocale locale("tr_TR", "UTF-8");
    if (!locale.Made()) GTEST_SKIP() << "no Turkish locale can be made here";
    TempDir t;
    for (const char* n : {"JOIN.BBS", "INFO.BBS", "hello.bbs", "MSGI.DAT", "MSGA.DAT", "A_B.DAT", "AB.DAT"})
        t.WriteFile(std::string("D/") + n, "");
    std::vector<std::string> names;
    dos::SearchRec s;
    for (uint16_t e = dos::FindFirst("C:\\D\\*.*", 0, s); e == 0; e = dos::FindNext(s)) names.push_back(s.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"A_B.DAT", "AB.DAT", "HELLO.BBS", "INFO.BBS", "JOIN.BBS", "MSGA.DAT", "MSGI.DAT"}));
}

// DOS dates run from 1980 to 2107: a Linux time outside that range reads as the nearest end.
TEST(DosFind, FileTimesOutsideTheDosRangeReadAsItsEnds) {
    TempDir t;
    const struct {
        const char* name;
        int year;
        uint32_t dos;
    } cases[] = {
        {"OLD.TXT", 1970, 0x00210000},                     // 1980-01-01 00:00:00
        {"NOW.TXT", 2024, (44u << 9 | 3 << 5 | 1) << 16 | 12u << 11},  // 2024-03-01 12:00:00
        {"LATE.TXT", 2150, 0xFF9FBF7D},                    // 2107-12-31 23:59:58
    };
    for (const auto& c : cases) {
        t.WriteFile(c.name, "x");
        struct tm tm = {};
        tm.tm_year = c.year - 1900;
        tm.tm_mon = 2;
        tm.tm_mday = 1;
        tm.tm_hour = 12;
        tm.tm_isdst = -1;
        const struct timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, t.Linux(c.name).c_str(), times, 0), 0);
        dos::SearchRec s;
        ASSERT_EQ(dos::FindFirst(std::string("C:\\") + c.name, 0, s), 0);
        EXPECT_EQ(s.Time, c.dos) << c.name;
        dos::Handle h = OpenOk(std::string("C:\\") + c.name, dos::kReadOnly);
        uint32_t got = 0;
        EXPECT_EQ(dos::GetFileTime(h, got), 0);
        EXPECT_EQ(got, c.dos) << c.name;
        dos::Close(h);
    }
}

TEST(DosLocks, RegionLockedOnOneHandleBlocksTheOther) {
    TempDir t;
    t.WriteFile("F.DAT", std::string(100, 'x'));
    dos::Handle a = OpenOk("C:\\F.DAT", 66), b = OpenOk("C:\\F.DAT", 66), c = OpenOk("C:\\F.DAT", 66);
    ASSERT_EQ(dos::Lock(a, 10, 5), 0);
    char buf[20];
    uint32_t n;
    EXPECT_EQ(dos::ReadAt(b, 0, buf, 20, n), dos::kLockViolation);   // overlaps the locked bytes
    EXPECT_EQ(dos::TakeCriticalFlags(), dos::kAccessFault);
    EXPECT_EQ(dos::WriteAt(b, 12, "y", 1, n), dos::kLockViolation);
    EXPECT_EQ(dos::ReadAt(b, 15, buf, 10, n), 0);                     // just after it
    EXPECT_EQ(dos::ReadAt(a, 0, buf, 20, n), 0);                      // the owner reads through
    EXPECT_EQ(dos::Lock(b, 14, 1), dos::kLockViolation);
    EXPECT_EQ(dos::Lock(a, 12, 1), dos::kLockViolation);              // DOS refuses an overlap of its own
    EXPECT_EQ(dos::Lock(b, 0, 0), 0);                                 // zero length locks nothing
    dos::Close(c);                                                    // closing a third handle keeps a's lock
    EXPECT_EQ(dos::Lock(b, 10, 1), dos::kLockViolation);
    EXPECT_EQ(dos::Unlock(a, 10, 4), dos::kLockViolation);            // only the exact region unlocks
    ASSERT_EQ(dos::Unlock(a, 10, 5), 0);
    EXPECT_EQ(dos::Lock(b, 10, 5), 0);
    dos::Close(b);
    EXPECT_FALSE(AnyLock(t.Linux("F.DAT"), 0, 100));                  // nothing left behind
    dos::Close(a);
}

TEST(DosLocks, SecondProcessSeesTheLock) {
    TempDir t;
    t.WriteFile("F.DAT", std::string(100, 'x'));
    dos::Handle a = OpenOk("C:\\F.DAT", 66);
    ASSERT_EQ(dos::Lock(a, 0, 1), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dos::Handle b;
        if (dos::Open("C:\\F.DAT", 66, b)) _exit(1);
        if (dos::Lock(b, 0, 1) != dos::kLockViolation) _exit(2);
        char c;
        uint32_t n;
        if (dos::ReadAt(b, 0, &c, 1, n) != dos::kLockViolation) _exit(3);
        _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
    dos::Close(a);
}

// A transfer that starts inside the handle's own lock but reaches past it meets another handle's
// lock there, as DOS checks every byte of it.
TEST(DosLocks, ATransferPastItsOwnLockMeetsTheOthers) {
    TempDir t;
    t.WriteFile("F.DAT", std::string(100, 'x'));
    dos::Handle a = OpenOk("C:\\F.DAT", 66), b = OpenOk("C:\\F.DAT", 66);
    ASSERT_EQ(dos::Lock(a, 10, 5), 0);
    ASSERT_EQ(dos::Lock(b, 20, 5), 0);
    char buf[20];
    uint32_t n;
    EXPECT_EQ(dos::ReadAt(a, 10, buf, 5, n), 0);                         // its own record only
    EXPECT_EQ(dos::ReadAt(a, 10, buf, 20, n), dos::kLockViolation);      // into b's record
    EXPECT_EQ(dos::WriteAt(a, 12, "yyyyyyyyyy", 10, n), dos::kLockViolation);
    dos::TakeCriticalFlags();
    EXPECT_EQ(t.ReadFile("F.DAT"), std::string(100, 'x'));
    dos::Close(b);
    dos::Close(a);
}

// Another handle's lock holds off every handle that reads or writes the range, whatever sharing
// mode it was opened with.
TEST(DosLocks, ALockHoldsOffHandlesOfEverySharingMode) {
    TempDir t;
    t.WriteFile("F.DAT", std::string(100, 'x'));
    dos::Handle locker = OpenOk("C:\\F.DAT", dos::kReadOnly | dos::kDenyNone);
    ASSERT_EQ(dos::Lock(locker, 40, 10), 0);
    const struct { uint8_t mode; const char* what; } cases[] = {
        {dos::kReadOnly | dos::kCompat, "compatibility, read"},
        {dos::kReadWrite | dos::kCompat, "compatibility, read/write"},
        {dos::kReadOnly | dos::kDenyWrite, "deny-write, read"},
        {dos::kReadWrite | dos::kDenyNone, "deny-none, read/write"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        dos::Handle h = OpenOk("C:\\F.DAT", c.mode);
        char buf[20];
        uint32_t n;
        EXPECT_EQ(dos::ReadAt(h, 35, buf, 10, n), dos::kLockViolation);
        if ((c.mode & 7) != dos::kReadOnly) {
            EXPECT_EQ(dos::WriteAt(h, 45, "y", 1, n), dos::kLockViolation);
        }
        EXPECT_EQ(dos::ReadAt(h, 50, buf, 10, n), 0);  // just after it
        dos::Close(h);
    }
    dos::TakeCriticalFlags();
    EXPECT_EQ(t.ReadFile("F.DAT"), std::string(100, 'x'));
    dos::Close(locker);
}

TEST(DosShare, ModesConflictAsUnderShare) {
    TempDir t;
    t.WriteFile("S.DAT", "data");
    const struct { uint8_t first, second; uint16_t result; } cases[] = {
        {0x42, 0x12, dos::kAccessDenied},  // deny-all while open deny-none
        {0x12, 0x40, dos::kAccessDenied},  // anything while open deny-all
        {0x42, 0x42, 0},
        {0x40, 0x20, 0},                   // deny-write beside a reader
        {0x42, 0x20, dos::kAccessDenied},  // deny-write beside a writer
        {0x20, 0x42, dos::kAccessDenied},  // a writer beside deny-write
        {0x20, 0x40, 0},                   // a reader beside deny-write
    };
    for (auto c : cases) {
        dos::Handle a = OpenOk("C:\\S.DAT", c.first), b = dos::kNoHandle;
        EXPECT_EQ(dos::Open("C:\\S.DAT", c.second, b), c.result) << int(c.first) << " then " << int(c.second);
        if (b != dos::kNoHandle) dos::Close(b);
        dos::Close(a);
    }
    // deny-all succeeds once the other handle is closed, also seen from a second process
    dos::Handle a = OpenOk("C:\\S.DAT", 0x42);
    pid_t pid = fork();
    if (pid == 0) {
        dos::Handle b;
        _exit(dos::Open("C:\\S.DAT", 0x12, b) == dos::kAccessDenied ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
    dos::Close(a);
    dos::Handle b = OpenOk("C:\\S.DAT", 0x12);
    dos::Close(b);
}

TEST(DosNames, DeleteRenameCreateRefusedWhileOpenElsewhere) {
    TempDir t;
    t.WriteFile("A.DAT", "a");
    t.WriteFile("B.DAT", "b");
    dos::Handle a = OpenOk("C:\\A.DAT", 64), h;
    EXPECT_EQ(dos::Delete("C:\\A.DAT"), dos::kAccessDenied);
    EXPECT_EQ(dos::Rename("C:\\A.DAT", "C:\\C.DAT"), dos::kAccessDenied);
    EXPECT_EQ(dos::Create("C:\\A.DAT", 0, h), dos::kAccessDenied);
    EXPECT_EQ(dos::RenameReplace("C:\\B.DAT", "C:\\A.DAT"), dos::kAccessDenied);  // the holder keeps its file
    EXPECT_EQ(t.ReadFile("A.DAT"), "a");
    EXPECT_EQ(t.ReadFile("B.DAT"), "b");
    dos::Close(a);
    EXPECT_EQ(dos::Rename("C:\\A.DAT", "C:\\B.DAT"), dos::kAccessDenied);  // target exists
    EXPECT_EQ(dos::Rename("C:\\A.DAT", "C:\\C.DAT"), 0);
    EXPECT_EQ(dos::Delete("C:\\C.DAT"), 0);
    EXPECT_EQ(dos::Delete("C:\\C.DAT"), dos::kFileNotFound);
    EXPECT_EQ(dos::Delete("C:\\NOPE\\C.DAT"), dos::kPathNotFound);
    EXPECT_EQ(dos::RenameReplace("C:\\B.DAT", "C:\\D.DAT"), 0);
    EXPECT_EQ(t.ReadFile("D.DAT"), "b");
}

TEST(DosNames, AReplacedFileKeepsItsAccessBits) {
    // A BBS whose nodes share their files through a group (0660) must still reach a file that a
    // batch program has replaced with a new copy.
    TempDir t;
    t.WriteFile("OLD.DAT", "old");
    t.WriteFile("NEW.DAT", "new");
    ASSERT_EQ(chmod(t.Linux("OLD.DAT").c_str(), 0660), 0);
    ASSERT_EQ(chmod(t.Linux("NEW.DAT").c_str(), 0644), 0);
    EXPECT_EQ(dos::RenameReplace("C:\\NEW.DAT", "C:\\OLD.DAT"), 0);
    struct stat st {};
    ASSERT_EQ(stat(t.Linux("OLD.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(t.ReadFile("OLD.DAT"), "new");
    // a plain rename to a new name keeps the file's own bits
    EXPECT_EQ(dos::Rename("C:\\OLD.DAT", "C:\\MOVED.DAT"), 0);
    ASSERT_EQ(stat(t.Linux("MOVED.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}

TEST(DosNames, ExclusiveCreateRaceMakesOneFile) {
    TempDir t;
    for (int round = 0; round < 20; ++round) {
        std::string name = "C:\\R" + std::to_string(round) + ".DAT";
        int pipes[2];
        ASSERT_EQ(pipe(pipes), 0);
        pid_t pids[2];
        for (pid_t& p : pids) {
            p = fork();
            if (p == 0) {
                char go;
                if (read(pipes[0], &go, 1) != 1) _exit(3);
                dos::Handle h;
                uint16_t e = dos::CreateNew(name, 0x42, h);
                _exit(e == 0 ? 0 : e == dos::kFileExists ? 1 : 2);
            }
        }
        if (write(pipes[1], "gg", 2) != 2) FAIL();
        int made = 0, refused = 0;
        for (pid_t p : pids) {
            int st;
            waitpid(p, &st, 0);
            (WEXITSTATUS(st) == 0 ? made : refused) += WEXITSTATUS(st) <= 1;
        }
        close(pipes[0]);
        close(pipes[1]);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(refused, 1);
    }
}

// A file made new is held in its sharing mode from the moment it has its name: nobody opens a
// file made deny-all (a node list being laid out) or erases one that is held.
TEST(DosNames, AFileMadeNewIsHeldInItsSharingMode) {
    TempDir t;
    const struct { uint8_t mode; uint8_t other; uint16_t result; } cases[] = {
        {dos::kReadWrite | dos::kDenyAll, dos::kReadOnly | dos::kDenyNone, dos::kAccessDenied},
        {dos::kReadWrite | dos::kDenyWrite, dos::kReadWrite | dos::kDenyNone, dos::kAccessDenied},
        {dos::kReadWrite | dos::kDenyNone, dos::kReadWrite | dos::kDenyNone, 0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(int(c.mode));
        dos::Handle h, other = dos::kNoHandle;
        ASSERT_EQ(dos::CreateNew("C:\\NEW.DAT", c.mode, h, "HEAD"), 0);
        EXPECT_EQ(dos::Open("C:\\NEW.DAT", c.other, other), c.result);
        if (other != dos::kNoHandle) dos::Close(other);
        EXPECT_EQ(dos::Delete("C:\\NEW.DAT"), dos::kAccessDenied);
        dos::Close(h);
        EXPECT_EQ(dos::Delete("C:\\NEW.DAT"), 0);
    }
}

TEST(DosNames, OpenNeverHoldsAFileErasedUnderIt) {
    // Another program makes, closes and erases the file over and over; every open that succeeds
    // holds the file its name stands for, which then cannot be erased while it is held.
    TempDir t;
    const std::string name = "C:\\CHURN.DAT", linuxPath = t.Linux("CHURN.DAT");
    pid_t churn = fork();
    if (churn == 0) {
        for (int i = 0; i < 4000; ++i) {
            dos::Handle h;
            if (dos::CreateNew(name, 0x42, h, "x") == 0) dos::Close(h);
            dos::Delete(name);
        }
        _exit(0);
    }
    int opened = 0, erased = 0, st = 0;
    while (waitpid(churn, &st, WNOHANG) == 0) {
        dos::Handle h;
        if (dos::Open(name, 0x42, h) != 0) continue;
        ++opened;
        struct stat a, b;
        if (fstat(h, &a) != 0 || a.st_nlink == 0 || ::stat(linuxPath.c_str(), &b) != 0 || a.st_ino != b.st_ino)
            ++erased;
        dos::Close(h);
    }
    EXPECT_EQ(erased, 0) << "of " << opened << " opens";
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

TEST(DosHandles, TransfersAndErrors) {
    TempDir t;
    dos::Handle h, r;
    ASSERT_EQ(dos::Create("C:\\T.DAT", 0, h), 0);
    uint32_t n, pos, size;
    ASSERT_EQ(dos::Write(h, "hello world", 11, n), 0);
    EXPECT_EQ(n, 11u);
    ASSERT_EQ(dos::Seek(h, 5, dos::kSeekStart, pos), 0);
    ASSERT_EQ(dos::Write(h, "", 0, n), 0);  // a write of nothing cuts the file here
    dos::FileSize(h, size);
    EXPECT_EQ(size, 5u);
    char buf[16] = {};
    ASSERT_EQ(dos::ReadAt(h, 0, buf, 16, n), 0);
    EXPECT_EQ(n, 5u);  // a short read is no error
    EXPECT_EQ(std::string(buf, n), "hello");
    dos::Close(h);
    EXPECT_EQ(dos::Read(h, buf, 1, n), dos::kInvalidHandle);
    r = OpenOk("C:\\T.DAT", 64);
    EXPECT_EQ(dos::Write(r, "x", 1, n), dos::kAccessDenied);  // read-only handle
    dos::Close(r);
    EXPECT_EQ(dos::Open("C:\\MISSING.DAT", 64, r), dos::kFileNotFound);
    EXPECT_EQ(dos::Open("C:\\NODIR\\X.DAT", 64, r), dos::kPathNotFound);
    std::filesystem::create_directory(t.Linux("ADIR"));
    EXPECT_EQ(dos::Open("C:\\ADIR", 64, r), dos::kAccessDenied);
    EXPECT_EQ(dos::CreateNew("C:\\T.DAT", 0x42, r), dos::kFileExists);
    // a new file can be born with its first bytes, so no other open ever sees it empty
    ASSERT_EQ(dos::CreateNew("C:\\N.DAT", 0x42, r, "HEAD"), 0);
    ASSERT_EQ(dos::ReadAt(r, 0, buf, 16, n), 0);
    EXPECT_EQ(std::string(buf, n), "HEAD");
    dos::Close(r);
    EXPECT_EQ(t.ReadFile("N.DAT"), "HEAD");
}

// The system cuts a read short where the disk fails it part way, as it does at the end of the
// file: only the read that follows tells the two apart. A bad block in the middle of a file is a
// read fault, not the file's end (TXTDUMP took a long message that reaches into one for a message
// cut short, left it out and exported the messages behind it, ending as if whole). The process's
// own memory shows it: a page with none mapped behind it reads like a disk whose next block fails.
TEST(DosHandles, AReadTheDiskFailsPartWayIsAReadFault) {
    const long page = sysconf(_SC_PAGESIZE);
    void* want = reinterpret_cast<void*>(uintptr_t(0x30000000));
    void* at = mmap(want, size_t(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                    -1, 0);
    ASSERT_EQ(at, want);
    ASSERT_EQ(munmap(static_cast<char*>(at) + page, size_t(page)), 0);
    std::memset(at, 'm', size_t(page));
    dos::Handle h;
    ASSERT_EQ(dos::Open("/proc/self/mem", dos::kReadOnly | dos::kDenyNone, h), 0);
    const uint32_t start = uint32_t(uintptr_t(at)) + uint32_t(page) - 10;
    char buf[64] = {};
    uint32_t n = 0;
    EXPECT_EQ(dos::ReadAt(h, start, buf, 10, n), 0);  // what lies before the failing block
    EXPECT_EQ(std::string(buf, n), std::string(10, 'm'));
    EXPECT_EQ(dos::ReadAt(h, start, buf, sizeof buf, n), dos::kReadFault);
    EXPECT_EQ(dos::ReadAt(h, start + 10, buf, sizeof buf, n), dos::kReadFault);
    dos::Close(h);
    munmap(at, size_t(page));
}

TEST(DosHandles, FullDiskIsAShortWriteAndHookCanFail) {
    TempDir t;
    dos::Handle h;
    ASSERT_EQ(dos::Create("C:\\W.DAT", 0, h), 0);
    dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write && count > 3) count = 3;
        if (op == dos::Op::Commit) return dos::kWriteFault;
        return 0;
    });
    uint32_t n;
    EXPECT_EQ(dos::Write(h, "abcdef", 6, n), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(dos::Commit(h), dos::kWriteFault);
    dos::SetFaultHook(nullptr);
    dos::Close(h);
    EXPECT_EQ(t.ReadFile("W.DAT"), "abc");
    // a real device that is full
    dos::SetDrives("C=" + t.Root() + ",Z=/dev");
    ASSERT_EQ(dos::Open("Z:\\FULL", 0x41, h), 0);
    EXPECT_EQ(dos::Write(h, "abc", 3, n), 0);
    EXPECT_EQ(n, 0u);
    dos::Close(h);
}

TEST(DosHandles, GatheredWriteIsOneWriteOfThePiecesJoined) {
    TempDir t;
    dos::Handle h;
    ASSERT_EQ(dos::Create("C:\\G.DAT", 0, h), 0);
    // more pieces than one system call takes, some empty
    std::vector<std::string> parts;
    for (int i = 0; i < 3000; ++i) parts.push_back(i % 7 == 3 ? "" : std::to_string(i) + ",");
    std::vector<dos::Piece> pieces;
    std::string joined;
    for (auto& p : parts) {
        pieces.push_back({p.data(), uint32_t(p.size())});
        joined += p;
    }
    uint32_t n = 0;
    ASSERT_EQ(dos::WriteGatherAt(h, 2, pieces.data(), pieces.size(), n), 0);
    EXPECT_EQ(n, joined.size());
    EXPECT_EQ(t.ReadFile("G.DAT"), std::string(2, '\0') + joined);
    // the hook sees one write of the whole length and may shorten it, inside a piece
    std::vector<uint32_t> seen;
    dos::SetFaultHook([&](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write) seen.push_back(count), count = 10;
        return 0;
    });
    ASSERT_EQ(dos::WriteGatherAt(h, 0, pieces.data(), pieces.size(), n), 0);
    dos::SetFaultHook(nullptr);
    EXPECT_EQ(seen, std::vector<uint32_t>{uint32_t(joined.size())});
    EXPECT_EQ(n, 10u);
    std::string after = t.ReadFile("G.DAT");
    EXPECT_EQ(after.substr(0, 10), joined.substr(0, 10));
    EXPECT_EQ(after.substr(10), (std::string(2, '\0') + joined).substr(10));
    dos::Close(h);
}

TEST(DosHandles, RoomSetAsideIsGivenBack) {
    TempDir t;
    const std::string lp = t.Root() + "/ROOM.DAT";
    auto allocated = [&] {
        struct stat st {};
        ::stat(lp.c_str(), &st);
        return int64_t(st.st_blocks) * 512;
    };
    const std::string text(100000, 'x');
    for (bool giveBackFirst : {true, false}) {
        dos::Handle h;
        ASSERT_EQ(dos::Create("C:\\ROOM.DAT", 0, h), 0);
        ASSERT_EQ(dos::ReserveRoom(h, 8u << 20), 0);
        if (allocated() < (8 << 20)) GTEST_SKIP() << "this file system sets no room aside";
        uint32_t n = 0;
        ASSERT_EQ(dos::WriteAt(h, 0, text.data(), uint32_t(text.size()), n), 0);
        // the room beyond the end goes at ReserveRoom(h, 0), else at the close; the size is the
        // written one all along
        if (giveBackFirst) {
            ASSERT_EQ(dos::ReserveRoom(h, 0), 0);
        }
        uint32_t size = 0;
        dos::FileSize(h, size);
        EXPECT_EQ(size, text.size());
        if (giveBackFirst) {
            EXPECT_LT(allocated(), 1 << 20);
        }
        dos::Close(h);
        EXPECT_LT(allocated(), 1 << 20);
        EXPECT_EQ(t.ReadFile("ROOM.DAT"), text);
    }
    dos::Handle r = OpenOk("C:\\ROOM.DAT", dos::kReadOnly | dos::kDenyNone);
    EXPECT_EQ(dos::ReserveRoom(r, 4096), dos::kAccessDenied);  // a read-only handle
    dos::Close(r);
}

namespace {
// The kernel's count of a file's cached pages (cachestat), where it can tell.
struct CachedPages {
    uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
};
bool CountCached(dos::Handle h, CachedPages& cs) {
    struct { uint64_t off, len; } range{0, 0};
    cs = {};
    return syscall(451, h, &range, &cs, 0) == 0;
}
// A file system that keeps its files in memory only (a /tmp on tmpfs) has no disk to let its
// pages go to: they are the file.
bool InMemoryOnly(dos::Handle h) {
    struct statfs fs {};
    constexpr decltype(fs.f_type) kTmpfs = 0x01021994, kRamfs = static_cast<decltype(fs.f_type)>(0x858458f6);
    return fstatfs(h, &fs) == 0 && (fs.f_type == kTmpfs || fs.f_type == kRamfs);
}
}  // namespace

TEST(DosHandles, CachedBytesLetGoOnlyOnceOnTheDisk) {
    TempDir t;
    const std::string text(1 << 20, 'y');
    t.WriteFile("OLD.DAT", text);
    dos::Handle h = OpenOk("C:\\OLD.DAT", dos::kReadOnly | dos::kDenyNone);
    auto cached = [&](CachedPages& cs) { return CountCached(h, cs); };
    CachedPages before, after;
    if (!cached(before)) GTEST_SKIP() << "this system does not count a file's cached pages";
    if (InMemoryOnly(h)) GTEST_SKIP() << "the temporary folder is kept in memory only";
    // just written, not yet on the disk: kept as they are, not written out to be let go
    ASSERT_GT(before.dirty, 0u);
    dos::ForgetCached(h, 0, 0);
    ASSERT_TRUE(cached(after));
    EXPECT_EQ(after.cache, before.cache);
    EXPECT_EQ(after.dirty, before.dirty);
    // on the disk: let go, and the bytes read the same
    ASSERT_EQ(dos::Commit(h), 0);
    dos::ForgetCached(h, 0, 0);
    ASSERT_TRUE(cached(after));
    EXPECT_EQ(after.cache, 0u);
    std::string back(text.size(), '\0');
    uint32_t n = 0;
    ASSERT_EQ(dos::ReadAt(h, 0, back.data(), uint32_t(back.size()), n), 0);
    EXPECT_EQ(back, text);
    dos::Close(h);
}

TEST(DosHandles, CachedBytesLetGoBehindAReaderOnASecondThread) {
    TempDir t;
    const std::string text(1 << 20, 'z');
    t.WriteFile("OLD.DAT", text);
    dos::Handle h = OpenOk("C:\\OLD.DAT", dos::kReadOnly | dos::kDenyNone);
    ASSERT_EQ(dos::Commit(h), 0);
    auto cached = [&] {
        CachedPages cs;
        return CountCached(h, cs) ? int64_t(cs.cache) : int64_t(-1);
    };
    if (cached() < 0) GTEST_SKIP() << "this system does not count a file's cached pages";
    if (InMemoryOnly(h)) GTEST_SKIP() << "the temporary folder is kept in memory only";
    const uint32_t size = uint32_t(text.size());
    struct Case {
        const char* name;
        std::vector<uint32_t> behind;
        bool finish;
        bool kept;
    } cases[] = {
        {"the reader went past all of it, then stopped", {size / 4, size / 2, size / 8, size}, false, false},
        {"stopped before the reader moved", {}, false, true},
        {"finished before the reader moved", {}, true, false},
    };
    std::string back(text.size(), '\0');
    uint32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(dos::ReadAt(h, 0, back.data(), size, n), 0);  // all cached again
        ASSERT_GT(cached(), 0);
        {
            dos::ForgetBehind forget;
            forget.Start(h);
            for (uint32_t pos : c.behind) forget.Behind(pos);
            if (c.finish) forget.Finish();
        }  // the destructor stops, after what was asked before
        if (c.kept) EXPECT_GT(cached(), 0);
        else EXPECT_EQ(cached(), 0);
        ASSERT_EQ(dos::ReadAt(h, 0, back.data(), size, n), 0);
        EXPECT_EQ(back, text);
    }
    dos::Close(h);
}

TEST(DosText, ReadsLinesAsDosDoes) {
    TempDir t;
    t.WriteFile("T.TXT", "one\r\ntwo\nthree" + std::string("\r\n") + std::string(300, 'x') + "\r\nlast\x1A" + "junk\r\n");
    dos::TextReader r;
    ASSERT_EQ(r.Open("C:\\T.TXT"), 0);
    std::vector<std::string> lines;
    std::vector<uint32_t> positions;
    std::string l;
    while (r.ReadLine(l)) {
        lines.push_back(l);
        positions.push_back(r.Position());
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(positions, (std::vector<uint32_t>{5, 9, 16, 318, 329}));  // the ^Z ends it all
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "two");
    EXPECT_EQ(lines[2], "three");
    EXPECT_EQ(lines[3], std::string(255, 'x'));
    EXPECT_EQ(lines[4], "last");
    EXPECT_TRUE(r.Eof());
}

TEST(DosText, AppendCreatesOnlyWhenMissing) {
    TempDir t;
    dos::TextWriter w;
    ASSERT_EQ(w.Append("C:\\LOG.TXT"), 0);
    w.WriteLine("a");
    EXPECT_EQ(w.Close(), 0);
    t.WriteFile("LOG.TXT", t.ReadFile("LOG.TXT") + "\x1A");
    ASSERT_EQ(w.Append("C:\\LOG.TXT"), 0);
    w.WriteLine("b");
    w.Close();
    EXPECT_EQ(t.ReadFile("LOG.TXT"), "a\r\nb\r\n");
}

// A close that fails (on a network share the last data's write error often comes only then) is
// the text's error, not a whole file.
TEST(DosText, ACloseThatFailsIsTheWritersError) {
    TempDir t;
    dos::TextWriter w;
    ASSERT_EQ(w.Create("C:\\T.TXT"), 0);
    w.WriteLine("a");
    dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
        return op == dos::Op::Close ? dos::kWriteFault : 0;
    });
    EXPECT_EQ(w.Close(), dos::kWriteFault);
    EXPECT_EQ(dos::WriteWholeFile("C:\\W.TXT", "whole"), dos::kWriteFault);
    dos::SetFaultHook(nullptr);
    EXPECT_FALSE(w.IsOpen());
}

// A disk that takes only part of the text is the writer's error, never a whole file.
TEST(DosText, AFullDiskIsTheWritersError) {
    TempDir t;
    t.WriteFile("OLD.TXT", "old\r\n");
    dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write && count > 3) count = 3;
        return 0;
    });
    const struct { const char* what; std::function<uint16_t()> write; } cases[] = {
        {"flush of a new text", [] {
             dos::TextWriter w;
             if (w.Create("C:\\NEW.TXT")) return uint16_t(0xFFFF);
             w.WriteLine("a line");
             uint16_t e = w.Flush();
             w.Close();
             return e;
         }},
        {"close of an appended text", [] {
             dos::TextWriter w;
             if (w.Append("C:\\OLD.TXT")) return uint16_t(0xFFFF);
             w.WriteLine("a line");
             return w.Close();
         }},
        {"whole file", [] { return dos::WriteWholeFile("C:\\WHOLE.TXT", "a whole file"); }},
    };
    for (const auto& c : cases) EXPECT_EQ(c.write(), dos::kWriteFault) << c.what;
    dos::SetFaultHook(nullptr);
}

// A read the disk fails ends the lines as the end of the file does, but the reader tells it.
TEST(DosText, AReadFaultIsToldApartFromTheEnd) {
    TempDir t;
    std::string text;
    while (text.size() < 100000) text += "a line of the text\r\n";
    t.WriteFile("T.TXT", text);
    for (bool fault : {false, true}) {
        SCOPED_TRACE(fault ? "read fault" : "end of the file");
        std::atomic<int> reads{0};
        dos::SetFaultHook([&](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
            return op == dos::Op::Read && ++reads == 2 && fault ? dos::kReadFault : 0;
        });
        dos::TextReader r;
        ASSERT_EQ(r.Open("C:\\T.TXT"), 0);
        std::string l;
        int lines = 0;
        while (r.ReadLine(l)) ++lines;
        dos::SetFaultHook(nullptr);
        EXPECT_GT(lines, 0);
        EXPECT_EQ(r.Failed(), fault);
    }
}

TEST(DosText, TwoNodesAppendingKeepEachOthersLines) {
    TempDir t;
    t.WriteFile("LOG.TXT", "first\r\n\x1A");
    dos::TextWriter one, two;
    ASSERT_EQ(one.Append("C:\\LOG.TXT"), 0);
    ASSERT_EQ(two.Append("C:\\LOG.TXT"), 0);  // both opened at the same end
    two.WriteLine("two a");
    EXPECT_EQ(two.Flush(), 0);
    EXPECT_FALSE(AnyLock(t.Linux("LOG.TXT"), 0, off_t(1) << 32));  // its turn is given back
    one.WriteLine("one a");
    EXPECT_EQ(one.Flush(), 0);
    two.WriteLine("two b");
    EXPECT_EQ(two.Close(), 0);
    one.WriteLine("one b");
    EXPECT_EQ(one.Close(), 0);
    EXPECT_EQ(t.ReadFile("LOG.TXT"), "first\r\ntwo a\r\none a\r\ntwo b\r\none b\r\n");
}

// Two nodes flushing at the same moment: the second finds the end only after the first has
// written there, so neither line is written over.
TEST(DosText, TwoNodesFlushingAtOnceKeepBothLines) {
    TempDir t;
    t.WriteFile("LOG.TXT", "first\r\n");
    dos::TextWriter one, two;
    ASSERT_EQ(one.Append("C:\\LOG.TXT"), 0);
    ASSERT_EQ(two.Append("C:\\LOG.TXT"), 0);
    one.WriteLine("one");
    two.WriteLine("two");
    std::atomic<bool> started{false}, twoDone{false};
    std::thread other;
    // the other node flushes while this one is about to write at the end it found
    dos::SetFaultHook([&](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
        if (op != dos::Op::Write || started.exchange(true)) return 0;
        other = std::thread([&] {
            two.Flush();
            twoDone = true;
        });
        for (int i = 0; i < 100 && !twoDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    });
    EXPECT_EQ(one.Flush(), 0);
    other.join();
    dos::SetFaultHook(nullptr);
    EXPECT_EQ(one.Close(), 0);
    EXPECT_EQ(two.Close(), 0);
    EXPECT_EQ(t.ReadFile("LOG.TXT"), "first\r\none\r\ntwo\r\n");
}
