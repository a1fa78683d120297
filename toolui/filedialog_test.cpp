#include "toolui/filedialog.h"

#include <utime.h>

#include <ctime>

#include <gtest/gtest.h>

#include "platform/kit/script.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/timezone.h"

using namespace tv;
using namespace tv::kit;
using namespace tv::toolui;
using tv::testing::TempDir;

namespace {

// C:\ holds SUB (with X.DAT and DEEP), A.DAT and README.TXT, changed on 1 March 2024 at 13:05:08
// UTC; the tests run under TZ=UTC.
struct Folder {
    TempDir t;
    tv::testing::ScopedTimeZone utc{"UTC"};
    Folder() {
        t.WriteFile("README.TXT", std::string(1234, 'r'));
        t.WriteFile("A.DAT", "a");
        t.WriteFile("SUB/X.DAT", "x");
        t.WriteFile("SUB/DEEP/Y.DAT", "y");
        struct tm when = {};
        when.tm_year = 124, when.tm_mon = 2, when.tm_mday = 1, when.tm_hour = 13, when.tm_min = 5, when.tm_sec = 8;
        utimbuf times{timegm(&when), timegm(&when)};
        utime(t.Linux("README.TXT").c_str(), &times);
        utime(t.Linux("SUB").c_str(), &times);
    }
};

// Screen places of the dialog on 25 rows: interior columns 18..62, rows 5..20.
constexpr int kOkCol = 49, kOkRow = 6, kCancelRow = 9, kItemCol = 20, kFirstItemRow = 9;

}  // namespace

TEST(FileDialog, AcceptNameOnTheNameLineAndInTheList) {
    Folder f;
    KitTest kit;
    const struct {
        const char* text;  // typed on the name line; "@n": entry n highlighted in the list
        int maxLen;
        const char* keys;  // for a message box on the way
        bool ends;
        const char* chosen;
        const char* dir;
        const char* mask;
        bool listFocus;
    } cases[] = {
        {"README.TXT", 79, "", true, "C:\\README.TXT", "C:\\", "*.*", false},
        {"new.txt", 79, "", true, "C:\\NEW.TXT", "C:\\", "*.*", false},  // whether it exists or not
        {"*.DAT", 79, "", false, "", "C:\\", "*.DAT", true},
        {"SUB", 79, "", false, "", "C:\\SUB\\", "*.*", true},
        {"C:\\SUB\\*.DAT", 79, "", false, "", "C:\\SUB\\", "*.DAT", true},
        {"c:\\sub\\", 79, "", false, "", "C:\\SUB\\", "*.*", true},
        {"", 79, "", false, "", "C:\\", "*.*", true},
        {"SUB\\X.DAT", 79, "", true, "SUB\\X.DAT", "C:\\", "*.*", false},  // a path is taken as it stands
        {"C:\\NOPE\\*.*", 79, "<Enter>", false, "", "C:\\", "*.*", false},
        {"README.TXT", 12, "<Enter>", false, "", "C:\\", "*.*", false},   // 13 characters: refused
        {"README.TXT", 13, "", true, "C:\\README.TXT", "C:\\", "*.*", false},
        {"@1", 79, "", false, "", "C:\\SUB\\", "*.*", true},               // a directory is entered
        {"@2", 79, "", true, "C:\\A.DAT", "C:\\", "*.*", true},
        {"@3", 12, "<Enter>", false, "", "C:\\", "*.*", true},
    };
    for (auto c : cases) {
        TFileDialog d;
        ASSERT_EQ(d.Init(" Open ", DefaultColors(), true), kErrNone);
        std::string name;
        // a dialog that ends at once: Esc
        PushKeys("<Esc>");
        ASSERT_FALSE(d.Execute(name, c.maxLen, "C:\\*.*"));
        std::string text = c.text;
        if (text.size() == 2 && text[0] == '@') {
            d.FocusList(true);
            d.List().SetChoice(uint32_t(text[1] - '0'));
        } else {
            d.FocusList(false);
            d.NameLine().Load(text, true);
        }
        PushKeys(c.keys);
        EXPECT_EQ(d.AcceptName(), c.ends) << c.text;
        EXPECT_EQ(d.Chosen(), c.chosen) << c.text;
        EXPECT_EQ(d.List().Directory(), c.dir) << c.text;
        EXPECT_EQ(d.List().Mask(), c.mask) << c.text;
        EXPECT_EQ(d.ListFocused(), c.listFocus) << c.text;
        d.Done();
    }
}

