// The pickers in a real terminal (tmux): the colour picker by keys and mouse, the @-code picker
// with its node number question, and the prompt line with its live preview and F5.
#include <unistd.h>

#include <gtest/gtest.h>

#include "tools/testing/temp_dir.h"
#include "tools/testing/tmux.h"

using tv::testing::ProgramPath;
using tv::testing::TmuxSession;

using tv::testing::CapturedColOf;
using tv::testing::CapturedRowOf;

namespace {
const char* const kBottomLeft = "\xE2\x94\x94";  // the single frame's corner
}  // namespace

TEST(PickDemo, ColourAndCodePickersAndThePromptLine) {
    TmuxSession tmux;
    ASSERT_TRUE(tmux.Start(ProgramPath("pickdemo"), "/tmp"));
    ASSERT_TRUE(tmux.WaitFor("Picker Demo Menu")) << tmux.Capture();

    // the colour picker: from 07h (the cursor covers the middle of the title) right and down to
    // 18h
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor(" TextColor ")) << tmux.Capture();
    EXPECT_TRUE(tmux.WaitFor("Blink"));
    tmux.SendKeys({"Right", "Down", "Enter"});
    ASSERT_TRUE(tmux.WaitFor("You chose @18@")) << tmux.Capture();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitGone("You chose")) << tmux.Capture();

    // again, it opens on the colour chosen; a click on the cell of background 4, foreground 10
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor(" Palette ")) << tmux.Capture();
    std::string screen = tmux.Capture();
    int bottom = CapturedRowOf(screen, " TextColor ");
    ASSERT_GT(bottom, 18) << screen;
    int x = CapturedColOf(screen, bottom, kBottomLeft), y = bottom - 18;
    tmux.Click(x + 3 * 10 + 2, y + 2 * 4 + 1);
    tmux.SendKeys({"b", "F10"});
    ASSERT_TRUE(tmux.WaitFor("You chose @CA@")) << tmux.Capture();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitGone("You chose")) << tmux.Capture();

    // the @-code picker: a code, then NODE### with its number
    tmux.SendKeys({"Down", "Enter"});
    ASSERT_TRUE(tmux.WaitFor(" @ Codes ")) << tmux.Capture();
    EXPECT_TRUE(tmux.WaitFor("System variables"));
    tmux.SendKeys({"Down", "Enter"});
    ASSERT_TRUE(tmux.WaitFor("You chose @CONF@")) << tmux.Capture();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitGone("You chose")) << tmux.Capture();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor(" @ Codes ")) << tmux.Capture();
    tmux.SendKeys({"n", "o", "d", "e", "#", "Enter"});
    ASSERT_TRUE(tmux.WaitFor("Enter Node# (0-250):")) << tmux.Capture();
    tmux.SendKeys({"7", "Enter"});
    ASSERT_TRUE(tmux.WaitFor("You chose @NODE7@")) << tmux.Capture();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitGone("You chose")) << tmux.Capture();

    // the prompt line: the preview shows the samples; F5 inserts a colour code at the cursor
    tmux.SendKeys({"Down", "Enter"});
    ASSERT_TRUE(tmux.WaitFor(" Edit Prompt ")) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitFor("Welcome to Lighthouse BBS, Alder!")) << tmux.Capture();
    tmux.SendKeys({"End", "F5"});
    ASSERT_TRUE(tmux.WaitFor(" PICK COLOR ")) << tmux.Capture();
    tmux.SendKeys({"Home", "Enter"});
    ASSERT_TRUE(tmux.WaitGone(" PICK COLOR ")) << tmux.Capture();
    // a click on the F6 Codes header opens the @-code picker
    screen = tmux.Capture();
    int header = CapturedRowOf(screen, "F6 Codes");
    ASSERT_GT(header, 0) << screen;
    tmux.Click(CapturedColOf(screen, header, "F6 Codes") + 2, header);
    ASSERT_TRUE(tmux.WaitFor(" PICK @ CODES ")) << tmux.Capture();
    tmux.SendKeys({"u", "s", "e", "r", "Enter"});
    ASSERT_TRUE(tmux.WaitGone(" PICK @ CODES ")) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitFor("Welcome to Lighthouse BBS, Alder!Alder Doe")) << tmux.Capture();
    tmux.SendKeys({"F10"});
    ASSERT_TRUE(tmux.WaitFor("Prompt: @0B@Welcome to @BBS@, @FIRST@!@00@@USER@")) << tmux.Capture();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitGone("Prompt:")) << tmux.Capture();

    tmux.SendKeys({"Escape"});
    int status = -1;
    for (int i = 0; i < 400 && !tmux.Ended(status); ++i) usleep(25000);
    EXPECT_EQ(status, 0);
    screen = tmux.Capture();
    EXPECT_EQ(screen.find("Picker Demo Menu"), std::string::npos) << screen;
}
