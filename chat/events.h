// The chat events a node reads from its area's chat file: what each one changes here and what the
// caller sees of it (talk, private lines and actions with the sender's name, colours and word
// wrap; joins, leaves, topics, invitations, requests, moderation and the sysop's commands), and the
// list of who else is in the area.
//
// Everything another caller typed is shown with its control bytes removed and with the values of
// the display codes off, so that only its colour codes act.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chatrec.h"
#include "common/users.h"

namespace tv::chat {

constexpr size_t kScreenWidth = 79;  // the columns a chat line may fill

// An event of this node: FromNode and FromName its own, the rest as given (genders 0, Arg 0).
ChatRec MakeEvent(uint8_t action, uint16_t to, std::string_view text);

// text without control bytes (below 32, and 127): what another caller sent is shown without them.
std::string WithoutControls(std::string_view text);
// A name another caller chose, fit to be shown: no display codes, no control bytes.
std::string ShownName(std::string_view name);

// A piece of a text that goes out with its codes acting: the system's own text (a template, a
// prompt), or a value put into it (a name, a pronoun).
struct TextPiece {
    std::string text;
    bool value;
};
// The pieces as one text. A value holds no code of its own, but its edge and the text beside it
// could still make one ("Ann@CLS" before a template's "@07@" reads as "@CLS@"); where a code the
// output acts on would run across the edge of a value, a blank at that edge keeps the two apart.
std::string JoinedApart(const std::vector<TextPiece>& pieces);

// The columns text takes on the caller's screen: every character but the colour, named and node
// status codes.
size_t ShownColumns(std::string_view text);
// Splits text at a word boundary so that `first` shows at most `width` columns (colour and other
// codes take none); a first word wider than that is cut inside. `rest` starts at the next
// non-blank.
void CutAtWord(std::string_view text, size_t width, std::string& first, std::string& rest);

// Writes head (display text of this system) and body: on one line when they fit 79 columns,
// otherwise body cut at word boundaries with its first part behind the head and the rest on lines
// of their own; `wrapOpen`/`wrapClose` go around every continuation line and `wrapClose` also
// behind the first part. With `othersText` the body is another caller's (macro values off).
// A line of an event's body: another caller's text (othersText) goes out with the macro values off.
void WriteBodyLine(std::string_view text, bool othersText);
void WriteWrapped(std::string_view head, std::string_view body, bool othersText, std::string_view wrapOpen = {},
                  std::string_view wrapClose = {});

// One event read by the poll loop.
void HandleChatEvent(const ChatRec& rec);
// Talk (4), private (5) and action (7, 15) events.
void ShowChatEvent(const ChatRec& rec);
// The other users in the current area.
void ShowWhoIsHere();

// True when node is logged in (NODEINFO.DAT) by a user whose record in the users database gives
// sysop rights.
bool NodeHasSysop(uint16_t node);
// The security flags of a user: sysop rights for the configured sysop's name, paging for a user
// whose record allows chat pages.
uint8_t SecurityFlagsOf(const UsersRec& user);

}  // namespace tv::chat
