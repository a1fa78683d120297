// The kit's demo in a real terminal (tmux): boxes, the menu and the pick list answer keys and
// mouse clicks, and the terminal's own screen comes back at the end.
#include <unistd.h>

#include <gtest/gtest.h>

#include "tools/testing/temp_dir.h"
#include "tools/testing/tmux.h"

using tv::testing::CapturedColOf;
using tv::testing::CapturedRowOf;
using tv::testing::ProgramPath;
using tv::testing::TmuxSession;

TEST(KitDemo, BoxesMenuAndPickListByKeysAndMouse) {
    TmuxSession tmux;
    ASSERT_TRUE(tmux.Start(ProgramPath("kitdemo"), "/tmp"));
    ASSERT_TRUE(tmux.WaitFor("Kit Demo Menu")) << tmux.Capture();
    EXPECT_TRUE(tmux.WaitFor("[F1] Help"));

    // the menu starts on "Pick list": Enter opens it, PgDn and Down move, Enter chooses
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Pick an item")) << tmux.Capture();
    tmux.SendKeys({"PageDown", "Down", "Enter"});
    ASSERT_TRUE(tmux.WaitFor("You chose Item 0015")) << tmux.Capture();
    tmux.SendKeys({"o"});
    ASSERT_TRUE(tmux.WaitGone("You chose")) << tmux.Capture();

    // the question: Tab to Yes, Enter
    tmux.SendKeys({"q"});
    ASSERT_TRUE(tmux.WaitFor("Do you like this demo?")) << tmux.Capture();
    tmux.SendKeys({"Tab", "Enter"});
    ASSERT_TRUE(tmux.WaitFor("You answered Yes.")) << tmux.Capture();

    // the OK button by mouse: pressed and released on it
    std::string screen = tmux.Capture();
    int row = CapturedRowOf(screen, " OK ");
    ASSERT_GT(row, 0) << screen;
    tmux.Click(CapturedColOf(screen, row, " OK ") + 2, row);
    ASSERT_TRUE(tmux.WaitGone("You answered")) << tmux.Capture();

    // a click on a menu item chooses it
    screen = tmux.Capture();
    int boxRow = CapturedRowOf(screen, "Message box");
    ASSERT_GT(boxRow, 0);
    tmux.Click(CapturedColOf(screen, boxRow, "Message box") + 2, boxRow);
    ASSERT_TRUE(tmux.WaitFor("Printing complete...")) << tmux.Capture();
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(tmux.WaitGone("Printing complete...")) << tmux.Capture();

    // a pick list item by two clicks: one highlights, the second chooses
    tmux.SendKeys({"p"});
    ASSERT_TRUE(tmux.WaitFor("Pick an item")) << tmux.Capture();
    screen = tmux.Capture();
    int item = CapturedRowOf(screen, "Item 0004");
    ASSERT_GT(item, 0) << screen;
    tmux.Click(CapturedColOf(screen, item, "Item 0004"), item);
    tmux.Click(CapturedColOf(screen, item, "Item 0004"), item);
    ASSERT_TRUE(tmux.WaitFor("You chose Item 0004")) << tmux.Capture();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitGone("You chose")) << tmux.Capture();

    // Esc leaves; the terminal shows its own screen again
    tmux.SendKeys({"Escape"});
    int status = -1;
    for (int i = 0; i < 400 && !tmux.Ended(status); ++i) usleep(25000);
    EXPECT_EQ(status, 0);
    screen = tmux.Capture();
    for (const char* gone : {"Kit Demo Menu", "Windowing kit demo", "[F1] Help", "\xE2\x96\x92"})
        EXPECT_EQ(screen.find(gone), std::string::npos) << gone << "\n" << screen;
}

TEST(KitDemo, FileDialogPicksAFileByKeysAndByMouse) {
    tv::testing::TempDir dir;
    dir.WriteFile("README.TXT", "read me");
    dir.WriteFile("A.DAT", "a");
    dir.WriteFile("SUB/X.DAT", "x");
    TmuxSession tmux;
    ASSERT_TRUE(tmux.Start("TVDRIVES=C=" + dir.Root() + " " + ProgramPath("kitdemo"), dir.Root()));
    ASSERT_TRUE(tmux.WaitFor("Kit Demo Menu")) << tmux.Capture();

    // by keys: Tab to the list, S finds SUB, Enter enters it, X finds X.DAT, Enter chooses it
    tmux.SendKeys({"f"});
    ASSERT_TRUE(tmux.WaitFor(" Open File ")) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitFor("README.TXT")) << tmux.Capture();
    tmux.SendKeys({"Tab", "s", "Enter"});
    ASSERT_TRUE(tmux.WaitFor("X.DAT")) << tmux.Capture();
    tmux.SendKeys({"x", "Enter"});
    ASSERT_TRUE(tmux.WaitFor("You chose C:\\SUB\\X.DAT")) << tmux.Capture();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitGone("You chose")) << tmux.Capture();

    // by mouse: the dialog opens in SUB; two clicks on ".." go up, one on README.TXT highlights
    // it, and OK (pressed and released on it) chooses it
    tmux.SendKeys({"f"});
    ASSERT_TRUE(tmux.WaitFor("..\\")) << tmux.Capture();
    std::string screen = tmux.Capture();
    int up = CapturedRowOf(screen, "..\\");
    ASSERT_GT(up, 0) << screen;
    tmux.Click(CapturedColOf(screen, up, "..\\"), up);
    tmux.Click(CapturedColOf(screen, up, "..\\"), up);
    ASSERT_TRUE(tmux.WaitFor("README.TXT")) << tmux.Capture();
    screen = tmux.Capture();
    int readme = CapturedRowOf(screen, " README.TXT");
    ASSERT_GT(readme, 0) << screen;
    tmux.Click(CapturedColOf(screen, readme, "README.TXT"), readme);
    ASSERT_TRUE(tmux.WaitFor("C:\\README.TXT")) << tmux.Capture();  // its path on the name line
    screen = tmux.Capture();
    int ok = CapturedRowOf(screen, " OK ");
    ASSERT_GT(ok, 0) << screen;
    tmux.Click(CapturedColOf(screen, ok, " OK ") + 1, ok);
    ASSERT_TRUE(tmux.WaitFor("You chose C:\\README.TXT")) << tmux.Capture();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitGone("You chose")) << tmux.Capture();

    // Cancel by mouse closes the dialog without a choice
    tmux.SendKeys({"f"});
    ASSERT_TRUE(tmux.WaitFor(" Open File ")) << tmux.Capture();
    screen = tmux.Capture();
    int cancel = CapturedRowOf(screen, "Cancel");
    ASSERT_GT(cancel, 0) << screen;
    tmux.Click(CapturedColOf(screen, cancel, "Cancel"), cancel);
    ASSERT_TRUE(tmux.WaitGone(" Open File ")) << tmux.Capture();
    EXPECT_EQ(tmux.Capture().find("You chose"), std::string::npos);

    tmux.SendKeys({"Escape"});
    int status = -1;
    for (int i = 0; i < 400 && !tmux.Ended(status); ++i) usleep(25000);
    EXPECT_EQ(status, 0);
}
