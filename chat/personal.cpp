#include "chat/personal.h"

#include <cstring>

#include "chat/chatloop.h"
#include "chat/chattext.h"
#include "chat/delivery.h"
#include "chat/idle.h"
#include "chat/names.h"
#include "chat/session.h"
#include "common/config.h"
#include "common/nodeinfo.h"
#include "common/users.h"
#include "door/displaycodes.h"

namespace tv::chat {

namespace {

constexpr char kCtrlX = 24;
constexpr char kBackspace = 8;
constexpr char kEnter = 13;
constexpr uint8_t kDel = 127;
constexpr size_t kWordBuffer = 6;  // characters are added while it holds at most this many

// The keys that personal chat ignores: 1 to 6, 11, 14 to 23, 25 and 26.
bool IgnoredKey(uint8_t c) { return (c >= 1 && c <= 6) || c == 11 || (c >= 14 && c <= 23) || c == 25 || c == 26; }

bool KeptControl(uint8_t c) { return c == kBackspace || c == '\n' || c == '\r'; }

// One pass of the display-code scanner's rule: at each "@" a colour code is kept, a named code or
// a node status code is dropped, anything else is an ordinary "@". A colour code is one the
// output reads as one (upper-case digits): "@1f@" is text there, and its last "@" may begin a
// code ("@1f@CLS@").
std::string DropNamedCodes(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '@') {
            out += s[i++];
            continue;
        }
        if (i + 3 < s.size() && door::IsHexDigit(uint8_t(s[i + 1]), true) &&
            door::IsHexDigit(uint8_t(s[i + 2]), true) && s[i + 3] == '@') {
            out.append(s.substr(i, 4));
            i += 4;
            continue;
        }
        const size_t close = s.find('@', i + 1);
        if (close != std::string_view::npos) {
            const std::string_view name = s.substr(i + 1, close - i - 1);
            const bool node = name.size() > 4 && name.substr(0, 4) == "NODE" &&
                              name.find_first_not_of("0123456789", 4) == std::string_view::npos;
            if (node || door::FindDisplayCode(name, true) >= 0) {
                i = close + 1;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// The pending requests in node order, stale ones (the node's caller has another chat name now)
// cleared on the way. With `wanted` > 0, node receives the wanted-th one and its name record.
int StandingRequests(int wanted, uint16_t& node, NameRec& rec, bool list) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    int count = 0;
    for (uint16_t n = 0; n <= kMaxNode; ++n) {
        if (s.requests[n] == 0) continue;
        NameRec r;
        if (!GetName(n, r)) continue;
        if (r.ChatName.empty() || NameCrc(r.ChatName.view()) != s.requests[n]) {
            s.requests[n] = 0;
            continue;
        }
        ++count;
        if (list) {
            door.SetSub(1, std::to_string(count));
            door.SetSub(2, PadRight(r.ChatName.view(), 25));
            door.ShowPrompt(32909, false);
            if (count % 2 == 0) door.EndLine();
        }
        if (count == wanted) {
            node = n;
            rec = r;
            return count;
        }
    }
    return count;
}

// Sets the area of this node's name record; false when it cannot be read or written.
bool SetOwnArea(std::string_view areaName, uint16_t area) {
    ChatSession& s = chat();
    NameRec own;
    if (!GetName(s.ownNode, own)) return false;
    own.AreaName = areaName;
    own.AreaNumber = area;
    return PutName(s.ownNode, own);
}

std::string PrivateName(uint16_t node) { return "PVT" + std::to_string(node); }

}  // namespace

std::string PersonalChatText(std::string_view text) {
    std::string plain;
    for (char c : text) {
        const uint8_t b = uint8_t(c);
        if ((b >= 32 && b != 127) || KeptControl(b)) plain += c;
    }
    // Until nothing changes, so that no code is left that the pieces of others make up.
    for (std::string next = DropNamedCodes(plain); next != plain; next = DropNamedCodes(plain)) plain = next;
    return plain;
}

void DoTalk(std::string_view name) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    const std::string typed = UpperName(Trim(name));
    if (typed.empty()) return;
    uint8_t length = 0;
    uint16_t node = 0;
    NodeInfoRec nodeRec;
    const uint8_t m = MatchNodeName(typed, length, node, nodeRec);
    if (m != kMatchFound) {
        door.SetSub(1, typed);
        door.ShowPrompt(m == kMatchAmbiguous ? 32824 : 32823);
        return;
    }
    if (node == s.ownNode) {
        door.ShowPrompt(32873);
        return;
    }
    NameRec target;
    if (!GetName(node, target)) return;
    door.SetSub(1, target.ChatName.view());
    if (InPersonalChat(target)) {
        door.ShowPrompt(32874);
        return;
    }
    ChatRec ev = OwnEvent(kEvRequestChat, node);
    ev.FromName = Cut(typed, 25);
    if (DeliverToArea(ev, target) == Delivery::kWritten) door.ShowPrompt(32910);
}

void DoRespond() {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    door.EndLine();
    uint16_t node = 0;
    NameRec rec;
    const int count = StandingRequests(0, node, rec, true);
    if (count == 0) return;
    if (count % 2 != 0) door.EndLine();
    door.SetSub(1, std::to_string(count));
    door.ShowPrompt(32908, false);
    int32_t chosen = 0;
    if (!door.ReadNumber(3, 1, count, chosen)) return;
    if (StandingRequests(chosen, node, rec, false) != chosen) return;
    // An answered request is used up.
    s.requests[node] = 0;
    const Delivery d = DeliverToArea(OwnEvent(kEvRequestAnswered, node), rec);
    if (d == Delivery::kUnreachable) {
        // Meanwhile in personal chat with somebody else: said on a line of its own, not behind
        // the number typed.
        door.EndLine();
        door.SetSub(1, rec.ChatName.view());
        door.ShowPrompt(32874);
        return;
    }
    if (d != Delivery::kWritten) return;
    PersonalChat(PrivateName(s.ownNode));
    s.done = false;
}

void ReceiveChatRequest(const ChatRec& ev) {
    ChatSession& s = chat();
    NameRec rec;
    if (ev.FromNode > kMaxNode || !GetName(ev.FromNode, rec)) return;
    s.requests[ev.FromNode] = NameCrc(rec.ChatName.view());
    s.Door().SetSub(1, rec.ChatName.view());
    s.Door().ShowPrompt(32889);
}

void ReceiveRequestAnswered(const ChatRec& ev) {
    ChatDoor& door = chat().Door();
    door.SetSub(1, ev.FromName.view());
    door.ShowPrompt(32888);
    PersonalChat(PrivateName(ev.FromNode));
}

bool PersonalChatRun::Open(std::string_view name) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    word_.clear();
    ended_ = false;
    door.RefreshLocal();
    file_ = OpenPChatFile(name);
    if (!file_) {
        door.WriteLine("Unable to open private area " + std::string(name));
        return false;
    }
    SetOwnArea(kPersonalChat, 0);
    PrivateRec hello;
    std::memset(&hello, 0, sizeof hello);
    hello.Node = s.ownNode;
    hello.Text = "\n\r" + s.ownName + " has entered personal chat\n\r\n\r";
    file_->PutRec(hello);
    door.EndLine();
    door.ShowPrompt(32876);
    door.ShowPrompt(32877);
    door.EndLine();
    StartTimer(receiveTimer_, 1);
    return true;
}

