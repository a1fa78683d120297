// The door's prompt file reader. Every fixed text a door shows is a numbered prompt of a prompt
// file (.PRM) in the caller's language directory: a plain sequence of 161-byte PromptRecs, the N
// regular prompts followed by their N RIP forms (N = file size div 322). TORVALE.PRM holds the
// system's prompts; a program may name a second file for its own prompts, which it numbers from
// 32769 up. A prompt "<<NAME" shows display file NAME instead of being returned.
//
// The reader's state lives in the session (session().prompts); failures go to the door's fatal
// reporter (FatalReport), which ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/descfiles.h"
#include "platform/dosfs.h"
#include "platform/records.h"

namespace tv::door {

// One prompt in display-text format.
struct PromptRec {
    PString<160> Text;
};
static_assert(sizeof(PromptRec) == 161);

inline constexpr uint32_t kPromptRecSize = sizeof(PromptRec);
inline constexpr const char* kMainPromptFile = "TORVALE.PRM";
// Prompt numbers from here up are records of the second file.
inline constexpr int kSecondPromptBase = 32768;

// The number of regular prompts of a prompt file of `size` bytes.
constexpr uint32_t PromptCount(uint32_t size) { return size / (2 * kPromptRecSize); }

struct PromptFiles {
    enum : uint8_t { kClosed = 0, kPlain = 1, kRip = 2 };
    uint8_t state = kClosed;
    std::string secondName;            // the program's own prompt file; empty = none
    dos::Handle main = dos::kNoHandle, second = dos::kNoHandle;
    std::string mainPath, secondPath;  // as opened
    uint32_t mainOffset = 0, secondOffset = 0;
    bool nested = false;               // a "<<" prompt's display file is being shown

    PromptFiles() = default;
    ~PromptFiles();  // closes what is still open
    PromptFiles(const PromptFiles&) = delete;
    PromptFiles& operator=(const PromptFiles&) = delete;
};

// The directory of a language's files: BoardConfigRec.LanguagePath, plus the language's name and a
// backslash for any language but the default one; empty when no base directory is configured.
std::string LanguageDirectory(const LangDescRec& language);

// Opens the prompt files when they are closed (each from the caller's language directory, else from
// the base directory), then sets the offsets for a RIP caller or a plain one. Called again when the
// caller's emulation changes, it only sets the offsets.
void OpenPromptFiles(bool ripCaller);
// Closes both files; the result of the last close.
uint16_t ClosePromptFiles();
// Names the program's own prompt file (before OpenPromptFiles); empty for none.
void SetSecondPromptFile(const std::string& name);

// The text of prompt n, or empty when it named a display file that was shown. Numbers from 32769
// up (negative as 16-bit numbers) read the second file when one is named.
std::string LoadPrompt(int n);

}  // namespace tv::door
