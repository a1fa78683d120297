#include "pack/tvpack.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <new>

#include "common/config.h"
#include "common/dbwrapper.h"
#include "common/descfiles.h"
#include "common/errorlog.h"
#include "common/nodeinfo.h"
#include "common/typedfile.h"
#include "common/users.h"
#include "isam/engine.h"
#include "pack/repair.h"
#include "platform/clock.h"
#include "platform/country.h"
#include "platform/dosfs.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "platform/terminal.h"

namespace tv::pack {
namespace {

constexpr const char* kTitle = " tvPACK 4.0 ";
constexpr uint8_t kLabelAttr = 0x1F;  // white on blue
constexpr uint8_t kValueAttr = 0x1E;  // yellow on blue

// The fatal stop of the shared layers' failures: an engine number (the database layer, the opening
// of USERCONF.DAT, the lock retries) is followed by the engine's text, a DOS code (the I/O of
// USERCONF.DAT and of the typed files) by the DOS text.
[[noreturn]] void SharedFatal(std::string_view text, int code) {
    if (code > 0 && code < 9500) FatalIOError(text, code);
    FatalIsamError(text, code);
}

// A console line. While the window is on the terminal it is held and written once the terminal
// is given back.
void Say(const std::string& text) {
    if (screen().HasTerminal()) {
        ConsoleLine(text);
        return;
    }
    std::cout << text << '\n';
    std::cout.flush();
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(tv::dos::AsciiUpper(uint8_t(c)));
    return s;
}

bool Number(const std::string& s, uint32_t& v) {
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(uint8_t(c)); }))
        return false;
    v = uint32_t(std::stoul(s));
    return true;
}

// The digits of an option's argument, in order, form the value; none or more than ten: unchanged.
bool Digits(const std::string& arg, uint64_t& v) {
    std::string d;
    for (char c : arg)
        if (std::isdigit(uint8_t(c))) d += c;
    if (d.empty() || d.size() > 10) return false;
    v = std::stoull(d);
    return true;
}

std::string Pad(std::string s, size_t n) {
    s.resize(std::max(s.size(), n), ' ');
    return s;
}

std::string PadLeft(const std::string& s, size_t n) { return s.size() >= n ? s : std::string(n - s.size(), ' ') + s; }

std::vector<std::string> RebuildFiles() {
    std::vector<std::string> names;
    dos::SearchRec s;
    for (uint16_t e = dos::FindFirst("*.REB", dos::kAttrArchive | dos::kAttrReadOnly, s); e == 0; e = dos::FindNext(s))
        names.push_back(s.Name);
    return names;
}

bool AnyRebuildFile() {
    dos::SearchRec s;
    return dos::FindFirst("*.REB", dos::kAttrArchive | dos::kAttrReadOnly, s) == 0;
}

void DeleteRebuildFiles() {
    std::vector<std::string> names;
    dos::SearchRec s;
    for (uint16_t e = dos::FindFirst("*.REB", dos::kAttrArchive | dos::kAttrReadOnly, s); e == 0; e = dos::FindNext(s))
        names.push_back(s.Name);
    for (auto& n : names) dos::Delete(n);
}

// The answer to a question: a key with a character (a function or cursor key is none), or without
// a keyboard the first character on standard input that is not a line end or a blank; EOF when
// the input has ended. Standard input is read only without a keyboard: beside one it would take
// the next keys past the keyboard, and the keys typed ahead would answer the next question.
int ReadAnswer() {
    while (keyboard().CanDeliver())
        if (int key = keyboard().ReadKey() & 0xFF) return key;
    for (int c; (c = std::cin.get()) != EOF;)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') return c;
    return EOF;
}

std::string WithSlash(std::string p) {
    if (!p.empty() && p.back() != '\\' && p.back() != ':' && p.back() != '/') p += '\\';
    return p;
}

}  // namespace

