/*
 * Passes chat events between nodes through a ring file shared by an area. OpenChatFile builds the
 * path from the channel record, and Init joins the ring at its current end. After that PutRec
 * appends at the end position stored in the file, while GetRec follows with a read position kept
 * in this object; both work under the ring's lock. PutRec also hands each event to LogEvent for
 * the transcript. IsProfane stands apart from the ring and searches the area's word list.
 */
#include "chat/chatfile.h"

#include <cstring>
#include <new>

#include "chat/channels.h"
#include "chat/chattext.h"
#include "chat/reports.h"
#include "chat/session.h"
#include "common/config.h"
#include "common/typedfile.h"
#include "common/users.h"
#include "platform/clock.h"

namespace tv::chat {

namespace {

constexpr size_t kMaxPath = 79;

std::string Quoted(std::string_view path) { return "\"" + std::string(path) + "\""; }

// path with its extension replaced by ext.
std::string WithExtension(std::string_view path, std::string_view ext) {
    // Only a dot behind the last separator starts an extension. For D:\V1.2\MAIN the dot belongs
    // to the directory, so LOG gives D:\V1.2\MAIN.LOG.
    size_t dot = path.rfind('.'), slash = path.find_last_of("\\/:");
    std::string base(dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)
                         ? path.substr(0, dot)
                         : path);
    return base + "." + std::string(ext);
}

// Keeps the last two digits, so a full year works too: 2024 gives 2024 / 10 % 10 = 2 and 2024 % 10
// = 4. v must not be negative.
std::string TwoDigits(int v) { return std::string(1, char('0' + v / 10 % 10)) + char('0' + v % 10); }

// The transcript's text of an event and its mark.
std::string TranscriptText(const ChatRec& rec, char& mark) {
    mark = '*';
    const std::string text = rec.Text.str();
    auto tagged = [&](const char* tag) { return PadRight(tag, 16) + text; };
    switch (rec.Action) {
    case kEvNone: return "Action code \"None\" ?!?";
    case kEvJoined:
    case kEvLeftArea:
    case kEvLeftChat: {
        DosDate d;
        DosTime t;
        // Date and time come from one call; two readings could fall on either side of midnight.
        clock().DateAndTime(d, t);
        std::string when = TwoDigits(d.month) + "/" + TwoDigits(d.day) + "/" + TwoDigits(d.year) + " " +
                           TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
        return when + (rec.Action == kEvJoined    ? " Joined channel"
                       : rec.Action == kEvLeftArea ? " Left channel"
                                                   : " Left tvCHAT");
    }
    case kEvRequestAnswered: return tagged("[RespondChat]");
    case kEvTopic: return tagged("[Topic]");
    case kEvAction: return tagged("[ActionChannel]");
    case kEvUninvited: return tagged("[Uninvite]");
    case kEvModeration: return tagged("[Moderate]");
    case kEvGuest: return tagged("[Guest]");
    case kEvRequestChat: return tagged("[RequestChat]");
    case kEvAskRemoved: return tagged("[Skip]");
    case kEvAsk: return tagged("[AddAsk]");
    case kEvFloor: return tagged("[Asked]");
    case kEvInvited: return tagged("[Invite]");
    case kEvDefaultAction: mark = ' '; return tagged("[ActionDefault]");
    case kEvTalk: mark = ' '; return text;
    case kEvPrivate: mark = 'P'; return text;
    case kEvNameChanged: return "Changed to alias [" + text + "]";
    default: return text;
    }
}

}  // namespace

std::string ChatDir() {
    std::string dir = board().Config.ChatPath.str();
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir;
}

bool TChatFile::Init(std::string_view name, std::string_view path, bool logFlag, bool profanityFlag) {
    name_ = Cut(name, 25);
    // The .BAD and .LOG names are derived from this cut path, so all three files stay side by
    // side.
    const std::string file = Cut(path, kMaxPath);
    ClearIoError();
    // A new reader starts behind the newest event.
    uint32_t eof = kRingStart;
    if (!ring_.OpenForReader(file, "ChatFile", eof)) return false;
    readPos_ = lastEofPos_ = eof;
    profanity_ = false;
    if (profanityFlag) {
        wordsPath_ = WithExtension(file, "BAD");
        if (dos::FileExists(wordsPath_)) {
            // A list that cannot be opened is reported but does not fail Init; the area then runs
            // unfiltered, as it does without a list.
            if (uint16_t e = words_.Open(wordsPath_, kFileModeReadOnly))
                ChatFileReport("Profanity file " + wordsPath_ + " cannot be opened", e);
            else
                profanity_ = true;
        }
    }
    log_ = logFlag;
    if (log_) logPath_ = WithExtension(file, "LOG");
    return true;
}

TChatFile::~TChatFile() {
    words_.Close();
    ring_.CloseAndErase();
}

