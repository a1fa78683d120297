// tvNODE, the node manager: shows and changes the nodes' states in NODEINFO.DAT. Given node
// numbers and an action switch it changes those nodes in one batch pass; otherwise, or afterwards
// with /S, it runs the node list, the monitor and the node editor.
#pragma once

#include <string>
#include <vector>

namespace tv::node {

// The whole program on its arguments (without the program name), run from the BBS home (the
// current directory). Returns the exit code; the fatal stops end the program themselves.
int RunTvNode(const std::vector<std::string>& args);

// F1 in any screen: the help file TVNODE.HLP (of the BBS home, or the one beside the program) at
// the topic (-1, the index, shows topic 1).
void NodeHelp(int topic);

}  // namespace tv::node