bool BarReading::Take(uint32_t p, uint32_t t) {
    if (t == total && p >= from && p < until) return false;
    const bool done = t == 0 || p >= t;
    const int f = done ? 37 : int(uint64_t(p) * 37 / t);
    const int pc = done ? 1000 : int(uint64_t(p) * 100 / t);
    total = t;
    from = p;
    // the first p at which the bar gains a cell or the percentage a point
    until = done ? 0 : uint32_t(std::min((uint64_t(f + 1) * t + 36) / 37, (uint64_t(pc + 1) * t + 99) / 100));
    if (f == filled && pc == percent) return false;
    filled = f;
    percent = pc;
    return true;
}

namespace {

// The window and its two bars on the program's screen; without a terminal the texts that matter
// come out as plain lines.
class PackScreen : public PackUi {
public:
    int errorsLogged = 0;

    void Open() {
        // on a terminal the window is drawn there; otherwise (also in the background) plain lines
        if (TerminalInForeground()) StartTerminalScreen();
        Screen& s = screen();
        saved_ = s.Save(1, 7, 13, 68);
        s.Fill(1, 7, 13, 68, ' ', kLabelAttr);
        s.Fill(1, 7, 1, 68, 0xCD, kLabelAttr);
        s.Fill(13, 7, 1, 68, 0xCD, kLabelAttr);
        s.Fill(1, 7, 13, 1, 0xBA, kLabelAttr);
        s.Fill(1, 74, 13, 1, 0xBA, kLabelAttr);
        s.At(1, 7).ch = 0xC9;
        s.At(1, 74).ch = 0xBB;
        s.At(13, 7).ch = 0xC8;
        s.At(13, 74).ch = 0xBC;
        s.PutText(1, 7 + (68 - int(std::string(kTitle).size())) / 2, kTitle, kLabelAttr);
        s.PutText(3, 15, "Conference:", kLabelAttr);
        s.PutText(4, 9, "Old high message:", kLabelAttr);
        s.PutText(5, 9, "New high message:", kLabelAttr);
        s.PutText(6, 9, "Last read buffer:", kLabelAttr);
        for (int row : {8, 11}) {
            s.Fill(row, 7, 1, 68, 0xC4, kLabelAttr);
            s.At(row, 7).ch = 0xC7;
            s.At(row, 74).ch = 0xB6;
        }
        s.PutText(9, 9, "Message database:", kLabelAttr);
        s.PutText(10, 12, "User database:", kLabelAttr);
        s.PutText(12, 19, "Status: ", kLabelAttr);
        open_ = true;
        Bar(9, msgBar_, 0, 1);  // both bars start empty
        Bar(10, userBar_, 0, 1);
        Flush();
    }
    void Close() {
        if (!open_) return;
        screen().Restore(1, 7, 13, 68, saved_);
        open_ = false;
        Flush();
        EndTerminalScreen();
    }
    void Conference(uint32_t n, const std::string& name) {
        std::string num = std::to_string(n);
        num = std::string(num.size() < 3 ? 3 - num.size() : 0, '0') + num;
        Value(3, num + " - " + Pad(name, 25));
        // the name is the board's PC text: the plain line shows its letters as the window does
        if (!screen().HasTerminal()) Say("Conference: " + num + " - " + Cp437ToUtf8(name));
    }
    void Slot(uint32_t used, uint32_t count) {
        Value(6, used < count ? Pad(std::to_string(used + 1) + " of " + std::to_string(count), 20) : std::string(20, ' '));
    }
    void Status(std::string_view text) override {
        Value(12, Pad(std::string(text), 40));
        if (!screen().HasTerminal()) Say("  " + std::string(text));
    }
    void OldHigh(uint32_t n) override { Value(4, Pad(std::to_string(n), 5)); }
    void NewHigh(uint32_t n) override { Value(5, Pad(std::to_string(n), 5)); }
    void MsgBar(uint32_t p, uint32_t t) override { Bar(9, msgBar_, p, t); }
    void CloseMsgBar() override { CloseBar(9, msgBar_); }
    void UserBar(uint32_t p, uint32_t t) override { Bar(10, userBar_, p, t); }
    void CloseUserBar() override { CloseBar(10, userBar_); }
    void Log(std::string_view text) override {
        WriteErrorLog(text);
        ++errorsLogged;
    }
    void LogDos(std::string_view text, uint16_t code) override {
        LogDosError(text, code);
        ++errorsLogged;
    }

private:
    struct BarState {
        BarReading at;
        int spin = 0;
    };
    void Value(int row, const std::string& text) {
        if (!open_) return;
        screen().PutText(row, 27, text, kValueAttr);
        Flush();
    }
    // Redraws only when the bar or its percentage changes, so a long scan costs no screen time.
    void Bar(int row, BarState& b, uint32_t p, uint32_t t) {
        if (!open_ || !b.at.Take(p, t)) return;
        const int filled = b.at.filled, percent = b.at.percent;
        Screen& s = screen();
        s.Fill(row, 27, 1, 37, 0xB2, kValueAttr);
        s.Fill(row, 27, 1, filled, 0xDB, kValueAttr);
        std::string pct = percent == 1000 ? "100.0%"
                          : p == 0        ? "  0.0%"  // the empty bar
                                          : PadLeft(std::to_string(percent), 5) + "%";
        s.PutText(row, 64, Pad(pct, 8), kValueAttr);
        static const uint8_t spinner[8] = {'-', '\\', 0xB3, '/', '-', '\\', 0xB3, '/'};
        s.At(row, 72).ch = spinner[b.spin++ % 8];
        s.At(row, 72).attr = kValueAttr;
        Flush();
    }
    void CloseBar(int row, BarState& b) {
        if (!open_) return;
        b.at.Reset();
        Bar(row, b, 1, 1);
        screen().At(row, 72).ch = '*';
        b.at.Reset();
        Flush();
    }
    void Flush() {
        if (screen().HasTerminal()) screen().Flush();
    }
    std::vector<Cell> saved_;
    bool open_ = false;
    BarState msgBar_, userBar_;
};

// The addressees' chain heads in the users database.
class UserChainHeads : public ChainHeads {
public:
    explicit UserChainHeads(PackUi& ui) : ui_(ui) {}
    bool Open() {
        ok_ = db_.Init();
        return ok_;
    }
    void Close() {
        if (ok_) db_.Done();
        ok_ = false;
    }
    bool UserExists(int32_t user) override {
        int32_t ref = 0;
        return ok_ && db_.FindKey(kUserKeyNumber, ref, UserNumKey(user));
    }
    void SetChainHead(int32_t user, uint16_t base, uint16_t number) override {
        int32_t ref = 0;
        if (!ok_ || !db_.FindKey(kUserKeyNumber, ref, UserNumKey(user))) return;
        UsersRec rec{};
        db_.GetRec(ref, &rec);
        if (!isam::engine().IsamSucceeded) {
            ui_.Log("Unable to READ USER DATABASE.");
            return;
        }
        TUserWrapper w;
        if (!w.Init(db_, rec)) {
            ui_.Log("Unable to open the USERCONF DATABASE.");
            return;
        }
        w.SetMailChainHead(base, number);
        w.Done();
    }

private:
    PackUi& ui_;
    TUsersDatabase db_;
    bool ok_ = false;
};

struct Run {
    BoardConfigRec cfg{};
    uint32_t confRecSize = 0;
    dos::Handle confDesc = dos::kNoHandle;
    PackScreen ui;
    std::vector<PackPointerSlot> slots;
    uint32_t activeBases = 0, rebuilt = 0, dropped = 0, userRebuilds = 0, usersUpdated = 0;

