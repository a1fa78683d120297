// The small lists the display-file editor asks with: the ASCII table, the box types, the quick-key
// sets, the paint types, the security profiles of SECLEVEL.DAT, and its use of the colour and
// @-code pickers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/descfiles.h"

namespace tv::draw {

// " ASCII table " (or the title given): 256 characters three columns wide, from column 16, row 5 to
// column 63, row 21; F1 shows `helpTopic`. The chosen character, or -1 on Esc.
int PickCharacter(const std::string& title, int helpTopic);
// The character a choice of the table writes into the text: 0, tab, LF and ^Z, which a saved file
// cannot keep in a line (a tab comes back as blanks to the next stop, LF would end the line, ^Z
// the whole file), are blanks.
uint8_t TableCharToWrite(int ch);

// The program's file dialog (its buttons in the editor's colours): true when a file was chosen,
// and `name` holds its full path.
bool SelectDrawFile(const std::string& title, std::string& name, const std::string& mask);

// " Select box type ": a sample of each box type with its name; the chosen type 0..3, or -1.
int PickBoxType(int current);
// The three rows of a box type's sample, 25 columns wide.
std::string BoxSampleRow(int boxType, int subRow);

// " Quick key sets ": the nine sets, each as its three keypad rows; the chosen set 1..9, or 0.
int PickQuickKeySet(int current);
// A keypad row (1..3) of a set: its four characters separated by blanks.
std::string QuickSetRow(int set, int subRow);

// " Paint block type ": what a paint changes and whether it changes only one attribute.
struct PaintKind {
    uint8_t mask = 0xFF;
    bool selective = false;
};
bool PickPaintType(PaintKind& kind);

// The colour picker for the editor (at column 15, row 4); true with the accepted colour.
bool ChooseEditorColor(const std::string& title, uint8_t& attr);

// " Select @-code " with the screen-control codes, at column 15, row 5, as tall as the screen
// allows; the code's text, empty when none was chosen. IFSEC asks with PickProfile.
std::string PickDisplayCode();

// Every profile of SECLEVEL.DAT in the current directory that can be read (its fixed 279 bytes),
// in file order; false when the file is missing.
bool ReadProfiles(std::vector<SecLevelRec>& out);
// The names of the profiles in SECLEVEL.DAT of the current directory, in file order (a record that
// cannot be read is left out). False when the file does not exist.
bool ReadProfileNames(std::vector<std::string>& names);
// " Profiles ": the chosen profile's name. "SECLEVEL.DAT does not exist." when it is missing.
bool PickProfile(std::string& name);

}  // namespace tv::draw
