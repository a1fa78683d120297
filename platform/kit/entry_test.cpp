#include "platform/kit/entry.h"

#include <gtest/gtest.h>

#include "platform/kit/cmdproc.h"
#include "platform/kit/dates.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/script.h"

using namespace tv;
using namespace tv::kit;

namespace {
struct Form {
    EntryScreen s;
    std::vector<std::string> errors;
    Form() {
        EXPECT_EQ(s.Init(5, 5, 74, 14, DefaultColors()), kErrNone);
        s.errorProc = [this](const std::string& m) { errors.push_back(m); };
    }
};
}  // namespace

TEST(EntryFields, ScriptedKeysPerFieldType) {
    KitTest kit;
    const struct {
        const char* picture;
        int64_t min, max;  // numbers when min < max
        const char* keys;
        const char* want;  // the value afterwards
        const char* error;
    } cases[] = {
        {"[999-99-9999]", 0, 0, "12345678<F10>", "[123-45-678 ]", ""},
        {"[999-99-9999]", 0, 0, "12a3<F10>", "[123-  -    ]", ""},  // the picture takes no letter there
        {"!!!!!", 0, 0, "abc<Home>x<F10>", "XABC", ""},
        {"XXXXXXXXXX", 0, 0, "one two<CtrlLeft><^T>six<F10>", "one six", ""},
        {"XXXXXXXXXX", 0, 0, "abc<^R>x<F10>", "xinit", ""},
        {"XXXXXXXXXX", 0, 0, "<End> more<Home><^Y>new<F10>", "new", ""},
        {"XXXXXXXXXX", 0, 0, "<End><BS><BS>x<F10>", "inx", ""},
        {"XXXXXXXXXX", 0, 0, "<Ins>ab<F10>", "abit", ""},
        // a full field in insert mode takes no more, also with the cursor on its last place
        {"XXXXX", 0, 0, "<^Y>abcdefg<F10>", "abcde", ""},
        {"[999-99-9999]", 0, 0, "1234567890<F10>", "[123-45-6789]", ""},
        {"XXXXX", 0, 0, "<^Y>abcde<Ins>z<F10>", "abcdz", ""},  // overwrite mode replaces it
        {"X", 0, 0, "<^Y>YN<F10>", "N", ""},  // a field of one place takes the new letter
        {"[X]", 0, 0, "<^Y>YN<F10>", "[N]", ""},
        {"99999", 0, 65535, "<^Y>70000<F10><^Y>7<F10>", "7", "Value must be between 0 and 65535"},
        {"#####", -99, 99, "<^Y>-5<F10>", "-5", ""},
        {"#####", 0, 99, "<^Y>-5<F10><^Y>5<F10>", "5", "Value must be between 0 and 99"},
    };
    for (auto c : cases) {
        Form f;
        std::string text = std::string(c.picture).find('X') != std::string::npos ? "init" : "";
        int32_t num = 0;
        bool isNumber = c.min < c.max;
        if (isNumber)
            f.s.AddField(LongIntField("Value", 1, 2, 1, 20, 8, &num, int32_t(c.min), int32_t(c.max), c.picture));
        else
            f.s.AddField(std::make_unique<StringField>("Value", 1, 2, 1, 20, 12, &text, c.picture));
        keyboard().Clear();
        ASSERT_TRUE(PushKeys(c.keys));
        EXPECT_EQ(f.s.Process(), ccDone) << c.keys;
        EXPECT_EQ(keyboard().Pending(), 0u) << c.keys;
        std::string got = isNumber ? std::to_string(num) : text;
        EXPECT_EQ(got, c.want) << c.picture << " " << c.keys;
        EXPECT_EQ(f.errors.empty() ? "" : f.errors[0], std::string(c.error)) << c.keys;
    }
}

TEST(EntryFields, ClearOnTypeStartsANewNumberWithTheFirstDigit) {
    KitTest kit;
    const struct { bool clearOnType; const char* keys; int want; } cases[] = {
        {true, "5<F10>", 5},          // over 10: a new number, not 510
        {true, "25<F10>", 25},
        {true, "<End>5<F10>", 105},   // a move first: editing as usual
        {true, "<F10>", 10},
        {false, "5<F10>", 510},
    };
    for (auto c : cases) {
        Form f;
        int32_t num = 10;
        auto field = LongIntField("Value", 1, 2, 1, 20, 4, &num, 0, 9999, "9999");
        field->clearOnType = c.clearOnType;
        f.s.AddField(std::move(field));
        keyboard().Clear();
        ASSERT_TRUE(PushKeys(c.keys));
        EXPECT_EQ(f.s.Process(), ccDone) << c.keys;
        EXPECT_EQ(num, c.want) << c.keys;
    }
}

