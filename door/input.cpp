/*
 * Collects keys from the caller's line and the sysop's keyboard and turns them into answers.
 * PollKey merges both sources, Wait repeats it while watching carrier, session time and time-outs,
 * and EditLine feeds the keys to a FieldEditor that keeps the text and the caller's screen in
 * step. The question routines take a word from the type-ahead stack first and open an editor only
 * when it is empty. Pushed-back keys, the stack and the session timer live in the session's
 * InputState, so they carry over from one question to the next.
 */
#include "door/input.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "common/config.h"
#include "door/output.h"
#include "door/prompts.h"
#include "door/sessioncheck.h"
#include "door/sysopkeys.h"
#include "door/session.h"
#include "door/sessiontime.h"
#include "platform/clock.h"
#include "platform/country.h"
#include "platform/screen.h"

namespace tv::door {

namespace {

constexpr int32_t kUserHotKeys = 0x0004;
constexpr uint16_t kConfHighChars = 0x0002;
constexpr int32_t kSessionCheckSecs = 10;
constexpr int32_t kEscapeWaitSecs = 4;
constexpr int32_t kRipCrTicks = 2;
constexpr size_t kTypeAheadWords = 10, kTypeAheadChars = 10;
constexpr std::string_view kSeparators = " ,.:;|";
constexpr int kCommandWidth = 20;
// A wait without time-out on a test's clock that sees nothing for this long has nothing to wait for.
constexpr int64_t kIdleLimitMs = 3600 * 1000;

// Bytes from 128 up are not control characters; Type decides separately whether the conference
// allows them.
bool IsControl(uint8_t c) { return c < 32 || c == 127; }

// Nothing can ever answer a wait: a test ran out of scripted keys.
void NoInputLeft() {
    std::fputs("door: a wait for the caller's input has nothing left to come\n", stderr);
    std::abort();
}

void SessionCheckDue() {
    InputState& in = session().input;
    // More than ten seconds left does not fit a timer started for ten, as when the clock was set
    // back. The check then runs at once instead of waiting the excess out.
    if (in.sessionTimerRunning && !TimerExpired(in.sessionTimer) && TimerRemainingSecs(in.sessionTimer) <= kSessionCheckSecs)
        return;
    CheckSession();
    WarnLastMinute();
    StartTimerSecs(in.sessionTimer, kSessionCheckSecs);
    in.sessionTimerRunning = true;
}

// The wait of WaitKey and its two variants; `seconds` < 0 waits without a time-out.
int Wait(uint8_t& key, int32_t seconds, bool bells) {
    DoorSession& s = session();
    RedrawLocalScreen();  // the sysop sees what the caller is asked
    SessionCheckDue();
    TickTimerRec timeout{};
    if (seconds >= 0) StartTimerSecs(timeout, seconds);
    bool firstBell = false, secondBell = false;
    const int64_t idleSince = clock().LocalMs();
    for (;;) {
        if (!s.io.Online()) return kWaitGone;
        const int r = PollKey(key);
        if (r == kPollKey) return kWaitKey;
        if (r == kPollSysopEnd) return kWaitSysopEnd;
        if (seconds >= 0) {
            if (TimerExpired(timeout)) return kWaitTimeout;
            const int32_t left = TimerRemainingSecs(timeout);
            // The bells use ranges, not exact seconds, because a round may skip a second. One ring
            // comes at 10 to 6 seconds left and two at 5 to 1, each once. A jump from 11 to 4
            // gives just the double ring.
            if (bells && left <= 10 && left >= 6 && !firstBell) {
                firstBell = true;
                RingBell();
            } else if (bells && left <= 5 && left >= 1 && !secondBell) {
                secondBell = firstBell = true;
                RingBell();
                RingBell();
            }
        } else if (clock().Virtual() && !keyboard().CanDeliver() && clock().LocalMs() - idleSince > kIdleLimitMs) {
            NoInputLeft();
            return kWaitGone;
        }
        IdleSlice();
        // Repeated each round, so the session limits are still watched while the caller types
        // nothing.
        SessionCheckDue();
    }
}

char YesLetter() {
    // A zero byte in the language record means no letter is set, and 'Y' stands in. The result is
    // upper case, which Accepts and AskCallerYesNo rely on.
    const char c = session().language.YesChar;
    return c ? char(tv::dos::AsciiUpper(uint8_t(c))) : 'Y';
}
char NoLetter() {
    const char c = session().language.NoChar;
    return c ? char(tv::dos::AsciiUpper(uint8_t(c))) : 'N';
}

// These letters mark places to type in a template; any other character is a literal that is shown
// and skipped. In "(999) 999" the slots are positions 1, 2, 3, 6, 7 and 8.
bool IsSlot(char t) { return t == 'X' || t == '9' || t == 'Y' || t == 'R' || t == 'E'; }

// Removes blanks only, and a text of nothing but blanks becomes empty.
std::string Trim(std::string_view s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return {};
    return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(tv::dos::AsciiUpper(uint8_t(c)));
    return s;
}

// The line editor's field and its picture on the caller's screen.
class FieldEditor {
public:
    // `allowed` is kept as a view, so its characters must outlive the editor. `initial` is the
    // default answer and counts slot characters only, without the literals.
    FieldEditor(std::string_view tmpl, uint16_t flags, std::string_view allowed, const std::string& initial)
        : flags_(flags), allowed_(allowed), ansi_(session().AnsiCaller()) {
        tmpl_ = std::string(tmpl);
        for (size_t i = 0; i < tmpl_.size(); ++i)
            if (IsSlot(tmpl_[i])) slots_.push_back(int(i));
        if (initial.size() > slots_.size()) {
            // a default longer than the field is taken whole
            const char kind = slots_.empty() ? 'X' : tmpl_[size_t(slots_[0])];
            // The new template repeats the kind of the first slot and drops the literals: "99"
            // with the default "1234" becomes "9999".
            tmpl_.assign(initial.size(), kind);
            slots_.clear();
            for (size_t i = 0; i < tmpl_.size(); ++i) slots_.push_back(int(i));
        }
        text_ = initial;
        // Without ANSI the cursor cannot move into the default, so the first key replaces it as a
        // whole.
        if (!ansi_) flags_ |= kEditClearFirst;
        fresh_ = flags_ & kEditClearFirst;
        // Without ANSI editing happens at the end of the text. A one-slot field keeps its cursor
        // at 0, where the next key replaces the character.
        if (!ansi_) cursor_ = int(text_.size());
        else if (slots_.size() == 1) cursor_ = 0;
        else if (flags_ & kEditCursorEnd) cursor_ = int(std::min(text_.size(), slots_.size()));
    }

