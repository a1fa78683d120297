// The checker of a keyword quick index (ALLFILES.QX), used by the tests and by tvdump: it walks
// every bucket's tree and every record list and reports each fault it meets (a link at or beyond
// the end of the file or into the head, a node or element that does not decode, a word outside
// its bucket or out of its tree's order, a node reached twice), with every word and its records.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tv::qxcheck {

struct QxWord {
    std::string word;
    uint16_t bucket = 0;
    uint32_t offset = 0;           // of its node
    std::vector<int32_t> recNos;   // newest first
};

struct QxReport {
    uint32_t size = 0;
    uint32_t elements = 0;
    std::vector<QxWord> words;     // in bucket order, each bucket's words in order
    std::vector<std::string> faults;
    bool Sound() const { return faults.empty(); }
    // The records of a word; empty when it is not there.
    std::vector<int32_t> RecordsOf(std::string_view word) const;
};

// Checks the bytes of a whole index file.
QxReport CheckQx(std::string_view image);
// Reads the file through the DOS layer and checks it; false with `error` when it cannot be read.
bool CheckQxFile(const std::string& path, QxReport& report, std::string& error);
// One line for the file, then (with `words`) one line per word, then one line per fault.
void PrintQx(const QxReport& report, std::ostream& out, bool words = true);

}  // namespace tv::qxcheck
