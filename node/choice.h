// The choice pick list of the node editor: a small titled list of names from which one value is
// chosen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tv::node {

// Shows the names of values 0..count - 1 (given by `itemText`) in a window `width` + 2 columns
// wide from `column`, as tall as the count needs and centred on the screen (its top at row 5 or
// below, its bottom at least 5 rows above the last), starting on `value`. A choice sets `value`;
// Esc and the kit's other ways out leave it. True when a value was chosen. A list that cannot be
// made stops the program through LogAndStop ("Cannot allocate picklist").
bool PickChoice(uint8_t& value, int count, int column, int width, const std::string& title,
                const std::function<std::string(int)>& itemText);

}  // namespace tv::node