    int Slots() const { return int(slots_.size()); }
    int Width() const { return int(tmpl_.size()); }
    bool Ansi() const { return ansi_; }

    // Draws the field where the caller's cursor stands and puts the cursor on its slot.
    void DrawInitial() {
        if (ansi_) {
            // The whole width is drawn, with empty slots as blanks. Without ANSI the output stops
            // behind the text, since nothing could bring the cursor back.
            WriteFrom(0, Width());
        } else {
            WriteUpTo(int(text_.size()));
        }
    }
    // The caller's cursor onto the editing position (after a frame or anything else written).
    void PlaceCursor() {
        if (ansi_) MoveTo(Pos(cursor_));
    }
    // Something else was written where the caller's cursor stood (a time warning on lines of its
    // own): the field is drawn again from where the cursor is now, so that what he sees is what
    // he edits.
    void DrawAgain() {
        // Position 0 is now wherever the caller's cursor stands, which is what all later relative
        // moves count from.
        shown_ = 0;
        DrawInitial();
        PlaceCursor();
    }
    // For text written behind the field by someone else: the editor must learn where the cursor
    // ended up before it moves it again.
    void SetShownPos(int p) { shown_ = p; }
    // Behind the rest of the field.
    void MoveBehind() {
        if (ansi_) MoveTo(Width());
    }

    // A character typed; true when the input ends (single key).
    bool Type(uint8_t ch) {
        const bool high = ch >= 128;
        // Tested before ClearIfFresh, so a refused high character leaves an untouched default in
        // place.
        if (high && !(session().conference.Flags & kConfHighChars)) return false;
        ClearIfFresh();
        if (Slots() == 0) return false;
        const bool one = Slots() == 1;
        const int at = one ? 0 : cursor_;
        if (flags_ & kEditAnySlot) ch = uint8_t(tv::dos::AsciiUpper(ch));
        if (at >= Slots()) return false;  // the field is full
        if (!Accepts(at, ch)) {
            // Lower case gets a second try in upper case, so 'y' is taken as 'Y' by a slot that
            // accepts only the capital.
            const uint8_t up = uint8_t(tv::dos::AsciiUpper(ch));
            if (up == ch || !Accepts(at, up)) return false;
            ch = up;
        }
        const int from = at;
        if (insert_ && ansi_ && !one && at < int(text_.size())) {
            // Inserting shifts the rest to the right, so a full field refuses it and loses no last
            // character.
            if (int(text_.size()) >= Slots()) return false;
            text_.insert(text_.begin() + at, char(ch));
        } else if (at < int(text_.size())) {
            text_[size_t(at)] = char(ch);
        } else {
            text_.push_back(char(ch));
        }
        if (!one) cursor_ = at + 1;
        Refresh(from);
        // A blank does not end a single-key field; it is stored and the wait goes on.
        return (flags_ & kEditSingleKey) && ch != ' ';
    }

