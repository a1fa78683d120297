// The node list (" Active Node List "): one row per node with its active mark, caller and status
// and its autonode settings, each read afresh from NODEINFO.DAT whenever it is drawn. While it is
// idle it redraws itself 3 seconds after it opens and then every 15 seconds. Enter edits the node,
// F3 shows the monitor, F5 adjusts the active marks, F7 redraws, F10 and Esc leave.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/nodeinfo.h"

namespace tv::node {

// The row of a node: " ( ) " (character 7 inside when marked active), the number in 3 columns, a
// blank, the caller (Logged in) or "* Waiting For Calls *" (Up) in 25 columns, the status in 15,
// and from node 1 on "Autonode Set" (or 12 blanks) and " - In Use" by the autonode byte.
std::string NodeListRow(int node, const NodeInfoRec& rec, bool active, uint8_t autonode);
// The column headings above the rows.
extern const char* const kNodeListHeadings;
// "[ESC] Exit  [ENTER] Edit node  [n] Active nodes ".
std::string NodeListKeyHelp(int activeCount);

// F5: for each node, its mark is cleared when the node is Down or in Maintenance and set
// otherwise, each under the master record's lock; then the master is read again without lock.
// False when a record could not be read or written (the typed-file layer reported it).
bool AdjustActiveMarks(int nodeCount);

// Runs the list until the sysop leaves it. `editNode` is what Enter does with the node chosen.
void RunNodeList(const std::function<void(int node)>& editNode);

// The refresh's key reader: F7 when the refresh timer has run out, the node list is in front and
// no input waits (the timer then starts again for 15 seconds).
bool RefreshKeyReader(uint16_t& key);
// Starts the refresh timer (3 seconds when the list opens).
void StartRefresh(int seconds);

}  // namespace tv::node
