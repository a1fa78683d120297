// The small dialogs of the display-file editor: a centred one-row message window, message and
// wait, the Yes/No question, and the deletion of the variants of a display file (NAME.BBS,
// NAME.SCR, NAME.RIP) with its pick list. They draw in the program's dialog colour set.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/kit/picklist.h"

namespace tv::toolui {

// The dialog colour set of the program (the kit's defaults until the program sets its own).
kit::ColorSet& DrawDialogColors();

// Opens a one-row framed window on the screen's middle row, centred (interior columns
// 39 - length/2 to length - length/2 + 40), with the text at its column 2 and the cursor hidden. It
// stays until the caller drops it. A text too long for the screen is cut. When the window cannot
// be made the program stops: a blank line and "Critical out of memory error - program halted" on
// the console, exit code 1.
std::unique_ptr<kit::Window> ShowMessage(const std::string& text);
// ShowMessage, then waits for a key or a mouse button, drops the mouse reports that wait and closes
// the window.
void MessageWait(const std::string& text);
// The Yes/No box titled " Question " with No as the default; true for Yes.
bool AskQuestion(const std::string& text);

// A number asked in a framed window with one field labelled prompt + " (" + minimum + "-" +
// maximum + "): ". A value below the minimum is raised to it first; the field takes only values
// in the range. True and the value when the field was accepted (Enter or F10), false on Esc.
// AskWord: columns 20 to 60, rows 15 to 17 (frame included), a field 5 wide.
bool AskWord(const std::string& prompt, uint16_t minimum, uint16_t maximum, uint16_t& value);
// AskLongInt: columns 18 to 62, rows 15 to 17, a field 6 wide.
bool AskLongInt(const std::string& prompt, int32_t minimum, int32_t maximum, int32_t& value);

// The pick list of the variants that exist: "Delete which file?" on its header row, Enter deletes
// the highlighted file (by its exact name), Esc leaves.
class TDeleteList : public kit::PickList {
public:
    // Empty names stand for missing variants; the others move to the front. Centred on the screen:
    // the longest name (at least 20) + 4 wide, the names on rows screen/2 - 1 to screen/2 + 1 under
    // the header row and its separator.
    int Init(const std::string& name1, const std::string& name2, const std::string& name3);
    uint16_t Process() override;
    std::string ItemString(uint32_t item) override;
    uint8_t ItemAttr(uint32_t item, bool current) override;
    bool ItemSelectable(uint32_t item) override;
    int NameCount() const { return nameCount_; }
    const std::string& Name(int i) const { return names_[size_t(i)]; }
    // True when Process deleted a file.
    bool Deleted() const { return deleted_; }

private:
    static constexpr uint32_t kHeaderRows = 2;  // the header text and its separator
    std::array<std::string, 3> names_;
    int nameCount_ = 0;
    bool deleted_ = false;
};

// Deletes variants of `base` (a name with its directory, without extension) + one of the three
// extensions (".BBS" and so on). With one variant present it asks "Delete NAME?"; with two or
// three it lets the user pick one from a TDeleteList. Only the exact names are deleted. True when a
// file was deleted; a file that cannot be deleted (another node holds it open) is reported with
// "Could not delete NAME".
bool DeleteFileVariants(const std::string& base, const std::string& ext1, const std::string& ext2,
                        const std::string& ext3);

}  // namespace tv::toolui
