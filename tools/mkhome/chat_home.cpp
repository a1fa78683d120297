// The chat directory of the sample home: CHANNELS.DAT with the sysop's channels (the main channel
// first, open to every profile; a programmers' channel with a transcript and a word list; a
// sysops' channel with a user limit) and the word list of the programmers' channel.
#include <cstring>
#include <ostream>
#include <string>

#include "chat/channels.h"
#include "common/config.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

int LayChatFiles(const Home& h, std::ostream& log) {
    BoardConfigRec cfg{};
    if (int e = ReadHomeConfig(h, cfg)) return e;
    const std::string dir = cfg.ChatPath.str();
    // The profiles of SECLEVEL.DAT are NEW, NORMAL and SYSOP: profile bits 1, 2 and 3.
    const struct {
        const char* name;
        const char* file;
        const char* topic;
        const char* moderator;
        uint8_t log, profanity;
        uint16_t limit;
        uint8_t bits;
    } channels[] = {
        {"Main Channel", "MAIN", "Anything goes", "Sam Sysop", 0, 0, 0, 0x0E},
        {"Programmers", "PROG", "Code and compilers", "Alice Martin", 1, 1, 0, 0x0C},
        {"Sysops", "SYSOPS", "Running a board", "Sam Sysop", 0, 0, 4, 0x08},
    };
    std::string data;
    for (const auto& c : channels) {
        chat::ChannelRec r;
        std::memset(&r, 0, sizeof r);
        r.FileName = c.file;
        r.Name = c.name;
        r.Moderator = c.moderator;
        r.Topic = c.topic;
        r.ChannelType = chat::kAreaPublic;
        r.UserLimit = c.limit;
        r.LogFlag = c.log;
        r.ProfanityFlag = c.profanity;
        r.SecuritySet[0] = c.bits;
        data.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    const std::pair<std::string, std::string> files[] = {
        {dir + "CHANNELS.DAT", data},
        {dir + "PROG.BAD", "darn\r\nheck\r\n"},
    };
    for (const auto& f : files) {
        if (uint16_t e = dos::WriteWholeFile(f.first, f.second)) return e;
        log << "  " << f.first << "\n";
    }
    return 0;
}

}  // namespace tv::mkhome
