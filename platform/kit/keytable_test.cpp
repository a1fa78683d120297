#include "platform/kit/keytable.h"

#include <gtest/gtest.h>

#include "platform/kit/cmdproc.h"
#include "platform/kit/script.h"

using namespace tv;
using namespace tv::kit;

TEST(KeyTable, ParsesIdEntriesAndTwoKeySequences) {
    // "mktxt keys", Up 200, Alt+K 200, ^Q^S 8, right button 4, end
    std::vector<uint8_t> bytes = {'m', 'k', 't', 'x', 't', ' ', 'k', 'e', 'y', 's', 0,
                                  2, 0, 0x48, 200, 2, 0, 0x25, 200, 2, 0x11, 0x13, 8, 2, 0, 0xEE, 4, 0};
    int st = -1;
    KeyTable t = KeyTable::FromBytes(bytes, &st);
    ASSERT_EQ(st, kErrNone);
    EXPECT_EQ(t.Id(), "mktxt keys");
    ASSERT_EQ(t.Bindings().size(), 4u);
    EXPECT_EQ(t.Bytes(), bytes);
    uint8_t cmd = 0;
    uint16_t up[] = {kKeyUp}, q[] = {KeyCtrl('Q')}, qs[] = {KeyCtrl('Q'), KeyCtrl('S')}, qS[] = {KeyCtrl('Q'), 'S'},
             qs2[] = {KeyCtrl('Q'), 's'}, qd[] = {KeyCtrl('Q'), 'd'}, rb[] = {kKeyMouseRight};
    EXPECT_EQ(t.Find(up, 1, cmd), KeyTable::kFull);
    EXPECT_EQ(cmd, 200);
    EXPECT_EQ(t.Find(q, 1, cmd), KeyTable::kPrefix);
    for (auto* seq : {qs, qS, qs2}) {
        cmd = 0;
        EXPECT_EQ(t.Find(seq, 2, cmd), KeyTable::kFull);
        EXPECT_EQ(cmd, 8);
    }
    EXPECT_EQ(t.Find(qd, 2, cmd), KeyTable::kNoMatch);
    EXPECT_EQ(t.Find(rb, 1, cmd), KeyTable::kFull);
    EXPECT_EQ(cmd, 4);
}

TEST(KeyTable, RefusesMalformedTablesAndGrowthBeyondTheReservedSize) {
    const std::vector<std::vector<uint8_t>> bad = {
        {2, 0, 0x48},                 // no command, no end
        {5, 1, 2, 3, 4, 5, 9, 0},     // over four key bytes (a first byte above 4 is an id text)
        {'i', 'd'},                   // id text without its end
        {3, 1, 2, 3, 9, 0},           // three keys
        {1, 0, 9, 0},                 // an extended key cut short
    };
    for (const auto& b : bad) {
        int st = 0;
        KeyTable t = KeyTable::FromBytes(b, &st);
        EXPECT_EQ(st, kErrKeyTable) << b.size();
        EXPECT_TRUE(t.Bindings().empty());
    }
    std::vector<uint8_t> big(301, 1);
    int st = 0;
    KeyTable::FromBytes(big, &st);
    EXPECT_EQ(st, kErrKeyTable);

    KeyTable t;
    int added = 0;
    for (int scan = 1; scan < 255 && t.Bind({uint16_t(scan << 8)}, 200) == kErrNone; ++scan) ++added;
    EXPECT_EQ(added, (300 - 1) / 4);  // four bytes an extended key, one for the end
    EXPECT_LE(t.StoredSize(), kKeyTableReserved);
}

TEST(KeyTable, RebindingAtRunTime) {
    KitTest kit;
    KeyTable own;
    own.Bind({KeyF(2)}, 202);
    CommandProcessor cp(PickCommands(), &own);
    PushKeys("<F2><Esc>");
    EXPECT_EQ(cp.GetCommand(), 202);
    EXPECT_EQ(cp.GetCommand(), ccQuit);
    own.Bind({KeyF(2)}, 230);                 // the same key, a new command
    PickCommands().Rebind(ccQuit, 220);       // the class's Esc now gives the program's cancel
    PushKeys("<F2><Esc>");
    EXPECT_EQ(cp.GetCommand(), 230);
    EXPECT_EQ(cp.GetCommand(), 220);
    own.Bind({kKeyEsc}, 221);                 // the window's own table comes first
    PushKeys("<Esc>");
    EXPECT_EQ(cp.GetCommand(), 221);
}
