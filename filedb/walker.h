// TDirWalker: visits the entries of a directory, and with Recurse those of its subdirectories
// (depth first, each subdirectory right after its entry), through the DOS layer's directory
// search.
//
// What the walk cannot take is left out and told through Log, never followed: a directory whose
// path (with its backslash) is longer than DOS allows, an entry that is a symbolic link, and a
// name that is not 8.3.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dosfs.h"

namespace tv::filedb {

constexpr size_t kMaxDosDir = 67;   // a directory with drive and trailing backslash
constexpr size_t kMaxDosPath = 79;  // a file name with its directory

class TDirWalker {
public:
    virtual ~TDirWalker() = default;

    uint16_t Mask = dos::kAttrDirectory | dos::kAttrArchive;
    // Called for every entry with the directory that holds it (ending in a backslash).
    std::function<void(const dos::SearchRec& entry, const std::string& path)> VisitProc;
    std::function<void(std::string_view line)> Log;
    uint8_t Abort = 0;  // 1 stops the walk after the entry being visited

    // Walks Path (a backslash is added when missing). False when the directory could not be
    // walked at all (too long, or not found).
    bool Walk(std::string Path, bool Recurse);
    virtual void Visit(const dos::SearchRec& entry, const std::string& path);

private:
    void Tell(const std::string& line);
};

}  // namespace tv::filedb
