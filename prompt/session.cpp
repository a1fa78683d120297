/*
 * Holds the program's state in one object, made at the first call of session(), and draws part of
 * it on row 2. The drawing functions read that object instead of taking values, so a caller
 * updates it before drawing. MatchList keeps its numbers in a single block that Reserve takes up
 * front.
 */
#include "prompt/session.h"

#include <cstdio>

#include "platform/country.h"
#include "platform/kit/dirlist.h"
#include "platform/kit/fastwrite.h"
#include "platform/memory.h"

namespace tv::prompt {

// The old block goes first, so the earlier matches are gone even when this fails. Add does not
// grow the array: `capacity` must cover all the Adds that follow.
bool MatchList::Reserve(uint32_t capacity) {
    Clear();
    if (capacity == 0) return true;
    items_ = static_cast<uint16_t*>(MemAlloc(size_t(capacity) * sizeof(uint16_t)));
    if (!items_) return false;
    capacity_ = capacity;
    return true;
}

void MatchList::Clear() {
    MemFree(items_, size_t(capacity_) * sizeof(uint16_t));
    items_ = nullptr;
    capacity_ = size_ = 0;
}

int64_t MatchList::Find(uint16_t n) const {
    for (uint32_t i = 0; i < size_; ++i)
        if (items_[i] == n) return i;
    return -1;
}

void PromptSession::Reset() {
    store.Clear();
    currentFile.clear();
    originals.reset();
    originalsFile.clear();
    modified = false;
    lastEdited = PromptKind::Regular;
    editedAny = false;
    search.Clear();
    // search.Clear() leaves the kind as it was, so it is put back separately.
    search.kind = PromptKind::Regular;
    languageName = "DEFAULT";
    languageDir.clear();
    languageNumber = 1;
    displayFileMask.clear();
    displayFileName.clear();
    colors = &kit::DefaultColors();
    promptNumber = 0;
    column = 1;
    statusShown = false;
}

PromptSession& session() {
    static PromptSession s;
    return s;
}

// Four is the least width, not a limit: 7 gives three spaces and the digit, 12345 gives all five
// digits.
std::string Number4(uint32_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%4u", unsigned(n));
    return buf;
}

std::string CurrentFileField(bool upperCase) {
    std::string name = session().currentFile.empty() ? "NONE" : kit::NamePart(session().currentFile);
    if (upperCase)
        for (char& c : name) c = char(tv::dos::AsciiUpper(uint8_t(c)));
    if (name.size() < 12) name.resize(12, ' ');
    return name;
}

// The fixed width wipes old digits: going from column 100 to 99 writes a space over the 1.
void DrawColumnField(uint8_t attr) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%3d", session().column);
    kit::FastWrite("Col: " + std::string(buf), 2, 43, attr);
}

void DrawStatusFields(uint8_t attr) {
    const PromptSession& s = session();
    kit::FastFill(78, ' ', 2, 2, attr);
    kit::FastWrite("File: ", 2, 3, attr);
    kit::FastWrite(CurrentFileField(false), 2, 9, attr);
    kit::FastWrite("Prompt #: " + Number4(s.promptNumber), 2, 23, attr);
    DrawColumnField(attr);
    kit::FastWrite(std::string("Search: ") + (s.search.Active() ? "ON " : "OFF"), 2, 52, attr);
    kit::FastWrite("Modified:", 2, 67, attr);
    kit::FastWrite(s.modified ? "YES" : "NO ", 2, 77, attr);
    session().statusShown = true;
}

void ClearStatusFields(uint8_t attr) {
    kit::FastFill(78, ' ', 2, 2, attr);
    session().statusShown = false;
}

}  // namespace tv::prompt
