/*
 * Turns prompt text with colour codes and @-codes into ANSI output on the local screen, as a
 * one-row preview cut to its width or as a whole line. Both run through WritePieces, which walks
 * the text, lets ExpandAtCode replace what starts with an at-sign and hands the pieces to
 * AnsiWrite. RenderPromptPreview and ForgetPromptPreview share a record of the text drawn last, so
 * an unchanged prompt is not drawn again.
 */
#include "toolui/promptpreview.h"

#include <cstdlib>

#include "common/config.h"
#include "door/displaycodes.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/dates.h"
#include "platform/kit/fastwrite.h"
#include "toolui/ansiwrite.h"

namespace tv::toolui {

// The position is the key: kFixed and the case numbers in PreviewSample use the same index, so all
// three must change together. For example, @PHONE@ is entry 22, which is nullptr in kFixed and
// case 22 in the switch.
const std::array<std::string_view, kPreviewCodeCount> PreviewCodeNames = {
    "@TIME@",    "@DATE@",     "@NODE@",    "@BBS@",      "@PAUSE@",   "@SYSOP@",    "@CALLS@",   "@VER@",
    "@LASTCALL@", "@BDATE@",   "@CPU@",     "@LEFT@",     "@FROM@",    "@UPK@",      "@DOWNK@",   "@UPS@",
    "@DOWNS@",   "@USER@",     "@MEMO@",    "@SEC@",      "@LASTNEW@", "@SINCE@",    "@PHONE@",   "@FIRST@",
    "@BELL@",    "@SUB@",      "@MLEVEL@",  "@TIMEON@",   "@EXDATE@",  "@CLS@",      "@STOP@",    "@NOSTOP@",
    "@CONF@",    "@MEMO1@",    "@MEMO2@",   "@PREVON@",   "@TCALLS@",  "@TMSG@",     "@TUSER@",   "@TFILE@",
    "@MAXDL@",   "@MAXDK@",    "@LASTON@",  "@NOPAUSE@",  "@ADDR1@",   "@ADDR2@",    "@ALIAS@",   "@ZIP@",
    "@ACCBAL@",  "@NETBAL@",   "@CONFOP@",  "@DATA@",     "@COMPANY@", "@BAUD@",     "@DLKLIMIT@", "@DAYBYTES@",
    "@PROTOCOL@", "@EXPDAYS@", "@MAXRATIO@", "@KBLEFT@",  "@MSGSLEFT@", "@CITY@",    "@STATE@",
};

namespace {

constexpr const char* kTimePicture = "hh:mm:ss te";
constexpr const char* kDatePicture = "mm/dd/yy";

// The fixed samples, in table order; nullptr for the ones worked out when asked.
constexpr const char* kFixed[kPreviewCodeCount] = {
    nullptr, nullptr, nullptr, nullptr, "", nullptr, "1", nullptr,                                // TIME..VER
    nullptr, "08/13/66", "IBM PC", "999", "Lakeside", "999999", "999999", "3083",                 // LASTCALL..UPS
    "84930", "Alder Doe", "01/06/93", "Master", "01/06/93", "08/27/83", nullptr, "Alder",         // DOWNS..FIRST
    "\x07", "@SUB@", "1", "45", "01/01/99", "@CLS@", "", "",                                      // BELL..NOSTOP
    nullptr, "Memo1", "Memo2", "Chris Tanner", "2893", "5839", "26429", "3241",                  // CONF..TFILE
    "999", "4096", "01/05/93", "", "12 Main Street", "P.O. Box 100", "Mr. Alias", "12345",       // MAXDL..ZIP
    "0", "0", nullptr, "555-555-0100", "Sample Company, Inc.", "16800", "8192", "2048",          // ACCBAL..DAYBYTES
    "Zmodem", "99", "0", "2932", "37293", "Lakeside", "ST",                                       // PROTOCOL..STATE
};

std::string text_;       // what the live preview drew last
// Kept apart from text_ because an empty prompt equals an empty text_, and its first preview would
// otherwise be skipped.
bool drawn_ = false;

// Writes the expanded text piece by piece; with a limit, stops before the visible characters
// reach it.
void WritePieces(std::string_view text, int limit) {
    // The default colour goes in front before the trim, so the string starts with an at-sign and
    // the text's own leading blanks survive.
    std::string s = TrimControls(std::string("@0E@") + std::string(text));
    // Starts at 1, so at most limit - 2 characters are written. For columns 4 to 79 the limit is
    // 77: 75 characters pass, filling columns 4 to 78.
    int visible = 1;
    for (size_t i = 0; i < s.size();) {
        std::string piece;
        if (s[i] == '@') {
            piece = ExpandAtCode(s, i);
        } else {
            piece = s[i];
            ++i;
        }
        // Colour sequences take no room on the row. A piece that would reach the limit is dropped
        // whole, and the rest of the text with it.
        if (piece[0] != '\x1b') {
            visible += int(piece.size());
            if (limit > 0 && visible >= limit) return;
        }
        AnsiWrite(piece);
    }
}

}  // namespace

std::string TrimControls(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && uint8_t(s[b]) <= 32) ++b;
    while (e > b && uint8_t(s[e - 1]) <= 32) --e;
    return std::string(s.substr(b, e - b));
}

