// The door's node error log and its millisecond wait. ERROR.LOG in the BBS home directory gets one
// line "Node " + node number + ": " + text for each failure that nobody sees on a screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace tv::door {

inline constexpr const char* kNodeErrorLog = "ERROR.LOG";
// The log is written only while more than this many bytes are free on the home directory's drive.
inline constexpr uint64_t kNodeLogMinFree = 1024;

// Appends "Node n: text" to ERROR.LOG of the home directory (created when missing). Silent on
// every failure; nothing is written on a nearly full disk.
void LogNodeError(std::string_view text);

// Waits until ms div 55 BIOS ticks have passed (across midnight); the caller's line moves meanwhile.
void WaitMs(uint32_t ms);

}  // namespace tv::door