    [[noreturn]] void Fatal(const std::string& message, uint16_t code = 0, bool isamCode = false) {
        ui.Close();
        if (code && isamCode) FatalIsamError(message, code);
        if (code) FatalIOError(message, code);
        FatalError(message);
    }

    bool ReadConf(uint32_t n, ConfDescRec& r, dos::Handle h) {
        uint32_t done = 0;
        return dos::ReadAt(h, n * confRecSize, &r, sizeof r, done) == 0 && done == sizeof r;
    }

    // The last-read numbers and pointer files of a batch, and its rebuild files erased, as one
    // step that a stop cannot cut in two.
    void Repair(const std::vector<PackPointerSlot>& batch, const std::vector<std::string>& rebuildFiles) {
        std::string fatal;
        uint16_t code = 0;
        ++userRebuilds;
        if (!RepairBatch(cfg.UserDbPath.str(), cfg.NumConferences, batch, true, rebuildFiles, ui, fatal, code,
                         &usersUpdated))
            Fatal(fatal, code);
    }
    void Repair(uint32_t used) {
        Repair(std::vector<PackPointerSlot>(slots.begin(), slots.begin() + used), RebuildFiles());
        DeleteRebuildFiles();
    }

    // The message base of base number b, from the first named conference that has it.
    std::string BaseOf(uint16_t b) {
        for (uint32_t n = 0; n < cfg.NumConferences && n < kMaxConferenceSet; ++n) {
            ConfDescRec r{};
            if (ReadConf(n, r, confDesc) && !r.Name.empty() && r.MsgBaseNumber == b)
                return msg::MsgBaseName(r.MsgPath.str(), b);
        }
        return {};
    }

