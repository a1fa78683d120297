// Key tables: which keys give which command.
//
// The stored form (the `KeyTable` of the tools) is a byte string:
//   [id text, 0]  { length, key bytes (length of them), command }  0
// An entry's length counts its key bytes (1 to 4). A key is one byte for a key with a character
// (Enter is 0Dh, ^Q is 11h) or two bytes, 0 and the scan code, for an extended key (F1 is 00 3Bh,
// Alt+K 00 25h, the right mouse button 00 EEh). An entry of two keys is a two-key sequence such as
// ^Q^S (11h 13h), whose second key also matches as the plain letter in either case. A first byte
// above 4 begins the optional id text, which runs to a zero byte. A table and everything added to
// it at run time stay within the reserved size of 300 bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/kit/commands.h"

namespace tv::kit {

constexpr size_t kKeyTableReserved = 300;

class KeyTable {
public:
    KeyTable() = default;
    // Parses a stored table; kErrKeyTable (the table stays empty) when it is malformed, has no
    // end or is longer than the reserved size.
    int Load(const uint8_t* bytes, size_t size);
    static KeyTable FromBytes(const std::vector<uint8_t>& bytes, int* status = nullptr);

    const std::string& Id() const { return id_; }
    void SetId(std::string id) { id_ = std::move(id); }

    // Binds one key or a two-key sequence to `cmd`. A binding of the same keys changes its
    // command (rebinding at run time); a new one is added. kErrKeyTable when the table would grow
    // beyond its reserved size.
    int Bind(std::initializer_list<uint16_t> keys, uint8_t cmd);
    int Bind(const std::vector<uint16_t>& keys, uint8_t cmd);
    void Unbind(std::initializer_list<uint16_t> keys);
    // Every key bound to `from` is bound to `to` instead.
    void Rebind(uint8_t from, uint8_t to);

    // The stored form.
    std::vector<uint8_t> Bytes() const;
    size_t StoredSize() const;

    enum Match { kNoMatch, kPrefix, kFull };
    // Looks up one key, or a two-key sequence; kPrefix when `keys` is the first of a sequence.
    Match Find(const uint16_t* keys, int count, uint8_t& cmd) const;

    struct Binding {
        std::vector<uint16_t> keys;
        uint8_t cmd = 0;
    };
    const std::vector<Binding>& Bindings() const { return bindings_; }
    void Clear() { bindings_.clear(); }

private:
    std::string id_;
    std::vector<Binding> bindings_;
};

// The command sets of the kit's window classes: the kit's own bindings, which a program extends at
// start and may rebind while it runs. Every processor of a class consults its set after the
// window's own table (if it has one).
KeyTable& PickCommands();     // pick lists, menus
KeyTable& DirListCommands();  // directory lists (the moves of pick lists, kept apart from them)
KeyTable& EntryCommands();    // entry screens and their fields
KeyTable& EditorCommands();   // the stand-alone line editor
KeyTable& DialogCommands();   // command windows (boxes, dialogs)
KeyTable& BrowserCommands();  // the text browser
KeyTable& HelpCommands();     // the help viewer
// Puts every set back to the kit's own bindings (for tests).
void ResetCommandSets();

}  // namespace tv::kit
