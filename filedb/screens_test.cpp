/*
 * Checks the tvFILE screens by playing a user at the keyboard: keys and clicks are queued first,
 * then a screen function is called, which takes them from the queue until one of them ends the
 * window. The outcome is judged by the return value, by the slot record or strings that were
 * passed in, and where needed by pictures of the screen taken at each wait for a key. The
 * functions behind the screens, such as the slot list operations, the protection rules and the row
 * builders, are also called directly. The fixture supplies a temporary home with three file areas
 * and an array of slots, which the program object points to while a test runs.
 */
#include "filedb/screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/config.h"
#include "filedb/filelog.h"
#include "filedb/help.h"
#include "filedb/tvfile.h"
#include "platform/dosfs.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/helpview.h"
#include "platform/kit/script.h"
#include "tools/mkhome/mkhome.h"

namespace tv::filedb {
namespace {

class ScreensTest : public ::testing::Test {
protected:
    // The configuration has to be read first, since the screens take the area names and the
    // highest area number from it. The program object gets a pointer to the fixture's own array,
    // so what FileAreasLoop changes can be read straight from slots.
    void SetUp() override {
        ASSERT_EQ(mkhome::ReadHomeConfig(home.home(), board().Config), 0);
        ResetFileLog();
        fileLog().InteractiveMode = true;
        for (auto& s : slots) ResetOptions(s);
        fileProgram().slots = slots;
        fileProgram().processor = nullptr;
    }
    void TearDown() override {
        // The program object outlives the fixture, so its pointer must be dropped before the slots
        // array goes away with the test.
        fileProgram().slots = nullptr;
        ResetFileLog();
    }
    // Records the screen each time a window waits for its next key.
    void Watch(std::vector<std::string>& screens) {
        // The hook returns false, and the queued keys still reach the window, so recording does
        // not disturb the input. The vector is held by reference and must outlive the screens that
        // run under the hook; pictures from several calls in one test collect in it.
        kit::DefaultHooks().keyReader = [&screens](uint16_t&) {
            std::string all;
            // Each row ends in a newline, so a searched text cannot match across the end of one
            // row and the start of the next.
            for (int r = 1; r <= 25; ++r) all += kit::KitTest::Row(r) + "\n";
            screens.push_back(all);
            return false;
        };
    }
    // Looks through all the recorded waits, so a message box that was closed again still counts.
    // Text that was drawn and replaced between two waits is not seen.
    static bool AnyShows(const std::vector<std::string>& screens, const std::string& text) {
        for (const auto& s : screens)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }

