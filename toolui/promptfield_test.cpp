#include "toolui/promptfield.h"

#include <gtest/gtest.h>

#include "platform/kit/script.h"
#include "toolui/codepicker.h"
#include "toolui/promptpreview.h"

using namespace tv;
using namespace tv::kit;
using namespace tv::toolui;

namespace {

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A question editor in small: the prompt field (60 columns of 75 characters) and one more field,
// with the live preview on row 6.
struct Editor {
    explicit Editor(std::string start, std::string picture = {}) : prompt(std::move(start)) {
        EXPECT_EQ(screen.Init(3, 8, 77, 14, DefaultColors()), kErrNone);
        area = {4, 6, 79, 6};
        EXPECT_EQ(AddPromptField(screen, "Prompt", 2, 2, &prompt, 2, 15, 60, picture, 0, &area, 75), 0);
        screen.AddField(std::make_unique<StringField>("Other", 4, 2, 4, 15, 10, &other, "", 10));
        screen.errorProc = [this](const std::string& m) { errors.push_back(m); };
        DefaultHooks().noInput = [this] { ranDry = true; };
        screen.Processor().hooks.noInput = DefaultHooks().noInput;
    }
    TPromptField& Field() { return *static_cast<TPromptField*>(screen.Field(0)); }
    // Runs the screen on `keys` (the other field's Esc ends it).
    uint16_t Run(std::string_view keys) {
        PushKeys(keys);
        return screen.Process();
    }
    // Screen column of a position of the prompt text.
    int Column(int pos) const { return 3 + 15 - 1 + pos; }
    EntryScreen screen;
    PromptPreviewArea area;
    std::string prompt, other;
    std::vector<std::string> errors;
    bool ranDry = false;
};

}  // namespace

TEST(ColorAtCursor, TheLastColourCodeBeforeTheCursor) {
    const std::string line = "@1E@Hello @0C@World";
    const struct { std::string line; int cursor; uint8_t color; } cases[] = {
        {line, 14, 0x0C},            // on the second word
        {line, 19, 0x0C},
        {line, 0, 0x0E},             // nothing before the cursor
        {line, 6, 0x1E},
        {line, 13, 0x1E},            // on the closing at-sign of @0C@: not yet in force
        {"@1f@x", 5, 0x1F},          // either case of digits
        {"@USER@ text", 11, 0x0E},   // @-codes do not count
        {"@ID@ @XX@x", 10, 0x0E},
        {"@USER@1F@x", 10, 0x0E},    // the scan goes on after the code's closing at-sign
        {"@1G@x", 5, 0x0E},
        {"x@4@1B@y", 8, 0x0E},       // "@4@" is passed over with its closing at-sign
        {"@7F@@1E@", 8, 0x1E},
        {"@9E@", 99, 0x9E},
        {"@9E@", -3, 0x0E},
    };
    for (const auto& c : cases) EXPECT_EQ(ColorAtCursor(c.line, c.cursor), c.color) << c.line << " " << c.cursor;
    EXPECT_EQ(ColorCode(0x1E), "@1E@");
    EXPECT_EQ(ColorCode(0x9C), "@9C@");
    EXPECT_EQ(ColorCode(0x00), "@00@");
}

TEST(InsertAtCursor, TrimsFitsAndMovesTheCursor) {
    const struct {
        std::string line;
        int maximum;
        const char* text;
        int cursor;
        bool inserted;
        const char* result;
        int newCursor;
    } cases[] = {
        {"Hello world", 75, "@0C@", 6, true, "Hello @0C@world", 10},
        {"   Hello", 75, "@0C@", 5, true, "He@0C@llo", 6},     // the code lands where the cursor was
        {"   Hi", 75, "@0E@", 1, true, "@0E@Hi", 4},
        {"Hi   ", 75, " @USER@ ", 2, true, "Hi@USER@", 8},
        {"Hi", 75, "@0C@", 40, true, "Hi@0C@", 6},
        {"", 75, "@0C@", 0, true, "@0C@", 4},
        // a control character typed through the literal key is part of the text, not a blank:
        // the escape that opens an ANSI sequence at the start (or an end) of the prompt stays
        {"\x1b[1;33mHello", 75, "@0E@", 12, true, "\x1b[1;33mHello@0E@", 16},
        {" \x0cHi\x07 ", 75, "@0C@", 2, true, "\x0c@0C@Hi\x07", 5},
        {std::string(71, 'x'), 75, "@0C@", 71, true, nullptr, 75},  // exactly fits
        {std::string(75, 'x'), 75, "@0C@", 3, false, nullptr, 3},    // at the maximum: nothing
        {std::string(72, 'x'), 75, "@USER@", 3, false, nullptr, 3},
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        int cursor = c.cursor, length = -1;
        EXPECT_EQ(InsertAtCursor(line, c.maximum, c.text, cursor, length), c.inserted) << c.line;
        EXPECT_EQ(cursor, c.newCursor) << c.line;
        if (!c.inserted) {
            EXPECT_EQ(line, c.line);
            EXPECT_EQ(length, -1);
            continue;
        }
        EXPECT_EQ(int(line.size()), c.maximum);
        EXPECT_EQ(length, int(Trimmed(line).size()));
        if (c.result) {
            EXPECT_EQ(Trimmed(line), c.result) << c.line;
        }
    }
}

