// Reading display text into the editor's document. Colour codes ("@1F@", upper-case digits only),
// ANSI colour sequences (ESC [ ... m) and the one-byte macros of older releases (^S or ^U and a code
// byte) become coloured cells; every other byte is a cell of its own, so ESC [2J stays four cells.
// The colour carries from each line to the next, starting at 07h for each file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "door/displaycodes.h"
#include "draw/drawline.h"

namespace tv::draw {

// ANSI colour number (black, red, green, yellow, blue, magenta, cyan, white) to PC colour number:
// 0, 4, 2, 6, 1, 5, 3, 7, the same table as the door's PC-to-ANSI map, which is its own inverse.
inline constexpr const uint8_t (&AnsiToPcColor)[8] = door::kColorMap;

// Applies the parameters of an ANSI colour sequence to `colour`. `pos` is the position just after
// "ESC [" in `text`; on success (the sequence ends with "m") it moves past the "m" and `colour`
// takes the result. Any other character, or the end of the text, fails and changes nothing.
// Parameters: 0 07h; 1 bright; 4 foreground blue; 5 blink; 7 foreground and background swapped;
// 30-37 foreground, 40-47 background; others nothing.
bool ApplyAnsiColor(std::string_view text, size_t& pos, uint8_t& colour);

// A line from one text line (at most 255 characters, tabs expanded); `colour` is the current
// attribute and is left as the line's codes make it. Cells past 255 are dropped while the codes
// among them still change the colour. nullptr when memory is short (after the message).
std::unique_ptr<TDrawLine> ParseDisplayLine(std::string_view text, uint8_t& colour);

// Tabs expanded to stops every 8 columns, the result at most 255 characters.
std::string ExpandTabs(std::string_view text);

// Asks for a file name (the file dialog): title, mask, the chosen name; false on Cancel.
using FileChooser = std::function<bool(const std::string& title, const std::string& mask, std::string& name)>;

// Reads a whole file into the document at the editor's cursor line: the k-th line read goes in at
// cursorLine + k, so the file fills an empty document, or goes in front of the cursor line when
// `inserting`. The name is cut to 79 characters; an empty name asks `choose` (" Read file ", "*.*").
//  - A missing file: when opening (not inserting) an empty document, a new file, and true; when
//    inserting, NAME + ": File not found" and false. A file that exists but cannot be opened (held
//    by another program, a drive not mapped): "Could not open NAME" and false.
//  - A line that cannot be made (memory) stops the read; the lines read so far stay.
//  - A read error: "Error reading NAME", false; the lines read so far stay.
// Afterwards the document is modified when it was or when inserting, `current` is the line at the
// cursor line, and the whole window is to be redrawn.
bool ReadIntoDocument(EditDocument& ed, std::string name, bool inserting, const FileChooser& choose = {});

}  // namespace tv::draw
