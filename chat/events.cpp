#include "chat/events.h"

#include <cstring>
#include <vector>

#include "chat/channels.h"
#include "chat/chattext.h"
#include "chat/door_services.h"
#include "chat/actions.h"
#include "chat/commands.h"
#include "chat/delivery.h"
#include "chat/personal.h"
#include "chat/moderation.h"
#include "chat/names.h"
#include "chat/reports.h"
#include "chat/session.h"
#include "common/checkedmem.h"
#include "common/config.h"
#include "common/nodeinfo.h"
#include "door/displaycodes.h"

namespace tv::chat {

namespace {

constexpr size_t kWhoLineLimit = 78;

ChatDoor& Door() { return chat().Door(); }

bool IsControl(uint8_t c) { return c < 32 || c == 127; }

// The end (one past its closing "@") of a code that shows nothing at position i (an "@" there): a
// colour code in upper case, a named code (with the yes/no default where `withYnDef`, as the door's
// output reads them) or a node status code; 0 when the "@" is an ordinary character.
size_t CodeEnd(std::string_view t, size_t i, bool withYnDef = false) {
    if (i + 3 < t.size() && t[i + 3] == '@' && door::IsHexDigit(uint8_t(t[i + 1]), true) &&
        door::IsHexDigit(uint8_t(t[i + 2]), true))
        return i + 4;
    const size_t close = t.find('@', i + 1);
    if (close == std::string_view::npos || close == i + 1) return 0;
    const std::string_view name = t.substr(i + 1, close - i - 1);
    if (door::FindDisplayCode(name, withYnDef) >= 0) return close + 1;
    if (name.size() >= 5 && name.size() <= 7 && name.substr(0, 4) == "NODE" &&
        name.find_first_not_of("0123456789", 4) == std::string_view::npos)
        return close + 1;
    return 0;
}

// Back in the main channel, with no standing there: a guest mark or the floor was given in the
// channel left and counts nowhere else.
void BackToMainChannel() {
    ChatSession& s = chat();
    ClearChannelStanding();
    if (!ChangeArea(s.chatFile, kMainChannel, true, false)) s.done = true;
}

// The state of leaving: from the moderator's queue, and out of an area whose owner has gone.
void SomebodyLeft(const ChatRec& rec) {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    if (IsModerator()) {
        AskEntry* e = ShowQueueBefore(rec.FromNode);
        RemoveNameFromList(e);
        // The floor goes with its holder: NEXT would otherwise hand it to him again on his return.
        if (s.floorHolder == rec.FromNode + 1) s.floorHolder = 0;
    }
    if (s.currentArea < kNodeAreas && rec.FromNode == s.currentArea) {
        door.SetSub(1, CapitalizeName(ShownName(rec.FromName.view())));
        door.ShowPrompt(32785);
        BackToMainChannel();
    }
}

void Uninvited(const ChatRec& rec) {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    // In a moderated channel the moderator's uninvitation puts the caller out of it; an
    // uninvitation from anybody else only concerns that node's own area.
    if (s.currentArea > kMainChannel && s.moderated && rec.FromNode == s.moderatorNode) {
        BitClear(s.invitations, uint16_t(s.currentArea + 1));
        door.ShowPrompt(32790);
        BackToMainChannel();
        return;
    }
    if (rec.FromNode <= kMaxNode) SetNodeBit(s.invitations, rec.FromNode, false);
    door.SetSub(1, CapitalizeName(ShownName(rec.FromName.view())));
    if (s.currentArea < kNodeAreas && s.currentArea == rec.FromNode) {
        door.ShowPrompt(32791);
        BackToMainChannel();
    } else {
        door.ShowPrompt(32792);
    }
}

// A sysop's command counts only when a sysop is logged in on the node it comes from: any program
// that can write the chat file could send one.
void SysopCommand(const ChatRec& rec) {
    if (NodeHasSysop(rec.FromNode)) {
        ReceiveSysopCommand(rec);
        return;
    }
    Door().LogNodeError("Sysop command " + std::to_string(int32_t(rec.Arg)) + " from node " +
                        std::to_string(rec.FromNode) + " refused: no sysop is logged in there");
}

}  // namespace

void WriteBodyLine(std::string_view text, bool othersText) {
    ChatDoor& door = Door();
    if (othersText) door.SetMacroValues(false);
    door.WriteLine(text);
    if (othersText) door.SetMacroValues(true);
}

ChatRec MakeEvent(uint8_t action, uint16_t to, std::string_view text) {
    ChatRec rec = OwnEvent(action, to);
    rec.Text = Cut(text, 255);
    return rec;
}

size_t ShownColumns(std::string_view t) {
    size_t cols = 0;
    for (size_t i = 0; i < t.size();) {
        if (t[i] == '@') {
            if (size_t end = CodeEnd(t, i)) {
                i = end;
                continue;
            }
        }
        ++cols;
        ++i;
    }
    return cols;
}

std::string WithoutControls(std::string_view text) {
    std::string r;
    r.reserve(text.size());
    for (char c : text)
        if (!IsControl(uint8_t(c))) r += c;
    return r;
}

std::string ShownName(std::string_view name) {
    // Codes are taken out until none is left, so that no code can be built from the pieces of
    // others.
    std::string r = WithoutControls(name);
    for (bool again = true; again;) {
        again = false;
        std::string out;
        for (size_t i = 0; i < r.size();) {
            if (r[i] == '@') {
                if (size_t end = CodeEnd(r, i)) {
                    i = end;
                    again = true;
                    continue;
                }
            }
            out += r[i++];
        }
        r.swap(out);
    }
    return r;
}

std::string JoinedApart(const std::vector<TextPiece>& pieces) {
    struct Span {
        size_t begin, end;
    };
    std::string out;
    std::vector<Span> values;
    for (const TextPiece& p : pieces) {
        if (p.value) values.push_back({out.size(), out.size() + p.text.size()});
        out += p.text;
    }
    for (size_t i = 0; i < out.size();) {
        const size_t end = out[i] == '@' ? CodeEnd(out, i, true) : 0;
        if (end == 0) {
            ++i;
            continue;
        }
        size_t edge = std::string::npos;
        for (const Span& v : values) {
            if (v.begin > i && v.begin < end) edge = v.begin;
            else if (v.end > i && v.end < end) edge = v.end;
            if (edge != std::string::npos) break;
        }
        if (edge == std::string::npos) {
            i = end;  // the system's own code, read past as the output reads past it
            continue;
        }
        // The same "@" is read again: now an ordinary character, or the start of another code.
        out.insert(edge, 1, ' ');
        for (Span& v : values) {
            if (v.begin >= edge) ++v.begin;
            if (v.end > edge) ++v.end;
        }
    }
    return out;
}

void CutAtWord(std::string_view text, size_t width, std::string& first, std::string& rest) {
    if (ShownColumns(text) <= width) {
        first = std::string(text);
        rest.clear();
        return;
    }
    size_t cols = 0, lastSpace = 0, hardCut = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '@') {
            if (size_t end = CodeEnd(text, i)) {
                i = end;
                continue;
            }
        }
        if (text[i] == ' ' && i > 0) lastSpace = i;
        if (++cols > width) break;
        hardCut = ++i;
    }
    size_t cut = lastSpace ? lastSpace : (hardCut ? hardCut : 1);
    first = std::string(text.substr(0, cut));
    while (!first.empty() && first.back() == ' ') first.pop_back();
    const size_t next = text.find_first_not_of(' ', cut);
    rest = next == std::string_view::npos ? std::string() : std::string(text.substr(next));
}

