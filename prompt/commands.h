// Loading and saving prompt files from tvPROMPT's menu: the file dialogs, the status window with
// its progress bar while a file is read or written, the messages, and the original prompts that
// come with a binary file (the .DEF beside it, else the file itself).
#pragma once

#include <string>

#include "prompt/promptfile.h"

namespace tv::prompt {

// Help topic of the file dialogs.
constexpr int kHelpFiles = 3;

// Reads a file into the session's prompts with the " Loading Prompts " status window; true when
// it was loaded. A file that cannot be opened changes nothing. When the store has no room for the
// prompts, the message is shown and the program ends with exit code 1.
bool LoadPromptFile(const std::string& name);
bool LoadAsciiPrompts(const std::string& name);
// Writes the session's prompts with the " Saving Prompts " status window; true when they were
// written. A failure is shown with its I/O result.
bool SavePromptFile(const std::string& name);
bool SaveAsciiPrompts(const std::string& name);

// The file dialog titled `title` on `mask`, the entry `name` highlighted; true with the chosen
// file's full path in `name`.
bool ChooseFile(const std::string& title, std::string& name, const std::string& mask, int helpTopic);

// The folder the load dialogs open in: the configured language path and the selected language's
// subdirectory (the current directory's when no language path is configured).
std::string LoadDirectory();

// The menu's commands. A load asks first when the prompts were changed; after a load the
// modified mark and the search are cleared. True when a file was loaded or saved.
bool LoadCommand(FileForm form);
bool SaveCommand(FileForm form);

}  // namespace tv::prompt
