/*
 * Hands out heap blocks against an optional byte budget, which one mutex guards: allocation takes
 * from it, release gives back, and with no budget set only the system limits apply.
 */
#include "platform/memory.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <new>

namespace tv {

namespace {
std::mutex g_mu;
std::optional<size_t> g_budget;
}  // namespace

void* MemAlloc(size_t size) {
    {
        // Test and deduction share one lock, so two threads cannot spend the same bytes. The
        // charge comes before the allocation and is refunded if that fails.
        std::lock_guard<std::mutex> g(g_mu);
        if (g_budget) {
            if (size > *g_budget) return nullptr;
            *g_budget -= size;
        }
    }
    void* p = ::operator new(size == 0 ? 1 : size, std::nothrow);
    if (!p) {
        std::lock_guard<std::mutex> g(g_mu);
        if (g_budget) *g_budget += size;
    }
    return p;
}

void MemFree(void* p, size_t size) {
    if (!p) return;
    ::operator delete(p);
    std::lock_guard<std::mutex> g(g_mu);
    if (g_budget) *g_budget += size;
}

size_t MemAvail() {
    {
        std::lock_guard<std::mutex> g(g_mu);
        if (g_budget) return *g_budget;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // Falls back to 1 GiB when the system gives no usable figure.
    if (pages <= 0 || pageSize <= 0) return size_t(1) << 30;
    return size_t(pages) * size_t(pageSize);
}

size_t MaxAvail() { return MemAvail(); }

void SetMemBudget(std::optional<size_t> bytes) {
    std::lock_guard<std::mutex> g(g_mu);
    g_budget = bytes;
}

}  // namespace tv
