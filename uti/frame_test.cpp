/*
 * Checks the two functions of the frame that need no started run, the error texts and the number
 * parser, each from a table of cases.
 */
#include "uti/frame.h"

#include <gtest/gtest.h>

namespace tv::uti {
namespace {

// The rows cover table entries, the engine's range up to its last code 10460, and codes that
// neither knows: 0, the gap at 7, and 10465 just above the range.
TEST(UtiErrorText, CodesOfEveryKind) {
    const struct {
        uint16_t code;
        const char* text;
    } cases[] = {
        {2, "File not found"},
        {152, "Drive not ready"},
        {210, "Object not initialized"},
        {1005, "Not enough memory for page stack"},
        {9002, "Database file damaged, run TVRepair"},
        {9505, "BTREE ERROR -> DOS error code <5>. 9505"},
        {10070, "BTREE ERROR -> File read error. 10070"},
        {10460, "BTREE ERROR -> Reorganization aborted. 10460"},
        {10465, "Unknown value: 10465"},
        {0, "Unknown value: 0"},
        {7, "Unknown value: 7"},
    };
    for (const auto& c : cases) EXPECT_EQ(UtiErrorText(c.code), c.text) << c.code;
}

TEST(UtiArguments, WordNumbers) {
    const struct {
        const char* arg;
        bool ok;
        uint16_t value;
    } cases[] = {{"0", true, 0},      {"65535", true, 65535}, {"000012", true, 12}, {"65536", false, 0},
                 {"", false, 0},      {"A", false, 0},        {"-1", false, 0},     {"1x", false, 0},
                 {"99999999999", false, 0}};
    for (const auto& c : cases) {
        uint16_t v = 0;
        EXPECT_EQ(ParseWord(c.arg, v), c.ok) << c.arg;
        // A refused argument leaves v unset by the parser, so the 0 in those rows is only a
        // filler.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.arg;
        }
    }
}

}  // namespace
}  // namespace tv::uti
