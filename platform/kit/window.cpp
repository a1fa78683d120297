/*
 * Places, draws and removes framed screen windows, and runs the basic modal loop of the dialogs.
 * Init checks the rectangle and sets ready_, without which Draw and Process do nothing useful.
 * Draw saves the covered cells in under_ before painting, and Erase restores them; under_ is also
 * the only record that a window is on the screen. Headers and separators are kept apart from the
 * placement, so they survive a new Init and go only with Done. CommandWindow adds the command
 * processor and remembers the last command.
 */
#include "platform/kit/window.h"

#include <algorithm>

namespace tv::kit {

// Built once, on the first call. In each pair the first attribute is for a colour display and the
// second for a monochrome one; Window::Attr picks between them.
const ColorSet& DefaultColors() {
    static const ColorSet cs = [] {
        ColorSet c;
        c.Text = {0x1F, 0x07};
        c.Ctrl = {0x1F, 0x0F};
        c.Frame = {0x1B, 0x07};
        c.Title = {0x1E, 0x0F};
        c.Shadow = {0x08, 0x07};
        c.Highlight = {0x1E, 0x0F};
        c.Prompt = {0x1B, 0x07};
        c.SelPrompt = {0x1F, 0x0F};
        c.ProPrompt = {0x17, 0x07};
        c.Field = {0x1E, 0x0F};
        c.SelField = {0x3F, 0x70};
        c.ProField = {0x17, 0x07};
        c.ScrollBar = {0x13, 0x07};
        c.Slider = {0x13, 0x0F};
        c.HotKey = {0x1E, 0x0F};
        c.Block = {0x3E, 0x70};
        c.Marker = {0x1F, 0x70};
        c.Item = {0x1B, 0x07};
        c.SelItem = {0x3F, 0x70};
        c.ProItem = {0x17, 0x07};
        c.MenuHeader = {0x1F, 0x0F};
        c.Disabled = {0x18, 0x07};
        c.Button = {0x30, 0x70};
        c.ButtonFocus = {0x3E, 0x7F};
        c.HelpText = {0x1F, 0x07};
        c.HelpTopic = {0x1E, 0x0F};
        c.HelpSelTopic = {0x3F, 0x70};
        c.Info = {0x1E, 0x0F};
        c.Error = {0x4F, 0x70};
        c.Spare1 = {0x1F, 0x07};
        c.Spare2 = {0x1F, 0x07};
        return c;
    }();
    return cs;
}

// --- FrameHeader -------------------------------------------------------------------------------

void FrameHeader::Position(const Window& w, int& col, int& row) const {
    int l = w.OuterX1(), t = w.OuterY1(), r = w.OuterX2(), b = w.OuterY2();
    col = l;
    row = t;
    switch (edge_) {
    case HeaderEdge::TopLeft: col = l; row = t; break;
    case HeaderEdge::TopRight: col = r; row = t; break;
    case HeaderEdge::BottomLeft: col = l; row = b; break;
    case HeaderEdge::BottomRight: col = r; row = b; break;
    case HeaderEdge::Top: col = l + 1; row = t; break;
    case HeaderEdge::Bottom: col = l + 1; row = b; break;
    case HeaderEdge::Left: col = l; row = t + 1; break;
    case HeaderEdge::Right: col = r; row = t + 1; break;
    case HeaderEdge::TopCentre:
    case HeaderEdge::BottomCentre:
        // For a frame from column 9 to 31 and a title of 9 characters this gives 9 + (23 - 9) / 2
        // = 16. The offsets are added afterwards.
        col = l + (r - l + 1 - int(text_.size())) / 2;
        row = edge_ == HeaderEdge::TopCentre ? t : b;
        break;
    }
    col += dx_;
    row += dy_;
}

void FrameHeader::Draw(const Window& w) const {
    if (!enabled_) return;
    int col = 0, row = 0;
    Position(w, col, row);
    // A header that would start left of or above the screen is left out whole, not clipped.
    if (col >= 1 && row >= 1) FastWrite(text_, row, col, w.Attr(&ColorSet::Title));
}

// --- Window ------------------------------------------------------------------------------------

Window::~Window() { Erase(); }

// The position and options are stored before the check because the Outer functions read them: a
// framed window with x1 = 1 has its frame in column 0 and fails. After a failure ready_ stays
// false, so Draw does nothing until an Init succeeds.
int Window::Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options) {
    Erase();
    ready_ = false;
    x1_ = x1, y1_ = y1, x2_ = x2, y2_ = y2;
    options_ = options;
    colors_ = colors;
    if (x2 < x1 || y2 < y1 || OuterX1() < 1 || OuterY1() < 1 || OuterX2() > screen().Cols() ||
        OuterY2() > screen().Rows()) {
        lastError_ = kErrInit;
        return kErrInit;
    }
    ready_ = true;
    return kErrNone;
}

