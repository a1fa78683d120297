// Display text: the one format of every text the BBS shows a caller (prompts, display files, chat
// lines). Plain characters are mixed with
//   colour codes        "@1F@": at-sign, two hexadecimal digits (background and blink first, then
//                       foreground and bright), at-sign;
//   named codes         "@USER@": a name of DisplayCodeTable between at-signs, replaced by its
//                       value or performing its action;
//   node status codes   "@NODE3@": the state of another node;
//   hot-spot fields     a marker (^R, ^S or ^T), a digit n, n hidden characters (what a RIP
//                       terminal's mouse field sends), the visible label, the marker again;
//   conditional lines   "@IFSEC=" profile "@" ... "@ELSE@" ... "@ENDIF@" (FilterIfSec);
//   display-file prompts a prompt text "<<NAME" that shows display file NAME instead.
// The tables and routines here convert, strip, expand and measure that format. The door's output
// interpreter (localscreen.h) and the sysop tools build on them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tv::door {

// PC colour number (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey) to ANSI
// colour digit.
inline constexpr uint8_t kColorMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Bits of a text attribute.
inline constexpr uint8_t kAttrBright = 0x08;
inline constexpr uint8_t kAttrBlink = 0x80;
// A last attribute that nobody knows: the next ColorToAnsi starts with a reset.
inline constexpr uint8_t kUnknownAttr = 0xFF;

// The codes in DisplayCodeTable order; YNDEF, the 87th, only the door's output interpreter knows.
enum class DisplayCode : int {
    ACCBAL, ADDR1, ADDR2, ALIAS, BAUD, BBS, BDATE, BELL, CALLS, CITY, CLS, COMPANY, CONF, CONFOP,
    CPU, DATA, DATE, DAYBYTES, DLKLIMIT, DOWNK, DOWNS, EXDATE, EXPDAYS, FIRST, LAST, FROM, KBLEFT,
    LASTCALL, LASTNEW, LASTON, LEFT, MAXDK, MAXDL, MAXRATIO, MEMO, MEMO1, MEMO2, MSGSLEFT, NETBAL,
    NODE, NOPAUSE, NOSTOP, PAUSE, PHONE, PREVON, PROTOCOL, SEC, SINCE, STATE, STOP, SYSOP, TCALLS,
    TFILE, TIME, TIMEON, TMSG, TUSER, UPK, UPS, USER, VER, ZIP, SUB1, SUB2, SUB3, SUB4, SUB5, SUB6,
    SUB7, SUB8, SUB9, SUB10, ID, ENTER, LOGOFF, XX, NOPREV, CONNECT, MODEM, USERID, INCHAT, NOCODE,
    MEMO3, MEMO4, MEMO5, CALLID, YNDEF,
};
inline constexpr int kDisplayCodeCount = 86;  // DisplayCodeTable proper
inline constexpr int kYnDefCode = 86;
inline constexpr int kNodeStatusCode = -1;    // the code number of "@NODEn@" for a value source

// DisplayCodeTable: the 86 names, the code number being the position from 0.
extern const std::array<std::string_view, kDisplayCodeCount> DisplayCodeTable;
// The name of code 0..86 (86 is YNDEF); empty for any other number.
std::string_view DisplayCodeName(int code);
// DisplayCodeList: every name followed by "@" ("ACCBAL@ADDR1@...CALLID@"), with "YNDEF@" at the
// end when asked for (the door's interpreter; the display-file editor's list has 86 names).
std::string DisplayCodeList(bool withYnDef);
// The number of the code named `name` (exact, case-sensitive), or -1. YNDEF only when asked.
int FindDisplayCode(std::string_view name, bool withYnDef);

// What the door output does with codes.
enum class CodeMode : uint8_t {
    Active = 0,    // colour and named codes act
    NoColors = 1,  // colour codes are removed without effect, named codes still expand (echo of
                   // typed text)
    None = 2,      // no codes: "@" is an ordinary character ("@NOCODE@")
};

// Hot-spot field markers ^R, ^S and ^T.
inline constexpr uint8_t kHotSpotCr = 18;       // ^R: the field's text ends with a carriage return
inline constexpr uint8_t kHotSpotPlain = 19;    // ^S: never
inline constexpr uint8_t kHotSpotSession = 20;  // ^T: as the session says
constexpr bool IsHotSpotMarker(uint8_t c) { return c >= kHotSpotCr && c <= kHotSpotSession; }

