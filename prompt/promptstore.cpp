#include "prompt/promptstore.h"

#include <cstring>

#include "platform/memory.h"

namespace tv::prompt {

namespace {

constexpr uint16_t kBlockSize = door::kPromptRecSize;

// The array of `count` handles with a block each; false when there is no room (what was taken
// stays for Clear).
bool TakeArray(VmHandle*& array, uint16_t count) {
    array = static_cast<VmHandle*>(MemAlloc(size_t(count) * sizeof(VmHandle)));
    if (!array) return false;
    for (uint16_t i = 0; i < count; ++i) {
        array[i] = kNilHandle;
        if (!virtMem().Alloc(array[i], kBlockSize)) return false;
    }
    return true;
}

}  // namespace

// The store holds nothing but the prompts, so its blocks go back at once: one by one, the blocks
// of a large file could need more free records than a paged store keeps.
void PromptStore::Clear() {
    if (handles_[0] || handles_[1]) virtMem().FreeAll();
    for (int k = 0; k < 2; ++k) {
        if (!handles_[k]) continue;
        MemFree(handles_[k], size_t(arraySize_[k]) * sizeof(VmHandle));
        handles_[k] = nullptr;
    }
    count_ = 0;
}

PromptStore::Alloc PromptStore::Allocate(uint16_t count) {
    Clear();
    if (count == 0) return Alloc::Ok;
    for (bool retried = false;; retried = true) {
        arraySize_[0] = arraySize_[1] = count;
        Alloc result = Alloc::Ok;
        if (!TakeArray(handles_[0], count)) result = Alloc::NoRegular;
        else if (!TakeArray(handles_[1], count)) result = Alloc::NoRip;
        if (result == Alloc::Ok) {
            count_ = count;
            return Alloc::Ok;
        }
        Clear();
        if (retried || !moreRoom || !moreRoom()) return result;
    }
}

VmHandle* PromptStore::Block(PromptKind kind, uint16_t n) {
    if (n < 1 || n > count_) return nullptr;
    return &handles_[size_t(kind)][n - 1];
}

door::PromptRec PromptStore::Record(PromptKind kind, uint16_t n) {
    door::PromptRec rec;
    std::memset(&rec, 0, sizeof rec);
    if (VmHandle* h = Block(kind, n))
        if (const void* p = virtMem().Deref(*h)) std::memcpy(&rec, p, sizeof rec);
    return rec;
}

std::string PromptStore::Text(PromptKind kind, uint16_t n) { return Record(kind, n).Text.str(); }

void PromptStore::SetRecord(PromptKind kind, uint16_t n, const door::PromptRec& rec) {
    VmHandle* h = Block(kind, n);
    if (!h) return;
    if (void* p = virtMem().Deref(*h)) {
        std::memcpy(p, &rec, sizeof rec);
        virtMem().MarkDirty(*h);
    }
}

void PromptStore::SetText(PromptKind kind, uint16_t n, std::string_view text) {
    door::PromptRec rec;
    rec.Text.set(text);
    SetRecord(kind, n, rec);
}

}  // namespace tv::prompt
