// The branch editors of the question editor: " Edit Branches " for the 20 choices of a Choice
// question and " Edit Yes/No Branch " for the Y and N branches of a Yes/No Branch question. Each
// row is a prompt text and the question its answer leads to; F2 picks that question, F5 and F6
// insert colour codes and @-codes into a text. F10 takes the rows into the question.
#pragma once

#include "survedit/question.h"

namespace tv::survedit {

// The choices of question n; true when F10 took them into `q`. Esc after a change asks first.
bool EditBranches(QuestionRec& q, int n);
// Branches 1 (Yes) and 2 (No) of question n, its prompt previewed above; true when F10 took
// them. Esc leaves without them.
bool EditYesNoBranches(QuestionRec& q, int n);

}  // namespace tv::survedit