std::string ColorCodeToAnsi(std::string_view code) {
    if (code.size() != 4 || code[0] != '@' || code[3] != '@' || !door::IsHexDigit(uint8_t(code[1]), true) ||
        !door::IsHexDigit(uint8_t(code[2]), true))
        return {};
    // For @9C@, b is 9 and f is 12: bright colour 4 on blinking colour 1. kColorMap turns these
    // into the ANSI digits 1 and 4, which gives ESC[0;1;31;5;44m.
    int b = door::HexValue(uint8_t(code[1])), f = door::HexValue(uint8_t(code[2]));
    std::string out = "\x1b[0;";
    out += f < 8 ? "0;" : "1;";
    out += char('3');
    out += char('0' + door::kColorMap[f % 8]);
    out += ';';
    if (b >= 8) out += "5;";
    out += char('4');
    out += char('0' + door::kColorMap[b % 8]);
    out += 'm';
    return out;
}

PreviewConference& previewConference() {
    static PreviewConference c;
    return c;
}

std::string PreviewSample(int index) {
    if (index < 0 || index >= kPreviewCodeCount) return {};
    // An empty string in kFixed is not nullptr and returns here; only the nullptr entries reach
    // the switch.
    if (kFixed[index]) return kFixed[index];
    const BoardConfigRec& cfg = board().Config;
    switch (index) {
    case 0: return kit::FormatNow(kTimePicture);
    case 1: return kit::FormatNow(kDatePicture);
    case 2: {
        const char* id = std::getenv("TVNODEID");
        return id ? id : "";
    }
    case 3: return cfg.BbsName.str();
    case 5: return cfg.SysopName.str();
    case 7: return cfg.Version.str();
    case 8: return kit::FormatNow(kDatePicture) + " " + kit::FormatNow(kTimePicture);
    case 22: return cfg.BbsPhone.str();
    case 32: return previewConference().name;
    case 50: return previewConference().confOp;
    }
    return {};
}

std::string ExpandAtCode(std::string_view text, size_t& pos) {
    size_t close = text.find('@', pos + 1);
    // In @X@USER@ the second at-sign is only 2 places on, so the first comes out alone and the
    // scan later meets @USER@ as a code of its own.
    if (close == std::string_view::npos || close - pos < 3) {
        ++pos;
        return "@";
    }
    std::string code(text.substr(pos, close - pos + 1));
    // The scan goes on behind the code, so a sample that looks like a code itself, such as @SUB@,
    // is not expanded again.
    pos = close + 1;
    std::string value;
    if (code.size() == 4) {
        value = ColorCodeToAnsi(code);
    } else {
        for (int i = 0; i < kPreviewCodeCount; ++i)
            if (PreviewCodeNames[size_t(i)] == code) value = PreviewSample(i);
    }
    return value.empty() ? code : value;
}

void RenderPromptPreview(int left, int top, int right, int bottom, std::string_view text) {
    if (drawn_ && text == text_) return;
    text_ = text;
    drawn_ = true;
    kit::CrtWindow& w = kit::crt();
    int x1 = w.X1(), y1 = w.Y1(), x2 = w.X2(), y2 = w.Y2();
    int curX = screen().WhereX(), curY = screen().WhereY();
    uint8_t attr = w.TextAttr;
    kit::HideMouse();
    w.Set(left, top, right, bottom);
    kit::FastFill(right - left, ' ', top, left, 0x07);
    AnsiDropSequence();  // the last text may have ended inside a sequence being typed
    AnsiWrite("\x1b[0m");
    WritePieces(text, right - left + 2);
    kit::ShowMouse();
    w.Set(x1, y1, x2, y2);
    screen().GotoXY(curX, curY);
    w.TextAttr = attr;
}

void ForgetPromptPreview() {
    drawn_ = false;
    text_.clear();
}

void ShowPromptSample(std::string_view text) {
    kit::HideMouse();
    AnsiWrite("\x1b[0m");
    // A limit of 0 turns the width test off.
    WritePieces(text, 0);
    AnsiWrite("\x1b[0m\n\r");
    kit::ShowMouse();
}

}  // namespace tv::toolui
