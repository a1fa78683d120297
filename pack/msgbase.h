// A conference's message base: the index file MSG<n>.IX (a status record, then one entry of
// message number and data offset per message, in ascending number order) and the data file
// MSG<n>.DAT (each message a 348-byte header followed by its text). The record layouts, and the
// reading and writing of status, entries, headers and texts on open DOS handles, shared by the
// packer and the UTI drivers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfs.h"
#include "platform/records.h"

namespace tv::msg {

// The first 6 bytes of MSG<n>.IX.
struct MsgStatusRec {
    le16 EntrySize;   // always 6
    le16 Count;       // number of index entries
    le16 NextNumber;  // number the next new message gets; the highest is NextNumber - 1
};
static_assert(sizeof(MsgStatusRec) == 6);
static_assert(offsetof(MsgStatusRec, EntrySize) == 0);
static_assert(offsetof(MsgStatusRec, Count) == 2);
static_assert(offsetof(MsgStatusRec, NextNumber) == 4);

// Entry k (k >= 1) of MSG<n>.IX, at byte 6 * k.
struct MsgIndexRec {
    le16 Number;  // message number 1..65535
    le32 Offset;  // of the message's header in MSG<n>.DAT
};
static_assert(sizeof(MsgIndexRec) == 6);
static_assert(offsetof(MsgIndexRec, Number) == 0);
static_assert(offsetof(MsgIndexRec, Offset) == 2);

// The header in front of every message of MSG<n>.DAT.
struct MsgHeaderRec {
    uint8_t Signature[4];  // 1Bh 1Ah 1Ah 00h; a fourth byte 01h marks a dead header
    le16 Number;
    PString<85> FromName;
    PString<81> ToName;
    le32s ToUser;  // user number of the addressee, 0 = none; keys the addressee's chain
    PString<70> Subject;
    PString<8> Origin;  // "UTI" marks a message imported from the mail network
    le16 Date;          // day number, day 0 = 1 January 1900, FFFFh = no date
    le32s Time;         // seconds since midnight, -1 = no time
    uint8_t Reserved1[6];
    le16 Flags;    // kMsgPrivate, kMsgAddressed, kMsgReceived, kMsgDeleted; other bits carried
    le16 ReplyTo;  // number of the message this one refers to
    uint8_t Reserved2[16];
    le16 TextLength;  // bytes of text after the header, at most 65520
    PString<25> AttachName;  // attached file in the conference's attachment directory
    le16 ChainPrev;  // previous message of the addressee's chain, 0 = not chained
    le16 ChainNext;  // next message of the addressee's chain, 0 = not chained
    uint8_t Reserved3[26];
};
static_assert(sizeof(MsgHeaderRec) == 348);
static_assert(offsetof(MsgHeaderRec, Signature) == 0);
static_assert(offsetof(MsgHeaderRec, Number) == 4);
static_assert(offsetof(MsgHeaderRec, FromName) == 6);
static_assert(offsetof(MsgHeaderRec, ToName) == 92);
static_assert(offsetof(MsgHeaderRec, ToUser) == 174);
static_assert(offsetof(MsgHeaderRec, Subject) == 178);
static_assert(offsetof(MsgHeaderRec, Origin) == 249);
static_assert(offsetof(MsgHeaderRec, Date) == 258);
static_assert(offsetof(MsgHeaderRec, Time) == 260);
static_assert(offsetof(MsgHeaderRec, Flags) == 270);
static_assert(offsetof(MsgHeaderRec, ReplyTo) == 272);
static_assert(offsetof(MsgHeaderRec, TextLength) == 290);
static_assert(offsetof(MsgHeaderRec, AttachName) == 292);
static_assert(offsetof(MsgHeaderRec, ChainPrev) == 318);
static_assert(offsetof(MsgHeaderRec, ChainNext) == 320);

constexpr uint32_t kMsgEntrySize = 6;
constexpr uint32_t kMsgHeaderSize = sizeof(MsgHeaderRec);
constexpr uint16_t kMaxMsgText = 65520;
constexpr uint16_t kNoDate = 0xFFFF;
constexpr uint8_t kLineEnd = 0x0D;  // CR ends each line of a text
constexpr uint8_t kTextEnd = 0x1A;  // ^Z ends a text early for readers

enum : uint16_t {
    kMsgPrivate = 0x0001,
    kMsgAddressed = 0x0002,
    kMsgReceived = 0x0004,
    kMsgDeleted = 0x0200,
};

// Results of the transfers below besides 0 and the DOS error codes: a transfer that moved fewer
// bytes than asked (the engine's numbers for the same conditions).
enum : uint16_t { kMsgShortRead = 10070, kMsgShortWrite = 10075 };

// "MSG" + n behind the directory, with a backslash added when the directory lacks one:
// MsgBaseName("C:\BBS\MSGS", 3) = "C:\BBS\MSGS\MSG3". An empty directory gives "MSG3".
std::string MsgBaseName(std::string_view dir, uint32_t n);

// The status record of a new index: 6, 0, 1.
MsgStatusRec NewMsgStatus();

// The highest number the base has given out. Once message 65535 is written the next number has
// gone round to 0: every number has been given out, not none.
uint32_t HighestGiven(const MsgStatusRec& s);

// Signatures.
void MarkLive(MsgHeaderRec& h);
void MarkDead(MsgHeaderRec& h);
bool IsLiveHeader(const MsgHeaderRec& h);
bool IsDeadHeader(const MsgHeaderRec& h);
// Offsets of the first live and the first dead signature in buf[0..n), npos when absent.
void FindSignatures(const uint8_t* buf, size_t n, size_t& live, size_t& dead);
// The offset of the first signature of either kind in buf[0..n) (npos when none), and whether
// it is a live one: all a scan needs, found without looking further.
size_t FindFirstSignature(const uint8_t* buf, size_t n, bool& live);

// The header's text length, a damaged one above 65520 taken as 65520.
uint16_t TextLengthOf(const MsgHeaderRec& h);

// True when the message belongs to its addressee's chain: addressed mail, not yet received, to a
// user.
bool InMailChain(const MsgHeaderRec& h);
// Links headers of one addressee, given in ascending number order, into the circular chain:
// each ChainNext points to the next higher one (the highest to the lowest), ChainPrev the other
// way; a single message points to itself.
void LinkMailChain(const std::vector<MsgHeaderRec*>& headers);

// --- Transfers on open handles -----------------------------------------------------------------
// Each returns 0, a DOS error code, kMsgShortRead or kMsgShortWrite.

uint16_t ReadMsgStatus(dos::Handle ix, MsgStatusRec& s);
uint16_t WriteMsgStatus(dos::Handle ix, const MsgStatusRec& s);
// Number of entries after the status record: index size div 6 - 1 (0 for a shorter file).
uint16_t MsgEntryCount(dos::Handle ix, uint32_t& count);
// Entry k (1-based) at 6 * k.
uint16_t ReadMsgEntry(dos::Handle ix, uint32_t k, MsgIndexRec& e);
uint16_t WriteMsgEntry(dos::Handle ix, uint32_t k, const MsgIndexRec& e);
uint16_t ReadMsgHeaderAt(dos::Handle dat, uint32_t offset, MsgHeaderRec& h);
uint16_t WriteMsgHeaderAt(dos::Handle dat, uint32_t offset, const MsgHeaderRec& h);
// Reads `count` bytes of the text of the message whose header is at `headerOffset`, from byte
// `skip` of the text on.
uint16_t ReadMsgTextAt(dos::Handle dat, uint32_t headerOffset, uint32_t skip, void* buf,
                       uint32_t count);

// Creates a file only when it is missing (never truncating one that exists); `created` tells
// whether it was made. Another error than "not found" is returned as it is.
uint16_t OpenOrCreate(std::string_view path, uint8_t mode, dos::Handle& h, bool& created,
                      std::string_view initial = {});

// One message as a whole: its header and text.
struct Message {
    MsgHeaderRec header{};
    std::string text;
};

// Writes a message base from nothing, message by message, through large buffered writes (the
// fixtures and benchmarks). Numbers must ascend; the status record says Count and the highest
// number + 1 when Finish runs.
class MsgBaseBuilder {
public:
    MsgBaseBuilder() = default;
    ~MsgBaseBuilder();
    MsgBaseBuilder(const MsgBaseBuilder&) = delete;
    MsgBaseBuilder& operator=(const MsgBaseBuilder&) = delete;

    // Creates (truncating) base + ".IX" and base + ".DAT".
    uint16_t Create(std::string_view base);
    // Appends a message; the header gets the live signature unless it carries the dead one, and
    // TextLength := the text's size (at most 65520). A dead header gets no index entry.
    uint16_t Add(const MsgHeaderRec& h, std::string_view text);
    // Writes what is buffered and the status record, and closes both files.
    uint16_t Finish();

private:
    uint16_t Flush();
    dos::Handle ix_ = dos::kNoHandle, dat_ = dos::kNoHandle;
    std::string ixBuf_, datBuf_;
    uint32_t datPos_ = 0;
    uint16_t count_ = 0, highest_ = 0;
};

// Reads a whole base through its index (tools and tests): every entry with its message; stops at
// the first failure and returns it.
uint16_t ReadMsgBase(std::string_view base, MsgStatusRec& status, std::vector<MsgIndexRec>& entries,
                     std::vector<Message>& messages);

}  // namespace tv::msg
