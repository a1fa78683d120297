// Display files: the colour screens of the BBS in display-text format, .BBS for every caller, .SCR
// for ANSI callers and .RIP for RIP callers, in the caller's language directory or the base one.
// A file is shown line by line with its conditional lines and paging; a caller with hot keys may
// go back a page. Display files nest up to 5 deep.
#pragma once

#include <string>

namespace tv::door {

inline constexpr int kMaxDisplayNesting = 5;
inline constexpr const char* kTooManyFiles = "Too many simultaneous text files displayed";

// Replaces `name` (with an optional directory) by its first existing variant: in the language's
// subdirectory, then in the directory itself, each time the .RIP form (RIP caller), the .SCR form
// (ANSI caller), both only for a caller with colour, and the .BBS form. Left as given when none
// exists.
void SelectDisplayVariant(std::string& name);
// Shows the file; false when it cannot be opened. The last line goes without a line end when asked.
bool ShowTextFile(const std::string& name, bool noLineEndAfterLast);
// Picks the variant (unless chosen already) and shows it with paging: with hot keys the file pause
// (continue, non-stop, stop, previous page), otherwise the plain more prompt.
bool DisplayFileOpt(const std::string& name, bool hotKeys, bool variantChosen);
bool DisplayFile(const std::string& name);
// The display file of a "<<" prompt (the session's displayPromptFile).
bool DisplayPromptFile(const std::string& name);
// A file of the current conference's display directory.
bool DisplaySysopFile(const std::string& name);
// A file of the conference's help directory followed by prompt 32922, or prompt 16 and a wait for
// Enter when there is none.
void ShowHelpFile(const std::string& name);

}  // namespace tv::door
