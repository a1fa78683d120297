#include "prompt/promptstore.h"

#include <cstring>

#include "platform/memory.h"

namespace tv::prompt {

namespace {

constexpr uint16_t kBlockSize = door::kPromptRecSize;

// Frees `taken` blocks of the array and the array itself.
void FreeArray(VmHandle*& array, uint16_t count, uint16_t taken) {
    if (!array) return;
    for (uint16_t i = 0; i < taken; ++i) virtMem().Free(array[i], kBlockSize);
    MemFree(array, size_t(count) * sizeof(VmHandle));
    array = nullptr;
}

// The array of `count` handles with a block each; false (nothing kept) when there is no room.
bool TakeArray(VmHandle*& array, uint16_t count) {
    array = static_cast<VmHandle*>(MemAlloc(size_t(count) * sizeof(VmHandle)));
    if (!array) return false;
    for (uint16_t i = 0; i < count; ++i) {
        array[i] = kNilHandle;
        if (!virtMem().Alloc(array[i], kBlockSize)) {
            FreeArray(array, count, i);
            return false;
        }
    }
    return true;
}

}  // namespace

PromptStore::Alloc PromptStore::Allocate(uint16_t count) {
    Clear();
    if (count == 0) return Alloc::Ok;
    Alloc result = Alloc::Ok;
    for (bool retried = false;; retried = true) {
        if (!TakeArray(handles_[0], count)) {
            result = Alloc::NoRegular;
        } else if (!TakeArray(handles_[1], count)) {
            FreeArray(handles_[0], count, count);
            result = Alloc::NoRip;
        } else {
            count_ = count;
            return Alloc::Ok;
        }
        if (retried || !moreRoom || !moreRoom()) return result;
    }
}

void PromptStore::Clear() {
    for (VmHandle*& a : handles_) FreeArray(a, count_, count_);
    count_ = 0;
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
