// The text of TVFILE.HLP, the help file tvFILE shows with F1. The file itself is filedb/TVFILE.HLP;
// the build puts it beside the program and compiles its text in here, for the sample home.
#pragma once

#include <string_view>

namespace tv::filedb {

std::string_view TvFileHelpText();

}  // namespace tv::filedb
