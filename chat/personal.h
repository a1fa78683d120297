// Personal chat: a caller asks another for a chat of their own with TALK; the other sees the
// request and answers it with RESPOND; both then leave the group for a while and exchange what
// they type, in batches of one input interval, through the responder's PVT file. "/END" and Enter,
// or Ctrl+X, end it for both, and both are back in the group where they were.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "chat/chatrec.h"
#include "chat/pchatfile.h"
#include "common/ticktimer.h"

namespace tv::chat {

// TALK name: sends event 11 to the named user.
void DoTalk(std::string_view name);
// RESPOND: lists the requests that still stand, asks which to answer, answers it with event 3 and
// runs the personal chat.
void DoRespond();

// Event 11 at its addressee: the request is remembered with the CRC of the requester's chat name.
void ReceiveChatRequest(const ChatRec& ev);
// Event 3 at the requester: his request was answered; the personal chat runs on the responder's
// file.
void ReceiveRequestAnswered(const ChatRec& ev);

// Text received from the partner as it is shown: colour codes act, every other display code and
// every control character but backspace, line feed and carriage return is removed.
std::string PersonalChatText(std::string_view text);

// One personal chat on the file name + ".DAT" of the chat directory. While it runs, this node's
// name record says "Personal Chat".
class PersonalChatRun {
public:
    // The file opened, the arrival written, the heading shown. False when the file cannot be
    // opened ("Unable to open private area " and the name on the caller's screen).
    bool Open(std::string_view name);
    // One turn of the chat: with no key waiting, the partner's new records once the receive
    // interval is over; with a key waiting, one input interval of the caller's, sent.
    void Turn();
    // The file closed, the name record given back, the closing prompt shown.
    void Close();
    bool Ended() const { return ended_; }

    // One input interval of ticks: the keys typed are echoed and collected in text; "/END" and
    // Enter give Ctrl+X behind what was typed before that line. True when text is not empty.
    bool Input(std::string& text, uint8_t ticks);
    // Shows the records the partner wrote since the last call; the end marker ends the chat.
    void Receive();
    // Writes the end marker, which ends the chat for the partner; false when it cannot be written.
    bool SendEnd();

private:
    std::unique_ptr<TPChatFile> file_;
    std::string word_;  // the first characters typed since the last Enter, upper-cased
    TickTimerRec receiveTimer_{};
    bool ended_ = false;
};

// Runs a personal chat on name (PVT + the responder's node) to its end; false when its file could
// not be opened.
bool PersonalChat(std::string_view name);

}  // namespace tv::chat
