// The node monitor (" Monitoring Nodes 0-n "): every node as a coloured symbol and its number, 17
// nodes a column, redrawn every 15 seconds until a key is pressed.
#pragma once

#include <cstdint>

#include "common/nodeinfo.h"

namespace tv::node {

struct MonitorSymbol {
    char ch;
    uint8_t attr;
};

// "+" Up, "*" Signing on and Logged in, "=" Processing Event; any other status shows "!" with
// the maintenance-next flag and "-" without it.
MonitorSymbol MonitorSymbolOf(const NodeInfoRec& rec);

// The screen position of node n's symbol (its number follows in 3 columns).
void MonitorCell(int node, int windowTop, int& col, int& row);

// Runs the monitor until a key other than F1 is pressed (the key is consumed).
void RunMonitor(int nodeCount);

}  // namespace tv::node