TEST(FileDialog, PicksAFileByKeys) {
    Folder f;
    KitTest kit;
    const struct { const char* start; const char* mask; const char* keys; bool ok; const char* name; } runs[] = {
        {"", "C:\\*.*", "<Tab>s<Enter>x<Enter>", true, "C:\\SUB\\X.DAT"},       // into SUB, then X.DAT
        {"", "C:\\*.*", "*.dat<Enter><Down><Enter>", true, "C:\\A.DAT"},       // a mask, then the list
        {"", "C:\\*.*", "<Tab><Down*2><Tab><Enter>", true, "C:\\README.TXT"},  // the list's path on the name line
        {"", "C:\\SUB\\*.*", "<Tab><Tab><Enter><Down><Enter>", true, "C:\\A.DAT"},  // ".." gives "C:\\*.*" there
        {"C:\\README.TXT", "*.*", "<Tab><Alt+K>", true, "C:\\README.TXT"},  // highlighted by the given name
        {"", "", "new.txt<Alt+K>", true, "C:\\NEW.TXT"},
        {"", "C:\\NOPE\\*.DAT", "<Tab><Down><Enter>", true, "C:\\A.DAT"},     // a mask's missing folder: the current one
        {"OLD.TXT", "C:\\*.*", "<Tab><Down><Esc>", false, "OLD.TXT"},    // Esc leaves the name
        // the name line shows a path the dialog put there: a name typed at once replaces it, a move
        // key first edits it
        {"C:\\OLD.TXT", "C:\\*.*", "new.txt<Enter>", true, "C:\\NEW.TXT"},
        {"C:\\OLD.TXT", "C:\\*.*", "<End><BS*7>new.txt<Enter>", true, "C:\\NEW.TXT"},
        {"", "C:\\*.*", "<Tab><Down*2><Tab>a.dat<Enter>", true, "C:\\A.DAT"},
    };
    for (auto r : runs) {
        std::string name = r.start;
        PushKeys(r.keys);
        EXPECT_EQ(SelectFile(" Open ", name, 79, r.mask, DefaultColors(), true), r.ok) << r.keys;
        EXPECT_EQ(name, r.name) << r.keys;
        EXPECT_EQ(KitTest::Row(5), std::string(80, ' ')) << r.keys;  // the screen is put back
    }
}

TEST(FileDialog, TheInformationLineShowsTheEntrysOwnDateAndTime) {
    Folder f;
    KitTest kit;
    std::vector<std::string> info;
    uint8_t attr = 0;
    DefaultHooks().keyReader = [&](uint16_t&) {
        info.push_back(KitTest::Row(20).substr(17, 45));
        attr = screen().At(20, 18).attr;
        return false;
    };
    std::string name;
    PushKeys("<Tab><Down*2><Up*2><Esc>");
    EXPECT_FALSE(SelectFile(" Open ", name, 79, "C:\\*.*", DefaultColors(), true));
    ASSERT_EQ(info.size(), 6u);
    EXPECT_EQ(info[0], "SUB          Directory Mar 01, 2024   1:05pm ");
    EXPECT_EQ(info[3], "README.TXT   1234      Mar 01, 2024   1:05pm ");
    EXPECT_EQ(info[5], info[0]);
    EXPECT_EQ(attr, DefaultColors().Info.color);
    // an empty list shows nothing there
    info.clear();
    PushKeys("<Esc>");
    EXPECT_FALSE(SelectFile(" Open ", name, 79, "C:\\*.ZZZ", DefaultColors(), false));
    EXPECT_EQ(info[0], std::string(45, ' '));
}

