// AUTONODE.DAT, the autonode table of the BBS home: exactly 250 bytes, byte n - 1 for node n
// (1 to 250; node 0 has none). Bit 0 means the node uses autonode (a door started with node
// number 0 may be handed its number), bit 1 that its autonode id is in use; the other bits stay
// as they were. tvNODE edits the table; a door takes a number from it and gives it back.
#pragma once

#include <cstdint>

#include "platform/dosfs.h"

namespace tv {

constexpr const char* kAutoNodeFile = "AUTONODE.DAT";
constexpr uint8_t kAutoNodeUse = 0x01;    // "Use autonode"
constexpr uint8_t kAutoNodeInUse = 0x02;  // "Autonode in use"

struct AutoNodeTable {
    uint8_t Bytes[250];

    // The byte of node 1..250; nullptr for node 0 and numbers outside.
    uint8_t* Of(int node) { return node >= 1 && node <= int(sizeof Bytes) ? &Bytes[node - 1] : nullptr; }
    // The byte of node 1..250; 0 for node 0 and numbers outside.
    uint8_t ValueOf(int node) const { return node >= 1 && node <= int(sizeof Bytes) ? Bytes[node - 1] : 0; }
    bool operator==(const AutoNodeTable&) const = default;
};
static_assert(sizeof(AutoNodeTable) == 250);

// The whole table at offset 0 of an open file. A file that takes or gives fewer than its 250
// bytes is kReadFault or kWriteFault; other failures are the DOS error.
uint16_t ReadAutoNodeTable(dos::Handle h, AutoNodeTable& table);
uint16_t WriteAutoNodeTable(dos::Handle h, const AutoNodeTable& table);

}  // namespace tv