    void Restore() {
        std::vector<std::string> names = RebuildFiles();
        if (names.empty()) {
            // a notice in the log: nothing was renumbered, so the run had no error
            WriteErrorLog("Could not renumber conferences, no .REB files found.");
            Say("No .REB files found, could not perform rebuild operation.");
            Say("");
            return;
        }
        ui.Open();
        for (const std::string& name : names) {
            if (ReadRebuildFile(name, slots[0], ui)) {
                // A rebuild file is written once the new base is complete, so an old data file
                // still beside it belongs to a run that stopped just before erasing it.
                std::string base = BaseOf(slots[0].base);
                if (!base.empty() && dos::FileExists(base + ".SAV") && dos::FileExists(base + ".DAT") &&
                    dos::Delete(base + ".SAV") == 0)
                    WriteErrorLog("Erased " + base + ".SAV, the old data file of a finished pack");
                ConfDescRec r{};
                if (ReadConf(slots[0].base, r, confDesc)) ui.Conference(slots[0].base, r.Name.str());
                ui.Status("Update this conferences pointers (Y/N) ");  // also the plain line
                int key = ReadAnswer();
                // Without an answer the map is kept: it is all that can still repair this base's
                // last-read numbers.
                if (key == EOF) Fatal("No answer to the question, the rebuild files are kept");
                if (key == 'Y' || key == 'y') {
                    // The pointer files too, as the run that stopped would have repaired them.
                    Repair({slots[0]}, {name});
                    continue;
                }
            }
            dos::Delete(name);
        }
        ui.Close();
    }

    void Pass(const PackCommand& cmd) {
        if (cmd.restore) {
            Restore();
            return;
        }
        const PackOptions& opts = cmd.opts;
        ui.Open();
        uint32_t used = 0;
        const uint32_t slotCount = uint32_t(slots.size());
        UserChainHeads heads(ui);
        ConferencePacker packer(opts, ui, &heads);
        for (uint32_t n = 0; n < cfg.NumConferences && n < kMaxConferenceSet; ++n) {
            if (!cmd.conferences[n]) continue;
            ConfDescRec r{};
            if (!ReadConf(n, r, confDesc)) Fatal("Unable to read CONFDESC.DAT");
            ui.Conference(n, r.Name.str());
            ui.Slot(used, slotCount);
            PackConfInfo info{uint16_t(n), r.MsgBaseNumber, r.MsgPath.str(), r.AttachPath.str(), r.KeepCount};
            std::string base = msg::MsgBaseName(info.msgPath, info.baseNumber);
            // A base whose data file is only the old one of a run that stopped is packed from it.
            if (r.Name.empty() || !(dos::FileExists(base + ".DAT") || dos::FileExists(base + ".SAV"))) continue;
            bool needs = packer.BuildOldNumberTables(info);
            if (!packer.Fatal().empty()) Fatal(packer.Fatal(), packer.FatalCode(), packer.FatalIsIsam());
            if (!needs) continue;
            // a notice in the log, not an error of the run
            if (packer.Resumed())
                WriteErrorLog("Packing conference " + std::to_string(n) + " from " + base + ".SAV, left by a run that stopped");
            PackPointerSlot& slot = slots[used];
            slot.base = info.baseNumber;
            if (opts.renumber) packer.BuildRenumberMap(slot);
            // Without the users database no addressee is known, and every chain of the base
            // would be written unlinked: the run stops while the base is still whole.
            if (!heads.Open())
                Fatal("USERS DATABASE : Unable to open database!", uint16_t(isam::engine().IsamError), true);
            // The rebuild file is complete before the old data goes, so the map of a base that
            // is renumbered is never lost: one that cannot be written stops the run, the base as
            // it was.
            bool ok = packer.PackConference(info, [&] { return !opts.renumber || WriteRebuildFile(slot, ui); });
            heads.Close();
            if (!ok) Fatal(packer.Fatal(), packer.FatalCode(), packer.FatalIsIsam());
            ++rebuilt;
            // Without renumbering the tables are not needed after the base, so the slot is free
            // again at once and any number of bases fit in one table.
            if (opts.renumber) {
                ++used;
                if (used == slotCount) {
                    Repair(used);
                    used = 0;
                }
            }
        }
        if (opts.renumber && used > 0) Repair(used);
        dropped = packer.Dropped();
        totalDropped += dropped;
        ui.Close();
    }
    uint32_t totalDropped = 0;
};

void Usage() {
    for (const std::string& line : PackUsage()) Say(line);
}

}  // namespace