int Window::MoveTo(int x1, int y1) {
    if (Drawn()) return kErrInit;
    // One less than the size, since both corners are inclusive: columns 10 to 30 moved to 5 end at
    // 25.
    int w = Width() - 1, h = Height() - 1;
    return Init(x1, y1, x1 + w, y1 + h, colors_, options_);
}

void Window::DrawFrame() const {
    if (!Framed()) return;
    bool dbl = options_ & wDoubleFrame;
    uint8_t a = Attr(&ColorSet::Frame);
    // These are the box-drawing characters of code page 437.
    uint8_t tl = dbl ? 0xC9 : 0xDA, tr = dbl ? 0xBB : 0xBF, bl = dbl ? 0xC8 : 0xC0, br = dbl ? 0xBC : 0xD9;
    uint8_t hz = dbl ? 0xCD : 0xC4, vt = dbl ? 0xBA : 0xB3;
    int l = OuterX1(), t = OuterY1(), r = OuterX2(), b = OuterY2();
    Screen& s = screen();
    s.At(t, l) = Cell{tl, a};
    s.At(t, r) = Cell{tr, a};
    s.At(b, l) = Cell{bl, a};
    s.At(b, r) = Cell{br, a};
    FastFill(r - l - 1, hz, t, l + 1, a);
    FastFill(r - l - 1, hz, b, l + 1, a);
    for (int row = t + 1; row < b; ++row) {
        s.At(row, l) = Cell{vt, a};
        s.At(row, r) = Cell{vt, a};
    }
    // Drawn after the sides, because the tee characters replace the side cells of that row.
    // Separator rows outside the interior are skipped.
    for (const Separator& sep : separators_) {
        int row = y1_ + sep.row - 1;
        if (row < y1_ || row > y2_) continue;
        s.At(row, l) = Cell{uint8_t(dbl ? 0xC7 : 0xC3), a};
        s.At(row, r) = Cell{uint8_t(dbl ? 0xB6 : 0xB4), a};
        FastFill(Width(), 0xC4, row, x1_, a);
        if (!sep.title.empty())
            FastWrite(sep.title, row, x1_ + std::max(0, (Width() - int(sep.title.size())) / 2), Attr(&ColorSet::Title));
    }
    // Headers come last so that their text lies over the frame lines.
    for (const auto& h : headers_) h->Draw(*this);
}

void Window::Draw() {
    if (!ready_) return;
    // Saved on the first draw only; a redraw would otherwise save the window's own cells, and
    // Erase would put those back.
    if (!Drawn()) under_ = SaveScreen(OuterX1(), OuterY1(), OuterX2(), OuterY2());
    if (options_ & wClear) ClearInterior();
    // DrawFrame returns at once for an unframed window, so its separator lines are drawn here.
    if (!Framed()) {
        for (const Separator& sep : separators_) FillAt(sep.row, 1, Width(), 0xC4, Attr(&ColorSet::Frame));
    }
    DrawFrame();
    if (options_ & wHideCursor) HiddenCursor();
    DrawContents();
}

// Emptying under_ makes Drawn() false, so a second call does nothing. Overlapping windows should
// be erased in the reverse order of drawing, or old cells come back over a window still shown.
void Window::Erase() {
    if (under_.Empty()) return;
    RestoreScreen(under_);
    under_ = SavedScreen{};
}

