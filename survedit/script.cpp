/*
 * Turns questionnaire scripts into question records and back, and works out the names and paths of
 * script files. The reader strips each line's comment, matches its keyword and sets a field in one
 * working record, which goes to the store when the next question starts or the file ends. The
 * writer builds each question's lines from its record, leaving out most values that a blank
 * question already has. Both sides rest on the same quoting rules, so UnquoteText must undo what
 * EscapeQuotes does.
 */
#include "survedit/script.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/dosfs.h"
#include "survedit/bbsfiles.h"

namespace tv::survedit {

namespace {

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = UpperChar(c);
    return r;
}

// The cast matters: where char is signed, characters from 128 up are negative and would count as
// blanks, so accented letters at the ends of a value would be trimmed away.
bool IsBlank(char c) { return uint8_t(c) <= 32; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = UpperChar(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The position of the double quote that closes the quoted text opened at `open`: the next one
// no backslash escapes, else the last escaped one; npos when there is none.
size_t ClosingQuote(std::string_view s, size_t open) {
    size_t lastEscaped = std::string_view::npos;
    for (size_t i = open + 1; i < s.size(); ++i) {
        if (s[i] != '"') continue;
        // For the first character after the opening quote, s[i - 1] is that quote itself and not a
        // backslash, so an empty text closes at once.
        if (s[i - 1] != '\\') return i;
        lastEscaped = i;
    }
    return lastEscaped;
}

enum class Key { QuesNumber, Type, Prompt, User, Min, Max, Branch, Next, JumpToQues, ChangeUser, ChangeValue };

// In the order they are tried: the first keyword the line begins with decides.
constexpr struct {
    // Compared as a prefix, with no blank required after it: "MINIMUM 5" is taken as MIN with the
    // value "IMUM 5", which is no number and sets 0.
    std::string_view word;
    Key key;
} kKeywords[] = {
    {"QUESNUMBER", Key::QuesNumber}, {"TYPE", Key::Type},       {"PROMPT", Key::Prompt},
    {"USER", Key::User},             {"MIN", Key::Min},         {"MAX", Key::Max},
    {"BRANCH", Key::Branch},         {"NEXT", Key::Next},       {"JUMPTOQUES", Key::JumpToQues},
    {"CHANGEUSER", Key::ChangeUser}, {"CHANGEVALUE", Key::ChangeValue},
};

// "BRANCH i,"text",goto": the branch number, its text and its goto.
void ReadBranch(std::string_view value, QuestionRec& q) {
    size_t comma = value.find(',');
    std::string_view number = comma == std::string_view::npos ? std::string_view() : value.substr(0, comma);
    // Only the low 8 bits count, so 277 becomes 21 and is refused by the range check. A value
    // without a comma, or with text before it, gives 0 and leaves the question untouched.
    int i = ScriptNumber(TrimScript(number)) & 0xFF;
    if (i < 1 || i > kBranches) return;
    const std::string restValue = TrimScript(comma == std::string_view::npos ? value : value.substr(comma + 1));
    std::string_view rest = restValue;
    BranchRec& b = q.Branch[i - 1];
    b.Text = UnquoteText(rest);
    // The goto is looked for after the last quote, so commas inside the text do no harm: from 4,
    // "spaced, out" , 9 what remains is " , 9", then " 9". With the closing quote left off, as in
    // 1,"abc,5, the text is empty but the goto is still 5.
    size_t lastQuote = rest.rfind('"');
    if (lastQuote != std::string_view::npos) rest.remove_prefix(lastQuote + 1);
    size_t next = rest.find(',');
    if (next != std::string_view::npos) rest.remove_prefix(next + 1);
    b.Goto = uint16_t(ScriptNumber(TrimScript(rest)) & 0xFF);
}

void ReadChangeValue(std::string_view value, QuestionRec& q) {
    // Both forms are taken from the same value: 45 gives the number 45 and an empty text, while
    // "ACME" gives the text and the number 0. The answers Y and N then set the number as well, as
    // the yes/no fields are kept there.
    q.ChangeNumber = ScriptNumber(value);
    q.ChangeValue = UnquoteText(value);
    if (q.ChangeValue == "Y") q.ChangeNumber = 1;
    if (q.ChangeValue == "N") q.ChangeNumber = 0;
}

std::string Keyword(std::string_view word, std::string_view value) {
    std::string line(word);
    // Values start in column 12. A keyword of 11 letters would get no blank after it, which is why
    // the writer spells out its CHANGEVALUE lines without this helper.
    if (line.size() < 11) line.resize(11, ' ');
    return line + std::string(value);
}

std::string WithComment(std::string line, std::string_view comment) {
    if (comment.empty()) return line;
    return line + "     ; " + std::string(comment);
}

std::string Quoted(std::string_view text) { return "\"" + EscapeQuotes(text) + "\""; }

}  // namespace

std::string TrimScript(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

bool ParseScriptNumber(std::string_view s, int32_t& value) {
    value = 0;
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i < s.size() && s[i] == '$') {
        ++i;
        // At most eight digits, so the shifts below never push a digit out of the 32 bits. A sign
        // may stand before the $: "-$10" gives -16, and "$FFFFFFFF" gives -1.
        if (i == s.size() || s.size() - i > 8) return false;
        uint32_t v = 0;
        for (; i < s.size(); ++i) {
            int d = HexDigit(s[i]);
            if (d < 0) return false;
            v = v << 4 | uint32_t(d);
        }
        value = int32_t(negative ? 0u - v : v);
        return true;
    }
    if (i == s.size()) return false;
    // The negative side reaches one further, so that -2147483648 is accepted and 2147483648 is
    // not. Testing after every digit also keeps v far from overflowing, however long the text is.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        if (v > limit) return false;
    }
    value = int32_t(negative ? -v : v);
    return true;
}

int32_t ScriptNumber(std::string_view s) {
    int32_t v = 0;
    // The result can be ignored because the parser sets v to 0 before anything else and changes it
    // only on success.
    ParseScriptNumber(s, v);
    return v;
}

std::string StripComment(std::string_view line) {
    size_t open = line.find('"');
    size_t close = open == std::string_view::npos ? open : ClosingQuote(line, open);
    size_t from = 0;
    for (;;) {
        size_t semi = line.find(';', from);
        if (semi == std::string_view::npos) return TrimScript(line);
        // A quote that first appears behind the semicolon belongs to the comment and protects
        // nothing. If the quoted part is never closed, nothing is protected either: PROMPT "open;
        // is cut to PROMPT "open.
        bool quoted = close != std::string_view::npos && semi > open && semi < close;
        if (!quoted) return TrimScript(line.substr(0, semi));
        // Only one quoted part is known, so the next semicolon found lies behind it and ends the
        // line; the loop runs twice at most.
        from = close + 1;
    }
}

std::string UnquoteText(std::string_view value) {
    // The characters with their marks: a double quote that a backslash escapes is literal.
    struct Char {
        char c;
        bool literal;
    };
    // Escapes are resolved first, so the searches below can tell a quote that delimits from one
    // that belongs to the text without looking back at backslashes.
    std::vector<Char> chars;
    chars.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '"') {
            chars.push_back({'"', true});
            ++i;
        } else {
            chars.push_back({value[i], false});
        }
    }
    // The first plain quote goes; what stands before it stays (a trimmed value has nothing there).
    size_t open = 0;
    while (open < chars.size() && !(chars[open].c == '"' && !chars[open].literal)) ++open;
    if (open == chars.size()) return {};
    size_t close = open + 1, lastLiteral = chars.size();
    for (; close < chars.size(); ++close) {
        if (chars[close].c != '"') continue;
        if (!chars[close].literal) break;
        lastLiteral = close;
    }
    bool endsInBackslash = close == chars.size();
    if (endsInBackslash) {
        // Every later quote is escaped: the last of them closes a text that ended in a backslash.
        if (lastLiteral == chars.size()) return {};
        // Take "C:\BBS\" as an example: the pair \" before the end was read as one literal quote,
        // so no plain quote closes the text. That literal becomes the closing quote, the text up
        // to it is C:\BBS, and the swallowed backslash is put back below.
        close = lastLiteral;
    }
    std::string text;
    for (size_t i = 0; i < close; ++i)
        if (i != open) text += chars[i].c;
    if (endsInBackslash) text += '\\';
    return text;
}