bool TChatFile::PutRec(const ChatRec& rec) {
    ClearIoError();
    RingLock lock(ring_);
    if (!lock.Held()) return false;
    // Logged while the lock is held, so transcript lines fall in the order of the events. An event
    // whose write fails below has its line already.
    LogEvent(rec);
    uint32_t eof = 0;
    if (uint16_t e = ring_.ReadEofPos(eof)) {
        ChatFileReport("Error Read EofPos in ChatFile: " + Quoted(Path()), e);
        return false;
    }
    // The position leaves room for the largest record, whatever the size of this one. In a
    // 1024-byte ring with records of up to 293 bytes, 731 is the last start; from 732 on the
    // record goes to 4.
    const uint32_t pos = RingPosition(eof, kChatRecMax, ChatRingSize()), size = StoredSize(rec);
    if (uint16_t e = ring_.WriteAt(pos, &rec, size)) {
        ChatFileReport("Error Writing ChatFile: " + Quoted(Path()), e);
        return false;
    }
    // EofPos moves only after the record is written, so a failed write is not announced to
    // readers. readPos_ stays put: this node gets its own event back from GetRec.
    if (uint16_t e = ring_.WriteEofPos(pos + size)) {
        ChatFileReport("Error Update EofPos in ChatFile: " + Quoted(Path()), e);
        return false;
    }
    lastEofPos_ = pos + size;
    return true;
}

bool TChatFile::GetRec(ChatRec& rec) {
    rec.Action = kEvNone;
    ClearIoError();
    RingLock lock(ring_);
    if (!lock.Held()) return false;
    uint32_t eof = 0;
    if (uint16_t e = ring_.ReadEofPos(eof)) {
        ChatFileReport("Error Reading EofPos in ChatFile: " + Quoted(Path()), e);
        return false;
    }
    lastEofPos_ = eof;
    uint32_t pos = 0;
    if (!NextRecordAt(readPos_, eof, kChatRecMax, pos)) return false;
    ChatRec got;
    std::memset(&got, 0, sizeof got);
    uint32_t done = 0;
    if (uint16_t e = ring_.ReadAt(pos, &got, kChatRecHead, done)) {
        ChatFileReport("Error reading ChatRec in ChatFile: " + Quoted(Path()), e);
        return false;
    }
    uint32_t textDone = 0;
    // The head includes the text's length, which tells how much to read next; the rest of got.Text
    // stays zero from the memset.
    if (done == kChatRecHead && got.Text.len > 0) {
        if (uint16_t e = ring_.ReadAt(pos + kChatRecHead, got.Text.data, got.Text.len, textDone)) {
            ChatFileReport("Error reading ChatRec in ChatFile: " + Quoted(Path()), e);
            return false;
        }
    }
    // Whatever lies at the position of a reader that the writers lapped is no event: such a
    // reader goes on from the newest event.
    const uint32_t end = pos + StoredSize(got);
    if (done < kChatRecHead || !PossibleChatRec(got) || RunsPastEof(pos, StoredSize(got), eof)) {
        readPos_ = eof;
        return false;
    }
    // The caller's record is filled only here; the failing paths change nothing in it but Action.
    // After an I/O error readPos_ is unmoved, so the next call tries the same event again.
    std::memcpy(&rec, &got, sizeof rec);
    readPos_ = end;
    return true;
}

void TChatFile::LogEvent(const ChatRec& rec) {
    if (!log_ || logPath_.empty()) return;
    char mark = '*';
    const std::string text = TranscriptText(rec, mark);
    dos::TextWriter out;
    // A transcript that cannot be opened is skipped silently, and PutRec carries on with the
    // event.
    if (out.Append(logPath_) == 0) {
        out.WriteLine(PadRight(Cut(chat().ownName, 25), 25) + " " + mark + " " + text);
        (void)out.Close();
    }
    ClearIoError();
}

bool TChatFile::IsProfane(std::string_view line) {
    if (!profanity_) return false;
    const std::string typed = UpperName(line);
    // From the start of the list each time: the sysop may change it while callers talk.
    words_.Close();
    if (words_.Open(wordsPath_, kFileModeReadOnly) != 0) return false;
    std::string word;
    while (words_.ReadLine(word)) {
        // An empty search text is found in every line, so a blank entry would make everything
        // profane.
        if (Trim(word).empty()) continue;
        // The entry is searched with its blanks: " heck " matches "oh heck no" but not "heckler".
        if (typed.find(UpperName(word)) != std::string::npos) return true;
    }
    return false;
}

std::unique_ptr<TChatFile> OpenChatFile(const ChannelRec& rec) {
    std::unique_ptr<TChatFile> f(new (std::nothrow) TChatFile);
    if (!f) return nullptr;
    if (!f->Init(rec.Name.view(), ChatDir() + rec.FileName.str() + ".DAT", rec.LogFlag != 0, rec.ProfanityFlag != 0))
        return nullptr;
    return f;
}

void CloseChatFile(std::unique_ptr<TChatFile>& f) { f.reset(); }

}  // namespace tv::chat
