// Windows of the kit: a rectangle of the screen, framed or not, that saves what it covers when it
// is drawn and puts it back when it is erased.
//
// A window is given by its interior: columns x1..x2 and rows y1..y2 of the screen; a frame lies
// around it (so a framed window needs a free column and row on every side). Positions inside the
// window (WriteAt, separators) count from the interior's top-left corner as row 1, column 1.
//
// The frame carries headers: indexed texts on its edges or corners (FrameHeader); the title is a
// header centred in the top edge. A header of a kind the caller did not expect is reported with
// the frame error 18106 through the window's Error. Inner separators are lines across the
// interior that join the frame.
//
// CommandWindow is a window with its own command processor and key table: the base of every
// dialog. Process runs its modal loop; Draw and Done may be overridden.
//
// Windows report failures through a status (0 or a kit error code), never by exceptions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/cmdproc.h"
#include "platform/kit/fastwrite.h"

namespace tv::kit {

// The colour set of a window (31 pairs, 62 bytes, as the tools keep it).
struct ColorSet {
    ColorPair Text, Ctrl, Frame, Title, Shadow, Highlight;
    ColorPair Prompt, SelPrompt, ProPrompt;        // entry screens: labels, current, protected
    ColorPair Field, SelField, ProField;           // entry screens: values, current, protected
    ColorPair ScrollBar, Slider;
    ColorPair HotKey, Block, Marker;
    ColorPair Item, SelItem, ProItem;              // pick lists: items, highlight, unchoosable
    ColorPair MenuHeader, Disabled;
    ColorPair Button, ButtonFocus;
    ColorPair HelpText, HelpTopic, HelpSelTopic;
    ColorPair Info, Error, Spare1, Spare2;
};
static_assert(sizeof(ColorSet) == 62);

// The kit's default colours (white and yellow on blue, reverse highlights).
const ColorSet& DefaultColors();

// Window options.
enum WindowOption : uint16_t {
    wFramed = 0x0001,
    wDoubleFrame = 0x0002,  // double lines (else single)
    wClear = 0x0004,        // the interior is cleared when drawn
    wScrollBar = 0x0008,    // pick lists: a scroll bar on the right frame edge
    wHideCursor = 0x0010,   // the cursor is hidden while the window is in front
    wStandard = wFramed | wClear,
};

class Window;

// Where a header lies: a corner or the start of an edge, plus its offsets; or centred in the top
// or bottom edge.
enum class HeaderEdge : uint8_t { TopLeft, TopRight, BottomLeft, BottomRight, Top, Bottom, Left, Right,
                                  TopCentre, BottomCentre };

class FrameHeader {
public:
    FrameHeader(std::string text, HeaderEdge edge, int dx = 0, int dy = 0)
        : text_(std::move(text)), edge_(edge), dx_(dx), dy_(dy) {}
    virtual ~FrameHeader() = default;
    virtual void Draw(const Window& w) const;
    // The screen position of the header's first character.
    void Position(const Window& w, int& col, int& row) const;
    const std::string& Text() const { return text_; }
    void SetText(std::string t) { text_ = std::move(t); }
    bool Enabled() const { return enabled_; }
    void Enable(bool on) { enabled_ = on; }
    HeaderEdge Edge() const { return edge_; }

protected:
    std::string text_;
    HeaderEdge edge_;
    int dx_, dy_;
    bool enabled_ = true;
};

class Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Places the window; kErrInit when it does not fit on the screen (or is empty).
    int Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options = wStandard);
    bool Ready() const { return ready_; }

    // Draws frame, headers and interior (saving what lies under it the first time).
    virtual void Draw();
    // Draws the interior's contents; the default does nothing.
    virtual void DrawContents() {}
    // Puts back what the window covered.
    void Erase();
    // Erases the window and releases what it holds; a window may be initialised again after it.
    virtual void Done();
    bool Drawn() const { return !under_.Empty(); }

    int X1() const { return x1_; }
    int Y1() const { return y1_; }
    int X2() const { return x2_; }
    int Y2() const { return y2_; }
    int Width() const { return x2_ - x1_ + 1; }
    int Height() const { return y2_ - y1_ + 1; }
    bool Framed() const { return options_ & wFramed; }
    uint16_t Options() const { return options_; }
    // The outer rectangle (the frame when framed).
    int OuterX1() const { return Framed() ? x1_ - 1 : x1_; }
    int OuterY1() const { return Framed() ? y1_ - 1 : y1_; }
    int OuterX2() const { return Framed() ? x2_ + 1 : x2_; }
    int OuterY2() const { return Framed() ? y2_ + 1 : y2_; }
    bool Contains(int col, int row) const {
        return col >= OuterX1() && col <= OuterX2() && row >= OuterY1() && row <= OuterY2();
    }
    bool InInterior(int col, int row) const { return col >= x1_ && col <= x2_ && row >= y1_ && row <= y2_; }
    // Moves the window (it must not be drawn); kErrInit when it would not fit.
    int MoveTo(int x1, int y1);

    const ColorSet& Colors() const { return colors_; }
    ColorSet& Colors() { return colors_; }
    uint8_t Attr(ColorPair ColorSet::*which) const { return ColorMono(colors_.*which); }

    // Interior-relative drawing, clipped to the interior.
    void WriteAt(int row, int col, std::string_view text, uint8_t attr) const;
    void FillAt(int row, int col, int count, uint8_t ch, uint8_t attr) const;
    void ClearInterior() const;
    // Puts the screen cursor at an interior position.
    void GotoInterior(int row, int col) const;

    // The frame's headers, by index in the order added. The title is one of them.
    int AddHeader(std::unique_ptr<FrameHeader> h);
    int AddHeader(std::string text, HeaderEdge edge, int dx = 0, int dy = 0);
    FrameHeader* Header(int n);
    int HeaderCount() const { return int(headers_.size()); }
    void SetTitle(std::string title);  // centred in the top frame edge; empty: none
    const std::string& Title() const { return title_; }
    void DrawFrame() const;

    // A line across interior row `row` that joins the frame, with a title centred on it.
    void AddSeparator(int row, std::string title = {});

    // The help topic shown for F1 while this window is in front.
    int HelpTopic() const { return helpTopic_; }
    void SetHelpTopic(int t) { helpTopic_ = t; }

    // Errors of the window and its frame: remembered and passed to the error hook.
    virtual void Error(int code);
    int LastError() const { return lastError_; }
    int TakeError() {
        int e = lastError_;
        lastError_ = 0;
        return e;
    }