std::string EscapeQuotes(std::string_view text) {
    std::string r;
    r.reserve(text.size() + 8);
    for (char c : text) {
        // Backslashes can stay single because UnquoteText gives them a meaning only directly
        // before a quote.
        if (c == '"') r += '\\';
        r += c;
    }
    return r;
}

std::string FitChangeText(std::string_view text) {
    size_t room = kChangeTextRoom, n = 0;
    for (; n < text.size(); ++n) {
        const size_t takes = text[n] == '"' ? 2 : 1;
        // A quote is kept only if its backslash fits too. Of 121 quotes 120 are kept, using 240
        // places; the last place is too small for another, though a plain character would have
        // fitted.
        if (takes > room) break;
        room -= takes;
    }
    return std::string(text.substr(0, n));
}

bool ReadQuestionnaire(const std::string& path, QuestionStore& store, const StatusSink& status,
                       const std::string& languageFile) {
    // Cleared before the file is opened, so a script that cannot be opened leaves blank questions
    // and not those of the previous questionnaire.
    store.ClearQuestions();
    // Lines that come before any QUESNUMBER belong to question 1.
    int current = 1;
    QuestionRec q;
    store.GetQuestion(current, q);

    dos::TextReader in;
    if (in.Open(path) != 0) return false;

    std::optional<LanguageList> languages;
    auto languageNumber = [&](std::string_view name) {
        // Read on first need, so a script that sets no language never touches the language file. A
        // failed read also fills the optional, which keeps the message from being repeated for
        // later lines.
        if (!languages) {
            languages = ReadLanguageList(languageFile);
            if (!languages->ok && status) status(languages->message);
        }
        return LanguageNumberByName(languages->records, name);
    };

    std::string raw;
    while (in.ReadLine(raw)) {
        std::string line = StripComment(raw);
        // The upper-case copy serves only to match the keyword; the value is cut from the line as
        // written, so texts keep their case.
        std::string upper = Upper(line);
        for (const auto& k : kKeywords) {
            if (upper.compare(0, k.word.size(), k.word) != 0) continue;
            std::string value = TrimScript(std::string_view(line).substr(k.word.size()));
            switch (k.key) {
            case Key::QuesNumber: {
                // The finished question must be stored before current changes, since q is the only
                // place its fields exist so far. Coming back to a question already read loads it
                // again, so later lines add to it.
                store.PutQuestion(current, q);
                int32_t n = ScriptNumber(value);
                // A number outside the store: its lines go nowhere.
                current = n >= 1 && n <= kQuestions ? int(n) : 0;
                store.GetQuestion(current, q);
                break;
            }
            // Narrowed to the low 8 bits without a message: 259 sets type 3. USER is narrowed the
            // same way before its range check, so 318 becomes 62 and ends up as 0.
            case Key::Type: q.Type = uint8_t(ScriptNumber(value)); break;
            case Key::Prompt: q.Prompt = UnquoteText(value); break;
            case Key::User: {
                uint8_t u = uint8_t(ScriptNumber(value));
                q.User = u < kUserFields ? u : 0;
                break;
            }
            case Key::Min: q.Min = ScriptNumber(value); break;
            case Key::Max: q.Max = ScriptNumber(value); break;
            case Key::Branch: ReadBranch(value, q); break;
            case Key::Next: q.Next = uint16_t(ScriptNumber(value)); break;
            case Key::JumpToQues: q.JumpToQues = value; break;
            case Key::ChangeUser: q.ChangeUser = uint8_t(ScriptNumber(value)); break;
            case Key::ChangeValue: ReadChangeValue(value, q); break;
            }
            break;
        }
        // Done after each line, not just for CHANGEVALUE, so CHANGEUSER and CHANGEVALUE may come
        // in either order. It also replaces the number ReadChangeValue has just set, so a bare
        // number given as the language does not survive.
        if (q.ChangeUser == kFieldLanguage) q.ChangeNumber = languageNumber(q.ChangeValue.view());
    }
    bool ok = !in.Failed();
    // No QUESNUMBER follows the last question, so it is stored here. The flag is cleared after
    // this, because filling the store is not an edit by the user. After a read error the lines
    // read so far stay in the store.
    store.PutQuestion(current, q);
    in.Close();
    store.SetModified(false);
    return ok;
}

