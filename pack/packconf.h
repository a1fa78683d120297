// Packing one conference's message base: the keep rules, the table of old numbers to keep, the
// old-to-new number map of a renumbering, and the rebuild itself: the old data file becomes
// MSG<b>.SAV, the kept messages are copied into new MSG<b>.DAT and MSG<b>.IX (held with all
// sharing denied), every addressee's mail chain is relinked through the temporary indexed file
// REBMSG in the current directory, and the new index is sorted when the messages were found out
// of number order. Any failure puts the old files back; REBMSG is deleted on every way out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "isam/fileblock.h"
#include "pack/msgbase.h"

namespace tv::pack {

constexpr uint32_t kNumberTableSize = 65521;  // old message numbers 0..65520
constexpr uint32_t kMaxKeep = 65520;

// The options of one pass that decide what is kept.
struct PackOptions {
    bool keepGiven = false;    // /K given: keepCount applies to every conference
    uint32_t keepCount = kMaxKeep;
    uint32_t daysOld = 0;      // 0 = no age limit
    int32_t cutoff = 0;        // today's day number - daysOld
    bool renumber = false;
    bool killReceivedPrivate = false;
    bool killReceivedAttachments = false;
};

// What packing needs of a conference's description.
struct PackConfInfo {
    uint16_t conference = 0;
    uint16_t baseNumber = 0;   // b of MSG<b>
    std::string msgPath;       // directory of the message base
    std::string attachPath;    // directory of attached files
    uint16_t keepCount = 0;    // 0 = 65520
};

// Old-to-new message numbers of one renumbered base: new(o) = high[o] * 256 + low[o].
struct PackPointerSlot {
    uint16_t base = 0;
    uint8_t* low = nullptr;   // kNumberTableSize bytes each
    uint8_t* high = nullptr;
    // The new number of `old`. Message numbers above the tables lie in the last range of the
    // map, beside the highest old number the tables hold: left as they were, a last-read number
    // of 65530 would stay far above every renumbered message.
    uint16_t New(uint32_t old) const {
        if (old >= kNumberTableSize) old = kNumberTableSize - 1;
        return uint16_t(high[old] << 8 | low[old]);
    }
    void Set(uint32_t old, uint16_t n) {
        low[old] = uint8_t(n);
        high[old] = uint8_t(n >> 8);
    }
};

// The screen and the log as packing sees them; the program shows them, tests watch them.
class PackUi {
public:
    virtual ~PackUi() = default;
    virtual void Status(std::string_view /*text*/) {}
    virtual void OldHigh(uint32_t /*number*/) {}
    virtual void NewHigh(uint32_t /*number*/) {}
    virtual void MsgBar(uint32_t /*done*/, uint32_t /*total*/) {}
    virtual void CloseMsgBar() {}
    virtual void UserBar(uint32_t /*done*/, uint32_t /*total*/) {}
    virtual void CloseUserBar() {}
    // Appends an entry to the program's error log.
    virtual void Log(std::string_view /*text*/) {}
    // Appends the text followed by the description of a DOS error code.
    virtual void LogDos(std::string_view text, uint16_t /*code*/) { Log(text); }
};

// The addressees' side of the relink: whether a user exists, and the head of his mail chain in a
// message base (kept in his conference data). Failures are logged by the implementation.
class ChainHeads {
public:
    virtual ~ChainHeads() = default;
    virtual bool UserExists(int32_t user) = 0;
    virtual void SetChainHead(int32_t user, uint16_t base, uint16_t number) = 0;
};

// The relink keys of one conference: the addressee's number in decimal padded with blanks to 10,
// WordToKey of the message's new number, WordToKey of its position in the new index. Stored in
// the one index of REBMSG (key length 35, duplicates allowed, no data records); a key already
// present is not added again.
constexpr const char* kRebMsgName = "REBMSG";
constexpr int32_t kRebMsgRecLen = 22;
constexpr uint8_t kRebMsgKeyLen = 35;
constexpr size_t kRelinkKeyLen = 14;
std::string RelinkKey(int32_t user, uint16_t number, uint16_t position);
std::string WordToKey(uint16_t w);
uint16_t KeyToWord(std::string_view key);

class ConferencePacker {
public:
    ConferencePacker(const PackOptions& opts, PackUi& ui, ChainHeads* heads)
        : opts_(opts), ui_(ui), heads_(heads) {}
    ~ConferencePacker();
    ConferencePacker(const ConferencePacker&) = delete;
    ConferencePacker& operator=(const ConferencePacker&) = delete;

    // The keep rules; may erase the attached file of a dropped or received message.
    bool KeepMessage(const msg::MsgHeaderRec& h, const PackConfInfo& conf);