TEST(FileDialog, PicksAFileByMouseAndDrawsTheButtonWhileItIsHeld) {
    Folder f;
    KitTest kit;
    std::string name;
    // two clicks on A.DAT: the first gives the list the focus and highlights, the second chooses
    PushClick(kItemCol, kFirstItemRow + 1);
    PushClick(kItemCol, kFirstItemRow + 1);
    EXPECT_TRUE(SelectFile(" Open ", name, 79, "C:\\*.*", DefaultColors(), true));
    EXPECT_EQ(name, "C:\\A.DAT");
    // README.TXT highlighted, then OK pressed, moved off, back on and released there
    std::vector<char> caption;  // where the "O" of OK stands at each read
    DefaultHooks().keyReader = [&](uint16_t&) {
        caption.push_back(screen().At(kOkRow, kOkCol + 3).ch == 'O' ? 'u' : screen().At(kOkRow, kOkCol + 4).ch == 'O' ? 'p' : '?');
        return false;
    };
    PushClick(kItemCol, kFirstItemRow + 2);
    PushPress(kOkCol + 2, kOkRow);
    PushMove(kOkCol + 20, kOkRow);
    PushMove(kOkCol + 3, kOkRow);
    PushRelease(kOkCol + 3, kOkRow);
    EXPECT_TRUE(SelectFile(" Open ", name, 79, "C:\\*.*", DefaultColors(), true));
    EXPECT_EQ(name, "C:\\README.TXT");
    EXPECT_EQ(std::string(caption.begin(), caption.end()), "uuupup");
    // Cancel released off it does nothing; released on it, it cancels
    DefaultHooks().keyReader = nullptr;
    PushPress(kOkCol + 2, kCancelRow);
    PushRelease(kOkCol + 30, kCancelRow);
    PushPress(kOkCol + 2, kCancelRow);
    PushRelease(kOkCol + 2, kCancelRow);
    EXPECT_FALSE(SelectFile(" Open ", name, 79, "C:\\*.*", DefaultColors(), true));
    EXPECT_EQ(name, "C:\\README.TXT");
    // a click on the name line brings the highlighted entry's path there
    PushClick(kItemCol, kFirstItemRow);
    PushClick(kItemCol, kOkRow);
    PushKeys("<Enter>x<Enter>");  // "C:\\SUB\\*.*" lists SUB, where X.DAT is chosen
    EXPECT_TRUE(SelectFile(" Open ", name, 79, "C:\\*.*", DefaultColors(), true));
    EXPECT_EQ(name, "C:\\SUB\\X.DAT");
    // a click into the name line while it is edited puts the cursor there (the line begins at
    // column 19)
    name.clear();
    PushKeys("new.txt");
    PushClick(19, kOkRow);
    PushKeys("a<Enter>");
    EXPECT_TRUE(SelectFile(" Open ", name, 79, "C:\\*.*", DefaultColors(), true));
    EXPECT_EQ(name, "C:\\ANEW.TXT");
}

TEST(FileDialog, ButtonsUpAndPressedInEitherToolsColours) {
    Folder f;
    KitTest kit;
    TFileDialog d;
    ASSERT_EQ(d.Init(" Open ", DefaultColors(), false), kErrNone);
    d.Draw();
    auto cells = [](int row, int col, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(screen().At(row, col + i).ch);
        return s;
    };
    // OK at interior row 2, column 32: screen row 6 from column 49
    EXPECT_EQ(cells(kOkRow, kOkCol, 9), "   OK   \xDC");
    EXPECT_EQ(cells(kOkRow + 1, kOkCol + 1, 8), std::string(8, '\xDF'));
    EXPECT_EQ(screen().At(kOkRow, kOkCol).attr, 0x3E);
    EXPECT_EQ(screen().At(kOkRow, kOkCol + 3).attr, 0x3F);      // its first letter
    EXPECT_EQ(screen().At(kOkRow, kOkCol + 8).attr, 0x10);      // the shadow
    EXPECT_EQ(screen().At(kCancelRow, kOkCol + 2).attr, 0x30);  // not focused
    d.DrawButton("Cancel", 5, 32, false, true);
    EXPECT_EQ(cells(kCancelRow, kOkCol, 10), "  Cancel  ");
    EXPECT_EQ(screen().At(kCancelRow, kOkCol + 2).attr, 0x3F);
    EXPECT_EQ(cells(kCancelRow + 1, kOkCol + 1, 8), std::string(8, ' '));
    d.buttons = FileDialogButtons{{0x2E, 0x7F}, {0x20, 0x70}, {0x3F, 0x7F}, false};
    d.DrawButton("OK", 2, 32, true, false);
    EXPECT_EQ(screen().At(kOkRow, kOkCol + 3).attr, 0x2E);
    EXPECT_EQ(screen().At(kOkRow, kOkCol).attr, 0x2E);
    d.Done();
}
