// Files that only this run of the program uses (the swap file, the temporary file of a save):
// a name made unique from a given one and created exclusively, so that two runs in one directory
// never share a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dosfs.h"

namespace tv::prompt {

// The n-th name tried for `name`: its name part cut to 4 characters and followed by 4 base-36
// digits of n; the folder and the extension stay ("C:\BBS\TVPROMPT.$$$" may be "C:\BBS\TVPR1C9Q.$$$").
std::string UniqueCandidate(std::string_view name, uint32_t n);

// Creates a new file named after `name` with `mode` (DOS access and sharing bits); the next
// candidate is tried while one exists (64 tries). Returns 0 with `created` set, or the DOS error.
uint16_t CreateUniqueFile(std::string_view name, uint8_t mode, dos::Handle& h, std::string& created);

}  // namespace tv::prompt
