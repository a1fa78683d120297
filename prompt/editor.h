// The prompt list editor: the loaded prompts of one kind (regular or RIP) as a list in their text
// form, the original of the current prompt, an edit line and its live preview.
//
//   row 1        frame with " Prompts: " + language
//   row 2        the status fields
//   4 .. H-10    the prompts (only the matches while a search is on)
//   H-8          the original prompt, or "Default prompt display disabled in ASCII mode"
//   H-6          the edit line (78 columns of up to 250 characters)
//   H-4          the preview
//   H-1          F2 Goto, F3 Restore, F4 Search, F5 Color, F6 Codes, F7 File (clickable)
//
// The current prompt is always on the edit line. Leaving the line (a move, a key of the bottom
// frame) stores it when it was edited: trailing blanks go (type '~' to keep one), the text form
// is undone, and a prompt over 160 characters is refused with the line kept as typed. F2 goes to
// a prompt by number (one of the matches while a search is on), F3 puts the original back, F4
// searches the prompts of the kind for a text (any case) or ends the search, F5 and F6 insert a
// colour code or an @-code at the cursor, F7 makes the prompt "<<" and a display file's path,
// which the BBS shows in its place. F10 and Esc leave.
#pragma once

#include <cstdint>

#include "prompt/promptstore.h"

namespace tv::prompt {

// The editor's commands.
enum : uint8_t {
    kCmdPrevPrompt = 200,
    kCmdNextPrompt = 201,
    kCmdPageUp = 202,
    kCmdPageDown = 203,
    kCmdFirstPrompt = 204,
    kCmdLastPrompt = 205,
    kCmdGoto = 206,
    kCmdRestore = 207,
    kCmdSearch = 208,
    kCmdColor = 209,
    kCmdCodes = 210,
    kCmdDisplayFile = 212,
    kCmdLeave = 213,
    // the clicks on the bottom frame that differ from their keys
    kCmdClickColor = 214,
    kCmdClickSearch = 215,
    kCmdClickFile = 216,
};

// Help topics of the editor and its dialogs.
enum : int {
    kHelpEditor = 4,
    kHelpGoto = 5,
    kHelpSearch = 6,
    kHelpColor = 7,
    kHelpCodes = 8,
    kHelpDisplayFile = 9,
};

// Runs the editor on the session's prompts of `kind` until F10 or Esc.
void EditPrompts(PromptKind kind);

}  // namespace tv::prompt