int QuestionsToWrite(const QuestionStore& store) {
    int n = store.LastQuestionInUse() + 1;
    // With question 40 the last in use, 41 are written, so the script closes with an End question;
    // only when question 100 is in use is there no room for one.
    return n < 2 ? 2 : n > kQuestions ? kQuestions : n;
}

// The script goes to a file of its own beside the old one and takes its name only once it is
// written whole, so that a failed save (a full disk) leaves the old script for the nodes to run.
bool WriteQuestionnaire(const std::string& path, QuestionStore& store) {
    // Searching from the start of the name keeps a dot in a directory, as in C:\BBS.OLD\QUES1,
    // from being taken for the extension.
    size_t dot = path.find('.', dos::NameStart(path));
    std::string temp = path.substr(0, dot) + ".$$$";
    // A script that itself has the extension .$$$ needs another temporary name, or Create would
    // overwrite the old script right away.
    if (dot != std::string::npos && path.substr(dot) == ".$$$") temp = path.substr(0, dot) + ".$$1";
    dos::TextWriter out;
    if (out.Create(temp) != 0) return false;
    const int count = QuestionsToWrite(store);
    for (int n = 1; n <= count; ++n) {
        const QuestionRec& q = store.Question(n);
        std::vector<std::string> lines;
        lines.push_back(";----");
        lines.push_back(Keyword("QUESNUMBER", std::to_string(n)));
        if (!q.Prompt.empty()) lines.push_back(Keyword("PROMPT", Quoted(q.Prompt.view())));
        lines.push_back(WithComment(Keyword("TYPE", std::to_string(q.Type)), QuestionTypeName(q.Type)));
        if (q.Type != kTypeEnd) {
            lines.push_back(WithComment(Keyword("USER", std::to_string(q.User)), UserFieldName(q.User)));
            // Negative limits are written too: a Numeric question may well start below zero.
            if (q.Min != 0)
                lines.push_back(WithComment(Keyword("MIN", std::to_string(int32_t(q.Min))), "Minimum Length of field"));
            // For other types MAX is dropped, so a limit left over from an earlier type reads back
            // as 0.
            if (q.Max != 0 && (q.Type == kTypeNumeric || q.Type == kTypeText))
                lines.push_back(WithComment(Keyword("MAX", std::to_string(int32_t(q.Max))), "Maximum Length of field"));
            if (HasBranches(q.Type)) {
                for (int i = 1; i <= kBranches; ++i) {
                    const BranchRec& b = q.Branch[i - 1];
                    // a Yes/No Branch's Y and N lead on also when they have no texts
                    if (b.Text.empty() && !(q.Type == kTypeYesNoBranch && i <= 2)) continue;
                    // A branch left out here loses its goto: on reading it has the blank default,
                    // the following question.
                    lines.push_back(Keyword("BRANCH", std::to_string(i) + "," + Quoted(b.Text.view()) + "," +
                                                          std::to_string(uint16_t(b.Goto))));
                }
            } else {
                lines.push_back(WithComment(Keyword("NEXT", std::to_string(uint16_t(q.Next))), "Goto where?"));
            }
            if (!q.JumpToQues.empty())
                lines.push_back(WithComment(Keyword("JUMPTOQUES", q.JumpToQues.view()), "Run Questionnaire"));
            if (q.ChangeUser != 0) {
                lines.push_back(WithComment(Keyword("CHANGEUSER", std::to_string(q.ChangeUser)),
                                            UserFieldName(q.ChangeUser)));
                // The form of the value follows the field, not what the record holds: a text left
                // in ChangeValue is ignored for a numeric field, and a field of kind None gets no
                // CHANGEVALUE line at all.
                switch (ScriptValueKindOf(q.ChangeUser)) {
                case ScriptValueKind::Text:
                    lines.push_back("CHANGEVALUE " + Quoted(q.ChangeValue.view()));
                    break;
                case ScriptValueKind::YesNo:
                    lines.push_back(std::string("CHANGEVALUE  \"") + (q.ChangeNumber == 1 ? 'Y' : 'N') + "\"");
                    break;
                case ScriptValueKind::Number:
                    lines.push_back("CHANGEVALUE " + std::to_string(int32_t(q.ChangeNumber)));
                    break;
                case ScriptValueKind::None: break;
                }
            }
        }
        for (const auto& l : lines) out.WriteLine(l);
    }
    // Write errors are not looked at line by line; they surface when Close fails. The rename is
    // then skipped by the ||, the old script stays in place and the temporary file is removed. The
    // questionnaire still counts as changed, so the user can save again.
    if (out.Close() != 0 || dos::RenameReplace(temp, path) != 0) {
        dos::Delete(temp);
        return false;
    }
    store.SetModified(false);
    return true;
}

