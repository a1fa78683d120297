// Message pointer files (*.MPF) of the sample home: lines of a conference number and a message
// number, as the packer repairs them after renumbering. With Home::large, conference 1's message
// base is replaced by a large one for the benchmarks: 60,000 messages (about 100 MB), 10% deleted,
// 20% addressed mail to 5,000 users.
#include <ostream>
#include <string>

#include "pack/msgbase.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

int LayPointerFiles(const Home& h, std::ostream& log) {
    const struct {
        const char* name;
        const char* text;
    } files[] = {
        {"SYSOP.MPF", "0,12\r\n1,4\r\n3,2\r\n"},
        {"ALICE.MPF", "; Alice's places\r\n0,5\r\n1,6\r\n"},
    };
    for (auto& f : files) {
        if (uint16_t e = dos::WriteWholeFile(h.Dos(f.name), f.text)) return e;
        log << "  " << h.Dos(f.name) << "\n";
    }
    return 0;
}

int LayLargeMessageBase(const Home& h, std::ostream& log) {
    if (!h.large) return 0;
    constexpr uint32_t kMessages = 60000, kUsers = 5000;
    std::string base = msg::MsgBaseName(h.Dos("MSGS"), 1);
    msg::MsgBaseBuilder b;
    if (uint16_t e = b.Create(base)) return e;
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    std::string line = "The quick brown fox jumps over the lazy dog, again and again and again.\r";
    int32_t day = DayNumberOf(2024, 1, 1);
    for (uint32_t i = 1; i <= kMessages; ++i) {
        msg::MsgHeaderRec hd{};
        msg::MarkLive(hd);
        hd.Number = uint16_t(i);
        hd.FromName = "Sender " + std::to_string(next() % 1000);
        uint32_t r = next() % 100;
        if (r < 10) hd.Flags = msg::kMsgDeleted;
        if (r >= 10 && r < 30) {
            hd.Flags = msg::kMsgPrivate | msg::kMsgAddressed;
            hd.ToUser = int32_t(1 + next() % kUsers);
            hd.ToName = "User " + std::to_string(int32_t(hd.ToUser));
        } else {
            hd.ToName = "All";
        }
        hd.Subject = "Subject of message " + std::to_string(i);
        hd.Date = uint16_t(day + int32_t(i / 200));
        hd.Time = int32_t(i % 86400);
        std::string text;
        size_t lines = 8 + next() % 24;  // 8..31 lines of 72 bytes: about 1,400 bytes on average
        for (size_t k = 0; k < lines; ++k) text += line;
        if (uint16_t e = b.Add(hd, text)) return e;
    }
    if (uint16_t e = b.Finish()) return e;
    log << "  " << base << ".IX, " << base << ".DAT (" << kMessages << " messages, large)\n";
    return 0;
}

}  // namespace tv::mkhome