void WriteWrapped(std::string_view head, std::string_view body, bool othersText, std::string_view wrapOpen,
                  std::string_view wrapClose) {
    ChatDoor& door = Door();
    const size_t headCols = ShownColumns(head);
    door.Write(head);
    if (headCols + ShownColumns(body) <= kScreenWidth) {
        WriteBodyLine(body, othersText);
        return;
    }
    // A piece that ends like a code's start ("sysop@BBS") is not closed into one by the colour
    // that ends it.
    auto closed = [&](std::string piece) {
        return (wrapClose.empty() ? piece : door::KeptApartFromNextCode(std::move(piece), wrapOpen)) + std::string(wrapClose);
    };
    std::string first, rest;
    CutAtWord(body, headCols < kScreenWidth - 10 ? kScreenWidth - headCols : 10, first, rest);
    WriteBodyLine(closed(first), othersText);
    while (!rest.empty()) {
        std::string piece, more;
        CutAtWord(rest, kScreenWidth, piece, more);
        WriteBodyLine(std::string(wrapOpen) + closed(piece), othersText);
        rest = std::move(more);
    }
}

void ShowChatEvent(const ChatRec& rec) {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    if (rec.FromNode <= kMaxNode && NodeBit(s.ignored, rec.FromNode)) return;
    uint16_t headPrompt;
    std::string body;
    bool othersText = true;
    if (rec.Action == kEvTalk || rec.Action == kEvPrivate) {
        door.SetSub(1, CapitalizeName(ShownName(rec.FromName.view())));
        headPrompt = rec.Action == kEvTalk ? 32786 : 32787;
        body = WithoutControls(rec.Text.view());
    } else if (rec.Action == kEvAction || rec.Action == kEvDefaultAction) {
        if (!ActionEventText(rec, s.ownNode, body)) return;
        headPrompt = 32772;
        othersText = false;
    } else {
        return;
    }
    const bool highlighted = rec.FromNode <= kMaxNode && NodeBit(s.highlighted, rec.FromNode);
    // Each prompt is complete, the sender's name in it kept apart from its codes; a name at the end
    // of the first ("@0B@@SUB1@") is kept apart from the colour that the second begins with too.
    const std::string head =
        JoinedApart({{door.PromptText(headPrompt), true}, {door.PromptText(highlighted ? 32770 : 32769), true}});
    if (rec.Action == kEvPrivate) WriteWrapped(head, body, othersText, "@1F@", "@07@");
    else WriteWrapped(head, body, othersText);
}

