// The help texts of the questionnaire editor: one topic per window, in the kit's help-file form.
// The file itself is survedit/SURVEDIT.HLP (its lines stay within the 58 columns the help window
// shows); the build puts it beside the program and compiles its text in here, for the sample home.
#pragma once

#include <string_view>

namespace tv::survedit {

enum HelpTopic : int {
    kHelpLanguages = 1,
    kHelpQuestionList = 2,
    kHelpQuestionEditor = 3,
    kHelpBranches = 4,
    kHelpYesNoBranch = 5,
    kHelpPickBranch = 6,
    kHelpQuestionType = 7,
    kHelpUserField = 8,
    kHelpChangeField = 9,
    kHelpValueList = 10,
    kHelpConference = 11,
    kHelpFiles = 12,
    kHelpTestRun = 13,
    kHelpPrint = 14,
    kHelpSecurity = 15,
    kHelpPacker = 16,
};

// The text of SURVEDIT.HLP.
std::string_view SurvEditHelpText();

}  // namespace tv::survedit
