// AUTONODE.DAT, the autonode table in the current directory: exactly 250 bytes, byte n - 1 for
// node n (1 to 250; node 0 has none). Bit 0 means the node uses autonode, bit 1 that its autonode
// id is in use; the other bits stay as they were.
//
// The table is read whole at start, edited in memory and written back at the end of the program,
// and only when it changed, so that a run that changed nothing never overwrites what another
// program wrote meanwhile.
#pragma once

#include <cstdint>

#include "common/typedfile.h"

namespace tv::node {

constexpr const char* kAutoNodeName = "AUTONODE.DAT";
constexpr uint8_t kAutoUse = 0x01;    // "Use autonode"
constexpr uint8_t kAutoInUse = 0x02;  // "Autonode in use"

struct AutoNodeTable {
    uint8_t Bytes[250];
    bool operator==(const AutoNodeTable&) const = default;
};
static_assert(sizeof(AutoNodeTable) == 250);

struct AutoNodes {
    TypedFile file;
    AutoNodeTable table{};
    AutoNodeTable atStart{};  // as read
    // The byte of node 1..250; nullptr for node 0 and numbers outside.
    uint8_t* Of(int node) { return node >= 1 && node <= 250 ? &table.Bytes[node - 1] : nullptr; }
    uint8_t ValueOf(int node) const { return node >= 1 && node <= 250 ? table.Bytes[node - 1] : 0; }
};

// Creates a missing AUTONODE.DAT of 250 zero bytes ("Error creating AUTONODE.DAT file",
// "Error reading AUTONODE.DAT file" when the bytes cannot be written: fatal boxes), then opens it
// as a typed file of one 250-byte record and reads the table (failures fatal through the
// typed-file layer). False only when a fatal stop returned.
bool OpenAutoNodes(AutoNodes& a);
// Writes the table back when it differs from what was read, and closes the file.
bool CloseAutoNodes(AutoNodes& a);

}  // namespace tv::node
