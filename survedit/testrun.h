// The test run: the questionnaire played in a window as a caller would meet it. Each prompt goes
// through the local ANSI emulator with sample values for its @-codes, the answer is read under
// the picture or the letters of its question type, a wrong answer asks the question again, and
// the branches are followed. Nothing is kept: the store is never changed.
#pragma once

#include <string>

#include "survedit/question.h"

namespace tv::survedit {

// Runs the questionnaire of the store from question 1 until it ends, a question transfers to
// another questionnaire or the run is aborted (Esc), then says which.
void RunTestRun();

inline constexpr const char* kTestAborted = "Questionnaire aborted.";
inline constexpr const char* kTestEnded = "End of questionnaire.";

// One question's dialogue in the dialogue area (the kit's clip window); returns the number of the
// question that follows and sets `aborted` when an answer was ended with Esc.
int AskQuestion(int n, QuestionRec q, bool& aborted);

}  // namespace tv::survedit
