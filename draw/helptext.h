// The help texts of tvDRAW in the help-file format of the windowing kit, as TVDRAW.HLP holds them.
// The file itself is draw/TVDRAW.HLP; the build puts it beside the program and compiles its text in
// here, for the sample home.
#pragma once

#include <string_view>

namespace tv::draw {

std::string_view DrawHelpText();

}  // namespace tv::draw
