// What tvPROMPT keeps while it runs: the loaded prompts and where they came from, the original
// prompts beside them, the language, the modified mark, the editor's search and the status
// fields on row 2 that show it all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/window.h"
#include "prompt/promptstore.h"
#include "prompt/recordcache.h"

namespace tv::prompt {

// The prompts that hold a search text, in ascending order. Kept in memory that may run out.
class MatchList {
public:
    MatchList() = default;
    ~MatchList() { Clear(); }
    MatchList(const MatchList&) = delete;
    MatchList& operator=(const MatchList&) = delete;
    // Room for `capacity` numbers; false (and empty) when there is none.
    bool Reserve(uint32_t capacity);
    void Add(uint16_t n) { items_[size_++] = n; }
    void Clear();
    uint32_t Size() const { return size_; }
    uint16_t operator[](uint32_t i) const { return items_[i]; }
    // The position (from 0) of prompt n, or -1.
    int64_t Find(uint16_t n) const;

private:
    uint16_t* items_ = nullptr;
    uint32_t capacity_ = 0, size_ = 0;
};

struct SearchState {
    std::string text;      // upper case; empty while no search is active
    PromptKind kind = PromptKind::Regular;
    MatchList matches;
    bool Active() const { return !text.empty(); }
    void Clear() {
        text.clear();
        matches.Clear();
    }
};

struct PromptSession {
    // The program's paged store is made first, so that it outlives the prompts it holds.
    PromptSession() { (void)virtMem(); }
    // Back to the state at start: nothing loaded, the default language.
    void Reset();

    PromptStore store;
    std::string currentFile;                 // the file last loaded; empty when none
    std::unique_ptr<RecordCache> originals;  // the original prompts, or none (a text form)
    std::string originalsFile;               // the file they are read from
    bool modified = false;
    PromptKind lastEdited = PromptKind::Regular;
    bool editedAny = false;
    SearchState search;

    std::string languageName = "DEFAULT";    // shown in titles and on the key line
    std::string languageDir;                 // its subdirectory; empty for the default language
    uint32_t languageNumber = 1;             // its record in LANGDESC.DAT, from 1

    std::string displayFileMask;             // the display files' folder and "*.*"
    std::string displayFileName;             // the display file chosen last

    const kit::ColorSet* colors = &kit::DefaultColors();

    // What the status fields show.
    uint16_t promptNumber = 0;
    int column = 1;
    bool statusShown = false;
};

PromptSession& session();

// Draws the status fields on row 2 ("File:", "Prompt #:", "Col:", "Search:", "Modified:") in
// `attr`, or clears the row between columns 2 and 79.
void DrawStatusFields(uint8_t attr);
void ClearStatusFields(uint8_t attr);
// Redraws the "Col: " field alone.
void DrawColumnField(uint8_t attr);
// The name part of the current file, padded to 12, or "NONE".
std::string CurrentFileField(bool upperCase);
// A number right-aligned in four places.
std::string Number4(uint32_t n);

}  // namespace tv::prompt