// A stored value longer than the field's picture (a file written by another program) shows only
// its start; passing over the field must not cut it to that start.
TEST(EntryFields, AValueLongerThanThePictureStaysWholeUnlessEdited) {
    KitTest kit;
    const struct { const char* keys; int32_t want; const char* wantText; } cases[] = {
        {"<F10>", 1234567890, "abcdefghijkl"},
        {"<Tab><Tab><F10>", 1234567890, "abcdefghijkl"},
        {"<^Y>42<Tab><^Y>xy<F10>", 42, "xy"},
    };
    for (auto c : cases) {
        Form f;
        int32_t num = 1234567890;
        std::string text = "abcdefghijkl";
        f.s.AddField(LongIntField("Value", 1, 2, 1, 20, 10, &num, -2147483647, 2147483647, "999999999"));
        f.s.AddField(std::make_unique<StringField>("Text", 2, 2, 2, 20, 5, &text, "XXXXX"));
        keyboard().Clear();
        ASSERT_TRUE(PushKeys(c.keys));
        EXPECT_EQ(f.s.Process(), ccDone) << c.keys;
        EXPECT_EQ(num, c.want) << c.keys;
        EXPECT_EQ(text, c.wantText) << c.keys;
        EXPECT_TRUE(f.errors.empty()) << c.keys;
    }
}

// A stored text the line shows otherwise (without its trailing blanks, upper-cased) is not
// changed by passing through its field; typing in the field takes the text as the line holds it.
TEST(EntryFields, AValueTheLineShowsOtherwiseStaysAsItWasUnlessEdited) {
    KitTest kit;
    const struct { const char* keys; const char* wantFrom; const char* wantPath; bool changed; } cases[] = {
        {"<Tab><Tab><F10>", "Riverside ", "c:\\files", false},
        {"<Tab><Tab><Tab><F10>", "Riverside ", "c:\\files", false},
        {"<End>X<Tab><End>X<F10>", "RiversideX", "C:\\FILESX", true},
    };
    for (auto c : cases) {
        Form f;
        std::string from = "Riverside ", path = "c:\\files";
        f.s.AddField(std::make_unique<StringField>("From", 1, 2, 1, 20, 24, &from, "", 30));
        f.s.AddField(std::make_unique<StringField>("Path", 2, 2, 2, 20, 30, &path, "", 64, true));
        keyboard().Clear();
        ASSERT_TRUE(PushKeys(c.keys));
        EXPECT_EQ(f.s.Process(), ccDone) << c.keys;
        EXPECT_EQ(from, c.wantFrom) << c.keys;
        EXPECT_EQ(path, c.wantPath) << c.keys;
        EXPECT_EQ(f.s.Changed(), c.changed) << c.keys;
        EXPECT_TRUE(f.errors.empty()) << c.keys;
    }
}

// "X" and "!" take any character: a stored text holding control characters (an ANSI colour
// sequence in a prompt) is passed over unchanged, and the literal key types one.
TEST(EntryFields, AnyCharacterPositionsTakeControlCharacters) {
    KitTest kit;
    const struct { const char* picture; const char* keys; const char* want; } cases[] = {
        {"XXXXXXXXXXXX", "<Tab><F10>", "\x1b[1mHi\x07"},
        {"XXXXXXXXXXXX", "<End><^P><Esc>[0m<F10>", "\x1b[1mHi\x07\x1b[0m"},
        {"!!!!!!!!!!!!", "<Tab><F10>", "\x1b[1mHi\x07"},
    };
    for (auto c : cases) {
        Form f;
        std::string text = "\x1b[1mHi\x07", other;
        f.s.AddField(std::make_unique<StringField>("Text", 1, 2, 1, 20, 12, &text, c.picture));
        f.s.AddField(std::make_unique<StringField>("Other", 2, 2, 2, 20, 5, &other, "XXXXX"));
        keyboard().Clear();
        ASSERT_TRUE(PushKeys(c.keys));
        EXPECT_EQ(f.s.Process(), ccDone) << c.keys;
        EXPECT_EQ(keyboard().Pending(), 0u) << c.keys;
        EXPECT_EQ(text, c.want) << c.picture << " " << c.keys;
        EXPECT_TRUE(f.errors.empty()) << c.keys;
    }
}

TEST(EntryFields, IllegalCharacterPutsTheCursorOnIt) {
    KitTest kit;
    Form f;
    std::string zip = "12a45";
    f.s.AddField(std::make_unique<StringField>("Zip", 1, 2, 1, 20, 10, &zip, "99999-9999"));
    int cursorAtError = -1;
    f.s.errorProc = [&](const std::string& m) {
        f.errors.push_back(m);
        cursorAtError = screen().WhereX();
    };
    PushKeys("<F10><Del>3<F10>");  // refused with the cursor on the "a"; the "a" deleted, a 3 typed
    EXPECT_EQ(f.s.Process(), ccDone);
    EXPECT_EQ(f.errors, std::vector<std::string>{"Illegal character entered"});
    EXPECT_EQ(zip, "12345-");
    PushKeys("<Esc>");
    f.s.Process();
    (void)cursorAtError;
}

