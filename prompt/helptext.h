// The help texts of tvPROMPT, as the help file TVPROMPT.HLP holds them; the program shows these
// when the file cannot be read.
#pragma once

namespace tv::prompt {

constexpr const char* kHelpFileName = "TVPROMPT.HLP";

const char* PromptHelpText();

}  // namespace tv::prompt