TEST(PromptField, TypingShowsTheLivePreview) {
    KitTest kit;
    Editor e("");
    EXPECT_EQ(e.Run("@1E@Hi @USER@<Enter><Esc>"), ccQuit);
    EXPECT_EQ(e.prompt, "@1E@Hi @USER@");
    EXPECT_TRUE(e.screen.Changed());
    EXPECT_EQ(screen().GetText(6, 4, 14), "Hi Alder Doe  ");
    EXPECT_EQ(screen().At(6, 4).attr, 0x1E);
    EXPECT_FALSE(e.ranDry);
}

TEST(PromptField, PickersInsertAtTheCursor) {
    KitTest kit;
    const struct { const char* start; const char* keys; const char* result; } cases[] = {
        // the colour picker opens on the colour in force: 0Ch after @0C@, 0Eh at the start
        {"@1E@Hello @0C@World", "<End><F5><Enter><Enter><Esc>", "@1E@Hello @0C@World@0C@"},
        {"@1E@Hello @0C@World", "<F5><Enter><Enter><Esc>", "@0E@@1E@Hello @0C@World"},
        {"@1E@Hello @0C@World", "<End><F5><Right><Enter><Enter><Esc>", "@1E@Hello @0C@World@0D@"},
        {"Hello", "<End><F5><Esc><Enter><Esc>", "Hello"},                 // Esc inserts nothing
        {"   Hello", "<F5><Enter><Enter><Esc>", "@0E@Hello"},             // the leading blanks go
        {"Hi there", "<Right*3><F6><Down><Enter><Enter><Esc>", "Hi @CONF@there"},
        {"Hello", "<End><F5><Enter><^R><Enter><Esc>", "Hello"},           // restore: as on entry
    };
    for (const auto& c : cases) {
        Editor e(c.start);
        e.Run(c.keys);
        EXPECT_EQ(e.prompt, c.result) << c.keys;
        EXPECT_FALSE(e.ranDry) << c.keys;
    }
    // the questionnaire editor's picker ends with IFSEC, which inserts nothing here
    Editor e("Hi");
    e.Run("<End><F6><End><Enter><Enter><Esc>");
    EXPECT_EQ(e.prompt, "Hi");
    EXPECT_FALSE(e.screen.Changed());

    // F5 and F6 are the field's only while it waits for a key; a program's own binding of F5 still
    // opens the picker inside the field
    uint16_t f5 = KeyF(5);
    uint8_t bound = 0;
    EXPECT_EQ(EntryCommands().Find(&f5, 1, bound), KeyTable::kNoMatch);
    EntryCommands().Bind({KeyF(5)}, 207);
    Editor own("Hi");
    own.Run("<End><F5><Enter><Enter><Esc>");
    EXPECT_EQ(own.prompt, "Hi@0E@");
    EXPECT_EQ(EntryCommands().Find(&f5, 1, bound), KeyTable::kFull);
    EXPECT_EQ(bound, 207);

    // at the maximum length nothing is inserted
    Editor full(std::string(75, 'x'));
    full.Run("<F5><Enter><F6><Down><Enter><Enter><Esc>");
    EXPECT_EQ(full.prompt, std::string(75, 'x'));
    EXPECT_FALSE(full.ranDry);
}