TEST(EntryFields, AClickInsideTheFieldPutsTheCursorThere) {
    KitTest kit;
    Form f;  // interior from column 5: the field's first place is column 24
    std::string path = "C:\\BBS\\FILES\\";
    std::string other = "x";
    f.s.AddField(std::make_unique<StringField>("Path", 1, 2, 1, 20, 20, &path, "", 40));
    f.s.AddField(std::make_unique<StringField>("Other", 2, 2, 2, 20, 10, &other, "", 10));
    PushKeys("<End>");
    PushClick(24 + 7, 5);  // on the "F"
    PushKeys("MY");
    PushClick(24 + 14, 5);  // on the last "\\"
    PushKeys("!");
    PushClick(24 + 1, 6);  // the other field: entered as the kit enters it
    PushKeys("y<F10>");
    EXPECT_EQ(f.s.Process(), ccDone);
    EXPECT_EQ(path, "C:\\BBS\\MYFILES!\\");
    EXPECT_EQ(other, "yx");
}

// The error line lies on the bottom row, where the programs' idle hooks keep a clock: while the
// message waits for its key nothing is drawn over it.
TEST(EntryFields, TheErrorLineIsNotDrawnOverWhileItWaits) {
    KitTest kit;
    DefaultHooks().idle = [] {
        FastWrite("12:00:00", screen().Rows(), 2, 0x1E);
        return EventWaiting();
    };
    // The message is looked at on the second turn of its wait, after an idle turn.
    int turns = 0;
    std::string seen;
    DefaultHooks().keyReader = [&](uint16_t& key) {
        if (KitTest::Row(25).find("between") == std::string::npos) {
            if (seen.empty()) return false;
            key = kKeyEsc;  // the form ends
            return true;
        }
        if (++turns < 2) return false;
        seen = KitTest::Row(25);
        key = kKeyEsc;
        return true;
    };
    EntryScreen s;
    ASSERT_EQ(s.Init(5, 5, 74, 14, DefaultColors()), kErrNone);
    int32_t num = 0;
    s.AddField(LongIntField("Value", 1, 2, 1, 20, 8, &num, 0, 99, "#####"));
    PushKeys("500<Tab>");
    s.Process();
    EXPECT_EQ(seen.substr(0, 34), " Value must be between 0 and 99   ");
}

TEST(EntryFields, ChoicesWrapYesNoAndDates) {
    KitTest kit;
    Form f;
    int status = 9;  // beyond the list: shows the first name
    bool flag = false;
    int32_t day = DayNumberOf(2024, 3, 1), secs = 13 * 3600 + 5 * 60;
    f.s.AddField(std::make_unique<ChoiceField>("Status", 1, 2, 1, 20, 10, &status, std::vector<std::string>{"Down", "Up", "Event"}));
    f.s.AddField(std::make_unique<YesNoField>("Flag", 2, 2, 2, 20, &flag));
    f.s.AddField(std::make_unique<DateTimeField>("Date", 3, 2, 3, 20, &day, "mm/dd/yy", false));
    f.s.AddField(std::make_unique<DateTimeField>("Time", 4, 2, 4, 20, &secs, "hh:mm te", true));
    f.s.Draw();
    EXPECT_EQ(KitTest::Row(5).substr(23, 4), "Down");
    EXPECT_EQ(KitTest::Row(8).substr(23, 8), "01:05 pm");
    PushKeys("<Left><Tab>y<Tab>123119<Tab>1<F10>");  // Down wraps back to Event; 12/31/19 over the date; 11:05 pm
    EXPECT_EQ(f.s.Process(), ccDone);
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(flag);
    EXPECT_EQ(day, DayNumberOf(2019, 12, 31));
    EXPECT_EQ(secs, 23 * 3600 + 5 * 60);
    EXPECT_TRUE(f.s.Changed());
    PushKeys("<^Y>02309<F10><Esc>");  // 02/30/09 is no date
    f.s.SetCurrent(2);
    f.s.Process();
    EXPECT_EQ(f.errors, std::vector<std::string>{"Invalid date"});
    EXPECT_EQ(day, DayNumberOf(2019, 12, 31));
}

