// The prompts being edited: N regular prompts and their N RIP forms, each a 161-byte PromptRec in
// a block of the program's paged store (virtMem()), found through two arrays of handles on the
// heap. Prompts are numbered from 1.
//
// A block's address is good only until the next call of the store, so the texts go in and out
// by value; every change marks its block dirty, or the page could be dropped without being
// written back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "door/prompts.h"
#include "prompt/virtmem.h"

namespace tv::prompt {

enum class PromptKind : uint8_t { Regular = 0, Rip = 1 };

class PromptStore {
public:
    PromptStore() = default;
    ~PromptStore() { Clear(); }
    PromptStore(const PromptStore&) = delete;
    PromptStore& operator=(const PromptStore&) = delete;

    // N, the number of prompts of each kind; 0 while nothing is loaded.
    uint16_t Count() const { return count_; }

    // Takes the arrays and one block per prompt, regular ones first, for `count` prompts of each
    // kind (what the store held before is freed first). On a failure everything taken is given
    // back, Count() is 0 and the kind that found no room is told.
    enum class Alloc : uint8_t { Ok, NoRegular, NoRip };
    Alloc Allocate(uint16_t count);
    // Asked once when the store has no room for a file's prompts, with nothing held: it may move
    // the store to where there is more room (a memory store to the swap file); true to try again.
    std::function<bool()> moreRoom;
    // Frees every block and both arrays.
    void Clear();

    // The prompt's record as stored, and its text (the length byte clamped to 160).
    door::PromptRec Record(PromptKind kind, uint16_t n);
    std::string Text(PromptKind kind, uint16_t n);
    // Stores a whole record as it is (a file's record), or a text cut to 160 characters.
    void SetRecord(PromptKind kind, uint16_t n, const door::PromptRec& rec);
    void SetText(PromptKind kind, uint16_t n, std::string_view text);

private:
    VmHandle* Block(PromptKind kind, uint16_t n);
    VmHandle* handles_[2] = {nullptr, nullptr};
    uint16_t arraySize_[2] = {0, 0};
    uint16_t count_ = 0;
};

}  // namespace tv::prompt
