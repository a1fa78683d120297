// Menus: a pick list of items with first-letter hot keys, separator lines and a header in its own
// colour. Items are enabled and disabled while the program runs (disabled ones are dimmed and
// skipped); the program sets the selection. Each item has the program's id.
#pragma once

#include <string>
#include <vector>

#include "platform/kit/picklist.h"

namespace tv::kit {

class Menu : public PickList {
public:
    Menu() : PickList(PickCommands()) {}
    // The interior from x1, y1 to x2; y2 of 0 makes the menu as tall as its items.
    int Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options = wStandard | wHideCursor);

    void SetHeader(std::string text, ColorPair pair);
    void AddItem(std::string text, int id, bool enabled = true);
    void AddSeparator();
    void Enable(int id, bool on);
    bool Enabled(int id) const;
    // The highlighted item's id; 0 when none.
    int Selection() const;
    void SetSelection(int id);
    int Rows() const { return int(rows_.size()); }

    std::string ItemString(uint32_t item) override;
    bool ItemSelectable(uint32_t item) override;
    uint8_t ItemAttr(uint32_t item, bool current) override;
    // Runs the menu: ccSelect with Selection() chosen (by Enter, a hot key or the mouse), ccQuit,
    // or a program command.
    uint16_t Process() override;

private:
    struct Row {
        std::string text;
        int id = 0;  // 0: header or separator
        bool enabled = true;
        bool header = false;
    };
    std::vector<Row> rows_;
    ColorPair headerPair_;
    int gx1_ = 0, gy1_ = 0, gx2_ = 0, gy2_ = 0;
    uint16_t gopts_ = 0;
    ColorSet colorsGiven_{};
    bool placed_ = false;
    void Place();
};

}  // namespace tv::kit
