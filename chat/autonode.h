// Automatic node ids for the door, from the autonode table AUTONODE.DAT in the BBS home (its
// layout in common/autonode.h). A door started with node number 0 takes the first number that
// uses autonode and is free, and gives it back at its end; so several door processes on one
// machine, each in its own TVWORK\NODEn, get numbers of their own. Every change is made under a
// lock of the table.
#pragma once

#include <cstdint>

namespace tv::chat {

// Takes the first automatic node number that is free; false when there is none or the table
// cannot be read or locked.
bool TakeAutoNodeId(uint8_t& node);
// True when node is one of the numbers handed out automatically (a configured number must not be).
bool IsAutoNodeId(uint8_t node);
// Gives back the number this program took, if any.
void ReleaseAutoNodeId();

}  // namespace tv::chat
