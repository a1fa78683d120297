// The help texts of tvDRAW in the help-file format of the windowing kit, as TVDRAW.HLP holds them.
#pragma once

#include <string_view>

namespace tv::draw {

std::string_view DrawHelpText();

}  // namespace tv::draw