void HandleChatEvent(const ChatRec& rec) {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    if (rec.Action == kEvAction || rec.Action == kEvDefaultAction) ShowChatEvent(rec);
    const bool forUs = (rec.To == kToEverybody && rec.FromNode != s.ownNode) || rec.To == s.ownNode;
    if (!forUs) return;
    const std::string from = ShownName(rec.FromName.view());
    switch (rec.Action) {
    case kEvJoined:
        door.SetSub(1, from);
        door.ShowPrompt(32782);
        break;
    case kEvLeftArea:
        door.SetSub(1, from);
        door.ShowPrompt(32783);
        SomebodyLeft(rec);
        break;
    case kEvLeftChat:
        door.SetSub(1, from);
        door.ShowPrompt(32784);
        SomebodyLeft(rec);
        if (rec.FromNode <= kMaxNode) {
            SetNodeBit(s.ignored, rec.FromNode, false);
            SetNodeBit(s.highlighted, rec.FromNode, false);
            SetNodeBit(s.invitations, rec.FromNode, false);
        }
        break;
    case kEvRequestAnswered:
        ReceiveRequestAnswered(rec);
        break;
    case kEvTalk:
    case kEvPrivate:
        ShowChatEvent(rec);
        break;
    case kEvTopic:
        door.SetSub(1, from);
        door.SetSub(2, WithoutControls(rec.Text.view()));
        door.ShowPrompt(32788);
        break;
    case kEvUninvited:
        Uninvited(rec);
        break;
    case kEvModeration:
    case kEvGuest:
    case kEvAskRemoved:
    case kEvAsk:
    case kEvFloor:
        HandleModerationEvent(rec);
        break;
    case kEvRequestChat:
        ReceiveChatRequest(rec);
        break;
    case kEvInvited:
        if (rec.FromNode <= kMaxNode) SetNodeBit(s.invitations, rec.FromNode, true);
        door.SetSub(1, CapitalizeName(from));
        door.ShowPrompt(32789);
        break;
    case kEvNameChanged:
        door.SetSub(1, from);
        door.SetSub(2, ShownName(rec.Text.view()));
        door.ShowPrompt(32884);
        break;
    case kEvSysopCommand:
        SysopCommand(rec);
        break;
    default:
        break;
    }
}

void ShowWhoIsHere() {
    ChatSession& s = chat();
    ChatDoor& door = Door();
    ReadNodeInfoMaster(false);
    ChannelRec rec;
    if (!ReadChannelRec(s.currentArea, rec)) {
        ChatFileReport("Unable to load ChannelRec.", 0);
        return;
    }
    const uint16_t count = rec.UserCount;
    if (count == 1) door.ShowPrompt(32802);
    if (count < 2) return;
    std::vector<std::string> others;
    for (uint16_t node = 0; node <= kMaxNode && others.size() + 1 < count; ++node) {
        if (node == s.ownNode || !BitTest(nodeInfo().master.ActiveNodes, node)) continue;
        NameRec name;
        if (GetName(node, name) && CountsInArea(name) && name.AreaNumber == s.currentArea)
            others.push_back(ShownName(name.ChatName.view()));
    }
    if (others.empty()) return;
    if (count == 2) {
        door.SetSub(1, others[0]);
        door.ShowPrompt(32804);
        return;
    }
    door.ShowPrompt(32805, false);
    size_t column = ShownColumns(door.PromptText(32805));
    std::string line;
    const bool complete = others.size() + 1 == count;
    for (size_t i = 0; i < others.size(); ++i) {
        const bool last = complete && i + 1 == others.size();
        if (last) {
            door.SetSub(1, others[i]);
            std::string first, rest;
            line += door.PromptText(32806);
            const size_t room = column < kScreenWidth ? kScreenWidth - column : 0;
            CutAtWord(line, room > 10 ? room : 10, first, rest);
            WriteBodyLine(first, true);
            if (!rest.empty()) WriteBodyLine(rest, true);
            return;
        }
        std::string item = others[i] + (i + 1 < others.size() ? ", " : "");
        if (column + ShownColumns(line) + item.size() > kWhoLineLimit && !line.empty()) {
            WriteBodyLine(line, true);
            line.clear();
            column = 0;
        }
        line += item;
    }
    WriteBodyLine(line, true);
}

uint8_t SecurityFlagsOf(const UsersRec& user) {
    uint8_t flags = 0;
    const std::string_view sysop = Trim(board().Config.SysopName.view());
    if (!sysop.empty() && SameText(Trim(user.UserName.view()), sysop)) flags |= kSecSysop;
    if (user.UserFlags & kUserChatPage) flags |= kSecMayPage;
    return flags;
}

bool NodeHasSysop(uint16_t node) {
    ChatSession& s = chat();
    NodeInfoRec rec;
    if (node > kMaxNode || !s.users || !ReadNodeRec(node, rec, false) || rec.Status != kNodeLoggedIn) return false;
    UsersRec user;
    if (!UserByNumber(*s.users, rec.UserNumber, user)) return false;
    return (SecurityFlagsOf(user) & kSecSysop) != 0;
}

}  // namespace tv::chat
