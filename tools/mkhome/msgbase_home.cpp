// The sample message bases: for every named conference of CONFDESC.DAT, MSG<n>.IX and MSG<n>.DAT
// in its message directory, with a realistic mix of public and private mail, deleted messages,
// messages from the mail network, empty and multi-line texts, replies and addressee chains.
#include <cstring>
#include <map>
#include <ostream>

#include "common/config.h"
#include "common/descfiles.h"
#include "pack/msgbase.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

namespace {

struct Person {
    const char* name;
    int32_t number;  // user number, 0 for someone from outside the BBS
};

constexpr Person kPeople[] = {
    {"Sysop", 1},         {"Alice Martin", 2}, {"Bob Keller", 3},   {"Carol Dunn", 4},
    {"Dave Ortiz", 5},    {"Erin Walsh", 6},   {"All", 0},          {"Frank Novak", 0},
};
constexpr int kAll = 6, kOutside = 7;

struct Sample {
    int from, to;
    uint16_t flags;
    const char* subject;
    const char* origin;
    uint16_t replyTo;  // index + 1 of the sample replied to, 0 = none
    const char* text;  // lines separated by "\r"
};

constexpr uint16_t P = msg::kMsgPrivate, A = msg::kMsgAddressed, R = msg::kMsgReceived,
                   D = msg::kMsgDeleted;

// The messages of the main conference; the others take a share of them.
constexpr Sample kSamples[] = {
    {0, kAll, 0, "Welcome to the new board", "", 0,
     "Welcome, everybody!\r\rThe message areas are open. Please keep the\rdiscussions friendly.\r"},
    {1, 0, P | A | R, "Account question", "", 0, "Hi, could you raise my download limit?\rThanks, Alice\r"},
    {0, 1, P | A, "Re: Account question", "", 2, "Done. Enjoy.\r"},
    {2, kAll, 0, "Modem settings", "", 0,
     "Which init string works best with a 14400 modem?\rI get dropped carriers after a few minutes.\r"},
    {3, 2, 0, "Re: Modem settings", "", 4, "Try AT&F&C1&D2 and turn the error correction on.\r"},
    {kOutside, kAll, 0, "Hello from the network", "UTI", 0, "Greetings from the other side of the mail network.\r"},
    {4, kAll, 0, "NE: network echo test", "", 0, "Please ignore this echo test.\r"},
    {2, 3, P | A, "Lunch on Friday?", "", 0, "Are we still on for Friday?\r"},
    {5, kAll, D, "For sale: old printer", "", 0, "Sold already, sorry.\r"},
    {1, 3, P | A, "The files you asked for", "", 0, "I uploaded them to the utilities area.\r"},
    {3, kAll, 0, "(no text)", "", 0, ""},
    {2, 3, P | A, "Re: Lunch on Friday?", "", 8, "Never mind, I will call you.\r"},
    {0, kAll, 0, "System news", "", 0,
     "The board will be down on Sunday morning\rfor maintenance.\r\r-- The Sysop\r"},
};

int32_t SampleDay(int i) { return DayNumberOf(2024, 2, 1) + i; }

std::vector<msg::Message> SampleMessages(size_t count) {
    std::vector<msg::Message> out;
    for (size_t i = 0; i < count && i < std::size(kSamples); ++i) {
        const Sample& s = kSamples[i];
        msg::Message m;
        msg::MsgHeaderRec& h = m.header;
        msg::MarkLive(h);
        h.Number = uint16_t(i + 1);
        h.FromName = kPeople[s.from].name;
        h.ToName = kPeople[s.to].name;
        h.ToUser = (s.flags & msg::kMsgAddressed) ? kPeople[s.to].number : 0;
        h.Subject = s.subject;
        h.Origin = s.origin;
        h.Date = uint16_t(SampleDay(int(i)));
        h.Time = int32_t(9 * 3600 + int(i) * 1537);
        h.Flags = s.flags;
        h.ReplyTo = s.replyTo;
        m.text = s.text;
        out.push_back(std::move(m));
    }
    // The addressees' chains over the messages not yet received.
    std::map<int32_t, std::vector<msg::MsgHeaderRec*>> chains;
    for (msg::Message& m : out)
        if (msg::InMailChain(m.header) && !(m.header.Flags & msg::kMsgDeleted))
            chains[m.header.ToUser].push_back(&m.header);
    for (auto& [user, headers] : chains) msg::LinkMailChain(headers);
    return out;
}

}  // namespace

int LayMessageBases(const Home& h, std::ostream& log) {
    BoardConfigRec cfg{};
    if (int e = ReadHomeConfig(h, cfg)) return e;
    dos::Handle f;
    uint32_t done = 0;
    if (uint16_t e2 = dos::Open(h.Dos("CONFDESC.DAT"), dos::kReadOnly | dos::kDenyNone, f)) return e2;
    uint32_t recSize = ConfDescRecSize(cfg.NumFileAreas);
    int rc = 0;
    // The first named conference gets the whole mix, the next ones a few messages, later ones an
    // empty base.
    size_t shares[] = {std::size(kSamples), 6, 3};
    size_t named = 0;
    for (uint32_t n = 0; n < cfg.NumConferences && rc == 0; ++n) {
        ConfDescRec conf{};
        if (dos::ReadAt(f, n * recSize, &conf, 728, done) != 0 || done != 728) break;
        if (conf.Name.empty() || conf.MsgPath.empty()) continue;
        std::string dir = conf.MsgPath.str();
        if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
        if (!dos::DirExists(dir) && (rc = dos::MkDir(dir)) != 0) break;
        size_t count = named < std::size(shares) ? shares[named] : 0;
        ++named;
        std::string base = msg::MsgBaseName(conf.MsgPath.view(), n);
        msg::MsgBaseBuilder b;
        if ((rc = b.Create(base)) != 0) break;
        for (const msg::Message& m : SampleMessages(count))
            if ((rc = b.Add(m.header, m.text)) != 0) break;
        if (int e3 = b.Finish(); rc == 0) rc = e3;
        log << "  " << base << ".IX, " << base << ".DAT (" << count << " messages)\n";
    }
    dos::Close(f);
    return rc;
}

}  // namespace tv::mkhome
