/*
 * Creates a new file beside a given one, trying numbered variants of its name until one is free.
 */
#include "prompt/uniquefile.h"

#include <unistd.h>

namespace tv::prompt {

// Keeps folder and extension, so TORVALE.PRM with n = 37 gives TORV0011.PRM; n wraps at 36^4.
std::string UniqueCandidate(std::string_view name, uint32_t n) {
    size_t cut = name.find_last_of("\\/:");
    std::string_view dir = cut == std::string_view::npos ? std::string_view() : name.substr(0, cut + 1);
    std::string_view base = name.substr(dir.size());
    size_t dot = base.find('.');
    std::string_view stem = base.substr(0, dot), ext = dot == std::string_view::npos ? "" : base.substr(dot);
    std::string out(dir);
    out += stem.substr(0, 4);
    char digits[4];
    for (int i = 3; i >= 0; --i, n /= 36) digits[i] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 36];
    out.append(digits, 4);
    out += ext;
    return out;
}

uint16_t CreateUniqueFile(std::string_view name, uint8_t mode, dos::Handle& h, std::string& created) {
    static uint32_t serial = 0;
    // The process id spreads the starting points of concurrent programs, serial those of calls
    // within one.
    const uint32_t start = uint32_t(::getpid()) * 31 + 977 * serial++;
    uint16_t e = dos::kFileExists;
    // Only a name already taken leads to another try; any other error ends the loop and is
    // returned.
    for (uint32_t i = 0; i < 64 && e == dos::kFileExists; ++i) {
        std::string candidate = UniqueCandidate(name, start + i);
        e = dos::CreateNew(candidate, mode, h);
        if (e == dos::kOk) created = candidate;
    }
    return e;
}

}  // namespace tv::prompt