void PersonalChatRun::Receive() {
    ChatSession& s = chat();
    PrivateRec rec;
    while (!ended_ && file_->GetRec(rec)) {
        if (IsEndMarker(rec)) {
            ended_ = true;
        } else if (rec.Node != s.ownNode) {
            s.Door().Write("@0B@" + PersonalChatText(rec.Text.view()));
            s.Door().RefreshLocal();
        }
    }
}

bool PersonalChatRun::Input(std::string& text, uint8_t ticks) {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    text.clear();
    size_t lineStart = 0;  // where the text of the line being typed begins
    TickTimerRec timer;
    StartTimer(timer, ticks);
    door.Write("@0A@");
    while (!TimerExpired(timer) && door.Online()) {
        uint8_t c = door.PollKey();
        if (c == kDel) c = kBackspace;  // the key most terminals send for backspace
        if (c == 0) {
            door.IdleUntil(timer);
            continue;
        }
        if (IgnoredKey(c)) continue;
        if (c == kEnter) {
            door.Write("\n\r");
            const bool end = Trim(word_).substr(0, 4) == "/END";
            word_.clear();
            if (end) {
                // The line "/END" stops the chat; what was typed before it still goes out.
                text.resize(lineStart);
                text += kCtrlX;
                break;
            }
            text += "\n\r";
            lineStart = text.size();
            continue;
        }
        // Backspace rubs out of the word as it does on the screen, so that a corrected "/END" ends.
        if (c == kBackspace) {
            if (!word_.empty()) word_.pop_back();
        } else if (word_.size() <= kWordBuffer) {
            word_ += char(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
        if (c == kBackspace) {
            text += "\b \b";
            door.Write("\b \b");
        } else {
            text += char(c);
            if (c != kCtrlX) door.Write(std::string(1, char(c)));
        }
    }
    return !text.empty();
}

void PersonalChatRun::Turn() {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    if (!InputPending()) {
        door.RefreshLocal();
        door.IdleUntil(receiveTimer_);
        if (TimerExpired(receiveTimer_)) {
            Receive();
            StartTimer(receiveTimer_, board().Config.PChatPollTicks);
        }
        return;
    }
    std::string text;
    if (!Input(text, uint8_t(board().Config.PChatPollTicks & 0xFF))) return;
    const size_t stop = text.find(kCtrlX);
    if (stop != std::string::npos) {
        text.resize(stop);
        ended_ = true;
    }
    PrivateRec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.Node = s.ownNode;
    for (const std::string& piece : RecordTexts(text)) {
        rec.Text = piece;
        if (!file_->PutRec(rec)) {
            door.WriteLine("Unable to send message to private area.");
            ended_ = true;
            return;
        }
    }
    if (stop != std::string::npos) SendEnd();
}

bool PersonalChatRun::SendEnd() {
    PrivateRec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.Node = kEndMarkerNode;
    rec.Text = kEndMarkerText;
    return file_ && file_->PutRec(rec);
}

void PersonalChatRun::Close() {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    ClosePChatFile(file_);
    SetOwnArea(s.chatFile ? std::string_view(s.channel.Name.view()) : std::string_view(), s.currentArea);
    if (s.chatFile) {
        // A node that entered chat meanwhile counted this one in no channel: count again now
        // that the name record is back in the channel.
        ReadNodeInfoMaster(false);
        RecountChatUsers();
    }
    door.EndLine();
    door.ShowPrompt(32878);
    door.EndLine();
}

bool PersonalChat(std::string_view name) {
    PersonalChatRun run;
    if (!run.Open(name)) return false;
    ChatDoor& door = chat().Door();
    // What the caller types here is his text, a blank as any other key: one waiting behind his
    // Enter or at the end of a line must not stop the output, which would hide the partner's
    // lines and his own from him until the chat ended.
    const bool stop = door.AllowOutputStop(false);
    while (!run.Ended() && door.Online()) run.Turn();
    // The caller is gone from his line (hung up, or his time ran out): the partner is told, or he
    // would go on typing to nobody until he ended the chat himself.
    if (!run.Ended()) run.SendEnd();
    run.Close();
    door.AllowOutputStop(stop);
    return true;
}

}  // namespace tv::chat
