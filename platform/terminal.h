// The terminal backend: shows tv::screen() on a real terminal through ncurses (cells diffed and
// drawn with their CP437 glyphs and PC colours) and delivers the terminal's keys to tv::keyboard()
// as BIOS key words. Without a terminal nothing is started and programs write plain lines.
#pragma once

namespace tv {

// Starts the backend when standard output is a terminal; true when it runs. The terminal is given
// back by EndTerminalScreen, at exit and when the program ends through the run-time exit chain.
bool StartTerminalScreen();
void EndTerminalScreen();
// True when standard input and output are a terminal whose foreground is this program. A program
// started in the background (`prog &`) that took the terminal for a screen would be stopped by it
// until `fg`: a batch program that draws a window only where it can draws none there.
bool TerminalInForeground();
// Passes every control key to the program (the interrupt, suspend and flow-control keys ^C, ^Z,
// ^S and ^Q included), for an editor whose own keys they are; off gives them back to the terminal.
void TerminalRawKeys(bool on);
// While another program runs on the terminal: Suspend gives the terminal back in the mode the
// program found it in (echo, line editing, the keypad's normal keys), Resume takes it again and
// draws the whole screen anew. Both do nothing while the backend does not run.
void SuspendTerminalScreen();
void ResumeTerminalScreen();
// After something else wrote on the terminal while the backend runs (a notice on standard error):
// the next show draws the whole screen anew. Nothing while the backend does not run.
void RedrawTerminalScreen();
// False while the backend runs on a terminal that cannot show colours (the programs then draw
// with their monochrome colours); true otherwise.
bool TerminalShowsColour();

}  // namespace tv