constexpr bool IsHexDigit(uint8_t c, bool upperOnly) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (!upperOnly && c >= 'a' && c <= 'f');
}
constexpr uint8_t HexValue(uint8_t c) {
    return c <= '9' ? uint8_t(c - '0') : c <= 'F' ? uint8_t(c - 'A' + 10) : uint8_t(c - 'a' + 10);
}

// The colour code of an attribute: "@" + two upper-case hexadecimal digits + "@".
std::string ColorCodeText(uint8_t attr);

// The text at the end of `text` that an "@" written after it would close into a code: "@" and two
// hexadecimal digits (either case), "@" and a name of the door's list ("@BBS", "@CLS", "@YNDEF")
// or "@NODE" and one to three digits. Its length, 0 when there is none. Whoever writes a code
// behind text of display text ("sysop@BBS" and then "@07@") keeps the two apart with it.
size_t CodeStartAtEnd(std::string_view text);
// `text` with `code` (the colour code of the text's own colour) put after the "@" of such a start
// at its end, so that a code written next leaves the text as it is shown; `text` itself otherwise.
std::string KeptApartFromNextCode(std::string text, std::string_view code);

// The shortest ANSI select-graphic-rendition sequence that takes the caller's terminal from
// attribute `last` to `attr` (at most 15 characters); empty when nothing changes. A `last` of
// kUnknownAttr starts with a reset. `last` becomes `attr`.
std::string ColorToAnsi(uint8_t attr, uint8_t& last);
// The complete sequence: ESC[0; then 1; when bright, 5; when blinking, then 4b;3fm.
std::string FullColorToAnsi(uint8_t attr);

// S without its named codes (the 86 of DisplayCodeTable) and colour codes (upper-case digits).
// Deletion goes on until nothing changes, so that no code can be built from the pieces of others
// ("@CL@1F@S@" gives ""). Node status codes, conditional lines and hot-spot markers stay.
std::string StripDisplayCodes(std::string_view s);

// The value of a display code for its text: `code` 0..86 or kNodeStatusCode (then `node` is the
// node number); with `actions` the action codes (@CLS@, @ENTER@ ...) act. The door's source is
// MacroValue; the sysop tools give sample values.
using CodeValueSource = std::function<std::string(int code, int node, bool actions)>;
// The state line of a node for ExpandDisplayCodes' second pass.
using NodeLineSource = std::function<std::string(int node)>;

// S with its codes replaced, in one pass from left to right, at most 255 characters:
//  - a colour code (either case of hexadecimal digits) becomes ColorToAnsi of it, or nothing with
//    `dropColors`; with `keepColorCodes` colour codes are not recognised at all;
//  - a name of DisplayCodeTable becomes values(code, 0, false) (actions never act);
//  - "@" + two decimal digits + "@" that is not a colour stays as it is;
//  - any other "@" is an ordinary character, so a code may begin at the closing "@" of an unknown
//    name;
// then "@NODE" + digits + "@" becomes nodeLine(n) (NodeStatusLine when none is given); a node
// number outside 0 to 250 becomes nothing.
std::string ExpandDisplayCodes(std::string_view s, bool keepColorCodes, bool dropColors,
                               const CodeValueSource& values, const NodeLineSource& nodeLine = {});

// The number of characters of S that a caller sees: text between two at-signs is not counted (an
// unclosed at-sign hides the rest), nor the markers, the digit and the hidden characters of
// hot-spot fields. At most 255.
uint8_t VisibleLength(std::string_view s);

// The state of a node in fixed English words, from its record in NODEINFO.DAT read without a
// lock: "Waiting for calls." (up), "Not available." (down), name + " from " + location (logged
// in), empty for any other state, a node outside 0 to 250 or a record that cannot be read.
std::string NodeStatusLine(int node);

// Conditional lines of one display file.
struct IfSecState {
    bool inside = false;     // within an "@IFSEC=" block
    bool elseSeen = false;
    std::string profile;     // the block's profile name (at most 10 characters)
};
// True when `line` is shown to a caller of security profile `profile`. A line beginning "@IFSEC="
// with an "@" at position 8 to 18 (from 1) opens a block for the name before it; "@ELSE@" and
// "@ENDIF@" switch and close it; none of those lines is shown (nor an "@IFSEC=" line whose name is
// not closed). Inside a block a line shows when the profile equals the name (before "@ELSE@") or
// differs from it (after). Blocks do not nest: an "@IFSEC=" inside one is an ordinary line.
bool FilterIfSec(IfSecState& state, std::string_view line, std::string_view profile);

}  // namespace tv::door
