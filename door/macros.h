// The values and actions of the display codes for the door: MacroValue is the session's code-value
// source (the output interpreter asks it with actions on, ExpandDisplayCodes with actions off).
// Fields of the caller's record, his security profile, the current conference, this node's record,
// the system record and the configuration; the action codes clear the screen, ring the bell,
// pause, wait for Enter, log off.
#pragma once

#include <cstdint>
#include <string>

#include "common/stamp.h"

namespace tv::door {

// The version text of @VER@.
inline constexpr std::string_view kVersionText = "4.0 MP \xE2";

// The value of display code 0..85, YNDEF (86) or, for kNodeStatusCode, the state of `node`; the
// action codes act only with `actions` and yield an empty text. Empty for every code until the
// session is loaded.
std::string MacroValue(int code, int node, bool actions);
// Prompt 39 (up), 40 (down), 41 (maintenance), or the caller's name, prompt 42 and his location
// (logged in); empty for any other state and any node beyond 250.
std::string NodeStatusPrompt(int node);
// The name of transfer protocol n: prompts 1094, 1095, 1092, 1089, 1093, 1090, 1096, 1091, 1097
// for 1 to 9, the configured external protocols for 10 to 19, prompt 1098 otherwise.
std::string ProtocolName(int n);
// A day number and a time of day in BoardConfigRec.DateMask and TimeMask, without leading and
// trailing blanks; a stamp as date, blank, time.
std::string DateToText(uint16_t day);
std::string TimeToText(int32_t seconds);
std::string StampToText(const Stamp& stamp);

// The defaults of the program's door services.
std::string DefaultMoneyText(int32_t cents);       // "12.34", "-0.05"
std::string DefaultNamePart(std::string_view name, bool last);  // first word, or the rest

// Installs MacroValue as the session's code-value source.
void InstallMacroValues();

}  // namespace tv::door
