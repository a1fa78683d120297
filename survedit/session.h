// What the questionnaire editor works on while it runs: the question store, the BBS files it keeps
// open, the current script and language, and the pictures of the test run's date and time
// answers. One per program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "survedit/bbsfiles.h"
#include "survedit/store.h"

namespace tv::survedit {

struct Session {
    std::unique_ptr<QuestionStore> store;
    BbsFiles files;
    std::string scriptName;   // the current script (at most 79 characters), empty when none
    std::string language;     // the current language's subdirectory, empty for the default one
    std::string datePicture;  // the configuration's date mask
    std::string timePicture;  // its time mask without the am/pm markers
    uint32_t conferenceRow = 1;  // where the conference picker starts: the row picked last

    QuestionStore& Store() { return *store; }
    // The questionnaire directory of the conference read last, for the current language.
    std::string QuestionnaireDirectory() const;
};
Session& session();

}  // namespace tv::survedit
