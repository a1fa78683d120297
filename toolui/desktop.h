// The sysop tools' desktop: the whole screen in the shade character 177, and a framed bar over
// rows 1 to 3 with the program's title centred on row 2.
#pragma once

#include <cstdint>
#include <string>

namespace tv::toolui {

enum class DesktopFrame { Single, Double };

// `shade` is the attribute of the shaded screen, `bar` that of the title bar and its frame
// (attributes as drawn: pick the colour or mono one with kit::ColorMono first).
void DrawDesktop(const std::string& title, uint8_t shade, uint8_t bar, DesktopFrame frame);

// Saves the screen as the program found it (contents, cursor position and shape) and, with `tall`,
// switches to 43/50 lines unless the screen has them already.
void SaveStartScreen(bool tall);
// Hides the mouse, returns to 25 lines when SaveStartScreen switched, puts back the saved screen,
// cursor position and shape. Does nothing when nothing is saved.
void RestoreStartScreen();

}  // namespace tv::toolui
