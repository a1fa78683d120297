/*
 * Drives the dialogs with scripted keys and mouse events and judges them by return values, by the
 * text on the screen and by the files left on disk. Events are queued before a dialog is called,
 * since the call blocks until it is answered. What a dialog shows meanwhile is caught in the
 * keyReader hook, which the waiting loop calls on each pass: ScreenLog stores full screens there,
 * and the number tests keep single rows. An empty queue afterwards shows that the dialog read all
 * the input meant for it.
 */
#include "toolui/drawdialogs.h"

#include <gtest/gtest.h>

#include "platform/dosfs.h"
#include "platform/kit/script.h"
#include "tools/testing/temp_dir.h"

using namespace tv;
using namespace tv::kit;
using namespace tv::toolui;
using tv::testing::TempDir;

namespace {

// Every screen a dialog showed while it waited for input, as text rows.
struct ScreenLog {
    // One entry for each call of the hook, so a wait that reads two events leaves two screens.
    std::vector<std::vector<std::string>> screens;
    ScreenLog() {
        // Returning false tells the loop that the hook has no key of its own, so the queued events
        // are read next. The lambda holds a pointer to this object, which must be alive whenever a
        // dialog waits.
        DefaultHooks().keyReader = [this](uint16_t&) {
            std::vector<std::string> rows;
            for (int r = 1; r <= screen().Rows(); ++r) rows.push_back(screen().GetRow(r));
            screens.push_back(rows);
            return false;
        };
    }
    // The screens on which some row holds `text`.
    int Showing(const std::string& text) const {
        int n = 0;
        for (const auto& s : screens)
            for (const auto& r : s)
                if (r.find(text) != std::string::npos) {
                    ++n;
                    break;
                }
        return n;
    }
};

}  // namespace

TEST(MessageWindow, CentredOnTheMiddleRowAndCutToTheScreen) {
    KitTest kit;
    // "Reading profiles" has 16 characters: interior 39 - 8 = 31 to 16 - 8 + 40 = 48, frame 30 and
    // 49.
    const struct { std::string text; int left, right; } cases[] = {
        // the frame's columns: one left of 39 - length/2, one right of length - length/2 + 40
        {"Hello", 36, 44},
        {"Reading profiles", 30, 49},
        {std::string(75, 'x'), 1, 79},
        {std::string(90, 'y'), 1, 79},  // cut to 75
    };
    for (const auto& c : cases) {
        screen().Clear();
        // Made visible first, so that the checks below can see the window hide the cursor and
        // bring it back on closing.
        screen().SetCursorShape(CursorShape::Normal);
        {
            auto w = ShowMessage(c.text);
            std::string row = KitTest::Row(13);
            EXPECT_EQ(row.find('\xB3'), size_t(c.left - 1)) << c.text.size();
            EXPECT_EQ(row.rfind('\xB3'), size_t(c.right - 1)) << c.text.size();
            // Columns count from 1 and string positions from 0: the frame is at left - 1, a blank
            // at left, the text from left + 1.
            EXPECT_EQ(row.substr(size_t(c.left + 1), std::min<size_t>(c.text.size(), 75)), c.text.substr(0, 75));
            EXPECT_EQ(KitTest::Row(12)[size_t(c.left - 1)], '\xDA');
            EXPECT_FALSE(screen().CursorVisible());
        }
        EXPECT_EQ(KitTest::Row(13), std::string(80, ' '));  // closed: the screen is back
        EXPECT_TRUE(screen().CursorVisible());
    }
}

TEST(MessageWindow, WaitEndsOnAKeyOrAButtonPress) {
    KitTest kit;
    ScreenLog log;
    PushRelease(5, 5);  // a release alone does not end the wait
    PushKeys("x");
    MessageWait("Insufficient memory for this operation");
    EXPECT_EQ(keyboard().Pending(), 0u);
    PushPress(5, 5);
    PushRelease(5, 5);  // dropped with the press
    MessageWait("Line 3 has too many different colors - cannot save file");
    EXPECT_EQ(keyboard().Pending(), 0u);
    // Two screens: one before the ignored release was read, one before the key. The second message
    // ends on the press in its first pass and leaves one.
    EXPECT_EQ(log.Showing("Insufficient memory for this operation"), 2);
    EXPECT_EQ(log.Showing("cannot save file"), 1);
    EXPECT_FALSE(KitTest::Shows("cannot save file"));
}

TEST(AskQuestion, DefaultsToNo) {
    KitTest kit;
    ScreenLog log;
    // No has the focus at the start, so Enter alone declines and Tab moves to Yes before Enter.
    const struct { const char* keys; bool yes; } cases[] = {{"<Enter>", false}, {"y", true}, {"<Tab><Enter>", true}, {"<Esc>", false}};
    for (const auto& c : cases) {
        PushKeys(c.keys);
        EXPECT_EQ(AskQuestion("Delete C:\\DISP\\HELLO.BBS?"), c.yes) << c.keys;
    }
    EXPECT_GT(log.Showing(" Question "), 0);
}

