// The four UTI drivers. Each Run function takes the arguments after the program name and returns
// the exit code; fatal errors of the frame end the program on their own with exit code 1.
//   TXTDUMP ConfNumber StartMessage FileName [/NETWORK]   exports the messages of a conference
//   TXTHIMSG ConfNumber FileName                          writes the highest message number
//   TXTCONFS FileName                                     lists the conferences that have a name
//   TXTIDENT FileName                                     identifies the driver set
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/msgbase.h"

namespace tv::uti {

int RunTxtDump(const std::vector<std::string>& args);
int RunTxtHiMsg(const std::vector<std::string>& args);
int RunTxtConfs(const std::vector<std::string>& args);
int RunTxtIdent(const std::vector<std::string>& args);

// TXTDUMP's export format, one message:
// True when the message is exported: not deleted and, with the network switch, neither of network
// origin ("UTI") nor a subject beginning with "NE:".
bool ExportsMessage(const msg::MsgHeaderRec& h, bool network);
// Appends the message's block: addressee, sender, subject, number, reference, "mm/dd/yy",
// "hh:mm", PRIVATE/PUBLIC, received Y/N, "Y", "TEXT:", the text lines (or "-empty-"), and a line
// of the single byte FFh; every line ends in CR LF. `text` holds the `got` bytes that were read.
void AppendMessageBlock(const msg::MsgHeaderRec& h, const uint8_t* text, uint32_t got,
                        std::string& out);
// Appends the text lines: a line ends at the first CR within the next 81 bytes (or is those 81
// bytes when there is none; the last line ends at the text's end); ^Z ends the text; a line whose
// first byte is 00h is left out.
void AppendTextLines(const uint8_t* text, uint32_t length, std::string& out);
// "mm/dd/yy" of a day number; FFFFh gives "00/00/00".
std::string FormatMsgDate(uint16_t day);
// "hh:mm" of seconds since midnight; a negative time gives "00:00".
std::string FormatMsgTime(int32_t seconds);

}  // namespace tv::uti
