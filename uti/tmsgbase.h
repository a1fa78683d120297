// TMsgBase: one conference's message base as the UTI drivers read it. Both files are opened
// read/write deny none (and created when missing), the status record is read and repaired under the
// lock of byte 0 of the index, and the messages are found through the index. Results go to the
// reader status uti().MsgFound / uti().MsgStatus; a failed lock, unlock or status transfer ends
// the program through the fatal report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pack/msgbase.h"
#include "platform/dosfs.h"

namespace tv::uti {

// Reader status numbers.
enum : uint16_t {
    kMsgNoFiles = 9903,        // the files can be neither opened nor created
    kMsgShort = 10070,         // a header or entry was not read whole
    kMsgBadEntrySize = 10120,  // the index's entry size is not 6
    kMsgNoCurrent = 10131,     // there is no current message
    kMsgLaterFound = 10200,    // not the wanted number, a later one exists
    kMsgNoneLater = 10210,     // not the wanted number nor any later one
    kMsgPastEnd = 10250,       // moved past the last entry
    kMsgDosBase = 9500,        // + the DOS result of a failed status transfer
};

// Attempts of the message-base lock before the fatal report.
constexpr int kMsgLockAttempts = 51;

class TMsgBase {
public:
    // Opens conference n's base (MsgPath of its CONFDESC.DAT record + "MSG" + n); nothing, with
    // uti().MsgStatus set, when it cannot be opened.
    static std::unique_ptr<TMsgBase> Init(uint16_t conference);
    // Done: releases every lock level and closes both files.
    ~TMsgBase();
    TMsgBase(const TMsgBase&) = delete;
    TMsgBase& operator=(const TMsgBase&) = delete;

    // Nested lock of byte 0 of the index, with up to 51 attempts and the "Lock retry #" counter.
    void LockMsgBase();
    void UnlockMsgBase();
    // Under the lock; a failure is fatal.
    void ReadMsgStatusRec(msg::MsgStatusRec& s);
    // Without locking; a failure is fatal.
    void WriteMsgStatusRec(const msg::MsgStatusRec& s);

    // The entry holding `number` (its header read), or the first with a greater number, or the
    // entry count + 1 (MsgFound False, status 10200 or 10210).
    int32_t SearchMsgIndex(uint16_t number, msg::MsgHeaderRec& header);
    // The first entry whose number is at least `number`; MsgFound False only when there is none.
    int32_t SeekMsgNumber(uint16_t number);
    void NextMsg(int32_t& position);
    bool ReadMsgHeader(int32_t position, msg::MsgHeaderRec& header);
    // Reads the header (position > 0), then min(text length - skip, maximum) bytes of its text
    // from `skip` on into buf; `got` tells how many. False with MsgFound False on a failure.
    bool ReadMsgText(int32_t position, msg::MsgHeaderRec& header, uint8_t* buf, uint32_t skip,
                     uint32_t maximum, uint32_t& got);
    // ReadMsgText from the start of the text, which is looked at where the reader holds it: the
    // result points into the reader's window (valid until the next read), or into buf when the
    // text lies beyond it; nullptr on a failure, and for an entry that leads to no message (not to
    // a live header of its own number, or to one whose text length is above 65520). A text whose
    // length reaches over the next entry's header ends there, its header's TextLength with it.
    const uint8_t* ReadMsgTextView(int32_t position, msg::MsgHeaderRec& header, uint8_t* buf,
                                   uint32_t maximum, uint32_t& got);

    // A read the system failed (a disk read error; neither a file that ends early nor a range
    // another node keeps locked, which are passed over) ends the program through the fatal report
    // with the DOS error: an export that went on would look whole without the messages behind it.
    void StopOnReadFault();
    bool ReadFailed() const { return readFault_ != 0; }

    uint16_t Conference() const { return conference_; }
    int LockDepth() const { return lockDepth_; }
    const std::string& BaseName() const { return base_; }
    // The size of the data file now.
    uint32_t DataSize() const;

private:
    TMsgBase() = default;
    [[noreturn]] void MsgBaseError(const std::string& text);
    uint16_t IndexSize(uint32_t& size);
    // Positioned reads through a forward read-ahead window, so that a sequential pass over the
    // base needs few system calls. A read the window cannot serve goes to the file directly.
    struct Window {
        std::vector<uint8_t> buf;
        uint32_t start = 0, len = 0;
        bool pastEnd = false;  // the last refill found the file ending before the bytes asked for
    };
    uint16_t ReadCached(dos::Handle h, Window& w, uint32_t pos, void* dest, uint32_t count);
    // The index entry at `position` and the header it points at; false with the reader status set.
    bool ReadEntryAndHeader(int32_t position, msg::MsgIndexRec& e, msg::MsgHeaderRec& header);
    // The window's bytes [pos, pos + count), read into it when they are not there; nullptr when
    // the window cannot hold them, the read fails or the file ends first (then w.pastEnd).
    const uint8_t* InWindow(dos::Handle h, Window& w, uint32_t pos, uint32_t count);

    uint16_t conference_ = 0;
    dos::Handle index_ = dos::kNoHandle;
    dos::Handle data_ = dos::kNoHandle;
    int lockDepth_ = 0;
    bool matched_ = false;  // the last search met the wanted number
    uint32_t knownIndexSize_ = 0;  // the index size last asked for
    uint16_t readFault_ = 0;  // the status of the first read the system failed, 9500 + DOS error
    int32_t added_ = 0;  // messages added through this object; no driver adds any
    std::string base_;
    Window indexWin_, dataWin_;
};

// The message base lock screen cells: row 1 from column 65, 16 cells, colour 1Fh.
constexpr int kLockRetryRow = 1, kLockRetryCol = 65, kLockRetryCells = 16;
constexpr uint8_t kLockRetryAttr = 0x1F;

}  // namespace tv::uti
