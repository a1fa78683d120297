/*
 * Splits help text into numbered topics and shows them one at a time in a scrolling window, with a
 * list of titles to choose from. Open and Parse both feed AddLine, which starts a topic at a
 * marker line or appends to the latest one, and EndTopic trims each finished topic. HelpWindow
 * needs Init before Show, and while showing it holds pointers into the HelpFile, so the file must
 * stay alive and must not be loaded again meanwhile.
 */
#include "platform/kit/helpview.h"

#include <algorithm>
#include <cctype>

#include "platform/dosfs.h"
#include "platform/kit/picklist.h"

namespace tv::kit {

namespace {

// The index: the topics' titles in the help colours.
class HelpIndex : public PickList {
public:
    HelpIndex() : PickList(HelpCommands()) {}
    uint8_t ItemAttr(uint32_t, bool current) override { return Attr(current ? &ColorSet::HelpSelTopic : &ColorSet::HelpTopic); }
};

std::string ExpandTabs(const std::string& line) {
    std::string r;
    for (char c : line) {
        // The distance to the next stop is counted on the expanded text: after "ab" a tab adds 6
        // blanks, after 8 characters it adds 8.
        if (c == '\t') r.append(8 - r.size() % 8, ' ');
        else r += c;
    }
    return r;
}

}  // namespace

// --- HelpFile ----------------------------------------------------------------------------------

uint16_t HelpFile::Open(std::string_view path) {
    // Cleared before the file is opened, so a failed Open leaves no topics from an earlier load.
    topics_.clear();
    dos::TextReader r;
    if (uint16_t e = r.Open(path)) return e;
    std::string line;
    while (r.ReadLine(line)) AddLine(line);
    EndTopic();
    // A read error also ends the loop above, so it is checked here; the topics read so far are
    // dropped rather than kept as a partial help file.
    if (r.Failed()) {
        topics_.clear();
        return dos::kReadFault;
    }
    return dos::kOk;
}

void HelpFile::Parse(std::string_view text) {
    topics_.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        // The last line counts even without a newline, and a final newline adds no empty line.
        if (j == std::string_view::npos) j = text.size();
        std::string line(text.substr(i, j - i));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        AddLine(line);
        i = j + 1;
    }
    EndTopic();
}

void HelpFile::AddLine(const std::string& line) {
    // A marker is "@@", digits, then a blank or the end of the line. "@@12 Printing" starts topic
    // 12 titled "Printing", "@@12" has an empty title, and "@@12a" is ordinary text.
    if (line.size() > 2 && line[0] == '@' && line[1] == '@' && std::isdigit(uint8_t(line[2]))) {
        size_t p = 2;
        // The bound keeps n from overflowing. It stops after six significant digits; a seventh is
        // left at p, so the line fails the test below and is taken as text.
        int n = 0;
        while (p < line.size() && std::isdigit(uint8_t(line[p])) && n < 100000) n = n * 10 + (line[p++] - '0');
        if (p == line.size() || line[p] == ' ') {
            EndTopic();
            Topic t;
            t.number = n;
            t.title = p < line.size() ? line.substr(p + 1) : std::string();
            topics_.push_back(std::move(t));
            return;
        }
    }
    // Lines ahead of the first marker belong to no topic and are dropped.
    if (!topics_.empty()) topics_.back().lines.push_back(ExpandTabs(line));
}

// Drops blank lines at the end of the latest topic, so scrolling ends at its last real text; blank
// lines further up stay. Testing for spaces is enough as tabs are already expanded.
void HelpFile::EndTopic() {
    if (topics_.empty()) return;
    auto& lines = topics_.back().lines;
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
}

// With duplicate numbers the first topic wins. The pointer is into topics_ and holds only until
// the next Open or Parse.
const HelpFile::Topic* HelpFile::Find(int number) const {
    for (const Topic& t : topics_)
        if (t.number == number) return &t;
    return nullptr;
}

// --- HelpWindow --------------------------------------------------------------------------------

