// tvNODE's autonode table, AUTONODE.DAT in the current directory (its layout in
// common/autonode.h).
//
// The table is read whole at start, edited in memory and written back at the end of the program,
// and only when it changed, so that a run that changed nothing never overwrites what another
// program wrote meanwhile.
#pragma once

#include <cstdint>

#include "common/autonode.h"
#include "common/typedfile.h"

namespace tv::node {

struct AutoNodes {
    TypedFile file;
    AutoNodeTable table{};
    AutoNodeTable atStart{};  // as read
    // The byte of node 1..250; nullptr for node 0 and numbers outside.
    uint8_t* Of(int node) { return table.Of(node); }
    uint8_t ValueOf(int node) const { return table.ValueOf(node); }
};

// Creates a missing AUTONODE.DAT of 250 zero bytes ("Error creating AUTONODE.DAT file",
// "Error reading AUTONODE.DAT file" when the bytes cannot be written: fatal boxes), then opens it
// as a typed file of one 250-byte record and reads the table (failures fatal through the
// typed-file layer). False only when a fatal stop returned.
bool OpenAutoNodes(AutoNodes& a);
// Writes the table back when it differs from what was read, and closes the file.
bool CloseAutoNodes(AutoNodes& a);

}  // namespace tv::node
