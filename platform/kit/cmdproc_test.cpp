#include "platform/kit/cmdproc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "platform/kit/script.h"
#include "platform/sigcleanup.h"

using namespace tv;
using namespace tv::kit;

TEST(CommandProcessor, KeysSequencesAndCharacters) {
    KitTest kit;
    CommandProcessor cp(EditorCommands());
    PushKeys("x<^Q>s<^Q><^D><Enter><^Q>z<F9>y");
    const struct { uint16_t cmd; uint8_t ch; } want[] = {
        {ccChar, 'x'}, {ccHome, 0}, {ccEnd, 0}, {ccSelect, 0}, {ccChar, 'y'},  // ^Q z and F9 bind nothing
    };
    for (auto w : want) {
        EXPECT_EQ(cp.GetCommand(), w.cmd);
        if (w.ch) {
            EXPECT_EQ(cp.LastChar(), w.ch);
        }
    }
}

TEST(CommandProcessor, MouseButtonsAndClickZones) {
    KitTest kit;
    CommandProcessor cp(PickCommands());
    cp.AddClickZone(3, 25, 12, 25, 206);
    PushClick(5, 25);                     // pressed and released on the zone: its command
    PushPress(5, 25);
    PushRelease(20, 25);                  // released elsewhere: nothing
    PushPress(30, 10);
    PushMove(31, 10);
    PushRelease(31, 11);
    PushPress(1, 1, 2);                   // the right button is Esc's key here
    PushPress(1, 1, 1);                   // the middle one F1's
    PushKeys("<Enter>");
    EXPECT_EQ(cp.GetCommand(), 206);
    EXPECT_EQ(cp.GetCommand(), ccMouseSel);
    EXPECT_EQ(cp.LastMouse().col, 30);
    EXPECT_EQ(cp.GetCommand(), ccMouseHold);
    EXPECT_EQ(cp.GetCommand(), ccMouseRelease);
    EXPECT_EQ(cp.LastMouse().row, 11);
    EXPECT_EQ(cp.GetCommand(), ccQuit);
    EXPECT_EQ(cp.GetCommand(), ccHelp);
    EXPECT_EQ(cp.GetCommand(), ccSelect);
}

TEST(CommandProcessor, HooksIdleKeyReaderHelpAndTheEmptyQueue) {
    KitTest kit;
    int idles = 0, helpTopic = 0, dry = 0;
    DefaultHooks().idle = [&] {
        ++idles;
        GiveTimeSlice();
        return EventWaiting();
    };
    DefaultHooks().help = [&](int topic) { helpTopic = topic; };
    // the node manager's redraw: F7 once 15 seconds have passed
    int64_t start = tv::clock().LocalMs();
    DefaultHooks().keyReader = [&](uint16_t& k) {
        if (tv::clock().LocalMs() - start < 15000) return false;
        start = tv::clock().LocalMs();
        k = KeyF(7);
        return true;
    };
    DefaultHooks().noInput = [&] { ++dry; };
    KeyTable own;
    own.Bind({KeyF(7)}, 212);
    CommandProcessor cp(PickCommands(), &own);
    cp.SetHelpTopic(20);
    PushKeys("<F1><Enter>");
    EXPECT_EQ(cp.GetCommand(), ccSelect);  // F1 went to the help hook
    EXPECT_EQ(helpTopic, 20);
    EXPECT_EQ(idles, 0);
    EXPECT_EQ(cp.GetCommand(), 212);       // the queue is empty: time passes in the idle hook
    EXPECT_GE(idles, 150);
    EXPECT_EQ(dry, 0);
    DefaultHooks().keyReader = nullptr;
    cp.hooks.keyReader = nullptr;
    EXPECT_EQ(cp.GetCommand(), ccQuit);    // nothing can come: the no-input handler, then Esc
    EXPECT_EQ(dry, 1);
}

TEST(CommandProcessorDeathTest, AnEmptyQueueFailsInsteadOfHanging) {
    EXPECT_DEATH(
        {
            KitTest kit;
            CommandProcessor cp(PickCommands());
            cp.GetCommand();
        },
        "waits for input");
}

TEST(CommandProcessorDeathTest, AnEndingSignalWhileAKeyTextIsHeldEndsTheWait) {
    EXPECT_EXIT(
        {
            alarm(3);  // a wait that never ends dies here instead
            KitTest kit;
            CommandProcessor cp(PickCommands());
            cp.AddClickZone(3, 25, 12, 25, 206);
            int reads = 0;
            cp.hooks.keyReader = [&](uint16_t&) {
                if (++reads == 2) raise(SIGTERM);  // the button is down on the key text now
                return false;
            };
            cp.hooks.noInput = [] {};
            DeferEndingSignals(true);
            PushPress(5, 25);
            std::_Exit(cp.GetCommand() == ccQuit ? 9 : 7);
        },
        ::testing::ExitedWithCode(9), "");
}