protected:
    int x1_ = 1, y1_ = 1, x2_ = 1, y2_ = 1;
    uint16_t options_ = 0;
    ColorSet colors_{};
    bool ready_ = false;
    SavedScreen under_;
    std::vector<std::unique_ptr<FrameHeader>> headers_;
    int titleIndex_ = -1;
    std::string title_;
    struct Separator {
        int row;
        std::string title;
    };
    std::vector<Separator> separators_;
    int helpTopic_ = 0;
    int lastError_ = 0;
};

// A window with its own command processor: the base of the dialogs.
class CommandWindow : public Window {
public:
    // `classSet` is the command set of the window's class; `own` (may be null, kept by the caller)
    // is looked at first.
    explicit CommandWindow(const KeyTable& classSet = DialogCommands(), const KeyTable* own = nullptr)
        : cp_(classSet, own) {}
    CommandProcessor& Processor() { return cp_; }
    // The modal loop: draws the window and reads commands until one ends it (Enter, Esc, F10 or a
    // program command); returns that command.
    virtual uint16_t Process();
    uint16_t LastCommand() const { return lastCmd_; }
    // Reads the next command with this window's help topic.
    uint16_t GetCommand();
    // A kit error: remembered, reported through the hook, and the modal loop ends with ccError.
    void Error(int code) override;

protected:
    CommandProcessor cp_;
    uint16_t lastCmd_ = ccNone;
};

}  // namespace tv::kit
