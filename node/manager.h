// The state tvNODE keeps for its whole run: the node count, the autonode table, and the timer of
// the node list's automatic refresh.
#pragma once

#include "common/nodeinfo.h"
#include "common/ticktimer.h"
#include "node/autonode.h"

namespace tv::node {

struct NodeManager {
    int nodeCount = 0;  // nodes 0 .. nodeCount - 1 exist
    AutoNodes autonodes;
    TickTimerRec refresh{};
    bool listActive = false;  // the node list is the screen in front: the refresh may feed F7
};
NodeManager& manager();

// The node's mark in the master record's set of active nodes.
bool NodeMarked(const NodeInfoMasterRec& m, int node);
void SetNodeMark(NodeInfoMasterRec& m, int node, bool on);
// The marks among nodes 0..250.
int ActiveCount(const NodeInfoMasterRec& m);

// Reads a node record without lock for a screen. A record that cannot be read ends the program
// with the error report "Error reading NODEINFO.DAT file" (exit code 0).
void ReadNodeForScreen(int node, NodeInfoRec& rec);

}  // namespace tv::node
