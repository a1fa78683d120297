#include "node/flagfield.h"

#include <gtest/gtest.h>

#include "platform/kit/script.h"
#include "platform/kit/window.h"

namespace tv::node {
namespace {

TEST(FlagField, YSetsEveryMaskedBitNClearsThemToggleFlips) {
    kit::KitTest kit;
    const struct {
        uint32_t value, mask;
        const char* keys;
        const char* shownBefore;
        uint32_t after;
    } cases[] = {
        {0x0020, 0x8000, "Y<F10>", "N", 0x8020},
        {0x8020, 0x8000, "n<F10>", "Y", 0x0020},
        {0x0100, 0x0180, "Y<F10>", "Y", 0x0180},   // any masked bit shows Y; Y sets them all
        {0x0180, 0x0180, "N<F10>", "Y", 0x0000},
        {0x0100, 0x0180, "<F10>", "Y", 0x0180},    // left showing Y: all of them
        {0x0100, 0x0180, " <F10>", "Y", 0x0000},   // a blank toggles: all off
        {0x0000, 0x0180, " <F10>", "N", 0x0180},
        {0xFFFF0000, 0x0001, "Y<F10>", "N", 0xFFFF0001},
        {0x0004, 0x0004, "YN<Esc>", "Y", 0x0004},  // Esc keeps what was there
    };
    for (const auto& c : cases) {
        le32s value;
        value = int32_t(c.value);
        kit::EntryScreen s;
        ASSERT_EQ(s.Init(5, 5, 60, 8, kit::DefaultColors()), kit::kErrNone);
        s.AddField(std::make_unique<FlagField>("Flag", 1, 2, 1, 20, &value, c.mask));
        EXPECT_EQ(s.Field(0)->Display(), c.shownBefore) << c.keys;
        ASSERT_TRUE(kit::PushKeys(c.keys));
        s.Process();
        EXPECT_EQ(uint32_t(int32_t(value)), c.after) << c.value << " " << c.keys;
        EXPECT_EQ(keyboard().Pending(), 0u);
    }
    // Bound to a byte (an autonode byte) and to a word.
    uint8_t byte = 0x40;
    le16 word;
    word = 0x0001;
    kit::EntryScreen s;
    ASSERT_EQ(s.Init(5, 5, 60, 8, kit::DefaultColors()), kit::kErrNone);
    s.AddField(std::make_unique<FlagField>("Use", 1, 2, 1, 20, &byte, uint8_t(0x01)));
    s.AddField(std::make_unique<FlagField>("Word", 2, 2, 2, 20, &word, uint16_t(0x0001)));
    ASSERT_TRUE(kit::PushKeys("Y<Tab>N<F10>"));
    s.Process();
    EXPECT_EQ(byte, 0x41);
    EXPECT_EQ(uint16_t(word), 0);
    std::string message;
    EXPECT_TRUE(s.Field(0)->Accept("n", message));  // what the field takes when it is left
    EXPECT_EQ(byte, 0x40);
    EXPECT_TRUE(s.Field(0)->Accept("y", message));
    EXPECT_EQ(byte, 0x41);
}

}  // namespace
}  // namespace tv::node
