// The help texts of tvPROMPT, as the help file TVPROMPT.HLP holds them; the program shows these
// when the file cannot be read. The file itself is prompt/TVPROMPT.HLP; the build puts it beside
// the program and compiles its text in here.
#pragma once

#include <string_view>

namespace tv::prompt {

constexpr const char* kHelpFileName = "TVPROMPT.HLP";

std::string_view PromptHelpText();

}  // namespace tv::prompt
