/*
 * Checks the absent answers of the probes, the sleep on a fake clock and the mouse rule on
 * versions written straight into the shared state.
 */
#include "common/multitask.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace tv {
namespace {

TEST(Multitask, NoDesqviewAndTimeSliceSleeps) {
    FakeClock clock;
    ScopedClock use(clock);
    EXPECT_EQ(DvDetect(), 0);
    EXPECT_FALSE(multitask().dvPresent);
    GiveTimeSlice();
    EXPECT_EQ(clock.Sleeps(), 1);
    EXPECT_GT(clock.SleptMs(), 0);
}

TEST(Multitask, OldDesqviewDisablesEditorMouse) {
    MultitaskState& s = multitask();
    // The minor version is the low byte: 0x2A is 42, 0x32 is 50, the first that keeps the mouse.
    const struct { uint16_t version; bool present; bool disabled; } cases[] = {
        {0x022A, true, true}, {0x023C, true, false}, {0x0232, true, false}, {0, false, false},
    };
    for (auto c : cases) {
        s.dvVersion = c.version;
        s.dvPresent = c.present;
        EXPECT_EQ(DvMouseDisabled(), c.disabled) << c.version;
    }
    // Puts the shared state back to absent for later tests.
    DvDetect();
}

TEST(Multitask, NetworkProbesReportAbsent) {
    // Starts as true to show that the probe clears it.
    bool loggedIn = true;
    EXPECT_FALSE(NetWareShellTest(loggedIn));
    EXPECT_FALSE(loggedIn);
    // A leftover byte that NetUnitInit must zero.
    multitask().serverInfo[5] = 7;
    NetUnitInit();
    NetPresenceInit();
    EXPECT_FALSE(multitask().ipxPresent);
    EXPECT_EQ(multitask().ipxEntry, nullptr);
    EXPECT_FALSE(multitask().netWarePresent);
    EXPECT_EQ(multitask().serverInfo[5], 0);
}

}  // namespace
}  // namespace tv
