// The flag field of the node editor: one character, "Y" while any bit of its mask is set in the
// value it is bound to (the node flags, or an autonode byte), "N" otherwise. Y and N type the
// answer, a blank and the toggle command flip it; when the field is left, Y sets every masked bit
// and N clears them (Esc leaves them as they were). The other bits never change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/kit/entry.h"
#include "platform/records.h"

namespace tv::node {

class FlagField : public kit::YesNoField {
public:
    // Bound to a 32-bit value (the node flags) or a 16-bit one.
    FlagField(std::string label, int labelRow, int labelCol, int row, int col, le32s* value, uint32_t mask, int help = 0);
    FlagField(std::string label, int labelRow, int labelCol, int row, int col, le16* value, uint16_t mask, int help = 0);
    // Bound to a byte (an autonode byte).
    FlagField(std::string label, int labelRow, int labelCol, int row, int col, uint8_t* value, uint8_t mask, int help = 0);

    std::string Display() override;
    bool Accept(const std::string& text, std::string& message) override;
    uint16_t Edit(kit::EntryScreen& s, bool forward) override;

private:
    uint32_t Value() const;
    bool Set() const;
    void Store(bool on);
    bool state_ = false;    // what the Y/N editor works on
    bool editing_ = false;  // while it does, the field shows it
    le32s* long_ = nullptr;
    le16* word_ = nullptr;
    uint8_t* byte_ = nullptr;
    uint32_t mask_;
};

}  // namespace tv::node