TEST(DeleteFileVariants, AsksOrListsAndDeletesOnlyTheChosenName) {
    KitTest kit;
    TempDir dir;
    const std::string base = "C:\\DISP\\HELLO";
    // The list keeps the order BBS, SCR, RIP and starts on the first name present: with BBS and
    // RIP there, Enter alone deletes BBS and Down first deletes RIP.
    const struct {
        std::vector<const char*> present;  // extensions that exist before
        const char* keys;
        std::vector<const char*> after;    // extensions that exist afterwards
        bool deleted;
        const char* question;              // the one question asked, or nullptr
    } cases[] = {
        {{".SCR"}, "y", {}, true, "Delete C:\\DISP\\HELLO.SCR?"},
        {{".SCR"}, "n", {".SCR"}, false, "Delete C:\\DISP\\HELLO.SCR?"},
        {{".RIP"}, "<Enter>", {".RIP"}, false, "Delete C:\\DISP\\HELLO.RIP?"},
        {{}, "", {}, false, nullptr},
        {{".BBS", ".RIP"}, "<Down><Enter>", {".BBS"}, true, nullptr},
        {{".BBS", ".RIP"}, "<Enter>", {".RIP"}, true, nullptr},
        {{".BBS", ".SCR", ".RIP"}, "<End><Enter>", {".BBS", ".SCR"}, true, nullptr},
        {{".BBS", ".SCR", ".RIP"}, "<Esc>", {".BBS", ".SCR", ".RIP"}, false, nullptr},
    };
    for (const auto& c : cases) {
        // Clears what the case before left behind; a name that does not exist has nothing to
        // delete, and the result is ignored.
        for (const char* e : {".BBS", ".SCR", ".RIP"}) dos::Delete(base + e);
        dir.WriteFile("DISP/KEEP.BBS", "k");  // a name that a wildcard would also match
        for (const char* e : c.present) dir.WriteFile(std::string("DISP/HELLO") + e, "x");
        ScreenLog log;
        PushKeys(c.keys);
        EXPECT_EQ(DeleteFileVariants(base, ".BBS", ".SCR", ".RIP"), c.deleted) << c.keys;
        EXPECT_EQ(keyboard().Pending(), 0u) << c.keys;
        for (const char* e : {".BBS", ".SCR", ".RIP"}) {
            bool want = std::find_if(c.after.begin(), c.after.end(), [&](const char* a) { return std::string(a) == e; }) !=
                        c.after.end();
            EXPECT_EQ(dir.Exists(std::string("DISP/HELLO") + e), want) << c.keys << " " << e;
        }
        EXPECT_TRUE(dir.Exists("DISP/KEEP.BBS"));
        EXPECT_EQ(log.Showing(" Question "), c.question ? 1 : 0) << c.keys;
        if (c.question) {
            EXPECT_EQ(log.Showing(c.question), 1) << c.keys;
        }
        if (c.present.size() >= 2) {
            EXPECT_EQ(log.Showing("Delete which file?"), int(log.screens.size()));
            // BBS is present in every case with two or more files, and ItemString puts two blanks
            // before it.
            EXPECT_EQ(log.Showing("  C:\\DISP\\HELLO.BBS"), int(log.screens.size()));
        }
    }
}

TEST(DeleteFileVariants, ListLayoutAndAFileHeldOpen) {
    KitTest kit;
    TempDir dir;
    dir.WriteFile("DISP/HELLO.BBS", "x");
    dir.WriteFile("DISP/HELLO.RIP", "x");
    TDeleteList list;
    // An empty first name, as for a missing variant: the other two move up to indexes 0 and 1.
    ASSERT_EQ(list.Init("", "C:\\DISP\\HELLO.BBS", "C:\\DISP\\HELLO.RIP"), kErrNone);
    EXPECT_EQ(list.NameCount(), 2);
    EXPECT_EQ(list.Name(0), "C:\\DISP\\HELLO.BBS");
    EXPECT_EQ(list.Width(), 24);  // at least 20, + 4
    // On 25 rows the top is 12 - 1 - 2 header rows = 9 and the bottom 12 + 1 = 13.
    EXPECT_EQ(list.Y1(), 9);
    EXPECT_EQ(list.Y2(), 13);     // the names on rows 11 to 13
    list.Done();

    dos::Handle h;
    // The open handle makes the deletion fail, even though it denies other users nothing.
    ASSERT_EQ(dos::Open("C:\\DISP\\HELLO.RIP", dos::kReadOnly | dos::kDenyNone, h), 0);
    ScreenLog log;
    PushKeys("<Down><Enter>x");  // the last key closes the message
    EXPECT_FALSE(DeleteFileVariants("C:\\DISP\\HELLO", ".BBS", ".SCR", ".RIP"));
    EXPECT_EQ(log.Showing("Could not delete C:\\DISP\\HELLO.RIP"), 1);
    EXPECT_TRUE(dir.Exists("DISP/HELLO.RIP"));
    EXPECT_TRUE(dir.Exists("DISP/HELLO.BBS"));
    dos::Close(h);
    // Row 12 lies inside the list and on the message's frame, so a blank row means that both are
    // closed.
    EXPECT_EQ(KitTest::Row(12), std::string(80, ' '));
}