bool PackCommand::AnyConference() const { return std::find(conferences.begin(), conferences.end(), true) != conferences.end(); }

const std::vector<std::string>& PackUsage() {
    static const std::vector<std::string> lines = {
        "Allows packing message databases in Torvale",
        "",
        "Usage: tvPACK [options] [conference numbers (###-### or ###, ###]",
        "",
        "  /A        Process all conferences",
        "  /K:xxxxx  Keep xxxxx messages",
        "  /D        Delete messages XXX days old",
        "  /R        Renumber databases",
        "  /I        Display rebuild statistics",
        "  /L        Last messages read repair mode",
        "  /E        Kill private received messages",
        "  /T        Kill received file attachments",
        "  /C:[name] Configuration file for automatic renumbering",
        "  /?        Display help",
    };
    return lines;
}

void ParsePackArgs(const std::vector<std::string>& args, uint32_t numConferences, PackCommand& cmd) {
    // Every argument is upper-cased first, so it is also shown and used upper-cased.
    for (const std::string& raw : args) {
        if (!cmd.invalid.empty()) return;
        std::string a = Upper(raw);
        if (a.empty()) continue;
        if (a.size() >= 2 && (a[0] == '/' || a[0] == '-')) {
            uint64_t v = 0;
            switch (a[1]) {
            case 'A':
                for (uint32_t n = 0; n < numConferences && n < kMaxConferenceSet; ++n) cmd.conferences[n] = true;
                break;
            case 'K':
                cmd.opts.keepGiven = true;
                if (Digits(a.substr(2), v)) cmd.opts.keepCount = uint32_t(std::min<uint64_t>(v, kMaxKeep));
                break;
            case 'D':
                if (Digits(a.substr(2), v)) cmd.opts.daysOld = uint32_t(std::min<uint64_t>(v, 360));
                break;
            case 'R': cmd.opts.renumber = true; break;
            case 'I': cmd.showStats = true; break;
            case 'L': cmd.restore = true; break;
            case 'E': cmd.opts.killReceivedPrivate = true; break;
            case 'T': cmd.opts.killReceivedAttachments = true; break;
            case 'C': {
                if (!cmd.listFile.empty()) {
                    cmd.secondListFile = true;
                    return;
                }
                std::string name = a.size() > 2 && a[2] == ':' ? a.substr(3) : a.substr(2);
                // a dot in a folder's name is not the file's extension
                if (name.find('.', dos::NameStart(name)) == std::string::npos) name += ".CFG";
                cmd.listFile = name;
                break;
            }
            case '?': cmd.usage = true; break;
            default: cmd.invalid = a; return;
            }
            continue;
        }
        uint32_t lo = 0, hi = 0;
        size_t dash = a.find('-');
        bool ok = dash == std::string::npos ? Number(a, lo) && (hi = lo, true)
                                            : Number(a.substr(0, dash), lo) && Number(a.substr(dash + 1), hi);
        if (!ok || lo > hi || hi >= numConferences || hi >= kMaxConferenceSet) {
            cmd.invalid = a;
            return;
        }
        for (uint32_t n = lo; n <= hi; ++n) cmd.conferences[n] = true;
    }
}

