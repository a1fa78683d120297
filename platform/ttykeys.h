// Keys from a real terminal for console programs that draw no screen: when standard input is a
// terminal in the foreground, it is put into non-canonical mode without echo and every byte typed
// becomes a key of tv::keyboard() (the character in the low byte; Enter is CR). The terminal's mode is restored
// at exit and when the program is ended by a signal.
#pragma once

namespace tv {

// Installs the key source; false when standard input is not a foreground terminal (no keys then).
bool InstallTtyKeys();

// Restores the terminal's mode (also done at exit).
void RestoreTtyKeys();

}  // namespace tv