    mkhome::TempHome home;
    kit::KitTest kit;
    FileOptionsRec slots[kMaxSlots]{};
};

TEST(TvFileHelpText, HoldsEveryScreensTopicWithinTheWindow) {
    kit::HelpFile help;
    help.Parse(TvFileHelpText());
    for (int topic : {kHelpSlots, kHelpOptions, kHelpDescription, kHelpColumns, kHelpAreas, kHelpTree, kHelpRun}) {
        const kit::HelpFile::Topic* t = help.Find(topic);
        ASSERT_NE(t, nullptr) << topic;
        // the window (10, 5)-(70, 22) is 61 columns inside and the text stands one column in
        for (const std::string& line : t->lines) EXPECT_LE(line.size(), 59u) << line;
    }
    // Together with the lookups above, the count shows that there is no topic beyond the seven the
    // screens use.
    EXPECT_EQ(help.Topics().size(), 7u);
}

// Runs ApplyRules without a window, over combinations of the processing type, the description type
// and the stored path switch, then checks how ToSlot translates the pick values.
TEST(SlotFieldRules, ProtectAndClearAsTheTypesSay) {
    struct Case {
        int processType, descType;
        bool updateStoredPath;
        std::vector<int> protectedFields;
    };
    // Fields 4 and 5 are open only when the stored path is updated. Fields 10, 11, 12 and 14 are
    // open only for From File. Field 13 needs both Update Files and a description type other than
    // None, so {0, 1, true} protects 13 alone, while {1, 2, false} leaves 13 open and protects 4,
    // 5, 10, 11, 12 and 14.
    const Case cases[] = {
        {0, 0, false, {4, 5, 10, 11, 12, 13, 14}},
        {1, 0, true, {10, 11, 12, 13, 14}},
        {1, 1, true, {}},
        {0, 1, true, {13}},
        {1, 2, false, {4, 5, 10, 11, 12, 14}},
        {0, 2, true, {10, 11, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        SlotFields v;
        v.processType = c.processType;
        v.descType = c.descType;
        v.updateStoredPath = c.updateStoredPath;
        // Every field the rules may clear is filled first, so one found empty afterwards was
        // emptied by ApplyRules and not just left at its default.
        v.storedPath = "C:\\FILES\\";
        v.scanSubdirs = true;
        v.descFile = "FILES.BBS";
        v.areaAfterDesc = v.extDesc = v.keepDownloads = v.genKeywords = true;
        v.ApplyRules();
        std::vector<int> got;
        // Protected fields are numbered from 1, so element 0 is passed over. The numbers are
        // gathered in rising order, and the lists in the table must be written the same way to
        // compare equal.
        for (int f = 1; f <= 15; ++f)
            if (v.protect[f]) got.push_back(f);
        EXPECT_EQ(got, c.protectedFields) << c.processType << " " << c.descType << " " << c.updateStoredPath;
        // a protected field holds nothing
        EXPECT_EQ(v.storedPath.empty(), v.protect[4]);
        // The comparison works both ways: a protected field must be cleared, and an open one must
        // keep the value it was given.
        EXPECT_EQ(!v.scanSubdirs, v.protect[5]);
        EXPECT_EQ(v.descFile.empty(), v.protect[10]);
        EXPECT_EQ(!v.areaAfterDesc, v.protect[11]);
        EXPECT_EQ(!v.extDesc, v.protect[12]);
        EXPECT_EQ(!v.keepDownloads, v.protect[13]);
        EXPECT_EQ(!v.genKeywords, v.protect[14]);
    }
    // the pick values as the slot stores them
    FileOptionsRec s{};
    ResetOptions(s);
    SlotFields v;
    v.processType = 1;
    v.descType = 2;
    v.ToSlot(s);
    EXPECT_EQ(s.ProcessType, kProcessUpdate);
    EXPECT_EQ(s.DescType, kDescPrompt);
    EXPECT_EQ(s.PromptDesc, 1);
    // The same record is written again on purpose: PromptDesc is 1 from the prompt type and must
    // go back to 0, not merely stay unset.
    v.descType = 1;
    v.ToSlot(s);
    EXPECT_EQ(s.DescType, kDescFromFile);
    EXPECT_EQ(s.PromptDesc, 0);
}

TEST_F(ScreensTest, TheSlotListHoldsFiftySlots) {
    EXPECT_EQ(UsedSlots(slots), 0);
    std::string message;
    // With no slot in use there is nothing to copy, and the refusal is reported through the
    // message.
    EXPECT_FALSE(CopySlot(slots, 0, message));
    EXPECT_EQ(message, "No defined area to copy.");
    ASSERT_TRUE(PrepareNewSlot(slots, 0));
    EXPECT_EQ(slots[0].Uploader.str(), "SAM SYSOP");  // a new slot is cleared for the sysop
    slots[0].InUse = 1;
    slots[0].FileArea = 2;
    slots[0].DescType = kDescFromFile;
    EXPECT_EQ(SlotItemText(slots[0]), "2     Adding, desc. in file");
    // CopySlot counts slots from 1, while the array counts from 0, so the copy of slot k lands in
    // slots[k]. It gets area k + 2, which makes each slot recognisable: slots[1] holds area 3 and
    // slots[49] holds area 51.
    for (int k = 1; k < kMaxSlots; ++k) {
        ASSERT_TRUE(CopySlot(slots, k, message)) << k;
        slots[k].FileArea = uint16_t(k + 2);
    }
    EXPECT_EQ(UsedSlots(slots), 50);
    EXPECT_FALSE(PrepareNewSlot(slots, 50));
    EXPECT_FALSE(CopySlot(slots, 1, message));
    EXPECT_EQ(message, "No empty areas to copy to.");
    // Everything moves up by one: area 3 comes to slots[0] and area 51 to slots[48], and the freed
    // last slot is cleared. By the same shift slots[3] now holds area 6, which the item texts
    // below begin with.
    DeleteSlot(slots, 1);
    EXPECT_EQ(UsedSlots(slots), 49);
    EXPECT_EQ(slots[0].FileArea, 3);
    EXPECT_EQ(slots[48].FileArea, 51);
    EXPECT_EQ(slots[49].InUse, 0);
    slots[3].ProcessType = kProcessUpdate;
    slots[3].DescType = kDescPrompt;
    EXPECT_EQ(SlotItemText(slots[3]), "6     Updating, prompt for desc.");
    slots[3].DescType = kDescNone;
    EXPECT_EQ(SlotItemText(slots[3]), "6     Updating, no description file ");

    // on screen: at 50 slots Ins does nothing and F3 says why
    ASSERT_TRUE(CopySlot(slots, 1, message));
    std::vector<std::string> screens;
    Watch(screens);
    // Ins has no effect, F3 brings up the message, Enter closes it and Esc leaves the list, which
    // returns false because no run was started.
    kit::PushKeys("<Ins><F3><Enter><Esc>");
    EXPECT_FALSE(FileAreasLoop());
    EXPECT_EQ(UsedSlots(slots), 50);
    EXPECT_TRUE(AnyShows(screens, "No empty areas to copy to."));
    EXPECT_FALSE(AnyShows(screens, " File Options "));
    EXPECT_TRUE(AnyShows(screens, " 3     Adding, desc. in file"));
}

TEST_F(ScreensTest, InsAddsASlotThatIsSavedWithItsAreaName) {
    std::vector<std::string> screens;
    Watch(screens);
    // a new slot: area 3, description type stepped to From File, the file named, saved
    kit::PushKeys("<Ins><Down><^Y>3<Down*5>+<Down>FILES\\UTILS\\FILES.BBS<F10><Esc>");
    EXPECT_FALSE(FileAreasLoop());
    ASSERT_EQ(UsedSlots(slots), 1);
    EXPECT_EQ(slots[0].FileArea, 3);
    // Only the number 3 was typed; the name is filled in from the configuration.
    EXPECT_EQ(slots[0].AreaName.str(), "Utilities");
    EXPECT_EQ(slots[0].DescType, kDescFromFile);
    EXPECT_EQ(slots[0].DescFile.str(), "FILES\\UTILS\\FILES.BBS");
    EXPECT_EQ(slots[0].Uploader.str(), "SAM SYSOP");
    EXPECT_TRUE(AnyShows(screens, " Description File Options "));
    EXPECT_TRUE(AnyShows(screens, " 3     Adding, desc. in file"));
}

TEST_F(ScreensTest, TheSlotEditorRefusesAMissingDescriptionFileAndClearsWhatNoneLeavesOut) {
    FileOptionsRec s{};
    ClearOptions(s, "Sam Sysop");
    s.DescType = kDescFromFile;
    s.DescFile = "NOFILE.BBS";
    s.AreaAfterDesc = s.ExtDesc = s.GenKeywords = 1;
    std::vector<std::string> screens;
    Watch(screens);
    // F10 tries to save and raises the message, Enter closes the message, and Esc then cancels the
    // editor itself.
    kit::PushKeys("<F10><Enter><Esc>");
    EXPECT_FALSE(EditSlotOptions(s));
    EXPECT_TRUE(AnyShows(screens, "No Description file or file does not exist"));
    EXPECT_EQ(s.DescFile.str(), "NOFILE.BBS");  // cancelled: as it was

    // description type back to None: the file and its flags go
    kit::PushKeys("<Down*6>-<F10>");
    ASSERT_TRUE(EditSlotOptions(s));
    EXPECT_EQ(s.DescType, kDescNone);
    EXPECT_TRUE(s.DescFile.empty());
    EXPECT_EQ(s.AreaAfterDesc + s.ExtDesc + s.GenKeywords, 0);
    EXPECT_EQ(s.InUse, 1);
}

TEST_F(ScreensTest, AnAreaBeyondTheConfigurationIsNotTaken) {
    FileOptionsRec s{};
    ClearOptions(s, "");
    std::vector<std::string> screens;
    Watch(screens);
    // The home has three areas, so 4 is refused on F10. After Enter closes the message the cursor
    // is still in the area field: ^Y empties it, and 2 is accepted.
    kit::PushKeys("<Down><^Y>4<F10><Enter><^Y>2<F10>");
    ASSERT_TRUE(EditSlotOptions(s));
    EXPECT_EQ(s.FileArea, 2);
    EXPECT_EQ(s.AreaName.str(), "Games");
    EXPECT_TRUE(AnyShows(screens, "Value must be between 1 and 3"));
}

TEST_F(ScreensTest, AClickOnAYesNoFieldGoesToItAndTheSlotIsStillSaved) {
    // the 73 x 16 window's interior starts at column 4, row 5: "Update stored path" is its row
    // 3, the value at its column 42; "Mark files as 'On CD-ROM'" row 8
    FileOptionsRec s{};
    ClearOptions(s, "Sam Sysop");
    // PushClick takes the column first and then the row. Column 42 of an interior that starts at 4
    // is 4 + 41 = 45, and row 3 of one that starts at 5 is 5 + 2 = 7.
    kit::PushClick(4 + 41, 5 + 2);
    // Answering y opens the stored path at once, so one Down reaches it; it would be skipped if
    // the rules ran only on saving.
    kit::PushKeys("y<Down>C:\\BBS\\FILES\\GAMES");
    kit::PushClick(4 + 41, 5 + 7);
    kit::PushKeys("y<F10>");
    ASSERT_TRUE(EditSlotOptions(s));
    EXPECT_EQ(s.UpdateStoredPath, 1);
    EXPECT_EQ(s.StoredPath.str(), "C:\\BBS\\FILES\\GAMES");
    EXPECT_EQ(s.CdRom, 1);
    EXPECT_EQ(s.InUse, 1);
}

// What the sysop types into a field of the slot editor is what the slot runs with.
TEST_F(ScreensTest, EachFieldOfTheSlotEditorIsKeptInTheSlot) {
    // a slot that updates and prompts for descriptions: every field from the first is open but
    // the stored path's two (no update of it) and the description file's four
    FileOptionsRec start{};
    ClearOptions(start, "Sam Sysop");
    start.ProcessType = kProcessUpdate;
    start.DescType = kDescPrompt;
    start.PromptDesc = 1;
    // The open fields are 1, 2, 3, 6, 7, 8, 9, 13 and 15, so three steps down from the first reach
    // 6, seven reach 13 and eight reach 15, the uploader. Opening another field would shift these
    // counts.
    const struct {
        const char* keys;
        uint8_t FileOptionsRec::*flag;  // the yes/no field that the keys turn over, or none
    } flags[] = {
        {"<Down*3>", &FileOptionsRec::MarkOffline},
        {"<Down*4>", &FileOptionsRec::UseToday},
        {"<Down*5>", &FileOptionsRec::CdRom},
        {"<Down*7>", &FileOptionsRec::KeepDownloads},
    };
    for (const auto& c : flags) {
        FileOptionsRec s = start;
        // The key is chosen against the present value, so the field really changes whatever a
        // cleared slot starts with.
        const bool was = s.*c.flag != 0;
        kit::PushKeys(std::string(c.keys) + (was ? "n" : "y") + "<F10>");
        ASSERT_TRUE(EditSlotOptions(s)) << c.keys;
        EXPECT_EQ(s.*c.flag != 0, !was) << c.keys;
        // A key left in the queue would be played into the next case, so the editor must have used
        // them all.
        EXPECT_EQ(keyboard().Pending(), 0u) << c.keys;
    }
    FileOptionsRec s = start;
    kit::PushKeys("<Down*8><^Y>Jo Uploader<F10>");
    ASSERT_TRUE(EditSlotOptions(s));
    EXPECT_EQ(s.Uploader.str(), "JO UPLOADER");
    // Turning on field 3 opens 4 and 5 while the editor runs, so the two later Downs stop at the
    // stored path and then at the subdirectory switch.
    s = start;
    kit::PushKeys("<Down*2>y<Down>C:\\BBS\\FILES<Down>y<F10>");
    ASSERT_TRUE(EditSlotOptions(s));
    EXPECT_EQ(s.UpdateStoredPath, 1);
    EXPECT_EQ(s.StoredPath.str(), "C:\\BBS\\FILES");
    EXPECT_EQ(s.ScanSubdirs, 1);
}

TEST_F(ScreensTest, TheDescriptionPromptTakesTrimmedTextAndEscKeepsTheOld) {
    std::string desc = "Old text", keywords = "OLD";
    std::vector<std::string> screens;
    Watch(screens);
    // ^Y empties a field before typing, and Down goes on to the keywords, where Enter accepts the
    // window. The blanks around the description are trimmed when it is taken.
    kit::PushKeys("<^Y>  New text  <Down><^Y>NEW WORDS<Enter>");
    EXPECT_TRUE(PromptDescription("FILE.ZIP", "Games", 2, desc, keywords));
    EXPECT_EQ(desc, "New text");
    EXPECT_EQ(keywords, "NEW WORDS");
    EXPECT_TRUE(AnyShows(screens, "Area:     2 Games"));
    EXPECT_TRUE(AnyShows(screens, "File: FILE.ZIP    "));
    EXPECT_TRUE(AnyShows(screens, " File Description "));

    kit::PushKeys("<^Y>lost<Esc>");
    EXPECT_FALSE(PromptDescription("FILE.ZIP", "Games", 2, desc, keywords));
    EXPECT_EQ(desc, "New text");
    EXPECT_EQ(keywords, "NEW WORDS");

    // the fields take 75 and 65 characters
    kit::PushKeys("<^Y>" + std::string(80, 'd') + "<Down><^Y>" + std::string(70, 'k') + "<F10>");
    EXPECT_TRUE(PromptDescription("FILE.ZIP", "Games", 2, desc, keywords));
    EXPECT_EQ(desc, std::string(75, 'd'));
    EXPECT_EQ(keywords, std::string(65, 'k'));
}

TEST_F(ScreensTest, TheColumnPickerKeepsItsSpans) {
    // The description starts at column 36 of this line: 11 columns of name, 3 blanks, 6 of size, 2
    // blanks, 8 of date and 5 blanks come to 35. That is where the description span of a cleared
    // slot begins.
    home.WriteFile("BBS/LIST.BBS", "CHESS21.ZIP   182044  03-01-24     Chess for two players\r\n");
    FileOptionsRec s{};
    ClearOptions(s, "");
    s.DescFile = "LIST.BBS";
    // F3 and F4 pick the ruler, Tab its other end, and the arrows move that end. Spans count both
    // ends: moving the description's end 40 left from 77 stops at 52, as 36 to 52 is 17 columns,
    // and moving its start 50 right stops at 61, as 61 to 77 is 17 again.
    const struct {
        const char* keys;
        int nameStart, nameEnd, descStart, descEnd;
    } cases[] = {
        {"<F10>", 1, 12, 36, 77},
        {"<F4><Tab><Left*40><F10>", 1, 12, 36, 52},     // the description keeps 17 columns
        {"<F4><Right*5><F10>", 1, 12, 41, 77},           // the start moves right
        {"<F4><Right*50><F10>", 1, 12, 61, 77},
        {"<F3><Tab><Left*10><F10>", 1, 10, 36, 77},      // the file name keeps 10
        {"<F3><Left*3><F10>", 1, 12, 36, 77},            // the start stays at 1
        {"<F4><Tab><Right*200><F10>", 1, 12, 36, 250},   // the end stops at 250
        {"<F3><F3><Left><F10>", 1, 12, 36, 77},          // F3 again: no ruler moves, the view scrolls
        {"<F4><Right*5><Esc>", 1, 12, 36, 77},           // Esc keeps the columns
    };
    for (const auto& c : cases) {
        FileOptionsRec t = s;
        kit::PushKeys(c.keys);
        // The expected result is read from the keys: a case with Esc must return false, and the
        // others true.
        EXPECT_EQ(ColumnPicker(t), std::string(c.keys).find("<Esc>") == std::string::npos) << c.keys;
        EXPECT_EQ(t.NameStart, c.nameStart) << c.keys;
        EXPECT_EQ(t.NameEnd, c.nameEnd) << c.keys;
        EXPECT_EQ(t.DescStart, c.descStart) << c.keys;
        EXPECT_EQ(t.DescEnd, c.descEnd) << c.keys;
        EXPECT_EQ(keyboard().Pending(), 0u) << c.keys;
    }
    // the rulers on screen
    std::vector<std::string> screens;
    Watch(screens);
    kit::PushKeys("<Esc>");
    ColumnPicker(s);
    // The ruler is as wide as the span it marks: an arrow, two lines, " File " in six columns, two
    // lines and an arrow make 12, for columns 1 to 12.
    EXPECT_TRUE(AnyShows(screens, "\x11\xCD\xCD File \xCD\xCD\x10"));
    EXPECT_TRUE(AnyShows(screens, " Browse Description "));
    // no file: no picker
    s.DescFile = "NONE.BBS";
    // No key is queued here, so the picker has to return without waiting for one.
    EXPECT_FALSE(ColumnPicker(s));
}

TEST_F(ScreensTest, TheSlotEditorShowsItsOwnKeyLineAgainAfterTheColumnPicker) {
    home.WriteFile("BBS/LIST.BBS", "CHESS21.ZIP   182044  03-01-24     Chess for two players\r\n");
    FileOptionsRec s{};
    ClearOptions(s, "");
    s.DescType = kDescFromFile;
    s.DescFile = "LIST.BBS";
    std::vector<std::string> screens;
    Watch(screens);
    // F3 opens the column picker from the editor, the first Esc closes the picker and the second
    // cancels the editor.
    kit::PushKeys("<F3><Esc><Esc>");
    EXPECT_FALSE(EditSlotOptions(s));
    // The last picture is read below, and back() on an empty vector is undefined, so the test
    // stops here if nothing was recorded.
    ASSERT_FALSE(screens.empty());
    EXPECT_TRUE(AnyShows(screens, "[F3] Filename"));
    // the slot editor waits for the last Esc under its own key line
    EXPECT_NE(screens.back().find("Select Field  [F10] Done  [ESC] Cancel"), std::string::npos) << screens.back();
}

TEST_F(ScreensTest, TheFileAreaListInNumberAndNameOrder) {
    std::vector<uint16_t> numbers;
    EXPECT_EQ(FileAreaItems(false, numbers),
              (std::vector<std::string>{"1     - Uploads", "2     - Games", "3     - Utilities"}));
    EXPECT_EQ(FileAreaItems(true, numbers)[0], "Games                          - 2    ");
    // The numbers follow the rows, so a chosen row can be turned into its area. The vector was
    // already used by the call in number order, so this also shows that it is refilled and not
    // appended to.
    EXPECT_EQ(numbers, (std::vector<uint16_t>{2, 1, 3}));
    kit::PushKeys("<Down><Enter>");
    EXPECT_EQ(TFileAreaList(" File Areas ", false), 2);
    kit::PushKeys("<F3><Down><Down><F10>");  // by name: Games, Uploads, Utilities
    EXPECT_EQ(TFileAreaList(" File Areas ", false), 3);
    kit::PushKeys("<Esc>");
    EXPECT_EQ(TFileAreaList(" File Areas ", false, 3), 0);
    std::vector<std::string> screens;
    Watch(screens);
    // When several areas may be marked, Enter only marks the row and the list stays open, so F10
    // is needed to end it.
    kit::PushKeys("<Down><Enter><F10>");  // several: Enter marks
    EXPECT_EQ(TFileAreaList(" File Areas ", true), 2);
    EXPECT_TRUE(AnyShows(screens, "(\x07) 2     - Games"));
}

TEST_F(ScreensTest, TheFileAreaListOpensOnMoreAreasThanItHolds) {
    std::string index;
    // The counter is wider than an area number: a 16-bit one would wrap from 65535 to 0 and the
    // loop would never end.
    for (uint32_t a = 1; a <= 65535; ++a) {
        FileAreaIndexRec x{};
        x.Name = "Area " + std::to_string(a);
        x.AreaNumber = uint16_t(a);
        index.append(reinterpret_cast<const char*>(&x), sizeof x);
    }
    home.WriteFile("BBS/FILEAREA.UX", index);
    // End goes to the last row the list holds. Areas are numbered from 1 without gaps, so the area
    // in that row has the same number as the row, which is the pick list's limit.
    kit::PushKeys("<End><Enter>");
    EXPECT_EQ(TFileAreaList(" File Areas ", false), kit::kMaxPickItems);
}

TEST_F(ScreensTest, TheDriveTreeShowsDrivesAndDirectories) {
    std::vector<std::string> targets;
    std::vector<std::string> rows = DriveTreeRows("", true, targets);
    // The literals are split after the tree characters because a hex escape takes in every hex
    // digit that follows: \xC4 directly before C: would be read as one longer escape.
    EXPECT_EQ(rows, (std::vector<std::string>{"Drives", "\xC0\xC2\xC4" "C:"}));
    rows = DriveTreeRows("C:\\BBS\\FILES\\", false, targets);
    EXPECT_EQ(rows, (std::vector<std::string>{"Drives", "\xC0\xC4\xC2" "C:\\", "  \xC0\xC4\xC2" "BBS",
                                              "    \xC0\xC4\xC2" "FILES", "       \xC3\xC4" "GAMES",
                                              "       \xC3\xC4" "UPLOADS", "       \xC0\xC4" "UTILS"}));
    // Targets run parallel to the rows, so index 5 is the UPLOADS row, counting "Drives" as 0.
    EXPECT_EQ(targets[5], "C:\\BBS\\FILES\\UPLOADS\\");
    // down into a directory by Enter, then OK
    kit::PushKeys("<End><Up><Enter><F10>");
    EXPECT_EQ(TDriveTree(" Scan Directory ", "C:\\BBS\\FILES\\"), "C:\\BBS\\FILES\\UPLOADS\\");
    kit::PushKeys("<Esc>");
    EXPECT_EQ(TDriveTree(" Scan Directory ", "C:\\BBS\\"), "");
    // a path typed on the line
    kit::PushKeys("<Tab><^Y>C:\\BBS\\FILES\\GAMES<Enter><F10>");
    EXPECT_EQ(TDriveTree(" Scan Directory ", "C:\\BBS\\"), "C:\\BBS\\FILES\\GAMES\\");
    // typed at once, it replaces the shown path; after a move key it edits it
    kit::PushKeys("<Tab>C:\\BBS\\FILES\\GAMES<Enter><F10>");
    EXPECT_EQ(TDriveTree(" Scan Directory ", "C:\\BBS\\"), "C:\\BBS\\FILES\\GAMES\\");
    kit::PushKeys("<Tab><End>FILES<Enter><F10>");
    EXPECT_EQ(TDriveTree(" Scan Directory ", "C:\\BBS\\"), "C:\\BBS\\FILES\\");
    // what is typed stays through a key the line does not take and a click into it, which
    // puts the cursor there (the line starts at column 20 of row 8)
    kit::PushKeys("<Tab>C:\\BBS\\FILES<Up>\\GAMES<Enter><F10>");
    EXPECT_EQ(TDriveTree(" Scan Directory ", "C:\\BBS\\"), "C:\\BBS\\FILES\\GAMES\\");
    kit::PushKeys("<Tab>C:\\BBS\\GAMES");
    // The line's first character stands at column 20, so 20 + 7 is its eighth, the G of GAMES.
    // Typing inserts there, which turns C:\BBS\GAMES into C:\BBS\FILES\GAMES.
    kit::PushClick(20 + 7, 8);
    kit::PushKeys("FILES\\<Enter><F10>");
    EXPECT_EQ(TDriveTree(" Scan Directory ", "C:\\BBS\\"), "C:\\BBS\\FILES\\GAMES\\");
}

// The tree is drawn in the tools' colours, its chosen row highlighted.
TEST_F(ScreensTest, TheDriveTreeIsDrawnInTheToolsColours) {
    const kit::ColorSet& c = kit::DefaultColors();
    uint8_t frame = 0, text = 0;
    std::vector<uint8_t> rows;
    kit::DefaultHooks().keyReader = [&](uint16_t&) {
        // The screen is addressed by row and then column, the reverse of PushClick.
        frame = screen().At(7, 18).attr;  // the top left corner of the 44 x 11 window
        text = screen().At(9, 22).attr;
        // Each wait replaces the sample of the one before, so the count below covers a single
        // picture of the list.
        rows.clear();
        for (int r = 11; r <= 17; ++r) rows.push_back(screen().At(r, 22).attr);  // the list's rows
        return false;
    };
    kit::PushKeys("<Esc>");
    EXPECT_EQ(TDriveTree(" Scan Directory ", "C:\\BBS\\"), "");
    EXPECT_EQ(frame, kit::ColorMono(c.Frame));
    EXPECT_EQ(text, kit::ColorMono(c.Text));
    // Exactly one row may carry the highlight; none or two would mean that the chosen row is not
    // marked properly.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), kit::ColorMono(c.SelItem)), 1);
}

}  // namespace
}  // namespace tv::filedb
