// tvdump config <file>: BOARDCFG.DAT. The sysop password is never shown.
#include <cstring>
#include <string>

#include "common/config.h"
#include "tools/dump/dump.h"

namespace tv::dump {

namespace {

// "name[n]" with n counted from 1.
std::string Indexed(const char* name, int i) {
    std::string s(name);
    s += '[';
    s += std::to_string(i + 1);
    s += ']';
    return s;
}

void PrintConfig(const BoardConfigRec& c, std::ostream& out) {
    FieldPrinter p(out);
    p.Str("Version", c.Version);
    p.Str("SysopName", c.SysopName);
    p.Str("SystemId", c.SystemId);
    p.Str("BbsPhone", c.BbsPhone);
    p.Str("BbsName", c.BbsName);
    p.Str("FileDbPath", c.FileDbPath);
    p.Str("UserDbPath", c.UserDbPath);
    p.Str("NodeInfoPath", c.NodeInfoPath);
    p.Str("ChatPath", c.ChatPath);
    p.Str("LanguagePath", c.LanguagePath);
    p.Num("NetworkType", c.NetworkType);
    p.Num("DbSaveMode", c.DbSaveMode);
    p.Num("ScrollbackSize", c.ScrollbackSize);
    // A slot with a space or NUL key is unused and skipped, but numbering follows the slot: keys
    // at i = 0 and i = 2 print as ExtProtocol[1] and ExtProtocol[3].
    for (int i = 0; i < 10; ++i)
        if (c.ExtProtocolKeys[i] != ' ' && c.ExtProtocolKeys[i] != 0)
            p.Line(Indexed("ExtProtocol", i), QuotedChar(c.ExtProtocolKeys[i]) + ' ' + Quoted(c.ExtProtocolNames[i].view()));
    p.Num("NodeNumber", c.NodeNumber);
    p.Num("NumFileAreas", c.NumFileAreas);
    p.Num("NumConferences", c.NumConferences);
    // Going through int32_t keeps the bit pattern of a negative value, so -1 prints as FFFFFFFFh.
    p.Hex("OptionFlags", uint32_t(int32_t(c.OptionFlags)));
    p.Str("DateMask", c.DateMask);
    p.Str("TimeMask", c.TimeMask);
    // Prints whether a password exists and nothing about its content or length. Keep this field
    // out of Str(), which would write the text itself.
    p.Line("SysopPassword", c.SysopPassword.empty() ? "(none)" : "(set, not shown)");
    p.Num("SysopCheckMode", c.SysopCheckMode);
    // Same rule as the protocol slots: the key character decides whether a packer is listed, even
    // if its description is filled in.
    for (int i = 0; i < 10; ++i)
        if (c.Packers[i].Key != ' ' && c.Packers[i].Key != 0)
            p.Line(Indexed("Packers", i), QuotedChar(c.Packers[i].Key) + ' ' + Quoted(c.Packers[i].Description.view()));
    p.Num("ChatRingKB", c.ChatRingKB);
    p.Num("ChatPollTicks", c.ChatPollTicks);
    p.Num("PChatPollTicks", c.PChatPollTicks);
    p.Num("KeyTimeoutSecs", c.KeyTimeoutSecs);
    p.Num("ModerateRule", c.ModerateRule);
    p.Hex("ChatOptions", uint32_t(int32_t(c.ChatOptions)));
    p.Str("ModemName", c.ModemName);
    p.Num("PortBaud", c.PortBaud);
    p.Num("CommPort", c.CommPort);
    p.Num("PortIrq", c.PortIrq);
    p.Hex("UartOption1", c.UartOption1, 2);
    p.Num("UartOption2", c.UartOption2);
    p.Hex("PortBase", c.PortBase, 4);
    p.Num("HangUpDelay", c.HangUpDelay);
    p.Num("RingDetect", c.RingDetect);
    p.Num("PortDriver", c.PortDriver);
    p.Str("RingText", c.RingText);
    p.Num("UartOption3", c.UartOption3);
    p.Num("OverlayCache", c.OverlayCache);
    p.Num("NoDupNameCheck", c.NoDupNameCheck);
}

// Exit code 2 means wrong arguments; 1 means the file could not be read or is too short; 0 means
// the record was printed.
int DumpConfig(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() != 1) {
        out << "usage: tvdump config <file>\n";
        return 2;
    }
    std::string data;
    if (!LoadFile(args[0], data, out)) return 1;
    // The size is written before it is checked, so the message about a short file follows the
    // actual length.
    out << args[0] << ": " << data.size() << " bytes\n";
    // This must come before the copy below, which reads a whole record from the buffer.
    // kBoardConfigSize therefore has to cover sizeof(BoardConfigRec). A longer file is accepted
    // and its extra bytes are ignored.
    if (data.size() < kBoardConfigSize) {
        out << "  shorter than the " << kBoardConfigSize << "-byte record\n";
        return 1;
    }
    BoardConfigRec c;
    std::memcpy(&c, data.data(), sizeof c);
    PrintConfig(c, out);
    return 0;
}

// Nothing refers to this object by name; its constructor does the work. The object file must
// really be linked in, because a linker may drop an unreferenced member of a static library and
// the command would vanish.
DumpRegistration reg{{"config", "config <file>", "BOARDCFG.DAT", DumpConfig}};

}  // namespace

}  // namespace tv::dump
