// The configuration and description files of the sample home: BOARDCFG.DAT with DOS paths under
// C:\BBS\, CONFDESC.DAT with CONFDESC.UX, SECLEVEL.DAT, LANGDESC.DAT, FILEAREA.DAT with FILEAREA.UX
// and FILEAREA.IX, and every directory they name.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/descfiles.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

namespace {

// Both counts go into BOARDCFG.DAT and also set the record sizes of CONFDESC.DAT and SECLEVEL.DAT.
// A change here needs matching changes in the tables and the hand-written index orders below.
constexpr uint16_t kConferences = 4;  // conference 2 is not in use
constexpr uint16_t kFileAreas = 3;

// Creates each missing level from the top down and skips those that exist, so directories sharing
// a parent can be passed in any order. Returns 0 or the error of the first MkDir that fails.
uint16_t MakeDirs(const std::string& dir, std::ostream& log) {
    // every level of "C:\BBS\FILES\GAMES\"
    std::string path = dir;
    while (!path.empty() && path.back() == '\\') path.pop_back();
    // Starting at position 3 steps over the root "C:\". For "C:\BBS\FILES\GAMES" the parts are
    // "C:\BBS", "C:\BBS\FILES" and then, when no backslash is left, the whole path, after which
    // the loop returns.
    for (size_t pos = path.find('\\', 3);; pos = path.find('\\', pos + 1)) {
        std::string part = pos == std::string::npos ? path : path.substr(0, pos);
        if (!dos::DirExists(part)) {
            if (uint16_t e = dos::MkDir(part)) return e;
            log << "  " << part << "\\\n";
        }
        if (pos == std::string::npos) return 0;
    }
}

// Adds the raw bytes of a record, filled with zeros up to size when the file's record is longer
// than the struct, and cut when it is shorter. The memcpy calls for a plain record type without
// pointers or owned memory.
template <typename Rec>
void Append(std::string& file, const Rec& r, size_t size = sizeof(Rec)) {
    std::string bytes(size, '\0');
    std::memcpy(bytes.data(), &r, std::min(size, sizeof r));
    file += bytes;
}

BoardConfigRec SampleConfig(const Home& h) {
    BoardConfigRec c;
    // Fields not assigned below reach the file as zero.
    std::memset(&c, 0, sizeof c);
    c.Version = "400";
    c.SysopName = "Sam Sysop";
    c.SystemId = "SAMPLE";
    c.BbsPhone = "1-555-010-4000";
    c.BbsName = "The Sample Board";
    c.FileDbPath = h.Dos("FILEDB\\");
    c.UserDbPath = h.Dos("USERS\\");
    c.NodeInfoPath = h.homeDos;
    // The closing backslash is needed: LayChatFiles appends "CHANNELS.DAT" directly to this path.
    c.ChatPath = h.Dos("CHAT\\");
    c.LanguagePath = h.Dos("LANG\\");
    c.NetworkType = 2;
    c.DbSaveMode = 0;
    c.ScrollbackSize = 8192;
    // Slots without a protocol keep a space as their key and an empty name; the packers below are
    // filled the same way.
    std::memset(c.ExtProtocolKeys, ' ', sizeof c.ExtProtocolKeys);
    c.ExtProtocolKeys[0] = 'Z';
    c.ExtProtocolNames[0] = "Zmodem";
    c.ExtProtocolKeys[1] = 'Y';
    c.ExtProtocolNames[1] = "Ymodem-G";
    c.NodeNumber = 1;
    c.NumFileAreas = kFileAreas;
    c.NumConferences = kConferences;
    c.OptionFlags = 0;
    c.DateMask = "mm/dd/yy";
    c.TimeMask = "hh:mm";
    c.SysopPassword = "SAMPLEPW";
    c.SysopCheckMode = 1;
    for (auto& p : c.Packers) p.Key = ' ';
    c.Packers[0].Key = 'Z';
    c.Packers[0].Description = "ZIP archives";
    c.Packers[1].Key = 'A';
    c.Packers[1].Description = "ARJ archives";
    c.ChatRingKB = 32;
    c.ChatPollTicks = 18;
    c.PChatPollTicks = 9;
    c.KeyTimeoutSecs = 180;
    c.ModerateRule = 0;
    c.ChatOptions = 0x19;
    c.ModemName = "Sample 28800 Modem";
    c.PortBaud = 38400;
    c.CommPort = 1;
    c.PortIrq = 4;
    c.UartOption1 = 0x02;
    c.UartOption2 = 14;
    c.PortBase = 0x3F8;
    c.HangUpDelay = 10;
    c.RingDetect = 1;
    c.PortDriver = 0;
    c.RingText = "RING";
    c.UartOption3 = 16;
    c.OverlayCache = 0;
    c.NoDupNameCheck = 0;
    return c;
}

}  // namespace