    void Backspace() {
        // On an untouched default this removes the whole text, and the code below then finds
        // nothing more to delete.
        ClearIfFresh();
        // The cursor of a one-slot field stays at 0, so the test for a character before it would
        // never succeed; the slot is emptied directly.
        if (ansi_ && Slots() == 1) {
            if (text_.empty()) return;
            text_.clear();
            Refresh(0);
            return;
        }
        if (cursor_ == 0) return;
        text_.erase(size_t(cursor_ - 1), 1);
        --cursor_;
        Refresh(cursor_);
    }
    void DeleteHere() {
        if (!ansi_ || cursor_ >= int(text_.size())) {
            Backspace();  // nothing under the cursor: the key a terminal sends for backspace
            return;
        }
        fresh_ = false;
        text_.erase(size_t(cursor_), 1);
        Refresh(cursor_);
    }
    void ClearField() {
        if (!ansi_) return;
        fresh_ = false;
        text_.clear();
        cursor_ = 0;
        Refresh(0);
    }
    void ToggleInsert() { insert_ = !insert_; }
    enum Move { kLeft, kRight, kStart, kEnd, kWordLeft, kWordRight };
    void MoveCursor(Move m) {
        // Moving the cursor shows that the caller wants to edit the default, so the next key must
        // not wipe it.
        fresh_ = false;
        if (!ansi_ || Slots() <= 1) return;
        // The cursor may stand one place behind the last character, where the next one is added,
        // but no further.
        const int end = int(std::min(text_.size(), slots_.size()));
        switch (m) {
        case kLeft: cursor_ = std::max(0, cursor_ - 1); break;
        case kRight: cursor_ = std::min(end, cursor_ + 1); break;
        case kStart: cursor_ = 0; break;
        case kEnd: cursor_ = end; break;
        // Skips blanks, then the word before them. In "ab cd" the cursor goes from 5 to 3 and then
        // to 0; kWordRight goes from 0 to 3.
        case kWordLeft:
            while (cursor_ > 0 && text_[size_t(cursor_ - 1)] == ' ') --cursor_;
            while (cursor_ > 0 && text_[size_t(cursor_ - 1)] != ' ') --cursor_;
            break;
        case kWordRight:
            while (cursor_ < end && text_[size_t(cursor_)] != ' ') ++cursor_;
            while (cursor_ < end && text_[size_t(cursor_)] == ' ') ++cursor_;
            break;
        }
        MoveTo(Pos(cursor_));
    }

    // Enter is refused by a one-slot field whose character is not allowed.
    bool EnterAllowed() const {
        if (Slots() != 1) return true;
        const uint8_t c = text_.empty() ? ' ' : uint8_t(text_[0]);
        return Accepts(0, c);
    }
    // Clears the text without redrawing, for a wait that timed out and whose field is finished.
    void Empty() { text_.clear(); }
    // The text with the literals between its slots.
    std::string Text() const {
        if (text_.empty()) return {};
        std::string out;
        // Stops at the last filled slot, so literals behind it are left out: "5551" in "(999) 999"
        // gives "(555) 1". Taking the slot before the first would be out of range, hence the
        // return for an empty text.
        const int last = slots_[std::min(text_.size(), slots_.size()) - 1];
        size_t k = 0;
        for (int i = 0; i <= last; ++i) out += IsSlotPos(i) ? text_[k++] : tmpl_[size_t(i)];
        return out;
    }
    void SetFieldAttr(uint8_t attr) {
        fieldAttr_ = attr;
        hasFieldAttr_ = true;
    }

private:
    bool IsSlotPos(int i) const { return std::binary_search(slots_.begin(), slots_.end(), i); }
    // Turns a slot number into a template position. In "(999) 999" slot 3 is position 6, and 6,
    // one past the last slot, gives 9, just behind it.
    int Pos(int k) const {
        if (slots_.empty()) return 0;
        return k < Slots() ? slots_[size_t(k)] : slots_.back() + 1;
    }
    bool Accepts(int at, uint8_t c) const {
        // kEditAnySlot overrides the slot's own kind, so digits and letters go anywhere.
        if (flags_ & kEditAnySlot) return !IsControl(c);
        switch (tmpl_[size_t(slots_[size_t(at)])]) {
        case 'X': return !IsControl(c);
        case '9': return c >= '0' && c <= '9';
        case 'Y': return c == uint8_t(YesLetter()) || c == uint8_t(NoLetter());
        case 'R': return allowed_.find(char(c)) != std::string_view::npos;
        default: return false;
        }
    }
    void ClearIfFresh() {
        if (!fresh_) return;
        fresh_ = false;
        if (text_.empty()) return;
        if (ansi_) {
            text_.clear();
            cursor_ = 0;
            Refresh(0);
        } else {
            // Must come before cursor_ and text_ are forgotten by the screen: the backspaces wipe
            // what shown_ says was written, literals included.
            EraseBackTo(0);
            text_.clear();
            cursor_ = 0;
        }
    }
    // What template position i shows.
    char Shown(int i) const {
        if (!IsSlotPos(i)) return tmpl_[size_t(i)];
        // The count of slots before position i is the index of its character in text_.
        const size_t k = size_t(std::lower_bound(slots_.begin(), slots_.end(), i) - slots_.begin());
        if (k >= text_.size()) return ' ';
        const char c = text_[k];
        // Blanks in a secret field stay blank, so the stars show where something was typed.
        return (flags_ & kEditSecret) && c != ' ' ? '*' : c;
    }
    void Raw(const std::string& s) {
        if (s.empty()) return;
        // Output in between, such as a warning, may have left another colour. The code is sent
        // only when the attribute differs, not with every key.
        if (hasFieldAttr_ && CurrentAttr() != fieldAttr_) DoorWrite(ColorCodeText(fieldAttr_));
        WriteRaw(s);
    }
    void MoveTo(int p) {
        // Moves are relative, so the field need not know the screen column where it starts. A
        // change from 9 to 6 sends ESC [ 3 D, and no change sends nothing.
        const int d = p - shown_;
        if (d > 0) Raw("\x1b[" + std::to_string(d) + "C");
        if (d < 0) Raw("\x1b[" + std::to_string(-d) + "D");
        shown_ = p;
    }
    void WriteFrom(int from, int to) {
        MoveTo(from);
        std::string s;
        for (int i = from; i < to; ++i) s += Shown(i);
        Raw(s);
        shown_ = to;
    }
    // Without ANSI: the field up to slot k (literals on the way), the cursor behind it.
    void WriteUpTo(int k) {
        const int to = Pos(k);
        if (to > shown_) {
            std::string s;
            for (int i = shown_; i < to; ++i) s += Shown(i);
            Raw(s);
            shown_ = to;
        }
    }
    void EraseBackTo(int pos) {
        // Back, blank, back for each position, which works on terminals that know no cursor codes.
        std::string s;
        for (int i = shown_; i > pos; --i) s += "\b \b";
        Raw(s);
        shown_ = std::min(shown_, pos);
    }
    // The picture after a change from slot `from` on.
    void Refresh(int from) {
        if (ansi_) {
            WriteFrom(Pos(from), Width());
            MoveTo(Pos(Slots() == 1 ? 0 : cursor_));
            return;
        }
        const int end = Pos(int(text_.size()));
        // With "99-99" and "123" the screen holds "12-3", 4 positions. After a backspace the end
        // is position 3, so one is wiped and "12-" stays. An empty text is wiped to 0, and
        // WriteUpTo then writes any leading literals again.
        if (shown_ > end) EraseBackTo(text_.empty() ? 0 : end);
        WriteUpTo(int(text_.size()));
    }

