// The printed listing of the questionnaire: the dialog " Print Questionnaire " and the writing of
// the listing to a printer (PRN, LPT1 to LPT3: a job of the system's print command) or to a file.
#pragma once

#include <string>

namespace tv::survedit {

// The dialog: F10 prints to the target typed (default PRN), F2 picks a file, Esc closes.
void RunPrintDialog();

// Writes the listing of the store to `target` with the " STATUS " window and its bar; returns
// the message for the " Status " box (kPrintDone, kPrintFailed or kPrintNoTarget).
std::string PrintQuestionnaire(const std::string& target);

}  // namespace tv::survedit
