// Where a sysop tool finds its help file (TVNODE.HLP, TVFILE.HLP, ...): in the BBS home first,
// where the sysop may keep his own, and otherwise in the folder that holds the program itself,
// where the build and an installation put it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/kit/helpview.h"

namespace tv::toolui {

// The Linux folder of the running program file; empty when it cannot be told.
std::string ProgramFolder();

// The path of help file `name` in the first place that holds it: board().Home (the current
// directory when that is empty), then `programFolder`. Empty when neither does.
std::string FindHelpFile(std::string_view name, const std::string& programFolder = ProgramFolder());

// Reads help file `name` from there into `file`. Its DOS error: 2 when neither place holds it.
uint16_t OpenHelpFile(kit::HelpFile& file, std::string_view name);

}  // namespace tv::toolui
