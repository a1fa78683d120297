// Checks the invariants of an index: keys in order (by RefNr among equal keys of an index with
// duplicates, no equal keys in a unique one), 31 to 62 items in every page but the root, every
// leaf at the same depth of at most 8 levels, KeyCount equal to the entries, a free-page chain that
// is well formed, and every page of the index either in the tree or on the chain exactly once.
#pragma once

#include <cstdint>
#include <string>

#include "isam/fileblock.h"

namespace tv::isam {

struct IndexShape {
    int32_t entries = 0;    // entries found in the tree
    int32_t treePages = 0;
    int32_t freePages = 0;  // pages on the free chain
    int height = 0;         // levels; 0 for an empty index
    std::string problem;    // the first invariant broken, empty when sound
};

// Walks index `keyNr` of `fb` through the page pool. True when sound; otherwise `shape.problem`
// says what is wrong (a page that cannot be read is a problem too; the engine status tells why).
bool CheckIndex(Fileblock* fb, int keyNr, IndexShape& shape);
// Checks every index of `fb`; the first problem met, prefixed with the index number.
bool CheckAllIndexes(Fileblock* fb, std::string& problem);

}  // namespace tv::isam
