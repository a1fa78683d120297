// The question editor: an entry screen over a working copy of one question, with pickers for
// every field that takes its value from a list, the live preview of the prompt, and the checks
// made when a field is left. F10 puts a changed copy into the store; Esc drops it (after asking
// when it was changed).
#pragma once

#include "survedit/question.h"

namespace tv::survedit {

// Edits question n (1 to 100); true when a changed question was put into the store.
bool EditQuestion(int n);

// True when the two questions hold the same values (bytes after a text's end do not count).
bool SameQuestion(const QuestionRec& a, const QuestionRec& b);

}  // namespace tv::survedit
