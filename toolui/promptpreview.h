// Prompts on the local screen as a caller would see them: colour codes become ANSI colour
// sequences, @-codes become sample values, and the result goes through the local ANSI emulator
// (ansiwrite.h). The questionnaire editor shows a one-row live preview of the prompt being
// edited (RenderPromptPreview) and the lines of its test run (ShowPromptSample); the prompt file
// editor has a renderer of its own but uses the same pieces.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tv::toolui {

// The ANSI sequence of a colour code "@" B F "@" (B background and blink, F foreground and
// bright; digits 0-9 and A-F only): ESC[0; then 0; or 1; (bright), 3f;, 5; when B is 8 or more,
// 4b and m, with f and b the ANSI colour digits. Empty for anything else.
std::string ColorCodeToAnsi(std::string_view code);

// The @-codes that show a sample value, with their at-signs ("@TIME@" ... "@STATE@").
inline constexpr int kPreviewCodeCount = 63;
extern const std::array<std::string_view, kPreviewCodeCount> PreviewCodeNames;
// The sample of PreviewCodeNames[index]: fixed texts of the right kind, today's date and time, the
// BBS's name, sysop, version and telephone number from board().Config, TVNODEID for @NODE@, and
// the preview conference for @CONF@ and @CONFOP@. Empty for the codes that show nothing (@PAUSE@,
// @STOP@, @NOSTOP@, @NOPAUSE@) and for an index out of range.
std::string PreviewSample(int index);

// The conference that @CONF@ and @CONFOP@ show: the questionnaire editor sets it to the
// conference it read last.
struct PreviewConference {
    std::string name;
    std::string confOp;
};
PreviewConference& previewConference();

// The output for the "@" at text[pos], with `pos` moved to where the scan goes on:
//  - when the next "@" stands three or more places further on, the code runs to it: a colour code
//    (four characters) gives its ANSI sequence, a longer code its sample value; a code that gives
//    nothing (unknown, a bad digit, no sample) comes out as it stands;
//  - otherwise the "@" alone, and the scan goes on at the next character.
std::string ExpandAtCode(std::string_view text, size_t& pos);

// Draws the live preview of `text` on row `top` from column `left`: the row is cleared over
// right - left columns in 07h, the text gets the default colour code "@0E@" in front, is trimmed
// (codes 0 to 32 at both ends) and expanded code by code into the emulator until the visible
// characters would reach the last column. Nothing happens when the text is the one drawn last.
// The clip window, cursor and attribute are put back afterwards.
void RenderPromptPreview(int left, int top, int right, int bottom, std::string_view text);
// Forgets the text drawn last, so that the next preview draws again (a screen that opens).
void ForgetPromptPreview();

// Writes one line of display text for the test run into the clip window as it is: reset, the
// default colour, the expanded text without a length limit, reset, CR LF.
void ShowPromptSample(std::string_view text);

// `s` without the characters 0 to 32 at both ends.
std::string TrimControls(std::string_view s);

}  // namespace tv::toolui
