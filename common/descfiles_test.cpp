/*
 * Checks the record readers against files built in a temporary directory, byte for byte as the
 * readers expect them. Each test that needs computed record sizes first sets the counts in the
 * shared board().Config, then writes padded records and reads them back. Failures are provoked
 * with missing files, positions past the end and a fault hook on reads. The halt and fault hooks
 * are global, so each is reset within the test that sets it.
 */
#include "common/descfiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/config.h"
#include "platform/dosfs.h"
#include "platform/runtime.h"
#include "tools/testing/temp_dir.h"

namespace tv {
namespace {

// Carries the exit code out of a halt so that a test can check it.
struct Halted {
    int code;
};
// Throwing leaves the halting function without ending the test process.
void ThrowHalt(int code) { throw Halted{code}; }

// Lays a record out as it stands on disk, zero-filled up to `size`. The whole record is copied, so
// `size` must be at least sizeof(Rec).
template <typename Rec>
std::string Bytes(const Rec& r, size_t size = sizeof(Rec)) {
    std::string s(size, '\0');
    std::memcpy(s.data(), &r, sizeof r);
    return s;
}

// The pairs sit on the rounding edges: 8 areas still fit in the first byte of the bit set, 9 need
// a second. With 8 conferences and 8 areas each set adds 23 / 8 = 2, so 281 + 4 = 285.
TEST(DescFiles, RecordSizesFollowTheCounts) {
    const struct {
        uint16_t areas;
        uint32_t size;
    } conf[] = {{100, 741}, {8, 729}, {9, 730}, {1, 729}, {0, 729}};
    for (auto c : conf) EXPECT_EQ(ConfDescRecSize(c.areas), c.size) << c.areas;
    const struct {
        uint16_t confs, areas;
        uint32_t size;
    } sec[] = {{250, 100, 411}, {1, 1, 281}, {8, 8, 285}, {0, 0, 281}};
    for (auto c : sec) EXPECT_EQ(SecLevelRecSize(c.confs, c.areas), c.size) << c.confs << "/" << c.areas;
}

TEST(DescFiles, ConferencesAreReadAtTheirComputedPositions) {
    testing::TempDir dir;
    // With 100 areas the record size is 741, the length each record is padded to below.
    board().Config.NumFileAreas = 100;
    std::string file;
    for (int n = 0; n < 3; ++n) {
        ConfDescRec c{};
        c.Name = "Conference " + std::to_string(n);
        c.MsgPath = "C:\\BBS\\MSGS\\";
        c.DisplayPath = "C:\\BBS\\DISPLAY\\";
        c.Flags = kConfAliases;
        c.MsgBaseNumber = uint16_t(n + 10);
        c.KeepCount = 500;
        file += Bytes(c, 741);
    }
    dir.WriteFile("CONFDESC.DAT", file);
    dos::Handle h;
    ASSERT_EQ(dos::Open("CONFDESC.DAT", 64, h), 0);
    ConfDescRec rec;
    // Record 2 starts at byte 1482; using the 728-byte struct size as the stride would land inside
    // record 1.
    ASSERT_EQ(ReadConfDescRec(h, 2, rec), 0);
    EXPECT_EQ(rec.Name, "Conference 2");
    EXPECT_EQ(rec.MsgBaseNumber, 12);
    EXPECT_EQ(rec.KeepCount, 500);
    EXPECT_EQ(rec.Flags, kConfAliases);
    EXPECT_EQ(DescRecordCount(h, ConfDescRecSize()), 3u);
    // Record 3 would start at 2223, exactly the end of the file, so nothing is read and the
    // short-read code comes back.
    EXPECT_EQ(ReadConfDescRec(h, 3, rec), 100);

    rt::SetHaltHook(ThrowHalt);
    ::testing::internal::CaptureStdout();
    int code = -1;
    try {
        ReadConfDesc(h, 7, rec);
    } catch (Halted x) {
        code = x.code;
    }
    rt::SetHaltHook(nullptr);
    // The line end comes from ConsoleWrite, not from the message.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error reading CONFDESC.DAT record 7\n");
    EXPECT_EQ(code, 1);
    dos::Close(h);
}

TEST(DescFiles, ProfilesLanguagesAndAreas) {
    testing::TempDir dir;
    board().Config.NumConferences = 250;
    board().Config.NumFileAreas = 100;
    SecLevelRec s{};
    s.Name = "SYSOP";
    s.SecurityFile = "SYSOPSEC";
    s.MenuLetter = 'S';
    s.HideSecurityFile = 1;
    // Profile 0 is all zeros, so finding SYSOP at index 1 proves the 411-byte stride.
    dir.WriteFile("SECLEVEL.DAT", std::string(411, '\0') + Bytes(s, 411));
    LangDescRec l0{}, l1{};
    l0.Name = "";
    l0.Description = "English";
    l0.YesChar = 'Y';
    l0.NoChar = 'N';
    l1.Name = "DEUTSCH";
    l1.Description = "Deutsch";
    l1.YesChar = 'J';
    l1.NoChar = 'N';
    dir.WriteFile("LANGDESC.DAT", Bytes(l0) + Bytes(l1) + "xx");  // a partial record is not counted
    FileAreaRec a1{}, a2{};
    a1.Name = "Uploads";
    a2.Name = "Games";
    a2.Path = "C:\\BBS\\FILES\\GAMES\\";
    dir.WriteFile("FILEAREA.DAT", Bytes(a1) + Bytes(a2));
    FileAreaIndexRec i1{}, i2{};
    i1.Name = "Games";
    i1.AreaNumber = 2;
    i2.Name = "Uploads";
    i2.AreaNumber = 1;
    dir.WriteFile("FILEAREA.IX", Bytes(i1) + Bytes(i2));
    ConfIndexRec c{};
    c.Name = "Main";
    c.ConfNumber = 0;
    dir.WriteFile("CONFDESC.UX", Bytes(c));

    dos::Handle h;
    ASSERT_EQ(dos::Open("SECLEVEL.DAT", 64, h), 0);
    SecLevelRec got;
    ASSERT_EQ(ReadSecLevelRec(h, 1, got), 0);
    dos::Close(h);
    EXPECT_EQ(got.Name, "SYSOP");
    EXPECT_EQ(got.SecurityFile, "SYSOPSEC");
    EXPECT_EQ(got.MenuLetter, 'S');
    EXPECT_EQ(got.HideSecurityFile, 1);

    std::vector<LangDescRec> langs;
    ASSERT_TRUE(ReadLanguages("LANGDESC.DAT", langs).ok);
    ASSERT_EQ(langs.size(), 2u);
    EXPECT_EQ(langs[1].Name, "DEUTSCH");
    EXPECT_EQ(langs[1].YesChar, 'J');

    FileAreaRec area;
    // Area 2 is the second record, since area numbers start at 1.
    ASSERT_TRUE(ReadFileArea("FILEAREA.DAT", 2, area).ok);
    EXPECT_EQ(area.Path, "C:\\BBS\\FILES\\GAMES\\");
    std::vector<FileAreaIndexRec> ix;
    ASSERT_TRUE(ReadFileAreaIndex("FILEAREA.IX", ix).ok);
    ASSERT_EQ(ix.size(), 2u);
    EXPECT_EQ(ix[0].Name, "Games");
    EXPECT_EQ(ix[0].AreaNumber, 2);
    std::vector<ConfIndexRec> cx;
    ASSERT_TRUE(ReadConfIndex("CONFDESC.UX", cx).ok);
    EXPECT_EQ(cx.at(0).Name, "Main");
}

TEST(DescFiles, FailureTexts) {
    testing::TempDir dir;
    std::vector<ConfIndexRec> cx;
    std::vector<FileAreaIndexRec> ix;
    std::vector<LangDescRec> langs;
    FileAreaRec area;
    // missing files
    EXPECT_EQ(ReadConfIndex("CONFDESC.UX", cx).message, "Unable to open CONFDESC.UX.  Run BOARDCFG to repair.");
    EXPECT_EQ(ReadFileAreaIndex("FILEAREA.UX", ix).message, "Unable to open FILEAREA.UX.  Run BOARDCFG to repair.");
    // The 2 is the DOS code for a file not found; only the language texts carry the code.
    EXPECT_EQ(ReadLanguages("LANGDESC.DAT", langs).message, "Unable to open LANGDESC.DAT.  IoError: 2");
    EXPECT_EQ(ReadFileArea("FILEAREA.DAT", 1, area).message, "Unable to open FILEAREA.DAT.");

    // files that open but cannot be read
    dir.WriteFile("CONFDESC.UX", std::string(56, 'c'));
    dir.WriteFile("LANGDESC.DAT", std::string(85, 'l'));
    dir.WriteFile("FILEAREA.DAT", std::string(119, 'f'));
    // Only reads fail, with code 30; opening still works, so the readers must pick their read
    // texts.
    dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
        return op == dos::Op::Read ? 30 : 0;
    });
    DescReadStatus s = ReadConfIndex("CONFDESC.UX", cx);
    EXPECT_EQ(s.message, "Unable to read CONFDESC index file.  Run BOARDCFG to repair.");
    EXPECT_EQ(s.ioResult, 30);
    // The 56-byte file holds two 28-byte records, so the list had been sized to 2 before the
    // failure emptied it.
    EXPECT_TRUE(cx.empty());
    EXPECT_EQ(ReadLanguages("LANGDESC.DAT", langs).message, "Unable to read LANGDESC.DAT.  IoError: 30");
    dos::SetFaultHook(nullptr);
    // Area 2 would start at byte 119, the length of the file.
    s = ReadFileArea("FILEAREA.DAT", 2, area);  // beyond the end
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.message, "Unable to read FILEAREA.DAT.");
    // Area 0 is refused before any read but gives the same text as a failed one.
    EXPECT_EQ(ReadFileArea("FILEAREA.DAT", 0, area).message, "Unable to read FILEAREA.DAT.");
    // Succeeds only because the fault hook has been removed.
    EXPECT_TRUE(ReadFileArea("FILEAREA.DAT", 1, area).ok);
}

}  // namespace
}  // namespace tv
