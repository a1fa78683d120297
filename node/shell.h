// The screen frame of tvNODE: the desktop, the key help line and clock on the bottom row, the
// idle hook of every command processor, window placement, the status window, and the saved screen
// that is given back at the end.
#pragma once

#include <memory>
#include <string>

#include "platform/kit/fastwrite.h"
#include "platform/kit/window.h"
#include "toolui/status.h"

namespace tv::node {

// The colours of every tvNODE window.
const kit::ColorSet& NodeColors();

// Fills the screen with character 177, draws the title box over rows 1-3 and clears the bottom
// row.
void DrawDesktop();
// The bottom row's key help: vertical lines at column 10 and at the width - 10, the text centred
// in the 60 columns from column 11 with "[" and "]" in 1Ah, the rest in 1Fh; then the clock.
void ShowKeyHelp(const std::string& text);
// "mm-dd-yy" at column 2 and "hh:mm:ss" at the width - 8 of the bottom row, in 1Eh.
void ShowNodeClock();
// The idle hook: true when input waits; otherwise it gives up the time slice and redraws the
// clock.
bool NodeIdle();

// Where a window of `height` rows goes: the top and bottom rows (the frame rows of a framed
// window), kept clear of the title box and the bottom rows.
void PlaceWindow(int height, bool framed, int& top, int& bottom);

// A titled status window with one line of text, centred, drawn at once; it closes when it goes.
class NodeStatusWindow {
public:
    // False when the window cannot be made.
    bool Open(const std::string& title, const std::string& message);
    ~NodeStatusWindow();

private:
    toolui::TStatusWindow w_;
    bool open_ = false;
};

}  // namespace tv::node
