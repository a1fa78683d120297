/*
 * Supplies the editor's whole help as one constant text, built into the program from string
 * literals that are joined when it is compiled. Two introductory lines come first, then topics 1
 * to 16 in order, each opened by a line with "@@", its number and its title. Code elsewhere refers
 * to a topic by that number alone, as PickPaintType does with 13, so a topic that moves to another
 * number takes its callers' help with it. Nothing is computed or stored at run time.
 */
#include "draw/helptext.h"

namespace tv::draw {

// The view points at a string literal, which lives as long as the program, so callers may keep it
// and must not free it. Its length is measured up to the first zero byte, so the text may not
// contain one. Raw literals do not process escapes; the text is therefore interrupted for an
// ordinary literal holding the byte 0Eh, the marker of the .SCR variant, and then goes on in the
// same line. A closing parenthesis directly followed by a double quote would end the raw text
// early, so help wording must avoid that pair.
std::string_view DrawHelpText() {
    return R"(Help texts of tvDRAW, the display-file editor. Each topic starts with
"@@" and its number; lines are kept under 59 characters.
@@1 Main Menu
Choose what to edit with the arrow keys and Enter, or
press the first letter of an item.

Conference      the conference whose files are listed
Language        the language whose files are listed
Display files   the display files described in TVDRAW.DAT
Bulletins       BULLETIN and BULL1 to BULL9999
Questionnaire   the questionnaire files of TVDRAW.DAT
Menu files      every menu with every profile's letter
Security files  the security file of every profile
Help files      the help files of TVDRAW.DAT
Any other file  any file, chosen in the file dialog
Exit            leaves tvDRAW (so does Esc)

The bottom line shows the conference and the language in
use. Every list marks the variants that exist:
  R  the .RIP variant   (RIP graphics)
  )" "\x0E" R"(  the .SCR variant
  *  the .BBS variant   (colour codes)
@@2 Select Conference
The files of the conference chosen here are listed by
every browser; the status line shows it. The list opens on
the conference in use.

Enter   chooses the highlighted conference
Esc     leaves it as it was
@@3 Display Files
The display files of the catalogue TVDRAW.DAT. The panel
under the list tells what the highlighted file is for.

Enter   edits the .BBS variant
Alt+A   edits the .SCR variant
Alt+R   edits the .RIP variant
Del     deletes variants (asks which one when there are
        several)
Alt+C   chooses another conference
Esc     back to the main menu

Some entries stand for a family of files: ALT* opens the
list of ALT1 to ALT0, HELLO* the HELLO files, CONFLST*,
DOWNLST*, UPLIST* and FILELST* a list by menu letter,
GROUP*, NO*, NO-* and NODE* ask for a number, U* for a
user, and CNFnnnnn is the file of the conference in use.
@@4 Bulletin Files
BULLETIN and BULL1 to BULL9999 of the bulletin directory.
Type a name to move to it.

Enter, Alt+A, Alt+R   edit the .BBS, .SCR or .RIP variant
Del                   deletes variants
Alt+C                 chooses another conference
@@5 Menu-Letter and Menu Files
Every menu letter of the security profiles, or every menu
of TORVALE.MNU with every letter. The window below names
the profiles that use the highlighted letter; Ctrl+PgUp
and Ctrl+PgDn page through them when there are many.

Enter, Alt+A, Alt+R   edit the .BBS, .SCR or .RIP variant
Del                   deletes variants
Alt+C                 chooses another conference
@@6 Security Files
The security file of every profile of SECLEVEL.DAT that
shows one, by profile name; "n/a" for a profile without
a security file.

Enter, Alt+A, Alt+R   edit the .BBS, .SCR or .RIP variant
Del                   deletes variants
@@7 Help Files
The help files described in the Help section of
TVDRAW.DAT, in the conference's help directory.

Enter, Alt+A, Alt+R   edit the .BBS, .SCR or .RIP variant
Del                   deletes variants
@@8 Editing Text
Type to write in the current colour (shown at the left of
the status line). Ins switches insert and overwrite.

Arrows, Home, End, PgUp, PgDn   move
Ctrl+Left/Right   word left and right
Ctrl+PgUp/PgDn    start and end of the file
Enter             new line (splits it in insert mode)
^N                splits the line, the cursor stays
Backspace, Del    delete; at a line's end they join lines
^T                deletes to the next word
^Y                deletes the line, ^Q^Y to its end
Tab               lines up with the next word above
^P                types the next key as a character

F2        colour palette     Alt+U  colour under cursor
F3        marks a block      F5     line drawing
Alt+F5    box type           F6     quick key sets
F7        ASCII table        F8     @-code list
F9        preview            Alt+F9 sample data
Alt+P     cursor position    Alt+V  pastes the block
Alt+R     reads a file in    Alt+D  deletes the file
F10       saves and leaves   Esc    leaves without saving

The keypad types the quick key set while NumLock is on.
A terminal tells NumLock only when its keypad sends its
application codes. Where it does not, Alt+N turns the
editor's NumLock on and off: the digit keys, - and + then
type the quick key set, and the keypad panel shows it.
With Shift the arrows move a marked block; where the
terminal does not tell Shift, Alt+M turns that on and off.
@@9 Pasting a Block
The copied block floats over the text at the cursor.
Move it with the arrows, Home and End; Enter writes it
there, Esc leaves it. Cells beyond column 255 are cut.
A click on the cursor's cell pastes too.
@@10 Cursor Position
Move the cursor to where the caller's cursor should go,
then press Alt+P (or F8, or type a character): at the
place you started, an ESC [ row ; column H sequence is
put in that sends the caller's cursor there. Esc leaves
without it. A mouse click chooses the place at once.
@@11 Line Drawing
The arrows draw lines in the current colour with the box
type chosen by Alt+F5; crossings and corners are joined.
With the mouse, drag from where the line starts. F5 ends
line drawing.
@@12 Marked Block
Move the cursor to size the block (with Shift, or after
Alt+M, the arrows move the whole block).

F4       paints it in the current colour
Alt+F4   paints background, foreground or one colour only
Del      fills it with blanks
F7       fills it with a character
Alt+F7   replaces one character by another
Alt+C    copies it; Alt+V pastes the copy
@@13 Paint Block Type
Background only and foreground only keep the other half
of each cell's colour. The selective kinds first ask for
the colour to change and paint only cells of that colour.
@@14 Character Picker
Choose a character with the arrows or by typing it, and
Enter. Esc cancels.
@@15 Select Language
The files of the language chosen here are listed from its
subdirectory; the first language is the default one.
@@16 Questionnaire Files
The questionnaire files described in the Questionnaire
section of TVDRAW.DAT, in the conference's questionnaire
directory.

Enter, Alt+A, Alt+R   edit the .BBS, .SCR or .RIP variant
Del                   deletes variants
)";
}

}  // namespace tv::draw