// --- Script names and places ------------------------------------------------------------------

const std::array<std::string_view, 5> kQuesNameHelp = {
    "Valid questionnaire name formats:",
    "QUES#### - where #### is a number from 1-9999",
    "QUESNEW  - new user questionnaire",
    "QUESCLOS - closed board questionnaire",
    "QUESDATE - date based questionnaire",
};

namespace {

bool AllHex(std::string_view s) {
    // Refusing an empty text is what rejects the bare names QUES$ and QUESH, whose digits would be
    // missing.
    if (s.empty()) return false;
    for (char c : s)
        if (HexDigit(c) < 0) return false;
    return true;
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool IsValidQuesName(std::string_view path) {
    std::string_view name = path.substr(dos::NameStart(path));
    name = name.substr(0, name.find('.'));
    // Cut before checking, as DOS cuts it: QUES12345 is judged as QUES1234 and passes, and
    // ForceDatExtension later builds the same name.
    std::string base = Upper(name.substr(0, 8));
    if (base.compare(0, 4, "QUES") != 0) return false;
    std::string_view rest = std::string_view(base).substr(4);
    // Only the first character is tested, so QUES0FH is refused while QUES$0F, which begins with
    // the $, is accepted.
    if (rest.empty() || rest[0] == '0') return false;
    if (rest == "CLOS" || rest == "NEW" || rest == "DATE") return true;
    // At most four characters: every such number fits in 16 bits.
    if (AllDigits(rest)) return true;
    if (rest[0] == '$') return AllHex(rest.substr(1));
    if (rest.back() == 'H') return AllHex(rest.substr(0, rest.size() - 1));
    return false;
}

std::string ForceDatExtension(std::string_view path) {
    size_t start = dos::NameStart(path);
    size_t dot = path.find('.', start);
    // DOS keeps eight characters of a longer name, and only such a name is listed.
    size_t end = std::min(dot == std::string_view::npos ? path.size() : dot, start + 8);
    return std::string(path.substr(0, end)) + ".DAT";
}

std::string DefaultDatExtension(std::string_view path) {
    // A dot in the name is enough, whatever follows it, so QUESNEW.BAK stays as it is.
    if (path.find('.', dos::NameStart(path)) != std::string_view::npos) return std::string(path);
    return std::string(path) + ".DAT";
}

std::string QuestionnaireDir(std::string_view quesPath, std::string_view languageName) {
    if (languageName.empty()) return std::string(quesPath);
    return JoinDosPath(quesPath, languageName);
}

std::string JoinDosPath(std::string_view dir, std::string_view name) {
    std::string r(dir);
    // An empty directory gets no backslash, which would turn a name relative to the current
    // directory into one at the root. After a colon none is added for the same reason: C: and
    // QUES1.DAT give C:QUES1.DAT.
    if (!r.empty() && r.back() != '\\' && r.back() != ':' && r.back() != '/') r += '\\';
    return r + std::string(name);
}

}  // namespace tv::survedit