int HelpWindow::Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options) {
    topic_ = nullptr;
    return Window::Init(x1, y1, x2, y2, colors, options | wHideCursor);
}

void HelpWindow::ScrollTo(int line) {
    int count = topic_ ? int(topic_->lines.size()) : 0;
    // The last page stays full: 30 lines in a height of 10 allow tops 1 to 21. A topic shorter
    // than the window stays at 1.
    top_ = std::clamp(line, 1, std::max(1, count - Height() + 1));
    DrawContents();
}

void HelpWindow::DrawContents() {
    if (!Drawn()) return;
    uint8_t a = Attr(&ColorSet::HelpText);
    for (int row = 1; row <= Height(); ++row) {
        // top_ and row both count from 1 and lines from 0, hence the 2.
        size_t n = size_t(top_ + row - 2);
        std::string text = topic_ && n < topic_->lines.size() ? topic_->lines[n] : std::string();
        // Cuts long lines and pads short ones, so text from the previous position is overwritten.
        text.resize(size_t(Width() - 1), ' ');
        WriteAt(row, 1, " " + text, a);  // a blank margin on the left
    }
}

bool HelpWindow::ShowIndex() {
    const auto& topics = file_->Topics();
    HelpIndex index;
    if (index.Init(x1_, y1_, x2_, y2_, colors_, options_ & ~wHideCursor, Width(), uint32_t(topics.size()),
                   [&](uint32_t i) { return " " + topics[i - 1].title; }) != kErrNone)
        return false;
    index.SetTitle(indexTitle_);
    index.Processor().hooks.help = nullptr;
    // Opens the list on the topic being read. Comparing addresses works because topic_ points into
    // this same vector; when it is null nothing matches.
    for (size_t i = 0; i < topics.size(); ++i)
        if (&topics[i] == topic_) index.SetChoice(uint32_t(i + 1));
    for (;;) {
        uint16_t cmd = index.Process();
        if (cmd == ccSelect) {
            index.Erase();
            topic_ = &topics[index.Choice() - 1];
            return true;
        }
        if (cmd == ccQuit || cmd == ccAbort || cmd == ccError) return false;
    }
}

bool HelpWindow::Show(const HelpFile& file, int topic) {
    // The false returns here and below come before anything is drawn.
    if (!ready_) return false;
    file_ = &file;
    if (topic == kHelpIndex) {
        if (file.Topics().empty()) return false;
        topic_ = nullptr;
    } else {
        topic_ = file.Find(topic);
        if (!topic_) return false;
    }
    cp_.hooks.help = nullptr;  // F1 here is the index, not the program's help again
    bool open = true;
    if (!topic_) {
        Draw();
        open = ShowIndex();
    }
    while (open) {
        // topic_ is set whenever open is true: either Find gave it or ShowIndex returned true
        // after a choice.
        SetTitle(" " + topic_->title + " ");
        top_ = 1;
        Draw();
        for (bool same = true; same;) {
            uint16_t cmd = GetCommand();
            int page = Height();
            switch (cmd) {
            case ccUp: ScrollTo(top_ - 1); break;
            case ccDown: ScrollTo(top_ + 1); break;
            case ccPageUp: ScrollTo(top_ - page); break;
            case ccPageDn: ScrollTo(top_ + page); break;
            case ccHome: case ccFirstRec: ScrollTo(1); break;
            // The line count is usually past the last allowed top; ScrollTo brings it back to the
            // last full page.
            case ccEnd: case ccLastRec: ScrollTo(int(topic_->lines.size())); break;
            case ccHelp: case ccHelpIndex:
                // A choice leaves the inner loop and the outer one draws the new topic from its
                // first line. Leaving the index without choosing closes the help, not just the
                // index.
                open = ShowIndex();
                same = false;
                break;
            case ccQuit: case ccAbort: case ccError:
                open = false;
                same = false;
                break;
            }
        }
    }
    Erase();
    return true;
}

}  // namespace tv::kit
