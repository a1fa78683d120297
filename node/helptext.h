// The text of TVNODE.HLP, the node manager's help file, in the kit's help-file format: the topics
// of the node list (1), the node editor (20) and the monitor (70). The file itself is
// node/TVNODE.HLP; the build puts it beside the program and compiles its text in here, for the
// sample home.
#pragma once

#include <string_view>

namespace tv::node {

std::string_view NodeHelpText();

}  // namespace tv::node
