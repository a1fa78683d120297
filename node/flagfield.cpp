/*
 * Shows and edits one flag, or a group of flags, inside a larger value that the field doesn't own.
 * Display reads the bound value through Set, while Edit copies the answer into state_, lets the
 * base class work on that copy, and writes it back through Store when the field is left. The
 * caller's value must therefore outlive the field.
 */
#include "node/flagfield.h"

namespace tv::node {

FlagField::FlagField(std::string label, int labelRow, int labelCol, int row, int col, le32s* value, uint32_t mask, int help)
    : YesNoField(std::move(label), labelRow, labelCol, row, col, &state_, help), long_(value), mask_(mask) {}

FlagField::FlagField(std::string label, int labelRow, int labelCol, int row, int col, le16* value, uint16_t mask, int help)
    : YesNoField(std::move(label), labelRow, labelCol, row, col, &state_, help), word_(value), mask_(mask) {}

FlagField::FlagField(std::string label, int labelRow, int labelCol, int row, int col, uint8_t* value, uint8_t mask, int help)
    : YesNoField(std::move(label), labelRow, labelCol, row, col, &state_, help), byte_(value), mask_(mask) {}

// One constructor sets one of the three pointers, and the first non-null one decides the width.
// Narrower values are zero-extended; with nothing bound the result is 0.
uint32_t FlagField::Value() const {
    if (long_) return uint32_t(int32_t(*long_));
    if (word_) return uint16_t(*word_);
    return byte_ ? *byte_ : 0;
}

bool FlagField::Set() const {
    if (long_) return uint32_t(int32_t(*long_)) & mask_;
    if (word_) return uint16_t(*word_) & mask_;
    return byte_ && (*byte_ & mask_);
}

// Bits outside the mask survive: with mask 0x8000, off turns 0x8020 into 0x0020 and on turns it
// back.
void FlagField::Store(bool on) {
    if (long_) {
        uint32_t v = uint32_t(int32_t(*long_));
        *long_ = int32_t(on ? v | mask_ : v & ~mask_);
    } else if (word_) {
        uint16_t v = *word_;
        *word_ = uint16_t(on ? v | mask_ : v & ~mask_);
    } else if (byte_) {
        *byte_ = uint8_t(on ? *byte_ | mask_ : *byte_ & ~mask_);
    }
}

// During an edit the bound value still holds the old bits, so the answer being typed has to come
// from state_.
std::string FlagField::Display() { return (editing_ ? state_ : Set()) ? "Y" : "N"; }

bool FlagField::Accept(const std::string& text, std::string& message) {
    if (!YesNoField::Accept(text, message)) return false;
    Store(state_);
    return true;
}

uint16_t FlagField::Edit(kit::EntryScreen& s, bool forward) {
    state_ = Set();
    editing_ = true;
    uint16_t c = YesNoField::Edit(s, forward);
    editing_ = false;
    // Leaving the field stores its answer: Y sets every masked bit, N clears them. Esc and the
    // like leave the value as it was.
    const bool cancelled = c == kit::ccQuit || c == kit::ccAbort || c == kit::ccError;
    // An untouched field is stored too: 0x0100 under mask 0x0180 shows Y and becomes 0x0180 on
    // leaving.
    if (!cancelled) {
        const uint32_t before = Value();
        Store(state_);
        changed = Value() != before;
    }
    return c;
}

}  // namespace tv::node
