// What the display-file editor keeps for the whole run of the program, from one file to the next:
// the current colour, the box type of line drawing, the quick-key set and the block clipboard.
#pragma once

#include <cstdint>

#include "draw/drawline.h"

namespace tv::draw {

struct EditorSettings {
    uint8_t color = 0x0E;
    int boxType = 0;                 // 0..3 (kBoxTypeNames)
    int quickSet = 1;                // 1..9
    TDrawDocument clipboard{20, 20};
};

// The program's settings.
EditorSettings& editorSettings();
// Back to the start-up values, the clipboard emptied.
void ResetEditorSettings();

}  // namespace tv::draw
