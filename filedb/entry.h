// The pending entry of the add pass: one file while its lines of the description file are read,
// with its description wrapped into lines, and the test that tells a file name in the name
// columns of a description line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv::filedb {

constexpr int kDescLines = 15;
constexpr size_t kDescLineWidth = 72;  // a line is filled up to this
constexpr size_t kDescLineMax = 79;    // a single word longer than a line is cut to this
constexpr size_t kShortDescMax = 75;

// True when Name (the name columns of a line) is a DOS file name; Name becomes its stored form:
// upper case, without trailing blanks, and the directory-listing form "NAME     EXT" joined as
// "NAME.EXT". The first point must lie at position 2 to 9, with at most 3 characters after it.
bool IsFileName(std::string& Name);

struct PendingEntry {
    std::string Name;                        // empty: nothing pending
    std::array<std::string, kDescLines> Lines;
    int LineCount = 0;                       // 16 once words were dropped
    uint16_t Downloads = 0;

    // Wraps Text's words onto the lines: a word goes onto the current line while that stays within
    // 72 characters, else onto the next; words beyond line 15 are dropped.
    void AppendDescription(std::string_view Text);
    // Line 1 when it is shorter than 75 characters, else as many of its words as stay below 75.
    std::string BuildShortDesc() const;
    // Lines 1 to the line count (at most 15), each ended by a carriage return.
    std::string ExtendedText() const;
    void Reset();
};

}  // namespace tv::filedb