int LayConfigFiles(const Home& h, std::ostream& log) {
    // The same record supplies the directories to create and the bytes of BOARDCFG.DAT, so the two
    // cannot disagree.
    const BoardConfigRec cfg = SampleConfig(h);
    std::vector<std::string> dirs = {cfg.FileDbPath.str(), cfg.UserDbPath.str(), cfg.ChatPath.str(),
                                     cfg.LanguagePath.str(), h.Dos("LANG\\SPANISH\\")};

    // Conferences: the main board, a programming conference, an unused slot and the mail network.
    const struct {
        const char* name;
        const char* op;
        uint16_t flags;
        uint16_t keep;
    } confs[kConferences] = {
        {"Main Board", "Sam Sysop", 0, 0},
        {"Programming", "Alice Martin", kConfAliases, 500},
        {"", "", 0, 0},
        {"Mail Network", "Sam Sysop", 0, 1000},
    };
    std::string confDesc, confIndex;
    const uint32_t confSize = ConfDescRecSize(kFileAreas);
    for (uint16_t n = 0; n < kConferences; ++n) {
        ConfDescRec r{};
        r.Name = confs[n].name;
        // The unused slot still gets a full-length record with an empty name, because a conference
        // is found by position: conference 3 starts at 3 * confSize.
        if (!r.Name.empty()) {
            r.ConfOp = confs[n].op;
            r.BulletinPath = h.Dos("BULLETIN\\");
            r.QuesPath = h.Dos("QUES\\");
            r.MenuPath = h.Dos("MENUS\\");
            r.HelpPath = h.Dos("HELP\\");
            r.DisplayPath = h.Dos("DISPLAY\\");
            r.MsgPath = h.Dos("MSGS\\");
            r.AttachPath = h.Dos("ATTACH\\");
            r.Flags = confs[n].flags;
            r.MsgBaseNumber = n;
            r.KeepCount = confs[n].keep;
        }
        // The record on disk is longer than ConfDescRec: the bytes after the struct hold the file
        // areas, one bit each. Three areas give binary 111, or 0x07; a fourth would need 0x0F.
        std::string rec(confSize, '\0');
        std::memcpy(rec.data(), &r, sizeof r);
        rec[sizeof r] = char(0x07);  // every file area belongs to every conference
        confDesc += rec;
    }
    // the pick list in name order, without the unused slot
    for (uint16_t n : {uint16_t(3), uint16_t(0), uint16_t(1)}) {
        // The order 3, 0, 1 is sorted by hand as Mail Network, Main Board, Programming, so
        // renaming a conference may mean reordering it. ConfNumber leads back to the record in
        // CONFDESC.DAT.
        ConfIndexRec x{};
        x.Name = confs[n].name;
        x.ConfNumber = n;
        Append(confIndex, x);
    }
    // LayDisplayFiles makes only the SPANISH directory below DISPLAY, so DISPLAY has to exist from
    // this step first.
    for (const char* d : {"BULLETIN\\", "QUES\\", "MENUS\\", "HELP\\", "DISPLAY\\", "MSGS\\", "ATTACH\\"})
        dirs.push_back(h.Dos(d));

    // Security profiles.
    const struct {
        const char* name;
        const char* file;
        char menu;
        uint8_t hide;
    } profiles[] = {{"NEW", "NEWUSER", 'N', 0}, {"NORMAL", "NORMAL", ' ', 0}, {"SYSOP", "SYSOP", 'S', 1}};
    std::string secLevel;
    for (const auto& p : profiles) {
        // The order of the profiles matters elsewhere: LayChatFiles numbers them 1, 2 and 3 in its
        // channel bits, where 0x08 admits SYSOP alone and 0x0C admits NORMAL and SYSOP.
        SecLevelRec r{};
        r.Name = p.name;
        r.SecurityFile = p.file;
        r.MenuLetter = p.menu;
        r.HideSecurityFile = p.hide;
        // The struct is followed by room that grows with the numbers of conferences and file
        // areas; Append leaves whatever lies beyond the struct at zero.
        Append(secLevel, r, SecLevelRecSize(kConferences, kFileAreas));
    }

    // Languages: the default one has no subdirectory.
    std::string langs;
    LangDescRec en{}, es{};
    en.Description = "English (default)";
    en.YesChar = 'Y';
    en.NoChar = 'N';
    // The name doubles as the subdirectory, so it must match LANG\SPANISH above and the
    // DISPLAY\SPANISH that LayDisplayFiles fills.
    es.Name = "SPANISH";
    es.Description = "Espanol";
    es.YesChar = 'S';
    es.NoChar = 'N';
    Append(langs, en);
    Append(langs, es);

    // File areas, numbered from 1.
    const char* areas[kFileAreas][2] = {
        {"Uploads", "FILES\\UPLOADS\\"}, {"Games", "FILES\\GAMES\\"}, {"Utilities", "FILES\\UTILS\\"}};
    std::string fileArea, byNumber, byName;
    for (int i = 0; i < kFileAreas; ++i) {
        FileAreaRec r{};
        r.Name = areas[i][0];
        r.Path = h.Dos(areas[i][1]);
        Append(fileArea, r);
        FileAreaIndexRec x{};
        x.Name = areas[i][0];
        // The table counts from 0 but areas count from 1, so Uploads at index 0 becomes area 1.
        x.AreaNumber = uint16_t(i + 1);
        Append(byNumber, x);
        dirs.push_back(r.Path.str());
    }
    for (int i : {1, 0, 2}) {  // Games, Uploads, Utilities
        // Only the order differs from FILEAREA.UX; the entries keep their area numbers, here 2, 1,
        // 3. The order is written by hand and must follow the names.
        FileAreaIndexRec x{};
        x.Name = areas[i][0];
        x.AreaNumber = uint16_t(i + 1);
        Append(byName, x);
    }

    // Directories come before the files, and the first error ends the step, leaving what was
    // already made in place.
    for (const auto& d : dirs)
        if (uint16_t e = MakeDirs(d, log)) return e;
    const std::pair<const char*, const std::string*> files[] = {
        {"CONFDESC.DAT", &confDesc}, {"CONFDESC.UX", &confIndex}, {"SECLEVEL.DAT", &secLevel},
        {"LANGDESC.DAT", &langs},    {"FILEAREA.DAT", &fileArea}, {"FILEAREA.UX", &byNumber},
        {"FILEAREA.IX", &byName},
    };
    // The struct is written exactly as it lies in memory, so its layout is the file format.
    std::string cfgBytes(reinterpret_cast<const char*>(&cfg), sizeof cfg);
    if (uint16_t e = WriteHomeFile(h.Dos("BOARDCFG.DAT"), cfgBytes, log)) return e;
    for (const auto& f : files)
        if (uint16_t e = WriteHomeFile(h.Dos(f.first), *f.second, log)) return e;
    return 0;
}

}  // namespace tv::mkhome
