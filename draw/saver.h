// Writing the editor's document as display text: the characters as they are and a colour code
// ("@" + two upper-case hexadecimal digits + "@") at every change of colour; the editor never
// writes ANSI sequences. The preview converts lines the same way, so it shows what a save writes.
#pragma once

#include <cstdint>
#include <string>

#include "draw/drawline.h"

namespace tv::draw {

// The colour state of a conversion before any colour was written: the first visible cell always
// gets its colour code, whatever its attribute.
constexpr uint16_t kNoColorSent = 0x100;

// The text of one line (at most 255 characters), with `colour` the colour state carried from the
// line before (kNoColorSent at the start of a file):
//  - trailing blanks on a black background are left out; a line with nothing else gives "";
//  - RIP text ("!|" at the start, or ^A| or ^B| anywhere) is written from there as it is;
//  - after a typed "@CLS@" the next cell carries its colour code again;
//  - the code of the next line's first colour ends the line when it differs from the state;
//  - text that ends in "@" and two hexadecimal digits, a code's name, "NODE" and digits or a
//    condition's word (ELSE, ENDIF) just before a code gets the code of its own colour after that
//    "@", so that the code's "@" does not close it into a code ("sysop@BBS" stays text for the
//    door, "@ELSE" before a change of colour no condition);
//  - a line holding "@IFSEC=" becomes "@IFSEC=" and the name up to its closing "@"; one holding
//    "@ELSE@" or "@ENDIF@" becomes just that; the line after such a line starts with its code.
// "" for a line number past the end.
std::string LineToDisplayText(const TDrawDocument& doc, int line, uint16_t& colour);

// True when the line could need more than 255 characters: every cell counts 1, every change of
// colour 4 (from no colour at the line's start, and again after each "@CLS@"), text before a code
// that ends like a code's start ("@" and two hexadecimal digits, a code's name or a condition's
// word) 4, and the code of the next line's colour 4 when it differs from the last. A line of 251
// cells in one colour that the next line continues fits; one of 252 does not.
bool LineTooColorful(const TDrawDocument& doc, int line);

// The backup name: the file name with its extension replaced by "BAK".
std::string BackupName(const std::string& name);

// True when a name holds a wildcard character ("*" or "?"). The editor, its delete and its save
// refuse such a name, which could only make a file no search can tell from a pattern.
bool HasWildcards(const std::string& name);
inline constexpr const char* kWildcardText = "Wildcards are not allowed in a file name: ";

// Saves the document as `name` (at most 79 characters): refuses a line that is too colourful
// ("Line N has too many different colors - cannot save file"), writes the lines with CR LF into a
// temporary file beside it, renames the file to NAME.BAK (an earlier backup of that name goes) and
// the temporary file to the name. Every failure is shown (message and wait), leaves the file and
// its backup as they were, and returns false. A name with wildcards is refused.
bool SaveDocument(const TDrawDocument& doc, const std::string& name);

}  // namespace tv::draw
