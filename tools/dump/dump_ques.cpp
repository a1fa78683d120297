// tvdump ques <script>: a questionnaire script as the editor's printed listing. Run it from the
// BBS home: the language names come from LANGDESC.DAT and the packers from BOARDCFG.DAT there.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/config.h"
#include "platform/dosfs.h"
#include "survedit/bbsfiles.h"
#include "survedit/listing.h"
#include "survedit/script.h"
#include "tools/dump/dump.h"

namespace tv::dump {

namespace {

int Ques(const std::vector<std::string>& args, std::ostream& out) {
    if (args.empty()) {
        out << "usage: tvdump ques <script>\n";
        return 2;
    }
    using namespace tv::survedit;
    QuestionStore store;
    if (!ReadQuestionnaire(args[0], store, [&](std::string_view m) { out << m << "\n"; })) {
        out << "tvdump: cannot read " << args[0] << "\n";
        return 1;
    }
    LanguageList languages = ReadLanguageList();
    BoardConfigRec cfg{};
    std::string bytes;
    bool haveConfig = dos::ReadWholeFile("BOARDCFG.DAT", bytes) == 0 && bytes.size() >= sizeof cfg;
    if (haveConfig) std::memcpy(&cfg, bytes.data(), sizeof cfg);
    ValueNames names{&languages.records, haveConfig ? &cfg.Packers : nullptr};
    out << QuestionsToList(store) << " questions\n";
    WriteListingLines(store, names, [&](std::string_view line) {
        // the listing is plain text: only control and CP437 bytes are spelled out
        for (unsigned char c : line) {
            if (c >= 0x20 && c < 0x7F) {
                out << char(c);
            } else {
                char b[8];
                std::snprintf(b, sizeof b, "\\x%02X", c);
                out << b;
            }
        }
        out << "\n";
        return true;
    });
    return 0;
}

DumpRegistration reg{{"ques", "ques <script>", "a QUES*.DAT questionnaire as its printed listing", Ques}};

}  // namespace

}  // namespace tv::dump
