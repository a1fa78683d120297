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
// It is written under another name (Msg<b>.RE$) and renamed into place once complete, so a rebuild
// file that exists is always whole.
bool WriteRebuildFile(const PackPointerSlot& slot, PackUi& ui);
// Reads a rebuild file into the slot; false (logged) when it is missing or short.
bool ReadRebuildFile(std::string_view name, PackPointerSlot& slot, PackUi& ui);

// Conferences per block of USERCONF.DAT for a number of conferences.
uint32_t ConfsPerBlock(uint32_t numConferences);

// A new file made beside the one it is to replace.
struct Replacement {
    std::string from, to;
};

// A Word to put at an offset of a file.
struct Patch {
    uint32_t offset;
    uint16_t value;
};

// Rewrites every last-read number of the slots' bases in userDbPath + "USERCONF.DAT"; with
// `patches`, leaves the file as it is and lists the Words to change instead, in file order. False
// with `fatal` set when the file cannot be opened or is damaged.
bool RepairLastRead(std::string_view userDbPath, uint32_t numConferences,
                    const std::vector<PackPointerSlot>& slots, PackUi& ui, std::string& fatal,
                    uint16_t& fatalCode, uint32_t* recordsChanged = nullptr, std::vector<Patch>* patches = nullptr);

// Rewrites the lines of the *.MPF files of the current directory that name one of the slots'
// bases. A changed file replaces the original in one rename, so a failure leaves one complete
// copy; with `staged`, the changed file is left as <name>.MP$ beside it instead and listed there.
// False with `fatal` set on a failure.
bool RepairPointerFiles(const std::vector<PackPointerSlot>& slots, PackUi& ui, std::string& fatal,
                        uint16_t& fatalCode, std::vector<Replacement>* staged = nullptr);

// The repair of a batch, applied exactly once however the run ends. Every file it changes is made
// anew beside the original (USERCONF.$$$ beside USERCONF.DAT, <name>.MP$ beside each pointer file);
// then the replace list TVPACK.REN (written as TVPACK.RE$ and renamed when complete) names the
// renames to make and the rebuild files to erase, and only then are they done. A run that stops
// before the list is complete has changed nothing but those new files, which the next run erases;
// one that stops after it is completed from the list by the next run (FinishReplaceList). The
// caller holds CONFDESC.DAT exclusively, so no node has any of the files open.
constexpr const char* kReplaceList = "TVPACK.REN";
bool RepairBatch(std::string_view userDbPath, uint32_t numConferences, const std::vector<PackPointerSlot>& slots,
                 bool pointerFiles, const std::vector<std::string>& rebuildFiles, PackUi& ui, std::string& fatal,
                 uint16_t& fatalCode, uint32_t* recordsChanged = nullptr);
// Completes the replace list left by a run that stopped, then erases the new files and the
// temporary files a stopped run may leave. A list that cannot be completed (a rename fails, the
// list cannot be read) stays with the new files it names, for the next run.
enum class ReplaceListLeft { None, Completed, Kept };
ReplaceListLeft FinishReplaceList(std::string_view userDbPath, PackUi& ui);
// Whether a stopped run left a replace list or temporary files that FinishReplaceList removes.
bool StoppedRunLeftovers(std::string_view userDbPath);
// Whether a kept replace list still has to put its copy of USERCONF.DAT in place: every pack
// writes the users' mail chain heads there, and the copy would take them back.
bool KeptListReplacesUserConf(std::string_view userDbPath);

// The conference and message number of a pointer file line: its first two words (separated by
// blanks or commas) when both are numbers.
bool ParsePointerLine(std::string_view line, uint32_t& conference, uint32_t& message);

}  // namespace tv::pack
