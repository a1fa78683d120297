/*
 * Turns a stored byte string into a list of key bindings and back, and looks typed keys up in that
 * list. Load and Bind admit only bindings of one or two keys, which Find relies on, and the length
 * of what Bytes writes is the size that Bind checks. The kit's seven command sets are shared
 * tables, built at first use and changed in place, so a change through one reference is seen by
 * every user of that set.
 */
#include "platform/kit/keytable.h"

#include "platform/country.h"


namespace tv::kit {

namespace {

// The stored bytes of one key.
void KeyBytes(uint16_t key, std::vector<uint8_t>& out) {
    uint8_t ch = uint8_t(key & 0xFF);
    if (ch != 0) {
        // The scan code is dropped. SameKey compares keys with a character by that character
        // alone, so the binding still matches after it is stored and loaded.
        out.push_back(ch);
    } else {
        out.push_back(0);
        out.push_back(uint8_t(key >> 8));
    }
}

// An extended key matches only an extended key with the same scan code, never a key with a
// character.
bool SameKey(uint16_t bound, uint16_t typed, bool second) {
    uint8_t bc = uint8_t(bound & 0xFF), tc = uint8_t(typed & 0xFF);
    if (bc == 0 || tc == 0) return bc == 0 && tc == 0 && (bound >> 8) == (typed >> 8);
    if (bc == tc) return true;
    // the second key of a sequence: ^S also as S or s
    return second && bc >= 1 && bc <= 26 && (tc == bc + '@' || tc == bc + '`');
}

}  // namespace

int KeyTable::Load(const uint8_t* b, size_t n) {
    id_.clear();
    bindings_.clear();
    size_t i = 0;
    auto fail = [&] {
        id_.clear();
        bindings_.clear();
        return kErrKeyTable;
    };
    if (n > kKeyTableReserved) return fail();
    // An entry's length is at most 4, so a larger first byte can only begin an id.
    if (i < n && b[i] > 4) {
        while (i < n && b[i] != 0) id_ += char(b[i++]);
        if (i >= n) return fail();
        ++i;
    }
    for (;;) {
        if (i >= n) return fail();
        uint8_t len = b[i++];
        if (len == 0) return kErrNone;
        // The command lies at i + len, behind the key bytes, so the string must hold at least i +
        // len + 1 bytes.
        if (len > 4 || i + len + 1 > n) return fail();
        Binding bd;
        size_t end = i + len;
        while (i < end) {
            if (b[i] == 0) {
                if (i + 1 >= end) return fail();
                bd.keys.push_back(uint16_t(b[i + 1] << 8));
                i += 2;
            } else {
                bd.keys.push_back(b[i++]);
            }
        }
        if (bd.keys.size() > 2) return fail();
        bd.cmd = b[i++];
        bindings_.push_back(std::move(bd));
    }
}

KeyTable KeyTable::FromBytes(const std::vector<uint8_t>& bytes, int* status) {
    KeyTable t;
    int st = t.Load(bytes.data(), bytes.size());
    if (status) *status = st;
    return t;
}

std::vector<uint8_t> KeyTable::Bytes() const {
    std::vector<uint8_t> out;
    if (!id_.empty()) {
        out.insert(out.end(), id_.begin(), id_.end());
        out.push_back(0);
    }
    for (const Binding& bd : bindings_) {
        std::vector<uint8_t> keys;
        for (uint16_t k : bd.keys) KeyBytes(k, keys);
        out.push_back(uint8_t(keys.size()));
        out.insert(out.end(), keys.begin(), keys.end());
        out.push_back(bd.cmd);
    }
    out.push_back(0);
    return out;
}

size_t KeyTable::StoredSize() const { return Bytes().size(); }

int KeyTable::Bind(std::initializer_list<uint16_t> keys, uint8_t cmd) {
    return Bind(std::vector<uint16_t>(keys), cmd);
}

// Keys are compared as whole words here, not through SameKey, so ^Q with a plain S becomes an
// entry of its own beside ^Q^S. Changing the command of an existing entry needs no room and skips
// the size check.
int KeyTable::Bind(const std::vector<uint16_t>& keys, uint8_t cmd) {
    if (keys.empty() || keys.size() > 2) return kErrKeyTable;
    for (Binding& bd : bindings_)
        if (bd.keys == keys) {
            bd.cmd = cmd;
            return kErrNone;
        }
    std::vector<uint8_t> bytes;
    for (uint16_t k : keys) KeyBytes(k, bytes);
    // The 2 stands for the length and command bytes; StoredSize already counts the id and the end
    // byte. With no id, 74 extended keys take 74 * 4 + 1 = 297 bytes, and one more would need 301.
    if (StoredSize() + bytes.size() + 2 > kKeyTableReserved) return kErrKeyTable;
    bindings_.push_back(Binding{keys, cmd});
    return kErrNone;
}

void KeyTable::Unbind(std::initializer_list<uint16_t> keys) {
    std::vector<uint16_t> k(keys);
    std::erase_if(bindings_, [&](const Binding& bd) { return bd.keys == k; });
}

void KeyTable::Rebind(uint8_t from, uint8_t to) {
    for (Binding& bd : bindings_)
        if (bd.cmd == from) bd.cmd = to;
}

// The first full match in binding order wins. A prefix is only noted until the list ends, so a
// single-key binding beats a sequence with the same first key even when it was added later. cmd is
// written only with kFull.
KeyTable::Match KeyTable::Find(const uint16_t* keys, int count, uint8_t& cmd) const {
    bool prefix = false;
    for (const Binding& bd : bindings_) {
        if (!SameKey(bd.keys[0], keys[0], false)) continue;
        if (bd.keys.size() == 1) {
            if (count == 1) {
                cmd = bd.cmd;
                return kFull;
            }
            continue;
        }
        if (count == 1) {
            prefix = true;
        } else if (SameKey(bd.keys[1], keys[1], true)) {
            cmd = bd.cmd;
            return kFull;
        }
    }
    return prefix ? kPrefix : kNoMatch;
}

// --- The command sets --------------------------------------------------------------------------

namespace {

void BindMoves(KeyTable& t) {
    t.Bind({kKeyEnter}, ccSelect);
    t.Bind({kKeyEsc}, ccQuit);
    t.Bind({kKeyMouseRight}, ccQuit);
    t.Bind({KeyF(1)}, ccHelp);
    t.Bind({kKeyMouseHelp}, ccHelp);
    t.Bind({KeyAltF(1)}, ccHelpIndex);
    t.Bind({kKeyUp}, ccUp);
    t.Bind({kKeyDown}, ccDown);
    t.Bind({kKeyLeft}, ccLeft);
    t.Bind({kKeyRight}, ccRight);
    t.Bind({kKeyHome}, ccHome);
    t.Bind({kKeyEnd}, ccEnd);
    t.Bind({kKeyPgUp}, ccPageUp);
    t.Bind({kKeyPgDn}, ccPageDn);
    t.Bind({kKeyCtrlPgUp}, ccFirstRec);
    t.Bind({kKeyCtrlPgDn}, ccLastRec);
    t.Bind({0x0000}, ccAbort);  // Ctrl+Break
}

void BindEditing(KeyTable& t) {
    t.Bind({kKeyCtrlLeft}, ccWordLeft);
    t.Bind({kKeyCtrlRight}, ccWordRight);
    t.Bind({kKeyBackspace}, ccBack);
    t.Bind({kKeyDel}, ccDel);
    t.Bind({kKeyIns}, ccIns);
    t.Bind({kKeyCtrlEnd}, ccDelEol);
    t.Bind({kKeyCtrlHome}, ccDelBol);
    // ^Q must not be bound alone in the same table: Find would then answer kFull for it instead of
    // kPrefix.
    t.Bind({KeyCtrl('Q'), KeyCtrl('Y')}, ccDelEol);
    t.Bind({KeyCtrl('Q'), KeyCtrl('H')}, ccDelBol);
    t.Bind({KeyCtrl('Y')}, ccDelLine);
    t.Bind({KeyCtrl('T')}, ccDelWord);
    t.Bind({KeyCtrl('R')}, ccRestore);
    t.Bind({KeyCtrl('P')}, ccCtrlChar);
    t.Bind({KeyCtrl('S')}, ccLeft);
    t.Bind({KeyCtrl('D')}, ccRight);
    t.Bind({KeyCtrl('A')}, ccWordLeft);
    t.Bind({KeyCtrl('F')}, ccWordRight);
    t.Bind({KeyCtrl('G')}, ccDel);
    t.Bind({KeyCtrl('V')}, ccIns);
    t.Bind({KeyCtrl('Q'), KeyCtrl('S')}, ccHome);
    t.Bind({KeyCtrl('Q'), KeyCtrl('D')}, ccEnd);
}

struct Sets {
    KeyTable pick, dirlist, entry, editor, dialog, browser, help;
    Sets() { Reset(); }
    void Reset() {
        // Cleared first, so that bindings a program has added go too. The tables stay where they
        // are, and references to them remain valid.
        for (KeyTable* t : {&pick, &dirlist, &entry, &editor, &dialog, &browser, &help}) t->Clear();
        BindMoves(pick);
        BindMoves(dirlist);
        BindMoves(entry);
        BindEditing(entry);
        entry.Bind({kKeyTab}, ccNextField);
        entry.Bind({kKeyShiftTab}, ccPrevField);
        entry.Bind({KeyF(10)}, ccDone);
        entry.Bind({0x9100}, ccIncChoice);  // Ctrl+Down
        entry.Bind({0x8D00}, ccDecChoice);  // Ctrl+Up
        BindMoves(editor);
        BindEditing(editor);
        editor.Bind({kKeyTab}, ccTab);
        editor.Bind({kKeyShiftTab}, ccBackTab);
        BindMoves(dialog);
        dialog.Bind({kKeyTab}, ccTab);
        dialog.Bind({kKeyShiftTab}, ccBackTab);
        BindMoves(browser);
        browser.Bind({kKeyCtrlLeft}, ccWordLeft);
        browser.Bind({kKeyCtrlRight}, ccWordRight);
        BindMoves(help);
        // Replaces the ccHelp that BindMoves gave F1, so it must come after that call.
        help.Bind({KeyF(1)}, ccHelpIndex);
        help.Bind({kKeyTab}, ccTab);
        help.Bind({kKeyShiftTab}, ccBackTab);
    }
};

Sets& sets() {
    static Sets s;
    return s;
}

}  // namespace

// The scan code goes into the high byte and the low byte stays 0, as in every extended key: k is
// folded to K, index 10, and gives 2500h. Anything but a letter gives 0.
uint16_t KeyAlt(char letter) {
    static const uint8_t kScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    int c = tv::dos::AsciiUpper(uint8_t(letter));
    return c >= 'A' && c <= 'Z' ? uint16_t(kScan[c - 'A'] << 8) : 0;
}

KeyTable& PickCommands() { return sets().pick; }
KeyTable& DirListCommands() { return sets().dirlist; }
KeyTable& EntryCommands() { return sets().entry; }
KeyTable& EditorCommands() { return sets().editor; }
KeyTable& DialogCommands() { return sets().dialog; }
KeyTable& BrowserCommands() { return sets().browser; }
KeyTable& HelpCommands() { return sets().help; }
void ResetCommandSets() { sets().Reset(); }

}  // namespace tv::kit
