// The questionnaire editor's frame around the windowing kit: its command numbers and key tables,
// the " Status " box, the key line and clock, help from SURVEDIT.HLP, the colour headers that
// act as mouse targets, the desktop and the saved screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/kit/fastwrite.h"
#include "platform/kit/keytable.h"
#include "platform/kit/window.h"
#include "toolui/boxes.h"

namespace tv::survedit {

// The program's commands.
enum : uint8_t {
    kCmdNew = 200,
    kCmdLoad = 201,
    kCmdSave = 202,  // in the editors: F2 Pick
    kCmdInsert = 203,
    kCmdDelete = 204,
    kCmdTest = 205,  // in the editors: F5 Color
    kCmdCodes = 206,
    kCmdPrint = 209,
    kCmdDone = 210,
    kCmdCancel = 220,
};
constexpr uint8_t kCmdPick = kCmdSave;
constexpr uint8_t kCmdColor = kCmdTest;

// The keys of the question list (F4 and Alt+K New, F3 Load, F2 Save, Ins, Del, F5 Test, F9
// Print) and of the entry screens (F10 Done, F2, F3, F5, F6, Esc and the right button Cancel,
// Alt+K).
const kit::KeyTable& ListKeys();
const kit::KeyTable& EditorKeys();
// Alt+K in the command set of the dialogs; the idle clock and the help viewer in every command
// processor made from now on.
void InstallShellHooks();

const kit::ColorSet& SurvColors();

// An OK box titled " Status ".
void ShowStatus(std::string_view text);
inline constexpr const char* kNoMemory = "Insufficient memory for this operation";
// The " Warning " before unsaved changes are dropped.
inline constexpr const char* kDiscardQuestion = "Do you wish to discard your changes?";

// The key line on the bottom row with the clock.
void ShowKeys(std::string_view text);
// Discards the keys and mouse reports that wait (before and after every dialog).
void FlushInput();

// F1: the kit's help window on SURVEDIT.HLP (of the BBS home, or the one beside the program) at
// `topic`; a window without a topic says so first and shows the index.
void SurvHelp(int topic);
inline constexpr const char* kHelpFileName = "SURVEDIT.HLP";

// A header text: character 1, `lead` blanks and the key, character 1, a blank and the word,
// filled with blanks to `width` visible characters.
std::string HeaderText(std::string_view key, std::string_view word, int lead = 3, int width = 13);
// Adds a colour header to `frame` and makes it a mouse target for `cmd` in `target`'s processor.
int AddHotSpot(kit::Window& frame, kit::CommandWindow& target, const std::string& text, kit::HeaderEdge edge, int dx,
               uint8_t cmd, toolui::HeaderColors colors);

// Where a list of `count` rows goes between rows `top` and `bottom`: centred on the screen when
// it fits, else the whole span.
void PlaceRows(int count, int top, int bottom, int& y1, int& y2);

// The screen filled with character 177 and the title bar over rows 1 to 3.
void DrawDesktop();
inline constexpr const char* kTitle = "SurvEdit Version 4.00  -  Torvale! Questionnaire editor";

}  // namespace tv::survedit