namespace {

constexpr const char* kDatabasesInUse = "tvPACK cannot be run while other programs are using the Torvale databases";

// What an open of `path` that denies every other program answers: 0 when none has it open (the
// handle is closed again), 5 when one has.
uint16_t OpenAlone(const std::string& path) {
    dos::Handle h;
    const uint16_t e = dos::Open(path, dos::kReadWrite | dos::kDenyAll, h);
    if (e == 0) dos::Close(h);
    return e;
}

int RunPack(const std::vector<std::string>& args) {
    ErrorLogName() = "TVPACK.LOG";
    // The fatal failures of the users database and USERCONF.DAT end the program through its fatal
    // stop, the text followed by the engine's or the DOS layer's, in TVPACK.LOG (without it they
    // went to the standard error alone, which the window hides).
    SetFatalReport(SharedFatal);
    // and the database layer's hard failures are said as the packer says them
    SetDbBuild(DbBuild::Packer);
    isam::RaiseHandleLimit();
    Say("tvPACK 4.0 - message base packer");
    if (args.empty()) {
        Usage();
        return 0;
    }
    Run run;
    {
        dos::Handle h;
        if (dos::Open("BOARDCFG.DAT", dos::kReadWrite | dos::kDenyNone, h)) FatalError("Unable to open BOARDCFG.DAT");
        uint32_t done = 0;
        uint16_t e = dos::Read(h, &run.cfg, sizeof run.cfg, done);
        dos::Close(h);
        if (e || done != sizeof run.cfg) FatalError("Unable to read BOARDCFG.DAT");
        board().Config = run.cfg;  // the users database finds its files through it
        board().loaded = true;
    }
    const uint32_t numConfs = run.cfg.NumConferences;
    auto parse = [&](const std::vector<std::string>& words, PackCommand& cmd) -> bool {
        ParsePackArgs(words, numConfs, cmd);
        if (cmd.secondListFile) {
            Say("Cannot have more than one config file open at one time");
            return false;
        }
        if (!cmd.invalid.empty()) {
            Say(cmd.invalid + " is an invalid option.");
            Usage();
            return false;
        }
        if (cmd.usage) {
            Usage();
            return false;
        }
        if (cmd.opts.daysOld > 0) cmd.opts.cutoff = clock().DayNumber() - int32_t(cmd.opts.daysOld);
        return true;
    };
    PackCommand cmd;
    if (!parse(args, cmd)) return 0;
    std::vector<PackCommand> passes;
    if (!cmd.listFile.empty()) {
        dos::TextReader list;
        if (list.Open(cmd.listFile)) {
            Say("Could not locate config file " + cmd.listFile);
            return 0;
        }
        std::string line;
        // A line is taken whole: cut at 255 characters, a long list of conferences lost its last
        // ones, or named another one ("102" cut to "10").
        while (list.ReadLine(line, std::string::npos)) {
            if (line.empty() || line[0] == ';') continue;
            std::vector<std::string> words;
            size_t i = 0;
            while (i < line.size()) {
                auto blank = [&](size_t k) { return line[k] == ' ' || line[k] == '\t'; };
                while (i < line.size() && blank(i)) ++i;
                size_t j = i;
                while (j < line.size() && !blank(j)) ++j;
                if (j > i) words.push_back(line.substr(i, j - i));
                i = j;
            }
            if (words.empty()) continue;
            // The list file stays open while its lines run, so a /C on a line is a second one.
            PackCommand c;
            c.listFile = cmd.listFile;
            if (!parse(words, c)) return 0;
            passes.push_back(std::move(c));
        }
    } else if (!cmd.AnyConference() && !cmd.restore) {
        Usage();
        return 0;
    } else {
        passes.push_back(cmd);
    }

    // What a run that stopped left of its repair is completed first (while no other program uses
    // the databases), and its temporary files erased.
    if (StoppedRunLeftovers(run.cfg.UserDbPath.str())) {
        dos::Handle h;
        if (dos::Open("CONFDESC.DAT", dos::kReadWrite | dos::kDenyAll, h) == 0) {
            if (FinishReplaceList(run.cfg.UserDbPath.str(), run.ui) == ReplaceListLeft::Completed)
                WriteErrorLog("Completed the pointer repair of a run that stopped");
            dos::Close(h);
        }
    }

    if (!cmd.restore && AnyRebuildFile()) {
        // A renumbering tvPACK that runs now has rebuild files of its own between its
        // conferences: they are no stopped run's, and /L cannot run beside it either.
        if (uint16_t e = OpenAlone("CONFDESC.DAT"); e != 0 && e != dos::kFileNotFound) FatalError(kDatabasesInUse);
        Say("Operation Halted, tvPACK rebuild files have been found");
        Say("Use the /L option to restore the conference pointers");
        WriteErrorLog("Error. Found rebuild files, operation halted");
        return 0;
    }

    run.confRecSize = ConfDescRecSize(run.cfg.NumFileAreas);
    if (isam::BTInitIsam(isam::kNetSingleUser, 0x40000000) == 0) FatalError("Insufficient memory for pagestack");

    // Pointer tables: one without renumbering, else one per active base (at most 300).
    uint32_t wanted = 1;
    if (cmd.opts.renumber && !cmd.listFile.empty()) {
        wanted = numConfs;
    } else if (cmd.opts.renumber) {
        wanted = 0;
        dos::Handle h;
        if (dos::Open("CONFDESC.DAT", dos::kReadOnly | dos::kDenyNone, h) == 0) {
            for (uint32_t n = 0; n < numConfs && n < kMaxConferenceSet; ++n) {
                if (!cmd.conferences[n]) continue;
                ConfDescRec r{};
                // A record that cannot be read is no inactive base: the pass below stops on it,
                // where "no active bases" would end the run as if it had nothing to do.
                if (!run.ReadConf(n, r, h)) {
                    ++wanted;
                    continue;
                }
                std::string base = msg::MsgBaseName(r.MsgPath.str(), n);
                if (dos::FileExists(base + ".DAT") || dos::FileExists(base + ".SAV")) ++wanted;
            }
            dos::Close(h);
        } else {
            // Another program holds it (a second tvPACK): the exclusive open below says so,
            // instead of "no active bases".
            wanted = 1;
        }
        run.activeBases = wanted;
    }
    wanted = std::min(wanted, kMaxSlots);
    if (wanted == 0) {
        WriteErrorLog("Could not find any active bases to renumber");
        Say("Could not find any active bases to renumber.");
        return 0;
    }
    std::vector<void*> tables;
    for (uint32_t i = 0; i < wanted; ++i) {
        void* lo = MemAlloc(kNumberTableSize);
        void* hi = lo ? MemAlloc(kNumberTableSize) : nullptr;
        if (!hi) {
            if (lo) MemFree(lo, kNumberTableSize);
            break;
        }
        tables.push_back(lo);
        tables.push_back(hi);
        run.slots.push_back({0, static_cast<uint8_t*>(lo), static_cast<uint8_t*>(hi)});
    }
    if (run.slots.size() >= 2 && run.slots.size() < wanted) {
        // leave room on the heap for the rest of the run
        MemFree(tables.back(), kNumberTableSize);
        tables.pop_back();
        MemFree(tables.back(), kNumberTableSize);
        tables.pop_back();
        run.slots.pop_back();
    }

    if (!dos::FileExists("CONFDESC.DAT")) FatalError("Could not find CONFDESC.DAT file");
    if (uint16_t e = dos::Open("CONFDESC.DAT", dos::kReadWrite | dos::kDenyAll, run.confDesc)) {
        if (e == dos::kFileNotFound) FatalError("Error opening CONFDESC.DAT");
        FatalError(kDatabasesInUse);
    }
    if (run.slots.empty()) FatalError("Insuffecient memory to allocate pointer tables");
    // The repair replaces USERCONF.DAT, which the file database utility holds open through the
    // users database without holding CONFDESC.DAT: a run that would renumber its bases and then
    // find the file in use is refused before it packs any of them.
    bool repairs = cmd.restore || cmd.opts.renumber;
    for (const PackCommand& p : passes) repairs = repairs || p.restore || p.opts.renumber;
    if (repairs && OpenAlone(WithSlash(run.cfg.UserDbPath.str()) + "USERCONF.DAT") == dos::kAccessDenied)
        FatalError(kDatabasesInUse);
    // A stopped run's leftovers that the check at the start could not clear (another program held
    // CONFDESC.DAT then) are cleared now, before any repair of this run could write over them. A
    // list that still cannot be completed (a file it replaces is held open) stops a run that
    // repairs: its own list and new files would take the place of the stopped run's, made from
    // the files that run had not yet replaced. So does any run while the list still has its copy
    // of USERCONF.DAT to put in place: the mail chain heads this run writes there would be lost.
    if (StoppedRunLeftovers(run.cfg.UserDbPath.str())) {
        const ReplaceListLeft left = FinishReplaceList(run.cfg.UserDbPath.str(), run.ui);
        if (left == ReplaceListLeft::Completed) WriteErrorLog("Completed the pointer repair of a run that stopped");
        if (left == ReplaceListLeft::Kept && (repairs || KeptListReplacesUserConf(run.cfg.UserDbPath.str())))
            FatalError(std::string("Unable to complete ") + kReplaceList + ", run tvPACK again.");
    }

    screen().ShowCursor(false);
    for (const PackCommand& p : passes) run.Pass(p);

    DeleteRebuildFiles();
    dos::Close(run.confDesc);
    screen().ShowCursor(true);
    if (!cmd.restore && run.rebuilt == 0) Say("tvPACK could not find any bases in need of repacking");

    {
        std::string name = WithSlash(run.cfg.NodeInfoPath.str()) + "NODEINFO.DAT";
        dos::Handle h;
        if (dos::Open(name, dos::kReadWrite | dos::kDenyNone, h)) FatalError("Could not find NODEINFO.DAT");
        NodeInfoMasterRec m{};
        uint32_t done = 0;
        // A node holds the record locked only while it changes it: the lock is tried again for
        // a second, so that the total is not left unlowered.
        bool locked = dos::Lock(h, 0, sizeof m) == 0;
        for (int attempt = 1; !locked && attempt < 50; ++attempt) {
            clock().SleepMs(20);
            locked = dos::Lock(h, 0, sizeof m) == 0;
        }
        if (locked && dos::ReadAt(h, 0, &m, sizeof m, done) == 0 && done == sizeof m) {
            int64_t total = int64_t(int32_t(m.TotalMessages)) - run.totalDropped;
            m.TotalMessages = int32_t(std::max<int64_t>(total, 0));
            dos::WriteAt(h, 0, &m, sizeof m, done);
        }
        if (locked) dos::Unlock(h, 0, sizeof m);
        dos::Close(h);
    }

    bool stats = cmd.showStats;
    for (auto& p : passes) stats = stats || p.showStats;
    if (stats) {
        WriteErrorLog("********************* tvPACK Stats *****************************");
        WriteErrorLog("Active message bases    : " + std::to_string(run.activeBases));
        WriteErrorLog("Allocated pointer tables: " + std::to_string(run.slots.size()));
        WriteErrorLog("Number of rebuild bases : " + std::to_string(run.rebuilt));
        WriteErrorLog("Number of user rebuilds : " + std::to_string(run.userRebuilds));
        WriteErrorLog("Number of users updated : " + std::to_string(run.usersUpdated));
    }
    if (run.ui.errorsLogged > 0) {
        Say("");
        Say("Errors occurred during renumber, see TVPACK.LOG for details.");
        Say("");
    }
    for (void* t : tables) MemFree(t, kNumberTableSize);
    return 0;
}

}  // namespace

int RunTvPack(const std::vector<std::string>& args) {
    // An allocation that fails outside the steps that put a base back themselves (a low memory
    // limit) stops the run as a failure does, with its text, where the C++ library's abort ended it.
    try {
        return RunPack(args);
    } catch (const std::bad_alloc&) {
        FatalError("Insufficient memory to allocate buffers.");
    }
}

}  // namespace tv::pack
