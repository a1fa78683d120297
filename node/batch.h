// The batch pass: the actions of the command line applied to the chosen nodes' records, each a
// locked read-modify-write of one NODEINFO.DAT record.
#pragma once

#include <ostream>

#include "common/nodeinfo.h"
#include "node/options.h"

namespace tv::node {

// Changes one node record by the NodeAction bits, in the order wake, maintenance, DOS next,
// remove caller (so with both /W and /R the maintenance changes win).
void ApplyNodeActions(NodeInfoRec& rec, uint8_t actions);

// Writes the pass's lines to `out` and changes every node of the set below `nodeCount`, in
// ascending order. False when a record could not be read or written (the typed-file layer has
// then reported it); a record whose lock was not won is never written.
bool RunBatchPass(const NodeOptions& o, int nodeCount, std::ostream& out);

}  // namespace tv::node
