// CHTNAMES.DAT: who is in chat on which node and in which area (251 records of 59 bytes, record n
// for node n, zeros while the node is not in chat), and the name routines: capitalisation, exact
// look-up and the abbreviated matching by which callers name each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/nodeinfo.h"
#include "platform/records.h"

namespace tv::chat {

constexpr uint32_t kNameRecSize = 59;
constexpr const char* kPersonalChat = "Personal Chat";  // NameRec.AreaName while in personal chat

struct NameRec {
    PString<25> ChatName;    // empty = not in chat
    uint8_t     Gender;      // 1 male, 2 female, else not given
    le32s       UserNumber;  // current only while it equals the node's NodeInfoRec.UserNumber
    PString<25> AreaName;
    le16        AreaNumber;  // 0 in personal chat
};
static_assert(sizeof(NameRec) == kNameRecSize);
static_assert(offsetof(NameRec, Gender) == 26);
static_assert(offsetof(NameRec, UserNumber) == 27);
static_assert(offsetof(NameRec, AreaName) == 31);
static_assert(offsetof(NameRec, AreaNumber) == 57);

// True while rec shows its node in personal chat.
bool InPersonalChat(const NameRec& rec);
// True when rec counts as a user of its area: it holds a name, and area 0 (node 0's own area,
// also the number of personal chat) only with an area name other than "Personal Chat".
bool CountsInArea(const NameRec& rec);

// Makes CHTNAMES.DAT with 251 zero records in one step; silent when it cannot be made.
void CreateNameFile();
// Opens CHTNAMES.DAT once (typed file of 59-byte records); CloseNameFile closes it.
bool OpenNameFile();
void CloseNameFile();
// Node's record, read without a lock; true when no I/O error remained.
bool GetName(uint16_t node, NameRec& rec);
// Writes node's record under the lock of that record.
bool PutName(uint16_t node, const NameRec& rec);

// Letters outside @...@ codes: upper case when they are the first letter after the start or a
// space, lower case otherwise; the codes and every other character stay.
std::string CapitalizeName(std::string_view s);
// The number of equal leading characters (case as stored).
uint8_t CommonPrefixLength(std::string_view a, std::string_view b);

// MatchNodeName's result.
enum : uint8_t { kMatchNone = 1, kMatchFound = 2, kMatchAmbiguous = 3 };

// Finds the active node in chat whose chat name the typed text names: its exact name, or the
// beginning of its first word with the words behind it compared as far as they go; the node that
// gets furthest into the typed text wins, and the first tie is ambiguous. Only nodes whose name
// record carries their caller's user number count. matchLength is the length of the typed text
// that matched.
uint8_t MatchNodeName(std::string_view typed, uint8_t& matchLength, uint16_t& node, NodeInfoRec& nodeRec);
// True exactly when MatchNodeName finds one node; false for an empty name.
bool FindUserNode(std::string_view typed, uint16_t& node, uint8_t& matchLength);
// The first node 0 to 250 whose chat name is name, ignoring case.
bool FindChatName(std::string_view name, uint16_t& node, NameRec& rec);

}  // namespace tv::chat
