#include "chat/session_door.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "chat/chatloop.h"
#include "chat/events.h"
#include "chat/session.h"
#include "common/nodeinfo.h"
#include "common/ticktimer.h"
#include "door/input.h"
#include "door/macros.h"
#include "door/prompts.h"
#include "door/session.h"
#include "door/statusline.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/serial/machine.h"

namespace tv::chat {

namespace {

constexpr int32_t kTickMs = 55;
constexpr size_t kMaxPromptText = 255;  // as a prompt's text with its values is cut
// The longest sleep of the idle chat: with the sysop's screen and keyboard on this terminal his keys
// are looked at this often; a node without one only has its poll and its session checks to keep
// (a poll of up to twice the sample's 18 ticks is then one sleep).
constexpr int32_t kLongestIdleMs = 250;
constexpr int32_t kLongestHeadlessMs = 2000;

int32_t TicksToMs(int32_t ticks) { return int32_t(int64_t(ticks) * kMsPerDay / kTicksPerDay); }

// Sleeps until the tick after `due` runs out has begun, `longest` at most, so that one wake finds
// it run out; on a port the caller's line ends the sleep at once.
void SleepToward(const TickTimerRec& due, int32_t longest) {
    const int32_t ticks = TimerRemainingTicks(due) + 1;
    const int32_t ms = std::min<int32_t>(TicksToMs(ticks) + 1, longest);
    if (door::session().comm.port) serial::machine().Wait(ms);
    else clock().SleepMs(std::min(ms, kTickMs));
}

// While it lasts, the caller counts as one whose terminal knows no cursor moves.
class PlainTyping {
public:
    PlainTyping() : s_(door::session()), ansi_(s_.comm.ansiDetected), type_(s_.terminalType) {
        s_.comm.ansiDetected = false;
        if (s_.terminalType == 4) s_.terminalType = 0;
    }
    ~PlainTyping() {
        s_.comm.ansiDetected = ansi_;
        s_.terminalType = type_;
    }
    PlainTyping(const PlainTyping&) = delete;
    PlainTyping& operator=(const PlainTyping&) = delete;

private:
    door::DoorSession& s_;
    bool ansi_;
    uint8_t type_;
};

}  // namespace

std::string SessionChatDoor::PromptText(uint16_t number) {
    // The sub values are the names and texts of callers. They are put in after the prompt's own
    // codes are expanded, as values, so that none makes a code with the prompt's text beside it
    // ("@0B@@SUB1@@07@: " with the name "Bob@CLS" would clear the screen at each of his lines).
    door::DoorSession& s = door::session();
    constexpr size_t kSubs = std::extent_v<decltype(door::DoorSession::sub)>;
    std::string values[kSubs];
    for (size_t k = 0; k < kSubs; ++k) {
        values[k].swap(s.sub[k]);
        s.sub[k] = {'\0', char(1 + k)};  // a mark no prompt text holds
    }
    const std::string expanded =
        door::ExpandDisplayCodes(door::LoadPrompt(int16_t(number)), true, false, door::MacroValue);
    for (size_t k = 0; k < kSubs; ++k) s.sub[k].swap(values[k]);
    std::vector<TextPiece> pieces{{std::string(), false}};
    for (size_t i = 0; i < expanded.size(); ++i) {
        if (expanded[i] != '\0') {
            pieces.back().text += expanded[i];
            continue;
        }
        // A mark; one the expansion's cut at 255 characters left half is dropped.
        const size_t k = i + 1 < expanded.size() ? size_t(uint8_t(expanded[++i])) - 1 : kSubs;
        if (k >= kSubs) continue;
        pieces.push_back({s.sub[k], true});
        pieces.push_back({std::string(), false});
    }
    std::string text = JoinedApart(pieces);
    if (text.size() > kMaxPromptText) text.resize(kMaxPromptText);
    return text;
}

void SessionChatDoor::SetMacroValues(bool on) {
    door::DoorSession& s = door::session();
    if (!on && !valuesOff_) {
        savedValues_ = s.codeValue;
        s.codeValue = nullptr;  // a named code then shows nothing; colour codes still act
        valuesOff_ = true;
    } else if (on && valuesOff_) {
        s.codeValue = savedValues_;
        valuesOff_ = false;
    }
}

bool SessionChatDoor::Online() {
    if (door::session().comm.port) serial::machine().Wait(0);
    return DoorChatLink::Online();
}

bool SessionChatDoor::ReadLine(std::string& line, uint8_t maxLength) {
    PlainTyping plain;
    line.clear();
    return door::EditLine({}, std::string(maxLength, 'X'), kChatInputMode, {}, line, maxLength) == door::kWaitKey;
}

bool SessionChatDoor::TypeAheadWaiting() { return !door::TypeAheadEmpty(); }
std::string SessionChatDoor::PopTypeAhead() { return door::PopTypeAhead(); }

// The idle chat sleeps until its next poll is due, a tick at most without a port; the caller's
// line wakes it at once when he types, or when he hangs up.
void SessionChatDoor::IdleSlice() {
    SleepToward(chat().pollTimer, screen().HasTerminal() ? kLongestIdleMs : kLongestHeadlessMs);
}

void SessionChatDoor::IdleUntil(const TickTimerRec& due) { SleepToward(due, kTickMs); }

// Where pages for a node are kept, and how they are shown, is the BBS's own business: the chat
// sees none.
uint16_t SessionChatDoor::PagesWaiting() { return 0; }

// The sysop is paged by the node's flag, which his status line and node monitor show.
void SessionChatDoor::SysopPage() { door::SetNodeFlags(kNodePagingSysop); }

void SessionChatDoor::EndProgram() {
    if (shutDown) shutDown();
    rt::Halt(1);
}

SessionChatDoor& sessionChatDoor() {
    static SessionChatDoor door;
    return door;
}

}  // namespace tv::chat
