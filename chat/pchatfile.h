// A personal chat's file: PVT + the responding node's number + ".DAT" in the chat directory, the
// ring of PrivateRecs (each stored in 3 + its text's length bytes) through which two callers send
// each other what they type. Both partners lock byte 0 around every read and write; each keeps
// its own read position. The chat ends with the end marker, a record from node 999.
//
// A request for personal chat is remembered at its target as the CRC of the requester's chat
// name, so that a request from a node whose caller has changed since is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chat/ringfile.h"
#include "platform/records.h"

namespace tv::chat {

constexpr uint16_t kEndMarkerNode = 999;
// The end marker's text.
inline constexpr std::string_view kEndMarkerText = "\xCC\xCD\xB9" "DONE" "\xCC\xCD\xB9";

struct PrivateRec {
    le16         Node;  // the sender, or kEndMarkerNode
    PString<255> Text;
};
static_assert(sizeof(PrivateRec) == 258);
static_assert(offsetof(PrivateRec, Text) == 2);

constexpr uint32_t kPrivateRecHead = 3;                  // the node and the text's length byte
constexpr uint32_t kPrivateRecMax = sizeof(PrivateRec);  // the largest stored record

inline bool IsEndMarker(const PrivateRec& rec) { return rec.Node == kEndMarkerNode && rec.Text == kEndMarkerText; }

class TPChatFile {
public:
    TPChatFile() = default;
    // Done: closes the file and erases it unless the partner still has it open.
    ~TPChatFile() { ring_.CloseAndErase(); }
    TPChatFile(const TPChatFile&) = delete;
    TPChatFile& operator=(const TPChatFile&) = delete;

    // Opens the file at path (cut to 79), making it when missing; the read position is the file's
    // EofPos. False after a failure, which went to the chat file report.
    bool Init(std::string_view path);
    // Appends rec; a record with an empty text is not written (true).
    bool PutRec(const PrivateRec& rec);
    // The next record behind the read position; false when there is none or it cannot be read.
    bool GetRec(PrivateRec& rec);

    const std::string& Path() const { return ring_.Path(); }
    uint32_t ReadPos() const { return readPos_; }

private:
    RingFile ring_;
    uint32_t readPos_ = kRingStart;
};

// The chat directory + name + ".DAT"; nullptr on failure.
std::unique_ptr<TPChatFile> OpenPChatFile(std::string_view name);
void ClosePChatFile(std::unique_ptr<TPChatFile>& f);

// The CRC of a chat name: the reflected CRC-32 of polynomial EDB88320h, from 0 and without the
// final inversion.
uint32_t NameCrc(std::string_view name);

// Text cut into the texts of records of at most 255 characters, none cut inside a colour code.
std::vector<std::string> RecordTexts(std::string_view text);

}  // namespace tv::chat
