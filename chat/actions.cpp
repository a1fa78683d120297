/*
 * Keeps the words of the current channel's action set in memory, turns talk lines that begin with
 * one into chat events, and words those events for each viewer. LoadActionSet fills chat().actions
 * with words and record numbers only; DoActionLine finds a word there, reads its full record from
 * the file again, builds the sender's sentence and writes an event that carries the record number.
 * On the receiving node ActionEventText reads that record from its own channel's set and picks the
 * text. Both sides use ReadActionRec, which needs a set loaded earlier in the session, and
 * ExpandActionText.
 */
#include "chat/actions.h"

#include <cstring>

#include "chat/chatfile.h"
#include "chat/chattext.h"
#include "chat/events.h"
#include "chat/names.h"
#include "chat/session.h"
#include "common/config.h"
#include "common/typedfile.h"
#include "common/users.h"
#include "door/prompts.h"
#include "door/session.h"
#include "platform/dosfs.h"

namespace tv::chat {

namespace {

constexpr size_t kMaxPath = 79;
constexpr size_t kMaxText = 255;

// Empty when a language is chosen and neither directory has the file. Without a language the path
// comes back unchecked, so callers still have to see whether the file is there.
std::string ActionFileName(std::string_view set) { return Cut(FindLanguageFile(std::string(set) + ".ACT"), kMaxPath); }

const char* Pronoun(uint8_t gender, const char* he, const char* she, const char* they) {
    return gender == 1 ? he : gender == 2 ? she : they;
}

// The first word of s (up to the first space) and the rest behind that space.
void SplitFirstWord(std::string_view s, std::string_view& word, std::string_view& rest) {
    const size_t space = s.find(' ');
    word = s.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : s.substr(space + 1);
}

// Only the template's own text is searched for the macro: a name or pronoun put in is not.
void ReplaceMacro(std::vector<TextPiece>& pieces, std::string_view macro, std::string_view value) {
    std::vector<TextPiece> out;
    for (TextPiece& p : pieces) {
        if (p.value) {
            out.push_back(std::move(p));
            continue;
        }
        // Text put in for an earlier macro has passed unsearched above. For "@FROM@ hugs @TO@."
        // and the macro @TO@ the find gives at = 12: "@FROM@ hugs " and the value go to out, from
        // becomes 16, and "." follows after the loop.
        size_t from = 0;
        for (size_t at; (at = p.text.find(macro, from)) != std::string::npos; from = at + macro.size()) {
            if (at > from) out.push_back({p.text.substr(from, at - from), false});
            out.push_back({std::string(value), true});
        }
        if (from < p.text.size()) out.push_back({p.text.substr(from), false});
    }
    pieces = std::move(out);
}

}  // namespace

std::string FindLanguageFile(std::string_view f) {
    const std::string base = door::LanguageDirectory(LangDescRec{});
    const LangDescRec& language = door::session().language;
    if (language.Name.empty()) return base + std::string(f);
    const std::string own = door::LanguageDirectory(language) + std::string(f);
    if (dos::FileExists(own)) return own;
    if (dos::FileExists(base + std::string(f))) return base + std::string(f);
    return {};
}

bool LoadActionSet(std::string_view s) {
    ActionTable& t = chat().actions;
    // Cleared first, so a missing file leaves no words of the area before. loaded stays as it was:
    // once it is true, ReadActionRec can still read the set of event 15 in a channel without one.
    t.words.clear();
    if (s.empty()) return false;
    return LoadActionWords(s);
}

bool LoadActionWords(std::string_view s) {
    ActionTable& t = chat().actions;
    const std::string path = ActionFileName(s);
    if (path.empty() || !dos::FileExists(path)) return false;
    dos::Handle h;
    if (dos::Open(path, kFileModeReadOnly, h) != 0) return false;
    t.words.clear();
    ActionRec rec;
    uint32_t done = 0;
    // The number of words so far is also the index of the next record: with two read, the third
    // comes from offset 670 and gets recNo 3. A piece of a record at the end of the file gives a
    // short read and ends the loop.
    while (t.words.size() < kMaxActionWords &&
           dos::ReadAt(h, uint32_t(t.words.size()) * kActionRecSize, &rec, kActionRecSize, done) == 0 &&
           done == kActionRecSize)
        t.words.push_back({rec.Word.str(), uint16_t(t.words.size() + 1)});
    dos::Close(h);
    t.loaded = true;
    return true;
}

bool ReadActionRec(std::string_view s, uint32_t recNo, ActionRec& rec) {
    if (!chat().actions.loaded || recNo == 0) return false;
    const std::string path = ActionFileName(s);
    dos::Handle h;
    if (path.empty() || dos::Open(path, kFileModeReadOnly, h) != 0) return false;
    uint32_t done = 0;
    const uint16_t e = dos::ReadAt(h, (recNo - 1) * kActionRecSize, &rec, kActionRecSize, done);
    dos::Close(h);
    return e == 0 && done == kActionRecSize;
}

uint8_t FindActionWord(std::string_view word, uint16_t& recNo) {
    const ActionTable& t = chat().actions;
    if (!t.loaded || t.words.empty()) return 0;
    // Works only on words in ascending byte order. In SMILE, BOW, WAVE, HUG, NOD a search for
    // SMILE meets WAVE, then BOW, and ends at low = high = 2 without a find. recNo is then left as
    // it was.
    size_t low = 0, high = t.words.size();  // the half-open range still in question
    while (low < high) {
        const size_t middle = (low + high) / 2;
        const int c = word.compare(t.words[middle].word);
        if (c == 0) {
            recNo = t.words[middle].recNo;
            return 2;
        }
        if (c < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return 0;
}

std::string ExpandActionText(std::string_view templ, std::string_view toName, std::string_view fromName,
                             uint8_t targetGender, uint8_t senderGender, uint8_t toMode) {
    const std::string_view to = toMode == kToModeName ? toName : toMode == kToModeEverybody ? "everybody" : "you";
    const struct {
        const char* macro;
        std::string_view value;
    } macros[] = {
        {"@TO@", to},
        {"@FROM@", fromName},
        {"@THE/SHE@", Pronoun(targetGender, "he", "she", "they")},
        {"@FHE/SHE@", Pronoun(senderGender, "he", "she", "they")},
        {"@THIS/HER@", Pronoun(targetGender, "his", "her", "their")},
        {"@FHIS/HER@", Pronoun(senderGender, "his", "her", "their")},
        {"@THIM/HER@", Pronoun(targetGender, "him", "her", "them")},
        {"@FHIM/HER@", Pronoun(senderGender, "him", "her", "them")},
    };
    std::vector<TextPiece> pieces{{std::string(templ), false}};
    // Earlier macros win a shared sign: in "@TO@FROM@" the @TO@ is replaced and "FROM@" stays as
    // text.
    for (const auto& m : macros) ReplaceMacro(pieces, m.macro, m.value);
    // Plain appending could form a code across an edge: "Ann@CLS" before "@07@" would read as
    // "@CLS@".
    std::string out = JoinedApart(pieces);
    if (out.size() > kMaxText) out.resize(kMaxText);
    return out;
}

void ListActionWords() {
    const ActionTable& t = chat().actions;
    std::string line;
    int inLine = 0;
    for (const auto& e : t.words) {
        // Six columns of 12 make 72 characters; what is left over goes out after the loop, so 13
        // words give three lines.
        line += PadRight(Trim(e.word), 12);
        if (++inLine == 6) {
            chat().Door().WriteLine(line);
            line.clear();
            inLine = 0;
        }
    }
    if (inLine > 0) chat().Door().WriteLine(line);
}

void DoAction(std::string_view argument) {
    ChatSession& s = chat();
    if (s.actions.words.empty()) return;
    const std::string arg = UpperName(Trim(argument));
    std::string_view word, rest;
    SplitFirstWord(arg, word, rest);
    ChatDoor& door = s.Door();
    if (word.empty()) {
        door.ShowPrompt(32862);
        ListActionWords();
    } else if (IsAbbreviation(word, "ON")) {
        if (s.actions.on) {
            door.ShowPrompt(32859);
        } else {
            s.actions.on = true;
            door.ShowPrompt(32858);
        }
    } else if (IsAbbreviation(word, "OFF")) {
        if (s.actions.on) {
            s.actions.on = false;
            door.ShowPrompt(32860);
        } else {
            door.ShowPrompt(32861);
        }
    } else if (IsAbbreviation(word, "LIST")) {
        door.ShowPrompt(32862);
        ListActionWords();
    } else if (IsAbbreviation(word, "HELP") || word == "?") {
        door.DisplayFile(InDirectory(s.conference.HelpPath.view(), "ACTION.BBS"));
    } else {
        door.ShowPrompt(32863);
    }
}

uint8_t DoActionLine(std::string_view line, std::string& echo) {
    ChatSession& s = chat();
    if (!s.actions.loaded) return kActionNone;
    std::string_view first, rest;
    SplitFirstWord(line, first, rest);
    const std::string word = UpperName(first), target = UpperName(Trim(rest));
    uint16_t recNo = 0;
    if (word.empty() || word.size() > 10 || FindActionWord(word, recNo) != 2) return kActionNone;
    ActionRec act;
    if (!ReadActionRec(s.channel.ActionSet.view(), recNo, act)) return kActionNone;

    ChatRec ev;
    // Zeroed whole, so the fields a branch leaves out, such as Text without a target, read as
    // empty or 0 for the receivers.
    std::memset(&ev, 0, sizeof ev);
    ev.FromNode = s.ownNode;
    ev.Action = kEvAction;
    ev.Arg = int32_t(recNo);
    ev.FromName = s.ownName;
    ev.SenderGender = s.ownGender;
    if (!target.empty() && target != "ALL") {
        uint8_t length = 0;
        uint16_t node = 0;
        NodeInfoRec nodeRec;
        const uint8_t m = MatchNodeName(target, length, node, nodeRec);
        // An abbreviation will do when it fits one node: with Bob and Bert present, "bo" finds
        // Bob, while "b" is ambiguous and gets its own prompt.
        if (m != kMatchFound) {
            s.Door().SetSub(1, target);
            s.Door().ShowPrompt(m == kMatchAmbiguous ? 32824 : 32823);
            return kActionRefused;
        }
        NameRec name;
        if (!GetName(node, name)) return kActionNone;
        ev.To = node;
        ev.Text = name.ChatName.view();
        ev.TargetGender = name.Gender;
        echo = ExpandActionText(act.ActorText.view(), ShownName(name.ChatName.view()), s.ownName, name.Gender,
                                s.ownGender, kToModeName);
    } else if (!target.empty()) {
        ev.To = kToEverybody;
        // Both forms without a named target go to kToEverybody; this Text is what lets
        // ActionEventText tell "wave all" from a plain "wave", whose Text stays empty.
        ev.Text = "ALL";
        echo = ExpandActionText(act.ActorText.view(), "", s.ownName, 0, s.ownGender, kToModeEverybody);
    } else {
        // A record without this text needs a target, so the line is left as talk.
        if (act.NoTargetText.empty()) return kActionNone;
        ev.To = kToEverybody;
        echo = ExpandActionText(act.NoTargetText.view(), "", s.ownName, 0, s.ownGender, kToModeName);
    }
    // echo is filled by now, so it may be used only together with kActionSent.
    if (!s.chatFile || !s.chatFile->PutRec(ev)) return kActionRefused;
    return kActionSent;
}

bool ActionEventText(const ChatRec& rec, uint16_t viewerNode, std::string& body) {
    if (rec.FromNode == viewerNode) return false;
    const std::string set = rec.Action == kEvDefaultAction ? std::string(kDefaultActionSet) : chat().channel.ActionSet.str();
    ActionRec act;
    if (!ReadActionRec(set, uint32_t(int32_t(rec.Arg)), act)) return false;
    // The names are the callers' own choice and go out with the template's codes acting: they are
    // shown without codes and control bytes, as every other name another caller chose.
    const std::string from = ShownName(rec.FromName.view()), text = rec.Text.str();
    // Text decides before To. With To = 2 and Text "Bob", node 2 gets TargetText with "you" and
    // the other viewers get OthersText with "Bob".
    if (text.empty())
        body = ExpandActionText(act.NoTargetText.view(), "", from, 0, rec.SenderGender, kToModeName);
    else if (text == "ALL")
        body = ExpandActionText(act.TargetText.view(), "", from, 0, rec.SenderGender, kToModeEverybody);
    else if (rec.To == viewerNode)
        body = ExpandActionText(act.TargetText.view(), ShownName(text), from, rec.TargetGender, rec.SenderGender,
                                kToModeYou);
    else
        body = ExpandActionText(act.OthersText.view(), ShownName(text), from, rec.TargetGender, rec.SenderGender,
                                kToModeName);
    return true;
}

}  // namespace tv::chat
