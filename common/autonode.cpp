/*
 * Moves the 250-byte table between memory and offset 0 of an open file; a transfer without a DOS
 * error is still a fault when short.
 */
#include "common/autonode.h"

namespace tv {

uint16_t ReadAutoNodeTable(dos::Handle h, AutoNodeTable& table) {
    uint32_t done = 0;
    if (uint16_t e = dos::ReadAt(h, 0, &table, sizeof table, done)) return e;
    return done == sizeof table ? dos::kOk : dos::kReadFault;
}

uint16_t WriteAutoNodeTable(dos::Handle h, const AutoNodeTable& table) {
    uint32_t done = 0;
    if (uint16_t e = dos::WriteAt(h, 0, &table, sizeof table, done)) return e;
    return done == sizeof table ? dos::kOk : dos::kWriteFault;
}

}  // namespace tv