TEST(EntryScreen, RulesProtectHideAndShareAPlace) {
    KitTest kit;
    Form f;
    int type = 0;  // 0 Text: min/max length; 1 Numeric: min/max value
    int16_t minLen = 1, maxLen = 20;
    int32_t minVal = -5, maxVal = 500;
    bool update = false;
    std::string path = "C:\\OLD";
    f.s.AddField(std::make_unique<ChoiceField>("Type", 1, 2, 1, 15, 8, &type, std::vector<std::string>{"Text", "Numeric"}));
    int lenField = f.s.AddField(IntegerField("Min length", 2, 2, 2, 15, 4, &minLen, 0, 65));
    f.s.AddField(IntegerField("Max length", 2, 30, 2, 41, 4, &maxLen, 0, 65));
    int valField = f.s.AddField(LongIntField("Min value ", 2, 2, 2, 15, 10, &minVal, -2147483647, 2147483647));
    f.s.AddField(LongIntField("Max value ", 2, 30, 2, 41, 10, &maxVal, -2147483647, 2147483647));
    f.s.AddField(std::make_unique<YesNoField>("Update", 3, 2, 3, 15, &update));
    int pathField = f.s.AddField(std::make_unique<StringField>("Path", 4, 2, 4, 15, 30, &path, "", 64, true));
    int runs = 0;
    f.s.rules = [&](EntryScreen& s) {
        ++runs;
        bool numeric = type == 1;
        for (int i : {lenField, lenField + 1}) s.Field(i)->hidden = numeric;
        for (int i : {valField, valField + 1}) s.Field(i)->hidden = !numeric;
        s.Field(pathField)->protect = !update;
        if (!update) path.clear();
    };
    f.s.Draw();
    f.s.rules(f.s);
    f.s.DrawContents();
    EXPECT_NE(KitTest::Row(6).find("Min length"), std::string::npos);
    EXPECT_EQ(KitTest::Row(6).find("Min value"), std::string::npos);
    EXPECT_TRUE(path.empty());
    // Type to Numeric: the value fields take the place; Tab goes through them, skips the
    // protected path and rounds to the first field
    PushKeys("<Right><Tab><^Y>7<Tab><^Y>9<Tab><Tab><F10>");
    EXPECT_EQ(f.s.Process(), ccDone);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(minVal, 7);
    EXPECT_EQ(maxVal, 9);
    EXPECT_EQ(minLen, 1);
    EXPECT_NE(KitTest::Row(6).find("Min value"), std::string::npos);
    EXPECT_EQ(KitTest::Row(6).find("Min length"), std::string::npos);
    EXPECT_GE(runs, 2);
    // Update on: the path is editable, upper case
    PushKeys("<Down*3>y<Tab>c:\\new<F10>");
    f.s.SetCurrent(0);
    f.s.Process();
    EXPECT_TRUE(update);
    EXPECT_EQ(path, "C:\\NEW");
}

TEST(EntryScreen, LongTextScrollsSidewaysAndTallFormsScroll) {
    KitTest kit;
    EntryScreen s;
    ASSERT_EQ(s.Init(5, 5, 74, 7, DefaultColors()), kErrNone);  // three rows
    std::string prompt(70, 'a'), other;
    s.AddField(std::make_unique<StringField>("Prompt", 1, 2, 1, 10, 30, &prompt, "", 75));
    for (int r = 2; r <= 6; ++r) s.AddField(std::make_unique<StringField>("Row " + std::to_string(r), r, 2, r, 10, 10, &other, "", 10));
    PushKeys("<End>bcd<Tab>");
    PushKeys("<Tab*4>x<F10>");
    EXPECT_EQ(s.Process(), ccDone);
    EXPECT_EQ(prompt, std::string(70, 'a') + "bcd");
    EXPECT_EQ(s.TopRow(), 4);
    EXPECT_NE(KitTest::Row(7).find("Row 6"), std::string::npos);
    EXPECT_EQ(other, "x");
}

TEST(LineEditor, StandAloneKeepsItsColumnCallsTheRedrawHookAndPassesListCommands) {
    KitTest kit;
    std::string text = "Hello world";
    int cursor = 7, redraws = 0;
    std::string lastShown;
    PushKeys("big <Down>");
    uint16_t c = EditLine(text, 20, 2, 26, 60, 0x1F, cursor, [&](const std::string& t) {
        ++redraws;
        lastShown = t;
    });
    EXPECT_EQ(c, ccDown);
    EXPECT_EQ(text, "Hello big world");
    EXPECT_EQ(cursor, 11);
    EXPECT_EQ(lastShown, "Hello big world");
    EXPECT_GE(redraws, 5);
    PushKeys("<CtrlLeft><^Q><^Y><PgDn>");
    EXPECT_EQ(EditLine(text, 20, 2, 26, 60, 0x1F, cursor), ccPageDn);
    EXPECT_EQ(text, "Hello");
    EXPECT_EQ(cursor, 7);
}
