// The help viewer: numbered topics of a help file in a window, and their index.
//
// A help file is plain text. A line "@@" + a number + a blank + a title starts a topic; the lines
// up to the next such line are its text (blank lines at its end are dropped, tabs are set every
// eight columns). Lines before the first topic are a note for whoever edits the file and are
// never shown. For example:
//
//   Help texts of the node manager.
//   @@1 Active Node List
//   Enter edits the highlighted node; F3 shows all nodes at once.
//   @@20 Edit Node
//   ...
//
// HelpWindow::Show opens a topic by its number: Up and Down scroll a line, PgUp and PgDn a page,
// Ctrl+PgUp and Ctrl+PgDn (also Home and End) go to the start and the end; F1 and the help-index
// command show the index, a pick list of every topic's title in file order in the same window
// under the index title, from which Enter shows the topic chosen; Esc and the right button close
// the viewer. Text stands one column in from the frame; a line wider than that is cut at the
// window's edge. Programs put their hints
// (" PgUp/PgDn ") on the frame as headers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/window.h"

namespace tv::kit {

// The topic number that opens the index.
constexpr int kHelpIndex = -1;

class HelpFile {
public:
    struct Topic {
        int number = 0;
        std::string title;
        std::vector<std::string> lines;
    };
    // Reads a help file through the DOS layer; its DOS error (2 when it is missing).
    uint16_t Open(std::string_view path);
    // Takes the topics from a text (the file's contents).
    void Parse(std::string_view text);
    const std::vector<Topic>& Topics() const { return topics_; }
    // The topic of that number, or null (the first one when the file has two).
    const Topic* Find(int number) const;

private:
    void AddLine(const std::string& line);
    void EndTopic();
    std::vector<Topic> topics_;
};

class HelpWindow : public CommandWindow {
public:
    HelpWindow() : CommandWindow(HelpCommands()) {}
    int Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options = wStandard | wDoubleFrame);
    // The title of the index (" Help Index ").
    void SetIndexTitle(std::string t) { indexTitle_ = std::move(t); }
    // Shows topic `topic` (kHelpIndex: the index) until the viewer is closed. False at once,
    // with nothing drawn, when the file has no such topic (or no topics at all).
    bool Show(const HelpFile& file, int topic);
    // The topic shown last and its first line in view.
    int Topic() const { return topic_ ? topic_->number : 0; }
    int TopLine() const { return top_; }
    void DrawContents() override;

private:
    bool ShowIndex();
    void ScrollTo(int line);
    const HelpFile* file_ = nullptr;
    const HelpFile::Topic* topic_ = nullptr;
    std::string indexTitle_ = " Help Index ";
    int top_ = 1;
};

}  // namespace tv::kit