    std::string tmpl_;
    // Template positions of the slots in ascending order; the binary searches depend on that.
    std::vector<int> slots_;
    // One character for each filled slot, without literals or gaps.
    std::string text_;
    uint16_t flags_;
    std::string_view allowed_;
    bool ansi_;
    // Counts slots, whereas shown_ counts template positions; Pos converts between them.
    int cursor_ = 0;
    int shown_ = 0;  // the caller's cursor in field positions
    bool insert_ = false;
    // True while the default is untouched and the first typed key should replace it.
    bool fresh_ = false;
    uint8_t fieldAttr_ = 0;
    bool hasFieldAttr_ = false;
};

// The words of prompt 4 around a framed field.
std::pair<std::string, std::string> FrameWords() {
    // The first two words separated by blanks are the opening and closing frame, so "[ ]" gives
    // "[" and "]". With one word the closing part is empty, and with none both are.
    const std::string p = LoadPrompt(4);
    const size_t a = p.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    const size_t b = p.find(' ', a);
    if (b == std::string::npos) return {p.substr(a), {}};
    const size_t c = p.find_first_not_of(' ', b);
    if (c == std::string::npos) return {p.substr(a, b - a), {}};
    const size_t d = p.find(' ', c);
    return {p.substr(a, b - a), p.substr(c, d == std::string::npos ? std::string::npos : d - c)};
}

bool BeginsWithColor(std::string_view t) {
    // The form is @ with two hex digits and @, such as "@1F@". The length is tested first, so the
    // indexing stays inside a short text.
    return t.size() >= 4 && t[0] == '@' && t[3] == '@' && IsHexDigit(uint8_t(t[1]), false) && IsHexDigit(uint8_t(t[2]), false);
}

bool IsNumber(const std::string& t, int32_t& value) {
    if (t.empty() || t.size() > 10) return false;
    // Ten characters can reach 9999999999, which fits 64 bits but not 32, so the range is tested
    // only after the loop. `value` is left alone on failure.
    int64_t v = 0;
    size_t i = 0;
    const bool negative = t[0] == '-';
    if (negative) i = 1;
    if (i == t.size()) return false;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = int32_t(v);
    return true;
}

bool SingleKeyAnswers(uint16_t flags) {
    const DoorSession& s = session();
    // The caller's hot-key setting gives way to lineAnswers, but kAskOneKey asks for a single key
    // regardless of both.
    return ((s.user.UserFlags & kUserHotKeys) && !s.input.lineAnswers) || (flags & kAskOneKey);
}

}  // namespace

int PollKey(uint8_t& key) {
    DoorSession& s = session();
    InputState& in = s.input;
    if (in.pushedKey >= 0) {
        key = uint8_t(in.pushedKey);
        in.lastKeyLocal = in.pushedLocal;
        // The key behind moves up, so two waiting keys come out in order, each with its own local
        // flag.
        in.pushedKey = in.behindKey;
        in.pushedLocal = in.behindLocal;
        in.behindKey = -1;
        return kPollKey;
    }
    // The sysop's keyboard goes first; the caller's line is read only when no local key is
    // waiting.
    if (!keyboard().KeyPressed()) {
        if (!s.io.CharReady()) return kPollNone;
        key = s.io.ReadChar();
        // A terminal that sends CR LF for Enter, or a telnet client's CR NUL on a line without the
        // telnet filter: the byte behind the CR is no key of its own.
        const bool restOfEnter = (key == '\n' || key == 0) && in.afterCallersEnter;
        // Set anew for each byte, so just the one byte directly behind a CR is dropped: in CR LF
        // LF the second LF is a key.
        in.afterCallersEnter = key == '\r';
        if (restOfEnter) return kPollNone;
        in.lastKeyLocal = false;
        return kPollKey;
    }
    const uint16_t word = keyboard().ReadKey();
    // The character is the low byte and the scan code the high one. Cursor left arrives as 4B00h,
    // character 0 with scan code 75.
    const uint8_t ch = uint8_t(word), scan = uint8_t(word >> 8);
    if (!s.TestFlags(kSessSysopChat) && ScrollBackKey(word)) return kPollNone;
    // Without kNodeKeyboard the local typing is dropped, but the sysop keys further down are still
    // served.
    const bool localKeys = s.OwnNode().Flags & kNodeKeyboard;
    if (ch != 0) {
        if (!localKeys) return kPollNone;
        key = ch;
        in.lastKeyLocal = true;
        return kPollKey;
    }
    if (IsSysopKeyScan(scan)) {
        // Only the answer 2 ends the caller's wait; with no handler installed the key does
        // nothing.
        const int answer = s.services.sysopKey ? s.services.sysopKey(scan) : 0;
        return answer == 2 ? kPollSysopEnd : kPollNone;
    }
    if (!localKeys) return kPollNone;
    key = 0;
    in.lastKeyLocal = true;
    // An extended key is delivered as two: 0 now, and its scan code on the next call. The place is
    // free, because a waiting key would have returned at the top.
    in.pushedKey = scan;
    in.pushedLocal = true;
    return kPollKey;
}

// There are two places, so at most one key may be waiting when this is called. The key gets the
// origin of the last one read, so it should be pushed back before another is polled.
void PushBackKey(uint8_t key) {
    InputState& in = session().input;
    // a key still waiting there (the scan code after a local extended key's 0) comes after it
    in.behindKey = in.pushedKey;
    in.behindLocal = in.pushedLocal;
    in.pushedKey = key;
    in.pushedLocal = in.lastKeyLocal;
}

int WaitKey(uint8_t& key) {
    const int32_t secs = board().Config.KeyTimeoutSecs;
    // A configured time of 0 or less means no time-out, which Wait expects as a negative number.
    return Wait(key, secs > 0 ? secs : -1, true);
}

int WaitKeyNoTimeout(uint8_t& key) { return Wait(key, -1, false); }

// Negative seconds are raised to 0, since Wait would take them as an endless wait.
int WaitKeyTimed(uint8_t& key, int32_t seconds) { return Wait(key, std::max(0, seconds), false); }

// `result` brings the default in and carries the answer out. The return value is the kWait code
// that ended the editing; a time-out empties the answer, while a lost line keeps what was typed.
// Leaving the key loop by any way goes through the end of the function, which restores the paging
// switches saved here, so no early return may be added.
int EditLine(std::string_view prompt, std::string_view tmpl, uint16_t flags, std::string_view allowed,
             std::string& result, size_t maxLen) {
    DoorSession& s = session();
    const bool paging = s.paging.on, stop = s.paging.stopAllowed;
    s.paging.on = false;
    // What the caller types here is his text: a blank typed ahead while the echo wraps at the
    // screen's edge must not stop the output.
    s.paging.stopAllowed = false;
    s.outputStopped = false;
    s.ClearFlags(kSessNoKeyTyped);

    FieldEditor f(tmpl, flags, allowed, result);
    const bool ansi = f.Ansi();
    const bool colors = ansi && (flags & kEditColors) && s.user.ScreenDisplay >= 1;
    const bool framed = ansi && (flags & kEditFramed);
    // The standard prompt colour is sent only when the prompt brings no colour code of its own.
    if (colors && !BeginsWithColor(prompt)) DisplayPrompt(1);
    DoorWrite(prompt);
    std::pair<std::string, std::string> frame;
    if (framed) {
        frame = FrameWords();
        // The literal is split because "\x120" would be read as one longer hex escape.
        if (s.RipCaller()) DoorWrite("\x12" "0");
        DoorWrite(frame.first);
    }
    if (colors) {
        DisplayPrompt(2);
        // Prompt 2 has just set the field's colour, and whatever attribute it left becomes the one
        // the editor returns to.
        f.SetFieldAttr(CurrentAttr());
    }
    f.DrawInitial();
    if (framed) {
        if (colors) DisplayPrompt(1);
        DoorWrite(frame.second);
        if (s.RipCaller()) DoorWrite("\x12");
        // The cursor now stands behind the closing frame. With 20 positions and a one-character
        // frame that is 21, and PlaceCursor counts back from there.
        f.SetShownPos(f.Width() + VisibleLength(frame.second));
    }
    f.PlaceCursor();
    if (s.RipCaller()) SendRipMouseFields();

    int r = kWaitKey;
    bool typed = false, extended = false, quoted = false;
    for (;;) {
        uint8_t k = 0;
        // Compared after the wait, to notice anything that was shown meanwhile and moved the
        // caller's cursor.
        const uint32_t written = s.displayWrites;
        r = s.input.timeoutSwitch ? WaitKey(k) : WaitKeyNoTimeout(k);
        if (r == kWaitTimeout) {
            f.Empty();
            break;
        }
        if (r == kWaitSysopEnd && typed && !f.Text().empty()) {
            // The sysop's key ended the wait while the caller was typing his line: ended here, the
            // line would be lost while his screen still shows it. It goes on, drawn again behind
            // whatever the key showed.
            if (s.displayWrites != written) f.DrawAgain();
            continue;
        }
        if (r != kWaitKey) break;
        // Drawn again before the key is applied, because the editor's moves count from a cursor
        // position that no longer holds.
        if (s.displayWrites != written) f.DrawAgain();
        typed = true;
        const bool local = s.input.lastKeyLocal;
        if (extended) {
            extended = false;
            // Scan codes of the local keyboard: Home, Left, Right, End, Insert, Delete, Ctrl-Left
            // and Ctrl-Right. Others are swallowed, so that the code is not typed as a character.
            switch (k) {
            case 71: f.MoveCursor(FieldEditor::kStart); break;
            case 75: f.MoveCursor(FieldEditor::kLeft); break;
            case 77: f.MoveCursor(FieldEditor::kRight); break;
            case 79: f.MoveCursor(FieldEditor::kEnd); break;
            case 82: if (ansi) f.ToggleInsert(); break;
            case 83: if (ansi) f.DeleteHere(); break;
            case 115: f.MoveCursor(FieldEditor::kWordLeft); break;
            case 116: f.MoveCursor(FieldEditor::kWordRight); break;
            default: break;
            }
            continue;
        }
        // The second key after Ctrl-Q: Ctrl-D goes to the end and Ctrl-S to the start. Anything
        // else is dropped together with the prefix.
        if (quoted) {
            quoted = false;
            if (k == 4) f.MoveCursor(FieldEditor::kEnd);
            else if (k == 19) f.MoveCursor(FieldEditor::kStart);
            continue;
        }
        if (k == 0) {
            extended = local;  // only the sysop's keyboard sends extended keys
            continue;
        }
        if (k == 13) {
            if (f.EnterAllowed()) break;
            continue;
        }
        if (k == 27) {
            // ESC [ letter: the cursor keys of an ANSI terminal; a lone ESC is ignored
            uint8_t k2 = 0, k3 = 0;
            // The rest of a key sequence may arrive late over the line, so a few seconds are
            // allowed before ESC counts as a key by itself.
            const int r2 = WaitKeyTimed(k2, kEscapeWaitSecs);
            if (r2 == kWaitGone) {
                r = r2;
                break;
            }
            if (r2 != kWaitKey) continue;
            if (k2 == 'O') {
                // ESC O and a letter: a function key of the caller's terminal (F1 to F4), which
                // edits nothing; its letter must not be typed into the line.
                const int r3 = WaitKeyTimed(k3, kEscapeWaitSecs);
                if (r3 == kWaitGone) {
                    r = r3;
                    break;
                }
                if (r3 == kWaitKey && !tv::dos::IsAsciiLetter(k3)) PushBackKey(k3);
                continue;
            }
            if (k2 != '[') {
                // The key was no part of a sequence, so it goes back and the next round treats it
                // like any other.
                PushBackKey(k2);
                continue;
            }
            int r3 = WaitKeyTimed(k3, kEscapeWaitSecs);
            // Digits and separators before the letter (ESC [ 3 ~ for Delete, ESC [ 5 ~ for PgUp,
            // ESC [ 1 ; 5 C): the whole sequence is the one key, none of it is typed.
            bool withParameters = false;
            // In ESC [ 3 ~ the '3' is read here and '~' (7Eh) ends the loop. The sequence is then
            // swallowed without an action, as is ESC [ 1 ; 5 C.
            while (r3 == kWaitKey && k3 >= 0x20 && k3 <= 0x3F) {
                withParameters = true;
                r3 = WaitKeyTimed(k3, kEscapeWaitSecs);
            }
            if (r3 == kWaitGone) {
                r = r3;
                break;
            }
            if (r3 != kWaitKey || !ansi || withParameters) continue;
            switch (k3) {
            case 'D': f.MoveCursor(FieldEditor::kLeft); break;
            case 'C': f.MoveCursor(FieldEditor::kRight); break;
            case 'H': f.MoveCursor(FieldEditor::kStart); break;
            case 'K': f.MoveCursor(FieldEditor::kEnd); break;
            default: break;
            }
            continue;
        }
        // Control keys for terminals without cursor keys: Ctrl-D and Ctrl-S move, Ctrl-G deletes,
        // Ctrl-Y clears the field and Ctrl-V switches inserting.
        switch (k) {
        case 8: f.Backspace(); continue;
        case 4: f.MoveCursor(FieldEditor::kRight); continue;
        case 19: f.MoveCursor(FieldEditor::kLeft); continue;
        case 17: quoted = ansi; continue;
        case 7:
        case 127: f.DeleteHere(); continue;
        case 25: f.ClearField(); continue;
        case 22: if (ansi) f.ToggleInsert(); continue;
        default: break;
        }
        if (IsControl(k)) continue;  // a control byte no slot accepts
        if (f.Type(k)) break;
    }

    std::string text = f.Text();
    // Trimmed before it is cut, so leading blanks use up none of maxLen: "  abcd" with a limit of
    // 3 gives "abc", not "  a".
    if (flags & kEditTrim) text = Trim(text);
    if (text.size() > maxLen) text.resize(maxLen);
    if (flags & kEditUpper) text = Upper(text);
    result = text;
    // Tells a caller of this function that the answer is the untouched default or nothing, and not
    // something typed.
    if (!typed) s.SetFlags(kSessNoKeyTyped);

    ResetPageCounter();
    if (flags & kEditLineEnd) DoorWriteLn();
    else f.MoveBehind();
    FlushHotSpots();
    // A CR that follows the single key within a moment belongs to it and is dropped; left waiting,
    // it would answer the next question. Any other key is pushed back.
    if (s.RipCaller() && (flags & kEditSingleKey) && r == kWaitKey) {
        TickTimerRec t;
        StartTimer(t, kRipCrTicks);
        uint8_t k = 0;
        for (;;) {
            if (PollKey(k) == kPollKey) {
                if (k != 13) PushBackKey(k);
                break;
            }
            if (TimerExpired(t)) break;
            IdleSlice();
        }
    }
    if (colors) DisplayPrompt(3);
    s.paging.on = paging;
    s.paging.stopAllowed = stop;
    return r;
}

int InputLine(std::string_view prompt, int width, uint16_t flags, std::string& result, size_t maxLen) {
    std::string all;
    // Collects the 223 codes from 1 to 255 that are no control characters, so the 'R' slots accept
    // any of them.
    for (int c = 1; c < 256; ++c)
        if (!IsControl(uint8_t(c))) all += char(c);
    return InputLineSet(prompt, width, flags, all, result, maxLen);
}

int InputLineSet(std::string_view prompt, int width, uint16_t flags, std::string_view allowed, std::string& result,
                 size_t maxLen) {
    if (!TypeAheadEmpty()) {
        // A stacked word answers without showing the prompt and is reported as a key.
        result = PopTypeAhead();
        if (result.size() > maxLen) result.resize(maxLen);
        return kWaitKey;
    }
    // A width below 1 is raised to 1, so that the field has a slot to type in.
    return EditLine(prompt, std::string(size_t(std::max(1, width)), 'R'), flags, allowed, result, maxLen);
}

int InputCommandWord(std::string_view prompt, uint16_t flags, std::string& result, size_t maxLen) {
    ClearTypeAhead();
    uint16_t f = uint16_t(flags | 0x0404);
    // The frame is kept only for callers that passed kEditSingleKey. That flag itself is then
    // removed, because a command line ends with Enter and not with its first key.
    if (!(flags & kEditSingleKey)) f = uint16_t(f & ~kEditFramed);
    f = uint16_t(f & ~kEditSingleKey);
    std::string line;
    const int r = EditLine(prompt, std::string(kCommandWidth, 'X'), f, {}, line, kCommandWidth);
    // The first word is the answer and the rest waits for the next questions: "r;y n" returns "r"
    // and leaves "y" and "n".
    SetTypeAhead(line);
    result = PopTypeAhead();
    if (result.size() > maxLen) result.resize(maxLen);
    return r;
}

void AskKey(uint8_t& answer, std::string_view allowed, uint16_t flags) {
    DoorSession& s = session();
    auto ok = [&](uint8_t c) { return (flags & kAskAnyFirst) || allowed.find(char(c)) != std::string_view::npos; };
    if (!TypeAheadEmpty()) {
        const std::string w = PopTypeAhead();
        // Only the first character of a word counts. A word that does not fit throws the whole
        // stack away, and the question is asked normally.
        if (!w.empty() && ok(uint8_t(w[0]))) {
            answer = uint8_t(w[0]);
            return;
        }
        ClearTypeAhead();
    }
    if (SingleKeyAnswers(flags)) {
        std::string a(1, char(answer));
        // The default is passed in as the field's text, so Enter keeps it. The two ask flags are
        // meant for this function and are taken out before the editor sees them.
        EditLine({}, (flags & kAskAnyFirst) ? "X" : "R", uint16_t((flags & ~(kAskAnyFirst | kAskOneKey)) | kEditSingleKey),
                 allowed, a, 1);
        // Empty after a time-out, which leaves the default as the answer.
        if (!a.empty()) answer = uint8_t(a[0]);
        return;
    }
    for (;;) {
        std::string w;
        const int r = InputCommandWord({}, uint16_t(flags & ~(kAskAnyFirst | kAskOneKey)), w, 255);
        if (r != kWaitKey || w.empty()) return;  // gone, timed out or empty: the default stays
        if (ok(uint8_t(w[0]))) {
            answer = uint8_t(w[0]);
            return;
        }
        ClearTypeAhead();
        DisplayPromptLn(7);
        if (!s.io.Online()) return;
    }
}

bool InputNumber(int digits, int32_t low, int32_t high, int32_t& value) {
    DoorSession& s = session();
    for (;;) {
        std::string text;
        if (!TypeAheadEmpty()) {
            text = PopTypeAhead();
        } else if (SingleKeyAnswers(0)) {
            if (EditLine({}, std::string(size_t(std::max(1, digits)), '9'), 0x01E8, {}, text, size_t(digits)) != kWaitKey)
                return false;
        } else if (InputCommandWord({}, 0, text, size_t(digits)) != kWaitKey) {
            return false;
        }
        // An empty answer ends the question with false, and `value` keeps what it held.
        if (text.empty()) return false;
        int32_t v = 0;
        // Both limits are allowed values. With 1 to 50, "50" is taken, while "75" and "x" bring
        // the message and another round.
        if (IsNumber(text, v) && v >= low && v <= high) {
            value = v;
            return true;
        }
        // The words typed behind a refused answer go with it, whether it came from the stack or
        // was typed here: they were meant for later questions, not as tries at this one.
        ClearTypeAhead();
        DisplayPromptLn(12);
        if (!s.io.Online()) return false;
    }
}

bool InputNumberWord(int digits, uint16_t low, uint16_t high, uint16_t& value) {
    int32_t v = value;
    if (!InputNumber(digits, low, high, v)) return false;
    // The limits are 16-bit values and the number lies between them, so the cast loses nothing.
    value = uint16_t(v);
    return true;
}

bool InputNumberByte(int digits, uint8_t low, uint8_t high, uint8_t& value) {
    int32_t v = value;
    if (!InputNumber(digits, low, high, v)) return false;
    // Limits of at most 255 make this cast lossless as well.
    value = uint8_t(v);
    return true;
}

bool AskCallerYesNo(bool defaultYes) {
    DoorSession& s = session();
    const char yes = YesLetter(), no = NoLetter();
    // Set only while the question is open, and cleared right after AskKey so that it does not show
    // up in a later one.
    s.input.ynDefHint = LoadPrompt(defaultYes ? 5 : 6);
    uint8_t answer = uint8_t(defaultYes ? yes : no);
    const char set[2] = {yes, no};
    AskKey(answer, std::string_view(set, 2), 0);
    s.input.ynDefHint.clear();
    // AskKey leaves the default in `answer` on a time-out or a lost line, so `defaultYes` also
    // decides those cases.
    return tv::dos::AsciiUpper(answer) == yes;
}

void WaitForEnter() {
    // Words typed ahead are meant for the questions that follow, so the pause is skipped and the
    // stack left as it is.
    if (!TypeAheadEmpty()) return;
    DoorSession& s = session();
    const bool timeout = s.input.timeoutSwitch;
    // The pause has no key time-out. The switch is shared by the session, so its old value is put
    // back at the end.
    s.input.timeoutSwitch = false;
    DoorWriteLn();
    // The blank fills the 'X' slot, so Enter is accepted at once; another printable key except the
    // blank also ends the pause.
    std::string a = " ";
    EditLine(LoadPrompt(13), "X", kEditSingleKey, {}, a, 1);
    DoorWriteLn();
    s.input.timeoutSwitch = timeout;
}

void SetTypeAhead(std::string_view line) {
    std::vector<std::string>& stack = session().input.typeAhead;
    stack.clear();
    const std::string t = Trim(line);
    size_t at = 0;
    while (at < t.size() && stack.size() < kTypeAheadWords) {
        // Runs of separators count as one: "f;; 12,new" gives "f", "12" and "new". Words after the
        // tenth are dropped, and longer ones are cut to ten characters.
        const size_t start = t.find_first_not_of(kSeparators, at);
        if (start == std::string::npos) break;
        const size_t end = t.find_first_of(kSeparators, start);
        std::string w = t.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (w.size() > kTypeAheadChars) w.resize(kTypeAheadChars);
        stack.push_back(w);
        if (end == std::string::npos) break;
        at = end;
    }
}

bool TypeAheadEmpty() { return session().input.typeAhead.empty(); }

std::string PopTypeAhead() {
    std::vector<std::string>& stack = session().input.typeAhead;
    // An empty stack gives an empty word, so callers that must tell the two apart ask
    // TypeAheadEmpty first.
    if (stack.empty()) return {};
    std::string w = stack.front();
    stack.erase(stack.begin());
    return w;
}

void ClearTypeAhead() { session().input.typeAhead.clear(); }

}  // namespace tv::door
