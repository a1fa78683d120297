/*
 * Writes one conference's status-record NextNumber, less one, to a text file as a single decimal
 * line.
 */
#include "uti/drivers.h"
#include "uti/frame.h"
#include "uti/tmsgbase.h"

namespace tv::uti {

int RunTxtHiMsg(const std::vector<std::string>& args) {
    UtiStart();
    if (args.size() < 2) {
        UtiUsage("TXTHIMSG", "TXTHIMSG ConfNumber FileName");
        return 1;
    }
    uint16_t conference = 0;
    if (!ParseWord(args[0], conference)) {
        UtiConsole("Invalid conference number: " + args[0]);
        return 2;
    }
    std::unique_ptr<TMsgBase> base = TMsgBase::Init(conference);
    if (!base) {
        UtiConsole("Unable to open conference " + std::to_string(conference));
        return 3;
    }
    dos::TextWriter out;
    // Created only after the conference has opened, so codes 1 to 3 leave no output file behind.
    if (out.Create(args[1]) != 0) return 4;
    msg::MsgStatusRec s;
    base->ReadMsgStatusRec(s);
    msg::MsgHeaderRec first;
    base->ReadMsgHeader(1, first);  // the first header is read too; the number is the status record's
    // A NextNumber of 58 writes 57; the cast wraps 0 to 65535.
    uint16_t e = out.WriteLine(std::to_string(uint16_t(s.NextNumber - 1)));
    uint16_t c = out.Close();
    base.reset();
    // Close runs even after a failed write; either error gives 4.
    return e || c ? 4 : 0;
}

}  // namespace tv::uti
