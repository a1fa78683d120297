// SurvEdit's command line: /M forces the mono display, /C the colour display, /5 the 43/50-line
// mode; anything longer than one character is a questionnaire script to load at start.
//
//   SURVEDIT [options] [filename]
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tv::survedit {

struct SurvEditOptions {
    bool mono = false;
    bool colour = false;
    bool fiftyLines = false;
    std::vector<std::string> scripts;  // in the order given, ".DAT" added where there is none
    bool usage = false;                // an unknown switch (or /?): the usage text, exit code 1
};

// Each argument upper-cased and without a leading "/" or "-"; one character left is a switch,
// more is a file name ("/MC" is the script MC.DAT).
SurvEditOptions ParseSurvEditArgs(const std::vector<std::string>& args);

// The usage text, one console line each.
extern const std::array<std::string_view, 11> kSurvEditUsage;
// "Unable to load " + name + "." when a script of the command line cannot be read.
std::string UnableToLoadMessage(std::string_view name);

// The picture of a time answer: the configuration's time mask without a final E and then without
// a final T (the am/pm markers).
std::string TimePicture(std::string_view timeMask);

}  // namespace tv::survedit
