/*
 * Keeps the complete help document in the program as one string literal and hands it out through a
 * single function. The text carries its own structure: an introduction, then topics 1 to 9, each
 * opened by a line that starts with "@@" and the topic's number. Nothing is split, formatted or
 * looked up here, so a caller that wants one topic has to find its "@@" line and read on to the
 * next one.
 */
#include "prompt/helptext.h"

namespace tv::prompt {

// The text has static storage: it stays valid for the whole run, nothing is allocated, and a
// caller must neither free nor change it. Each call gives the same text from its first character,
// introduction included.
const char* PromptHelpText() {
    // In a raw literal backslashes and quotation marks stand for themselves, and line breaks and
    // indentation are part of the text. A closing parenthesis directly followed by a quotation
    // mark would end it early. The text starts right behind the opening parenthesis, since a line
    // break there would give an empty first line. A body line must not begin with "@@", or it
    // would read as a new topic. Keys and limits named here have to follow the editor: with 160
    // characters at most, 156 plus four typed ones are stored, 156 plus five are refused.
    return R"(Help texts of tvPROMPT, the prompt file editor. Each topic
begins with a line "@@" + its number + a blank + its title; the
program shows topics 1 to 9. The window shows 66 characters of
a line.
@@1 Main Menu
tvPROMPT edits a prompt file: the numbered texts that the BBS
and its doors show their callers. A prompt file holds every
prompt twice: as the regular prompt and as the prompt that a
RIP caller sees.

Select Language     the language whose prompt files the load
                    dialogs show (the language path of
                    BOARDCFG.DAT and the language's folder)
Load Prompts        reads a binary prompt file (.PRM), the
                    form the BBS reads; the original prompts
                    (.DEF) beside it are shown for comparison
Load ASCII Prompts  reads the text form (.ASC): one prompt a
                    line, the regular prompts first, then the
                    RIP prompts
Edit Prompts        edits the regular prompts
Edit RIP Prompts    edits the RIP prompts
Save Prompts        writes the prompts as a binary file
Save ASCII Prompts  writes the prompts in the text form
Exit                ends tvPROMPT; it asks first when changes
                    were not saved

The bottom line shows the language, the file and whether the
prompts were changed since they were loaded or saved.
@@2 Select Language
The languages of LANGDESC.DAT, in the order of the file.
Choose one with Enter; Esc keeps the language as it was.

The language decides the folder the load dialogs open in. The
prompts loaded before are put away: load a file of the new
language to edit it.
@@3 Loading and Saving Prompts
Type a file name, a folder or a mask (such as *.PRM) on the
name line, or press Tab to go to the list and choose a file
there; Enter on a folder opens it. Enter on a name loads or
saves that file; Esc leaves the dialog.

The text form (.ASC) holds one prompt a line. Characters that
a text editor would not keep are written as codes:
  ~       a blank at the end of a prompt ("Hello~~")
  ^A..^[  the control characters 1 to 27 (^[ is ESC)
  ^^A     a caret followed by A (and so on to ^^[)
  ^\      a caret before a control character or "\"
A prompt longer than 160 characters is cut to 160 when it is
loaded.

A binary file is written to a file of its own first and takes
the old file's place only when it is complete, so that a full
disk never leaves a broken prompt file behind.
@@4 Editing Prompts
The list shows the prompts in the text form (see Loading and
Saving Prompts). The current prompt stands on the edit line;
the line below it shows the prompt roughly as a caller would
see it, with sample values for the @-codes. The original
prompt of the same number is shown above the edit line.

Up, Down, PgUp, PgDn   move through the prompts
Ctrl+PgUp, Ctrl+PgDn   first and last prompt
F2  Goto     go to a prompt by its number
F3  Restore  put the original prompt back
F4  Search   show only the prompts that hold a text; F4
             again shows all prompts
F5  Color    insert a colour code at the cursor
F6  Codes    insert an @-code at the cursor
F7  File     make the prompt show a display file instead
             ("<<" and the file's name)
F10, Esc     back to the menu

Blanks at the end of the edit line are removed when you leave
it: type a ~ for each blank that should stay. A prompt holds
at most 160 characters.
@@5 Goto Prompt
Type the number of the prompt to go to and press Enter. While
a search is on, the number must be one of the prompts found.
@@6 Search Prompts
Type a text and press Enter: the list then shows only the
prompts that hold it, in capitals or small letters alike.
Colour codes and @-codes are searched like any other text.
F4 in the editor ends the search.
@@7 Color Palette
Choose the colour with the arrow keys or the mouse; B (or
Alt+B) switches blinking on and off. Enter, F10 or a double
click inserts the colour code (such as @1E@, yellow on blue)
at the cursor; Esc inserts nothing. The sample at the bottom
shows the colour.
@@8 @ Codes
Codes that the BBS replaces with a value when it shows the
prompt, such as @USER@ (the caller's name). Choose one with
Enter; NODE### and SUB## ask for their number first. Esc
inserts nothing.
@@9 Prompt Display File
Choose a display file: the prompt becomes "<<" and the file's
name, and the BBS shows that display file wherever it would
show the prompt.
)";
}

}  // namespace tv::prompt
