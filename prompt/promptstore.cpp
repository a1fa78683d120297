#include "prompt/promptstore.h"

#include <cstring>

#include "platform/memory.h"

namespace tv::prompt {

namespace {

constexpr uint16_t kBlockSize = door::kPromptRecSize;

// The array of `count` handles with a block each; false when there is no room, with `taken`
// blocks in the array (or no array at all).
bool TakeArray(VmHandle*& array, uint16_t count, uint16_t& taken) {
    taken = 0;
    array = static_cast<VmHandle*>(MemAlloc(size_t(count) * sizeof(VmHandle)));
    if (!array) return false;
    for (; taken < count; ++taken) {
        array[taken] = kNilHandle;
        if (!virtMem().Alloc(array[taken], kBlockSize)) return false;
    }
    return true;
}

}  // namespace

// A paged store holds nothing but the prompts, so its blocks go back at once: one by one, the
// blocks of a large file could need more free records than the store keeps.
void PromptStore::Release(const uint16_t (&taken)[2]) {
    const bool whole = virtMem().Backend() != VmBackend::Heap;
    if (whole && (handles_[0] || handles_[1])) virtMem().FreeAll();
    for (int k = 0; k < 2; ++k) {
        VmHandle*& array = handles_[k];
        if (!array) continue;
        if (!whole)
            for (uint16_t i = 0; i < taken[k]; ++i) virtMem().Free(array[i], kBlockSize);
        MemFree(array, size_t(arraySize_[k]) * sizeof(VmHandle));
        array = nullptr;
    }
    count_ = 0;
}

PromptStore::Alloc PromptStore::Allocate(uint16_t count) {
    Clear();
    if (count == 0) return Alloc::Ok;
    for (bool retried = false;; retried = true) {
        uint16_t taken[2] = {0, 0};
        arraySize_[0] = arraySize_[1] = count;
        Alloc result = Alloc::Ok;
        if (!TakeArray(handles_[0], count, taken[0])) result = Alloc::NoRegular;
        else if (!TakeArray(handles_[1], count, taken[1])) result = Alloc::NoRip;
        if (result == Alloc::Ok) {
            count_ = count;
            return Alloc::Ok;
        }
        Release(taken);
        if (retried || !moreRoom || !moreRoom()) return result;
    }
}

void PromptStore::Clear() { Release({count_, count_}); }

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
