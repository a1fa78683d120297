// The text of TVFILE.HLP, the help file tvFILE shows with F1 from the BBS home (the sample home
// and an installation lay it out from here).
#pragma once

#include <string_view>

namespace tv::filedb {

std::string_view TvFileHelpText();

}  // namespace tv::filedb
