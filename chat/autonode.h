// Automatic node ids for the door: AUTONODE.DAT in the BBS home holds a byte per node 1 to 250
// (byte n - 1): bit 0 says the node's number is handed out automatically, bit 1 that it is taken.
// A door started with node number 0 takes the first such number that is free, and gives it back
// at its end; so several door processes on one machine, each in its own TVWORK\NODEn, get numbers
// of their own. Every change is made under a lock of the table.
#pragma once

#include <cstdint>

namespace tv::chat {

constexpr const char* kAutoNodeFile = "AUTONODE.DAT";
constexpr uint8_t kAutoNodeUse = 0x01;
constexpr uint8_t kAutoNodeTaken = 0x02;

// Takes the first automatic node number that is free; false when there is none or the table
// cannot be read or locked.
bool TakeAutoNodeId(uint8_t& node);
// True when node is one of the numbers handed out automatically (a configured number must not be).
bool IsAutoNodeId(uint8_t node);
// Gives back the number this program took, if any.
void ReleaseAutoNodeId();

}  // namespace tv::chat