    // Reads the old index from its end and records the numbers of the messages to keep. Returns
    // whether the base needs packing; false also when its files cannot be opened. A failure that
    // must stop the program leaves its message in Fatal().
    bool BuildOldNumberTables(const PackConfInfo& conf);
    // Fills the slot's tables from the old numbers (renumbering only).
    void BuildRenumberMap(PackPointerSlot& slot);
    // Rebuilds the base; false with Fatal() set on a failure, the old files back in place (or the
    // old data left as the .SAV, which the next run packs from, when its index cannot be put back).
    // `beforeOldDataGoes` runs once the new files are complete, before the old data file is
    // erased (the rebuild file is written there, so it exists before the new base is the only one);
    // when it answers false the pack fails, the old base kept.
    bool PackConference(const PackConfInfo& conf, const std::function<bool()>& beforeOldDataGoes = {});

    const std::string& Fatal() const { return fatal_; }
    // The DOS error behind the failure, 0 when it has none.
    uint16_t FatalCode() const { return fatalCode_; }
    // FatalCode() is an engine error number rather than a DOS code.
    bool FatalIsIsam() const { return fatalIsam_; }
    uint32_t Kept() const { return kept_; }
    uint32_t LastNumber() const { return lastNumber_; }
    uint32_t FirstKept() const { return firstKept_; }
    // Messages removed from the bases so far (for the system's message total).
    uint32_t Dropped() const { return dropped_; }
    // Messages passed over because their header claimed more text than a message can hold.
    uint32_t Damaged() const { return damaged_; }
    uint16_t OldNumber(uint32_t pos) const { return oldNumbers_[pos]; }
    // The last BuildOldNumberTables found MSG<b>.SAV, the old data of a run that stopped.
    bool Resumed() const { return resumed_; }

private:
    bool Fail(std::string message);
    bool FailIsam(std::string message);
    bool ScanOldNumbers(const PackConfInfo& conf, dos::Handle& ix, dos::Handle& dat);
    bool PackFiles(const PackConfInfo& conf, const std::function<bool()>& beforeOldDataGoes);
    bool OpenRebMsg();
    bool AddRelinkKey(int32_t user, uint16_t number, uint16_t position);
    bool AddRelinkKeys();
    void DropRebMsg();
    void EraseAttachment(const msg::MsgHeaderRec& h, const PackConfInfo& conf);
    bool Relink(const PackConfInfo& conf, dos::Handle dat, const std::vector<msg::MsgIndexRec>& entries);
    bool IsUser(int32_t user);
    void PredictChains();
    // The rank (1..kept) of an old number among the kept ones, 0 when it is not one of them.
    uint32_t KeptRank(uint16_t number);
    uint32_t lastRank_ = 0;
    // The same without moving the copy's place among the kept numbers (for a number the header
    // refers to).
    uint32_t RankOf(uint16_t number) const;
    bool SortIndex(dos::Handle ix, std::vector<msg::MsgIndexRec>& entries);

    const PackOptions& opts_;
    PackUi& ui_;
    ChainHeads* heads_;
    std::string fatal_;
    uint16_t fatalCode_ = 0;
    bool fatalIsam_ = false;
    std::vector<uint16_t> oldNumbers_ = std::vector<uint16_t>(kNumberTableSize + 1, 0);
    // Beside each kept number, its addressee when the message is in his mail chain (else 0).
    std::vector<int32_t> keptUsers_ = std::vector<int32_t>(kNumberTableSize + 1, 0);
    // The chain links the copy writes into each kept message's header (ChainPrev << 16 |
    // ChainNext), worked out from the keep pass; by new index position, what was written.
    std::vector<uint32_t> predictedLinks_;
    std::vector<uint32_t> writtenLinks_;
    // Whether an addressee is a user, as asked of the users database once per conference.
    std::unordered_map<int32_t, bool> isUser_;
    bool resumed_ = false;
    uint32_t kept_ = 0, examined_ = 0, lastNumber_ = 0, firstKept_ = 0;
    uint32_t dropped_ = 0, damaged_ = 0;
    isam::Fileblock* reb_ = nullptr;  // REBMSG while a conference is packed
    bool rebMade_ = false;            // this packer created REBMSG's files
    uint32_t keysAdded_ = 0;
    // The relink keys of the copy, not yet in REBMSG: each key's 14 bytes as two big-endian
    // numbers (bytes 0-7, and bytes 8-13 followed by two zero bytes), which order as the bytes do.
    using PendingKey = std::pair<uint64_t, uint64_t>;
    std::vector<PendingKey> pendingKeys_;
    bool exists_ = false;  // the addressee of the relink's current keys is a user
};

}  // namespace tv::pack
