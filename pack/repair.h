// Repair of the places that store message numbers after bases were renumbered: the users'
// last-read numbers in USERCONF.DAT and the message pointer files (*.MPF) of the home, both
// rewritten through the old-to-new tables of a batch. Each base's tables are first saved in a
// rebuild file Msg<b>.REB, so that an interrupted run can be completed with /L.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pack/packconf.h"

namespace tv::pack {

constexpr uint32_t kRebuildFileSize = 2 + 2 * kNumberTableSize;  // 131044

// "Msg" + b + ".REB" in the current directory.
std::string RebuildFileName(uint16_t base);

// Writes the slot's rebuild file; false when it cannot be created (silently) or written (logged).
bool WriteRebuildFile(const PackPointerSlot& slot, PackUi& ui);
// Reads a rebuild file into the slot; false (logged) when it is missing or short.
bool ReadRebuildFile(std::string_view name, PackPointerSlot& slot, PackUi& ui);

// Conferences per block of USERCONF.DAT for a number of conferences.
uint32_t ConfsPerBlock(uint32_t numConferences);

// Rewrites every last-read number of the slots' bases in userDbPath + "USERCONF.DAT". False with
// `fatal` set when the file cannot be opened or is damaged.
bool RepairLastRead(std::string_view userDbPath, uint32_t numConferences,
                    const std::vector<PackPointerSlot>& slots, PackUi& ui, std::string& fatal,
                    uint16_t& fatalCode, uint32_t* recordsChanged = nullptr);

// Rewrites the lines of the *.MPF files of the current directory that name one of the slots'
// bases. A changed file replaces the original in one rename, so a failure leaves one complete
// copy. False with `fatal` set on a failure.
bool RepairPointerFiles(const std::vector<PackPointerSlot>& slots, PackUi& ui, std::string& fatal,
                        uint16_t& fatalCode);

// The conference and message number of a pointer file line: its first two words (separated by
// blanks or commas) when both are numbers.
bool ParsePointerLine(std::string_view line, uint32_t& conference, uint32_t& message);

}  // namespace tv::pack
