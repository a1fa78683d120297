// Actions: a channel may name an action set, a file SET.ACT of ActionRecs in the language
// directories, sorted by word. A talk line that begins with one of the set's words becomes an
// action: every user sees a sentence of the record written for his point of view (the actor, the
// target, everybody else), with the names and the pronouns of the macros filled in by gender.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chatrec.h"
#include "platform/records.h"

namespace tv::chat {

constexpr uint32_t kActionRecSize = 335;
constexpr size_t kMaxActionWords = 200;
constexpr const char* kDefaultActionSet = "DEFAULT";  // the set of event 15

struct ActionRec {
    PString<10> Word;          // upper case; the file is sorted by it in ascending byte order
    PString<80> ActorText;     // the actor, when the action has a target or is for ALL
    PString<80> TargetText;    // the target ("you" form); everybody when the target is ALL
    PString<80> OthersText;    // everybody else when the action has a named target
    PString<80> NoTargetText;  // everybody, the actor included, when no target is given
};
static_assert(sizeof(ActionRec) == kActionRecSize);
static_assert(offsetof(ActionRec, ActorText) == 11);
static_assert(offsetof(ActionRec, TargetText) == 92);
static_assert(offsetof(ActionRec, OthersText) == 173);
static_assert(offsetof(ActionRec, NoTargetText) == 254);

// The words of the loaded set (part of the chat session).
struct ActionTable {
    struct Entry {
        std::string word;  // at most 10 characters
        uint16_t recNo;    // from 1
    };
    std::vector<Entry> words;  // in file order, at most kMaxActionWords
    bool loaded = false;       // a set has been loaded in this session
    bool on = true;            // the caller's ACTION ON / OFF
};

// How @TO@ names the target.
enum : uint8_t {
    kToModeName = 0,       // the target's name
    kToModeEverybody = 1,  // "everybody"
    kToModeYou = 2,        // "you"
};

// DoActionLine's result.
enum : uint8_t {
    kActionRefused = 0,  // handled, with a message
    kActionNone = 1,     // not an action: the line is talk
    kActionSent = 2,
};

// A file of the caller's language directory: LanguagePath + language + "\" + f when it exists,
// else LanguagePath + f when that exists, else empty. Without a language LanguagePath + f.
std::string FindLanguageFile(std::string_view f);

// On every area change: forgets the words, then loads those of set s when s is not empty.
bool LoadActionSet(std::string_view s);
// Reads the words of set s (at most 200 records); false when its file does not exist.
bool LoadActionWords(std::string_view s);
// Record recNo (from 1) of set s; false without a loaded set or when it cannot be read whole.
bool ReadActionRec(std::string_view s, uint32_t recNo, ActionRec& rec);
// Binary search of the loaded words; 2 and recNo when word is there, else 0.
uint8_t FindActionWord(std::string_view word, uint16_t& recNo);

// The template with its macros replaced: @TO@ by the target (toMode), @FROM@ by fromName and the
// pronouns @THE/SHE@, @THIS/HER@, @THIM/HER@ by the target's gender, @FHE/SHE@, @FHIS/HER@,
// @FHIM/HER@ by the sender's. Only the template's own text is searched, never a name put in, and
// the result is cut to 255 characters.
std::string ExpandActionText(std::string_view templ, std::string_view toName, std::string_view fromName,
                             uint8_t targetGender, uint8_t senderGender, uint8_t toMode);

// The six-to-a-line list of the loaded words.
void ListActionWords();
// The ACTION command: ON, OFF, LIST (or nothing), HELP (or "?"), each as an abbreviation.
void DoAction(std::string_view argument);
// A talk line as an action: with a word of the set it writes event 7 to the current chat file and
// gives the sender's own sentence in echo.
uint8_t DoActionLine(std::string_view line, std::string& echo);

// What an action event (7 or 15) shows on viewerNode: the target's "you" form when it is addressed
// there, the others text for everybody else, the target text for ALL and the no-target text when
// there is no target. False when nothing is shown: the viewer sent it, or the record cannot be read.
bool ActionEventText(const ChatRec& rec, uint16_t viewerNode, std::string& body);

}  // namespace tv::chat
