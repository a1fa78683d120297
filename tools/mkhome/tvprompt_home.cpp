// The prompt editor's files in the sample home: its help file TVPROMPT.HLP, and the original
// prompts LANG\TORVALE.DEF beside TORVALE.PRM (as laid out, before any sysop changed them), which
// the editor shows for comparison and restores from.
#include <string>

#include "platform/dosfs.h"
#include "prompt/helptext.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

int LayPromptEditorFiles(const Home& h, std::ostream& log) {
    if (uint16_t e = WriteHomeFile(h.Dos(prompt::kHelpFileName), DosText(prompt::PromptHelpText()), log)) return e;
    std::string prompts;
    if (uint16_t e = dos::ReadWholeFile(h.Dos("LANG\\TORVALE.PRM"), prompts)) return e;
    return WriteHomeFile(h.Dos("LANG\\TORVALE.DEF"), prompts, log);
}

}  // namespace tv::mkhome
