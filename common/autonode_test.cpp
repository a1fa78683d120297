/*
 * Checks the node-to-byte mapping at both ends of its range, then takes one table through a real
 * file in a temporary directory. The steps of the second test build on each other: the whole write
 * is what grows the 100-byte file to 250.
 */
#include "common/autonode.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dosfs.h"
#include "tools/testing/temp_dir.h"

namespace tv {
namespace {

TEST(AutoNodeTableTest, NodeNOwnsByteNMinusOne) {
    AutoNodeTable t{};
    t.Bytes[0] = kAutoNodeUse;
    t.Bytes[249] = kAutoNodeUse | kAutoNodeInUse;
    EXPECT_EQ(t.Of(0), nullptr);  // node 0 has no byte
    EXPECT_EQ(t.Of(1), &t.Bytes[0]);
    EXPECT_EQ(t.Of(250), &t.Bytes[249]);
    EXPECT_EQ(t.Of(251), nullptr);
    EXPECT_EQ(t.ValueOf(0), 0);
    EXPECT_EQ(t.ValueOf(1), kAutoNodeUse);
    EXPECT_EQ(t.ValueOf(250), 0x03);
    EXPECT_EQ(t.ValueOf(251), 0);
}

TEST(AutoNodeTableTest, ReadAndWrittenWholeOrAFault) {
    testing::TempDir dir;
    dir.WriteFile(kAutoNodeFile, std::string(100, '\x01'));
    dos::Handle h = dos::kNoHandle;
    ASSERT_EQ(dos::Open(kAutoNodeFile, dos::kReadWrite | dos::kDenyNone, h), dos::kOk);
    AutoNodeTable t{};
    EXPECT_EQ(ReadAutoNodeTable(h, t), dos::kReadFault);  // a short table

    // Node 5 gets both flags (03h) plus the unrelated bit 40h, which must survive the round trip.
    t.Bytes[4] = 0x43;  // bits tvNODE does not use travel with the byte
    ASSERT_EQ(WriteAutoNodeTable(h, t), dos::kOk);
    AutoNodeTable back{};
    ASSERT_EQ(ReadAutoNodeTable(h, back), dos::kOk);
    EXPECT_TRUE(back == t);
    EXPECT_EQ(dir.ReadFile(kAutoNodeFile).size(), 250u);

    // The hook returns 0, so no DOS error is raised and only the byte count, 10 against 250, can
    // give kWriteFault.
    dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write) count = 10;  // a full disk
        return 0;
    });
    EXPECT_EQ(WriteAutoNodeTable(h, t), dos::kWriteFault);
    dos::SetFaultHook(nullptr);
    dos::Close(h);
}

}  // namespace
}  // namespace tv