TEST(PromptField, LeavingChecksThePictureAndTheField) {
    KitTest kit;
    // a picture of letters: an inserted code is an illegal character, and the cursor goes to it
    Editor e("Hello", std::string(12, 'A'));
    e.Run("<End><F5><Enter><Enter><Del*4><Enter><Esc>");
    ASSERT_EQ(e.errors.size(), 1u);
    EXPECT_EQ(e.errors[0], "Illegal character entered");
    EXPECT_EQ(e.prompt, "Hello");
    EXPECT_FALSE(e.screen.Changed());
    EXPECT_FALSE(e.ranDry);

    // the field's own check: its message, and the cursor stays
    Editor v("");
    v.Field().validate = [](TPromptField&, const std::string& text, std::string& message) {
        if (text.size() >= 3) return true;
        message = "Too short";
        return false;
    };
    v.Run("ab<Enter>c<Enter><Esc>");
    ASSERT_EQ(v.errors.size(), 1u);
    EXPECT_EQ(v.errors[0], "Too short");
    EXPECT_EQ(v.prompt, "abc");
    EXPECT_FALSE(v.ranDry);

    // a prompt that ends in a blank (as a script may hold it), passed through unedited, stays
    // as it was and is not changed; the line shows no trailing blanks, so an edit takes them off
    Editor t("Your name: ");
    t.Run("<Enter><Esc>");
    EXPECT_EQ(t.prompt, "Your name: ");
    EXPECT_FALSE(t.screen.Changed());
    Editor u("Your name: ");
    u.Run("<Home>My <Enter><Esc>");
    EXPECT_EQ(u.prompt, "My Your name:");
    EXPECT_TRUE(u.screen.Changed());
}

TEST(PromptField, MouseAndWordMoves) {
    KitTest kit;
    Editor e("Hello world");
    PushClick(e.Column(6), 9);          // inside the field: the cursor goes there
    PushKeys("X");
    PushClick(e.screen.X1() + 15, 11);  // on the other field: the prompt field is left
    PushKeys("abc<Esc>");
    EXPECT_EQ(e.screen.Process(), ccQuit);
    EXPECT_EQ(e.prompt, "Hello Xworld");
    EXPECT_EQ(e.screen.Current(), 1);
    EXPECT_EQ(e.Field().SavedCursor(), 7);
    EXPECT_EQ(e.Field().SavedLength(), 12);

    // word right at the end of the text goes on to the next field, word left at the start back
    Editor w("one two");
    EXPECT_EQ(w.Run("<End><CtrlRight>zz<Enter>"), ccSelect);
    EXPECT_EQ(w.other, "zz");
    EXPECT_FALSE(w.ranDry);
    Editor back("one two");
    EXPECT_EQ(back.Run("<Tab>q<ShiftTab><Home><CtrlLeft>r<Enter>"), ccSelect);
    EXPECT_EQ(back.other, "qr");
    EXPECT_EQ(back.prompt, "one two");
    EXPECT_FALSE(back.ranDry);
}

TEST(PromptField, APickerFromOutsideInsertsWhereTheCursorWas) {
    KitTest kit;
    Editor e("Hi there");
    // the window's F6 Codes header, a click zone of the screen's own command
    e.screen.AddHeader(" F6 Codes ", HeaderEdge::Top, 40);
    int hx = e.screen.OuterX1() + 41, hy = e.screen.OuterY1();
    e.screen.Processor().AddClickZone(hx, hy, hx + 9, hy, 230);
    PushKeys("<Right*3>");
    PushClick(hx + 3, hy);
    EXPECT_EQ(e.screen.Process(), 230);
    EXPECT_EQ(e.Field().SavedCursor(), 3);
    // the screen opens the picker and hands the code to the field
    PushKeys("user<Enter>");
    std::string code = ChooseCode(20, 6, 10, " PICK @ CODES ", DefaultColors(), false, CodeTable::SurvEdit);
    EXPECT_EQ(code, "@USER@");
    e.Field().SetPending(code);
    EXPECT_EQ(e.Run("<Enter><Esc>"), ccQuit);
    EXPECT_EQ(e.prompt, "Hi @USER@there");
    EXPECT_EQ(e.Field().Pending(), "");
    EXPECT_FALSE(e.ranDry);
}

TEST(PromptFieldDeathTest, AnEmptySlotIsAProgramError) {
    KitTest kit;
    Editor e("x");
    e.Field().edit = nullptr;
    EXPECT_DEATH(e.Field().Edit(e.screen, true), "empty edit procedure");
}
