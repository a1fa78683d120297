// The node editor (" Edit Node: n "): one node's record on an entry screen, with its flags and
// its autonode settings. F10 saves, Esc leaves (asking first when something was changed), F2 on
// the node status, sysop window and user status fields picks from a list of their names.
#pragma once

#include "common/nodeinfo.h"

namespace tv::node {

// Runs the editor on a node; true when the changes were saved.
bool EditNode(int node);

// The fields of `edited` that differ from `seen` (what the editor started from), put into
// `fresh` (the record as it is now); the flags bit by bit. So a save changes what the sysop
// changed and keeps what the node wrote meanwhile.
void MergeNodeEdits(const NodeInfoRec& seen, const NodeInfoRec& edited, NodeInfoRec& fresh);

// Reads the node's record with its lock, merges the edits into it and writes it (which releases
// the lock). False when the record could not be locked, read or written; nothing is written then.
bool SaveNodeEdits(int node, const NodeInfoRec& seen, const NodeInfoRec& edited);

}  // namespace tv::node
