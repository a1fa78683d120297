// The question list: the editor's main screen for one language. It lists the 100 questions and
// runs the commands on them: New, Load, Save, Insert, Delete, Test, Print and, with Enter, the
// question editor.
#pragma once

#include <string>

namespace tv::survedit {

// Runs the list until the sysop leaves it (Esc; with unsaved changes only after confirming).
void RunQuestionList();

// The list's commands, each as the list runs it.
// New: after confirming unsaved changes, every question blank.
void NewCommand();
// Load: after confirming unsaved changes, LoadQuestionnaire.
void LoadCommand();
// The conference list, then the file dialog " Load Questionnaire " in its questionnaire
// directory; the chosen script is read. True when a script was chosen (read or not).
bool LoadQuestionnaire();
// Only with unsaved changes: the conference list, then " Save Questionnaire " until a valid
// name is chosen; the script is written. True when it was.
bool SaveQuestionnaire();

// The file dialog of the editor: true with the chosen path in `name`. A path longer than `maxLen`
// is refused in the dialog, never cut.
bool ChooseFile(const std::string& title, std::string& name, const std::string& mask, int help, int maxLen = 79);

// " Questionnaire File Names ": the box that explains the valid names.
void ShowNameHelp();

// The title of the list: " Loaded: " + the script name + " " (NONE when none is loaded); of a
// name too long for the frame beside the F2 Save header, "..." and its end.
std::string LoadedTitle();

inline constexpr const char* kListHeading =
    " #                       Prompt                             Type    Next";

}  // namespace tv::survedit
