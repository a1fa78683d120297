// An area's event file (its ChatFile: the area's FileName + ".DAT" in the chat directory), the ring
// of ChatRec events that every node in the area appends to and polls, with the area's word list
// (".BAD", the profanity filter) and its transcript (".LOG").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "chat/chatrec.h"
#include "chat/ringfile.h"
#include "platform/dosfs.h"

namespace tv::chat {

struct ChannelRec;

class TChatFile {
public:
    TChatFile() = default;
    // Done: closes the word list and the file and erases the file unless another node still has it
    // open.
    ~TChatFile();
    TChatFile(const TChatFile&) = delete;
    TChatFile& operator=(const TChatFile&) = delete;

    // Opens the area's file at path (cut to 79), making it when missing; a node that opens an
    // existing file starts behind its newest event. With profanityFlag the word list beside it is
    // opened when it exists. False after a failure, which went to the chat file report.
    bool Init(std::string_view name, std::string_view path, bool logFlag, bool profanityFlag);

    // Appends rec (transcript line first, with the log flag). False when the lock could not be
    // had or an I/O error was reported.
    bool PutRec(const ChatRec& rec);
    // The next event behind the read position. False when there is none, the lock could not be
    // had or an I/O error was reported; rec.Action is then 0.
    bool GetRec(ChatRec& rec);
    // The transcript line of rec: this node's chat name, a mark and the event's text.
    void LogEvent(const ChatRec& rec);
    // True when a line of the word list occurs in line (both upper-cased).
    bool IsProfane(std::string_view line);

    const std::string& AreaName() const { return name_; }
    const std::string& Path() const { return ring_.Path(); }
    uint32_t ReadPos() const { return readPos_; }
    uint32_t LastEofPos() const { return lastEofPos_; }

private:
    std::string name_;
    RingFile ring_;
    uint32_t readPos_ = kRingStart;
    uint32_t lastEofPos_ = kRingStart;
    bool profanity_ = false;
    std::string wordsPath_;
    dos::TextReader words_;
    bool log_ = false;
    std::string logPath_;
};

// The chat file of an area: chat directory + ChannelRec.FileName + ".DAT"; nullptr on failure.
std::unique_ptr<TChatFile> OpenChatFile(const ChannelRec& rec);
// Done and f := nullptr.
void CloseChatFile(std::unique_ptr<TChatFile>& f);

// The chat directory with a trailing backslash.
std::string ChatDir();

}  // namespace tv::chat