void Window::Done() {
    Erase();
    headers_.clear();
    separators_.clear();
    // The index pointed into the headers just cleared; left as it was, the next SetTitle would
    // reach past the end of the vector.
    titleIndex_ = -1;
    title_.clear();
    ready_ = false;
}

void Window::WriteAt(int row, int col, std::string_view text, uint8_t attr) const {
    if (row < 1 || row > Height() || col > Width()) return;
    if (col < 1) {
        if (size_t(1 - col) >= text.size()) return;
        // Text starting left of the interior loses its hidden part: at column -1, "Hello" drops
        // two characters and "llo" is written from column 1.
        text.remove_prefix(size_t(1 - col));
        col = 1;
    }
    if (int(text.size()) > Width() - col + 1) text = text.substr(0, size_t(Width() - col + 1));
    FastWrite(text, y1_ + row - 1, x1_ + col - 1, attr);
}

void Window::FillAt(int row, int col, int count, uint8_t ch, uint8_t attr) const {
    if (row < 1 || row > Height()) return;
    if (col < 1) {
        // The hidden cells are taken off the count: 5 cells from column -1 become 3 from column 1.
        count -= 1 - col;
        col = 1;
    }
    count = std::min(count, Width() - col + 1);
    FastFill(count, ch, y1_ + row - 1, x1_ + col - 1, attr);
}

void Window::ClearInterior() const { screen().Fill(y1_, x1_, Height(), Width(), ' ', Attr(&ColorSet::Text)); }

// GotoXY takes the column first, the reverse of this method's order.
void Window::GotoInterior(int row, int col) const { screen().GotoXY(x1_ + col - 1, y1_ + row - 1); }

// Takes ownership. Headers are only appended until Done clears them, so a returned index stays
// valid that long.
int Window::AddHeader(std::unique_ptr<FrameHeader> h) {
    headers_.push_back(std::move(h));
    return int(headers_.size()) - 1;
}

int Window::AddHeader(std::string text, HeaderEdge edge, int dx, int dy) {
    return AddHeader(std::make_unique<FrameHeader>(std::move(text), edge, dx, dy));
}

FrameHeader* Window::Header(int n) { return n >= 0 && n < int(headers_.size()) ? headers_[size_t(n)].get() : nullptr; }

void Window::SetTitle(std::string title) {
    title_ = title;
    if (titleIndex_ >= 0) {
        headers_[size_t(titleIndex_)]->SetText(title);
        // An empty title disables the header instead of removing it, which would shift the indexes
        // of later headers. The screen changes at the next draw.
        headers_[size_t(titleIndex_)]->Enable(!title.empty());
    } else if (!title.empty()) {
        titleIndex_ = AddHeader(std::move(title), HeaderEdge::TopCentre);
    }
}

void Window::AddSeparator(int row, std::string title) { separators_.push_back(Separator{row, std::move(title)}); }

void Window::Error(int code) {
    lastError_ = code;
    if (DefaultHooks().error) DefaultHooks().error(code);
}

// --- CommandWindow -----------------------------------------------------------------------------

uint16_t CommandWindow::GetCommand() {
    // Passed on before every read, so a topic changed between two commands takes effect at once.
    cp_.SetHelpTopic(helpTopic_);
    return lastCmd_ = cp_.GetCommand();
}

// Commands that do not end the loop are read and dropped here. The window is still drawn on
// return; erasing it is up to the caller.
uint16_t CommandWindow::Process() {
    if (!ready_) return lastCmd_ = ccError;
    Draw();
    for (;;) {
        uint16_t c = GetCommand();
        if (c == ccSelect || c == ccQuit || c == ccDone || c == ccAbort || IsUserCommand(c)) return c;
    }
}

void CommandWindow::Error(int code) {
    Window::Error(code);
    // Set after the hook has run, so LastCommand() gives ccError even if the hook read commands
    // through this window.
    lastCmd_ = ccError;
}

}  // namespace tv::kit
