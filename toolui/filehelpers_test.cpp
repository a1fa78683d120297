#include "toolui/filehelpers.h"

#include <gtest/gtest.h>

#include "platform/dosfs.h"
#include "tools/testing/temp_dir.h"

using namespace tv;
using namespace tv::toolui;
using tv::testing::TempDir;

TEST(MakePath, MakesEveryMissingLevelAndRefusesLongPaths) {
    TempDir dir;
    // Serves two cases: GEN exists beforehand, so making it again must still succeed, and
    // PLAIN.TXT is a file where a later path wants a directory.
    dir.WriteFile("GEN/PLAIN.TXT", "x");
    const struct {
        std::string path;
        bool result;
        std::vector<std::string> made;  // directories that exist afterwards (Linux, relative)
    } cases[] = {
        {"C:\\GEN", true, {"GEN"}},
        {"C:\\DISP\\ENGLISH", true, {"DISP", "DISP/ENGLISH"}},
        {"C:\\A\\B\\C\\", true, {"A", "A/B", "A/B/C"}},
        {"REL\\SUB", true, {"REL", "REL/SUB"}},                   // from the current directory
        {"C:\\GEN\\PLAIN.TXT\\SUB", false, {}},                   // a level is a file
        {"C:\\" + std::string(77, 'L'), false, {}},               // 80 characters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakePath(c.path), c.result) << c.path;
        for (const auto& m : c.made) EXPECT_TRUE(dir.Exists(m)) << c.path << ": " << m;
    }
    // "C:\" and 77 letters make 80 characters; the refusal must come before anything is created.
    EXPECT_FALSE(dir.Exists(std::string(77, 'L')));
}

TEST(FileHelpers, ExistenceSearchAndErase) {
    TempDir dir;
    dir.WriteFile("DISP/HELLO1.BBS", "a");
    dir.WriteFile("DISP/HELLO1.SCR", "b");
    dir.WriteFile("DISP/HELLO2.BBS", "c");
    dir.WriteFile("DISP/SUB/X.BBS", "d");
    const struct { const char* path; bool file, path_; } cases[] = {
        {"C:\\DISP\\HELLO1.BBS", true, true},
        {"c:\\disp\\hello1.bbs", true, true},
        {"C:\\DISP\\HELLO?.BBS", false, true},   // wildcards: a search finds it, no single file
        {"C:\\DISP\\*.RIP", false, false},
        {"C:\\DISP\\SUB", false, false},         // a directory is neither
        {"C:\\NOWHERE\\X.BBS", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.path), c.file) << c.path;
        EXPECT_EQ(PathExists(c.path), c.path_) << c.path;
    }
    EXPECT_TRUE(EraseMatching("C:\\DISP\\HELLO1.*"));
    EXPECT_FALSE(dir.Exists("DISP/HELLO1.BBS"));
    EXPECT_FALSE(dir.Exists("DISP/HELLO1.SCR"));
    EXPECT_TRUE(dir.Exists("DISP/HELLO2.BBS"));
    EXPECT_TRUE(dir.Exists("DISP/SUB/X.BBS"));

    // a file held open by another node is not deleted, and the result says so
    dos::Handle h;
    // HELLO1.BBS is gone by now and X.BBS lies a level deeper, so this open file is the one match
    // for the pattern below.
    ASSERT_EQ(dos::Open("C:\\DISP\\HELLO2.BBS", dos::kReadOnly | dos::kDenyNone, h), 0);
    EXPECT_FALSE(EraseMatching("C:\\DISP\\*.BBS"));
    EXPECT_TRUE(dir.Exists("DISP/HELLO2.BBS"));
    dos::Close(h);
}

TEST(FileHelpers, IoErrorsAreTakenOnceAndTheModeStackUnwinds) {
    TempDir dir;
    FileHelpersInit();
    EXPECT_FALSE(IoFailed());
    EXPECT_FALSE(FileExists("C:\\MISSING.BBS"));
    EXPECT_TRUE(IoFailed());
    // IoFailed only looks, while LastIoError hands the error over and clears it, so the next check
    // is false.
    EXPECT_EQ(LastIoError(), dos::kFileNotFound);
    EXPECT_FALSE(IoFailed());
    NoteIoResult(5);
    NoteIoResult(3);  // the first failure is kept
    EXPECT_TRUE(IoFailed());
    EXPECT_EQ(LastIoError(), 5);
    NoteIoResult(5);
    ClearIoError();
    EXPECT_FALSE(IoFailed());

    EXPECT_EQ(FileMode(), 2);
    // The stack runs 2, 64, 66 and unwinds through 64 back to 2.
    PushFileMode(64);
    PushFileMode(66);
    EXPECT_EQ(FileMode(), 66);
    PopFileMode();
    EXPECT_EQ(FileMode(), 64);
    PopFileMode();
    PopFileMode();  // nothing saved: stays
    EXPECT_EQ(FileMode(), 2);
    PushFileMode(64);
    // Called with a mode still pushed: the mode must return to 2 without a matching pop.
    FileHelpersInit();
    EXPECT_EQ(FileMode(), 2);
}
