// Page-buffer pool and key operations (placeholder pool until the B-tree lands).
#include "isam/btree.h"

#include <vector>

#include "platform/memory.h"

namespace tv::isam {
namespace {
constexpr size_t kBufferBytes = 2746;
std::vector<void*>& Pool() {
    static std::vector<void*> pool;
    return pool;
}
}  // namespace

bool AddPageBuffer() {
    void* p = MemAlloc(kBufferBytes);
    if (!p) return false;
    Pool().push_back(p);
    return true;
}

void FreePageBuffers() {
    for (void* p : Pool()) MemFree(p, kBufferBytes);
    Pool().clear();
}

int32_t PageBufferCount() { return int32_t(Pool().size()); }
bool FlushPages(Fileblock*, bool) { return true; }
void DropPages(Fileblock*) {}
void DropIndexPages(Fileblock*, int) {}
void JournalCommitted() {}

}  // namespace tv::isam
