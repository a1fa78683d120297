// Caller input: the key poll that merges the caller's line and the sysop's keyboard, the waits
// with the inactivity time-out and the periodic session checks, the template line editor that
// echoes to both screens, single-key questions, numbers, yes/no, and the type-ahead stack that
// lets a caller answer several questions on one line ("12 34 Y").
//
// The caller's bytes are only ever characters for the editor: they never reach the sysop's keys
// (scroll-back, function keys). Control bytes that an input slot does not accept are dropped, and
// what a caller types is echoed with display codes off.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv::door {

// PollKey results.
enum : int { kPollKey = 0, kPollNone = 1, kPollSysopEnd = 2 };
// Wait results.
enum : int { kWaitKey = 0, kWaitGone = 1, kWaitTimeout = 2, kWaitSysopEnd = 3 };

// Editor flags.
enum : uint16_t {
    kEditSecret = 0x0001,      // non-blank characters echo as "*"
    kEditSingleKey = 0x0002,   // a character other than a blank ends the input
    kEditUpper = 0x0004,       // the result upper-cased
    kEditLineEnd = 0x0008,     // a line end follows; otherwise the cursor goes behind the field
    kEditClearFirst = 0x0010,  // the first key typed clears the default (always without ANSI)
    kEditCursorEnd = 0x0020,   // ANSI: the cursor starts behind the default
    kEditFramed = 0x0040,      // ANSI: the words of prompt 4 around the field
    kEditColors = 0x0080,      // ANSI: prompts 1, 2 and 3 colour the prompt, the field, the rest
    kEditTrim = 0x0100,
    kEditAnySlot = 0x0400,     // every character upper-cased and accepted in any slot
    kAskAnyFirst = 0x0800,     // AskKey: any first character answers
    kAskOneKey = 0x1000,       // AskKey: a one-key field even for line answers
};

// The next key: a pushed-back key, a local key (sysop keys handled here), or a caller's byte.
int PollKey(uint8_t& key);
// Pushes a key back: the next poll returns it first, then a key that was waiting there.
void PushBackKey(uint8_t key);
// Waits for a key with BoardConfigRec.KeyTimeoutSecs (bells 10 and 5 seconds before), without a
// time-out, or for `seconds`. Results kWait...
int WaitKey(uint8_t& key);
int WaitKeyNoTimeout(uint8_t& key);
int WaitKeyTimed(uint8_t& key, int32_t seconds);

// The line editor. `result` holds the default on entry and the text on return. Template slots: X any
// character, 9 a digit, Y the language's yes or no letter, R a character of `allowed`, E nothing
// (but see kEditAnySlot); other template characters are shown as they are. Returns kWait...: the
// text typed so far when the caller is gone, empty after a time-out.
int EditLine(std::string_view prompt, std::string_view tmpl, uint16_t flags, std::string_view allowed,
             std::string& result, size_t maxLen);
// The next stacked word, or a field of `width` R slots of the default set (or of `allowed`).
int InputLine(std::string_view prompt, int width, uint16_t flags, std::string& result, size_t maxLen);
int InputLineSet(std::string_view prompt, int width, uint16_t flags, std::string_view allowed, std::string& result,
                 size_t maxLen);
// Reads a command line of 20 characters, stacks its words and returns the first.
int InputCommandWord(std::string_view prompt, uint16_t flags, std::string& result, size_t maxLen);
// A single-key answer from `allowed`; `answer` holds the default.
void AskKey(uint8_t& answer, std::string_view allowed, uint16_t flags);
// A number of at most `digits` digits from low to high; false for an empty answer or a caller gone.
bool InputNumber(int digits, int32_t low, int32_t high, int32_t& value);
bool InputNumberWord(int digits, uint16_t low, uint16_t high, uint16_t& value);
bool InputNumberByte(int digits, uint8_t low, uint8_t high, uint8_t& value);
// The language's yes or no; @YNDEF@ is prompt 5 or 6 meanwhile.
bool AskCallerYesNo(bool defaultYes);
// Prompt 13 and a key, unless type-ahead words are pending.
void WaitForEnter();

// The type-ahead stack: at most 10 words of at most 10 characters.
void SetTypeAhead(std::string_view line);
bool TypeAheadEmpty();
std::string PopTypeAhead();
void ClearTypeAhead();

}  // namespace tv::door
