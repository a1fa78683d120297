/*
 * Reads numbered, fixed-size prompt records from a main file and an optional second one, and shows
 * a display file when a record's text begins with "<<". OpenPromptFiles finds the files and sets
 * the record offsets for plain or RIP callers; LoadPrompt adds the offset to the number it is
 * given. Handles, offsets and state live in session().prompts, so a prompt can be loaded only
 * between opening and closing.
 */
#include "door/prompts.h"

#include "common/config.h"
#include "common/typedfile.h"
#include "door/session.h"

namespace tv::door {

namespace {

constexpr size_t kMaxPath = 79;
constexpr size_t kMaxPrompt = 160;
// The I/O results of a read that finds no record, and of a read from a file that is not open.
constexpr uint16_t kReadBeyondEnd = 100;
constexpr uint16_t kFileNotOpen = 103;

// An empty directory stays empty, because adding a separator would turn a relative name into one
// at the root.
std::string DirWithSeparator(const std::string& dir) { return dir.empty() ? dir : WithTrailingSeparator(dir); }

std::string LanguageDir(const LangDescRec& language) {
    const DoorSession& s = session();
    return s.languagePath ? s.languagePath(language) : LanguageDirectory(language);
}

std::string Cut(std::string path) {
    if (path.size() > kMaxPath) path.resize(kMaxPath);
    return path;
}

// Opens `name` from the caller's language directory, else from the base directory.
bool OpenFromLanguage(const std::string& name, dos::Handle& h, std::string& path) {
    // The path is cut before it is tested and opened, so both steps use the same name. An empty
    // language record stands for the base directory; `path` keeps the last one tried, also on
    // failure.
    path = Cut(LanguageDir(session().language) + name);
    if (!dos::FileExists(path)) path = Cut(LanguageDir(LangDescRec{}) + name);
    if (uint16_t e = dos::Open(path, dos::kReadOnly | dos::kDenyNone, h)) {
        h = dos::kNoHandle;
        FatalReport("DOS error #" + std::to_string(e) + " opening " + path, e);
        return false;
    }
    return true;
}

uint32_t CountOf(dos::Handle h) {
    // A file that is not open, or whose size cannot be read, counts as 0, so an absent second file
    // gets offset 0.
    uint32_t size = 0;
    return h != dos::kNoHandle && dos::FileSize(h, size) == 0 ? PromptCount(size) : 0;
}

std::string Trimmed(std::string_view s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return {};
    return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

bool HasDirectory(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

}  // namespace

PromptFiles::~PromptFiles() {
    if (main != dos::kNoHandle) dos::Close(main);
    if (second != dos::kNoHandle) dos::Close(second);
}

std::string LanguageDirectory(const LangDescRec& language) {
    std::string dir = DirWithSeparator(board().Config.LanguagePath.str());
    if (dir.empty() || language.Name.empty()) return dir;
    return dir + language.Name.str() + (dir.back() == '/' ? '/' : '\\');  // as the configured path
}

void SetSecondPromptFile(const std::string& name) { session().prompts.secondName = name; }

void OpenPromptFiles(bool ripCaller) {
    PromptFiles& p = session().prompts;
    // Files already open are kept and only the offsets are worked out again, so a caller can
    // change between plain and RIP without reopening. If the second file fails to open, the main
    // one is closed too.
    if (p.state == PromptFiles::kClosed) {
        if (!OpenFromLanguage(kMainPromptFile, p.main, p.mainPath)) return;
        if (!p.secondName.empty() && !OpenFromLanguage(p.secondName, p.second, p.secondPath)) {
            ClosePromptFiles();
            return;
        }
    }
    p.mainOffset = ripCaller ? CountOf(p.main) : 0;
    p.secondOffset = ripCaller ? CountOf(p.second) : 0;
    p.state = ripCaller ? PromptFiles::kRip : PromptFiles::kPlain;
}

uint16_t ClosePromptFiles() {
    PromptFiles& p = session().prompts;
    uint16_t result = 0;
    for (dos::Handle* h : {&p.main, &p.second}) {
        if (*h == dos::kNoHandle) continue;
        result = dos::Close(*h);
        *h = dos::kNoHandle;
    }
    p.state = PromptFiles::kClosed;
    p.mainOffset = p.secondOffset = 0;
    return result;
}

std::string LoadPrompt(int n) {
    DoorSession& s = session();
    PromptFiles& p = s.prompts;
    // The number is cut to 16 bits, so 65535 becomes -1 and selects the second file if one is
    // named. The record is then kSecondPromptBase - 1 plus the offset.
    const int16_t number = int16_t(n);
    const bool fromSecond = !p.secondName.empty() && number < 0;
    const int32_t record = fromSecond ? int32_t(number) + kSecondPromptBase + int32_t(p.secondOffset)
                                      : int32_t(number) + int32_t(p.mainOffset);
    const dos::Handle h = fromSecond ? p.second : p.main;

    PromptRec rec{};
    uint16_t e = h == dos::kNoHandle ? kFileNotOpen : 0;
    // Records count from 1, with record 1 at file position 0. Anything lower must be stopped here,
    // since `record - 1` is converted to unsigned below.
    if (!e && record < 1) e = kReadBeyondEnd;
    if (!e) {
        uint32_t done = 0;
        e = dos::ReadAt(h, uint32_t(record - 1) * kPromptRecSize, &rec, kPromptRecSize, done);
        if (!e && done != kPromptRecSize) e = kReadBeyondEnd;
    }
    if (e) {
        FatalReport("DOS error #" + std::to_string(e) + " loading prompt #" + std::to_string(record), e);
        return {};
    }

    std::string text = rec.Text.str();
    if (text.compare(0, 2, "<<") != 0 || p.nested) return text;
    // While the file is being shown, a prompt loaded from within the display returns its "<<" text
    // as it stands, so displays cannot nest without end.
    p.nested = true;
    std::string name = Trimmed(std::string_view(text).substr(2));
    // A bare name is looked for in the conference's display directory; one containing a slash,
    // backslash or colon is used as given.
    if (!HasDirectory(name)) name = DirWithSeparator(s.conference.DisplayPath.str()) + name;
    const bool shown = s.displayPromptFile && s.displayPromptFile(name);
    p.nested = false;
    if (shown) return {};
    if (s.diagnostics) return name.substr(0, kMaxPrompt);
    return text;
}

}  // namespace tv::door