TEST(AskNumber, RangeStartAndAnswer) {
    KitTest kit;
    // In the second case 251 is over the maximum of 250, so Enter brings up the error on row 25; x
    // dismisses it, and the field then takes 7.
    const struct {
        bool longInt;
        int32_t min, max, start;
        const char* keys;
        bool ok;
        int32_t value;
        const char* shown;  // the prompt and the field when editing starts
    } cases[] = {
        {false, 5, 250, 0, "<Enter>", true, 5, "Enter node number (5-250): 5"},  // raised to the minimum
        {false, 0, 250, 3, "<^Y>251<Enter>x<^Y>7<Enter>", true, 7, "Enter node number (0-250): 3"},
        {false, 0, 250, 3, "<^Y>9<Esc>", false, 3, nullptr},
        {false, 0, 65535, 0, "<^Y>65535<F10>", true, 65535, nullptr},
        {true, 300, 115200, 0, "<^Y>115200<Enter>", true, 115200, "Enter baud rate (300-115200): 300"},
        {true, 300, 115200, 2400, "<^Y>299<Enter>x<Esc>", false, 2400, nullptr},
        // a number typed at once replaces the one shown; a move first edits it
        {true, 300, 115200, 300, "2400<Enter>", true, 2400, nullptr},
        {false, 1, 999, 1, "5<Enter>", true, 5, nullptr},
        {false, 0, 255, 24, "<End>0<Enter>", true, 240, nullptr},
    };
    for (const auto& c : cases) {
        std::string first, errors;
        DefaultHooks().keyReader = [&](uint16_t&) {
            // Kept from the first pass only, before any key was read: this is the field with its
            // starting value.
            if (first.empty()) first = KitTest::Row(16);
            if (KitTest::Row(25).find("Value must be") != std::string::npos) errors = KitTest::Row(25);
            return false;
        };
        PushKeys(c.keys);
        bool ok;
        int32_t value = c.start;
        if (c.longInt) {
            ok = AskLongInt("Enter baud rate", c.min, c.max, value);
        } else {
            uint16_t w = uint16_t(c.start);
            ok = AskWord("Enter node number", uint16_t(c.min), uint16_t(c.max), w);
            value = w;
        }
        EXPECT_EQ(ok, c.ok) << c.keys;
        EXPECT_EQ(value, c.value) << c.keys;
        EXPECT_EQ(keyboard().Pending(), 0u) << c.keys;
        if (c.shown) {
            EXPECT_NE(first.find(c.shown), std::string::npos) << first;
        }
        // The keys hold an x only in cases that provoke the range error, where it dismisses the
        // message.
        if (std::string(c.keys).find('x') != std::string::npos) {
            EXPECT_NE(errors.find("Value must be between " + std::to_string(c.min) + " and " + std::to_string(c.max)),
                      std::string::npos) << c.keys;
        }
        EXPECT_EQ(KitTest::Row(16), std::string(80, ' '));  // the window is gone
    }
    // the frame lies on rows 15 and 17, columns 20 and 60 (18 and 62 for a LongInt)
    for (bool longInt : {false, true}) {
        std::string top, bottom;
        DefaultHooks().keyReader = [&](uint16_t&) {
            top = KitTest::Row(15), bottom = KitTest::Row(17);
            return false;
        };
        PushKeys("<Esc>");
        uint16_t w = 0;
        int32_t l = 0;
        if (longInt) AskLongInt("Enter baud rate", 300, 115200, l);
        else AskWord("Enter node number", 0, 250, w);
        // Zero-based string positions of the frame's columns: 20 and 60 become 19 and 59.
        size_t left = longInt ? 17 : 19, right = longInt ? 61 : 59;
        EXPECT_EQ(top.find_first_not_of(' '), left);
        EXPECT_EQ(top.find_last_not_of(' '), right);
        EXPECT_EQ(bottom.find_first_not_of(' '), left);
    }
}
