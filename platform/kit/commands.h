// Key words and command numbers of the windowing kit.
//
// A key is a BIOS key word: the scan code in the high byte, the character in the low byte (0 for
// the extended keys). The mouse's middle and right buttons arrive as the keys kKeyMouseHelp and
// kKeyMouseRight, so that a key table binds them like any key; the left button arrives as the
// commands ccMouseSel, ccMouseHold and ccMouseRelease.
//
// The command processor turns keys into commands. The kit's own commands lie below 200; a program
// numbers its own from 200 (ccUser0) up to 255, and every pick list, entry screen and dialog ends
// when it receives one, reporting it to the program.
#pragma once

#include <cstdint>

namespace tv::kit {

// --- Keys --------------------------------------------------------------------------------------
constexpr uint16_t kKeyEnter = 0x1C0D, kKeyEsc = 0x011B, kKeyTab = 0x0F09, kKeyShiftTab = 0x0F00,
                   kKeyBackspace = 0x0E08;
constexpr uint16_t kKeyUp = 0x4800, kKeyDown = 0x5000, kKeyLeft = 0x4B00, kKeyRight = 0x4D00,
                   kKeyHome = 0x4700, kKeyEnd = 0x4F00, kKeyPgUp = 0x4900, kKeyPgDn = 0x5100,
                   kKeyIns = 0x5200, kKeyDel = 0x5300;
constexpr uint16_t kKeyCtrlLeft = 0x7300, kKeyCtrlRight = 0x7400, kKeyCtrlHome = 0x7700,
                   kKeyCtrlEnd = 0x7500, kKeyCtrlPgUp = 0x8400, kKeyCtrlPgDn = 0x7600;
// F1..F10, Shift+, Ctrl+, Alt+F1..F10
constexpr uint16_t KeyF(int n) { return uint16_t((0x3A + n) << 8); }
constexpr uint16_t KeyShiftF(int n) { return uint16_t((0x53 + n) << 8); }
constexpr uint16_t KeyCtrlF(int n) { return uint16_t((0x5D + n) << 8); }
constexpr uint16_t KeyAltF(int n) { return uint16_t((0x67 + n) << 8); }
// Alt + a letter ('A'..'Z')
uint16_t KeyAlt(char letter);
constexpr uint16_t KeyCtrl(char letter) { return uint16_t(letter & 0x1F); }
constexpr uint16_t kKeyMouseHelp = 0xED00;   // the middle button (stored as 00 EDh)
constexpr uint16_t kKeyMouseRight = 0xEE00;  // the right button (00 EEh)

// --- Commands ----------------------------------------------------------------------------------
enum Command : uint8_t {
    ccNone = 0,
    ccChar = 1,         // a typed character (LastKey holds it)
    ccCtrlChar = 2,     // the next key is taken as a character
    ccSelect = 3,       // Enter
    ccQuit = 4,         // Esc
    ccAbort = 5,        // Ctrl+Break
    ccHome = 8,
    ccEnd = 9,
    ccLeft = 10,
    ccRight = 11,
    ccUp = 12,
    ccDown = 13,
    ccScrollDn = 14,
    ccScrollUp = 15,
    ccWordLeft = 16,
    ccWordRight = 17,
    ccPageUp = 18,
    ccPageDn = 19,
    ccScreenTop = 20,
    ccScreenBot = 21,
    ccFirstRec = 22,    // Ctrl+PgUp: the first item or field
    ccLastRec = 23,
    ccBack = 24,        // delete the character left of the cursor
    ccDel = 25,
    ccDelEol = 26,
    ccDelBol = 27,      // delete to the start of the field
    ccDelLine = 28,     // clear the line or field
    ccDelWord = 29,
    ccIns = 30,
    ccHelp = 31,
    ccTab = 32,
    ccBackTab = 33,
    ccRestore = 38,     // the text the field had on entry
    ccIncChoice = 40,   // the next value of a choice field
    ccDecChoice = 41,
    ccToggle = 42,
    ccHelpIndex = 43,
    ccNextField = 44,
    ccPrevField = 45,
    ccDone = 47,        // F10: accept and leave
    ccSplitLine = 101,
    ccMouseSel = 134,   // left button pressed
    ccMouseHold = 135,  // pointer moved while the left button is held
    ccMouseRelease = 136,
    ccError = 199,      // a kit error in a window (its code is the window's last error)
    ccUser0 = 200,
};

// True for a program's own command.
constexpr bool IsUserCommand(uint16_t cmd) { return cmd >= ccUser0; }

// --- Errors of the kit -------------------------------------------------------------------------
constexpr int kErrNone = 0;
constexpr int kErrNoMemory = 8;
constexpr int kErrInit = 8100;        // a window or list cannot be made as asked
constexpr int kErrKeyTable = 8110;    // a key table that is malformed or over its reserved size
constexpr int kErrHeaderKind = 18106; // a frame header of the wrong kind

}  // namespace tv::kit
