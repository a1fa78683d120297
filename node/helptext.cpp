/*
 * Holds the help text as one constant string, split into topics by lines of the form @@number. The
 * numbers are the link to the screens: a screen asks for its topic by number, so changing a marker
 * here without the matching constant leaves F1 there without its text.
 */
#include "node/helptext.h"

namespace tv::node {

// The view points into a string literal, so it stays valid for the whole run and callers need not
// copy it.
std::string_view NodeHelpText() {
    // Inside the raw string everything is data, line breaks and quotes included, so a C++ comment
    // placed there would become help text, and a closing parenthesis directly followed by a double
    // quote would end the string early. The monitor topic repeats facts fixed in node/monitor.cpp
    // (17 nodes a column, 15 seconds, the five symbols), so both must change together. The help
    // test searches for one sentence of each topic word for word, and rewording those breaks it.
    static constexpr std::string_view kText = R"(Help texts of tvNODE, the node manager. Topic numbers are the screens'.
Lines stay within 69 columns, what the help window shows of them.
@@1 Active Node List
The list shows every node of NODEINFO.DAT, one row a node, read
afresh from the file each time it is drawn.

  Act       a dot when the node is marked active in the master
            record (F5 adjusts the marks)
  #         the node number
  Current   the caller's name while one is logged in, or
  Caller    "* Waiting For Calls *" while the node is up
  Node      Down, Up, Signing on, Logged in, Processing Event,
  Status    Maintenance or Receiving FAX
  AutoNode  "Autonode Set" when the node uses autonode, and
  Settings  " - In Use" while its autonode id is in use

The list draws itself again 3 seconds after it opens and then every
15 seconds while no key is pressed, so it follows what the nodes do.

Keys:
  Enter     edit the highlighted node
  F3        the node monitor: every node at a glance
  F5        adjust the active marks: nodes that are Down or in
            Maintenance lose their mark, all others get one
  F7        draw the list again now
  F10, Esc  leave tvNODE
  F1        this help; F1 again shows the topics
@@20 Edit Node
The editor shows one node's record. Tab, Enter and the arrow keys
move between the fields.

Current Caller: the caller's name, where he calls from, his security
text, the connect speed, what he is doing (User status and the
Activity text), and when he called and is due to log off.

Node Specific: the node's status, the sysop window it shows, the
last caller and his log-off, the node's total calls, its lowest
connect speed, the quote index and the pages waiting for the node.

Choices (Node status, Sysop window, User status) step with Space,
+ and -, or F2 picks from a list of their names.

Flags: Y or N. Typing Y sets the flag, N clears it, Space flips it.
"Online locally" and "MNP connection" are only shown. "Use autonode"
and "Autonode in use" belong to AUTONODE.DAT; node 0 has none.

  F10       save: the fields you changed are written into the
            node's record under its lock; what the node wrote
            meanwhile to the other fields stays. Autonode changes
            are written when tvNODE ends.
  Esc       leave without saving (asks first when you changed
            something)
@@70 Monitoring Nodes
Every node is shown as a symbol and its number, 17 nodes a column:

  +   Up, waiting for calls
  *   Online: signing on or a caller logged in
  =   Processing an event
  !   Down or in maintenance, with maintenance next set
  -   Down

The monitor reads the nodes again every 15 seconds. Any key other
than F1 returns to the node list.
)";
    return kText;
}

}  // namespace tv::node
