// Entry screens: a window of labelled fields edited in tab order.
//
// Tab, Down and Enter go to the next field (Enter on the last one ends the screen with ccSelect),
// Shift+Tab and Up to the one before; F10 (ccDone) and Esc (ccQuit, also the right button) end the
// screen, and so does every program command (200 and up). F1 shows the help of the field (its
// help topic) or, when it has none, of the window. When a field is left its text is checked
// against its picture (the error procedure gets "Illegal character entered" and the cursor goes
// to that character) and by the field itself (a range, a date); the field keeps the focus until
// it is right. After every change, and at the start, the rules run: they protect, clear, hide or
// show fields. Several fields may share one place; only those not hidden are drawn. Hidden
// fields are skipped, protected ones are drawn and skipped, read-only ones are only shown.
// A form taller than its window scrolls with the current field. A kit error (a field that cannot
// be made) ends the screen with ccError and the window's LastError().
//
// Field types: strings (upper-case option, shown narrower than their picture with sideways
// scrolling), Word, Integer and LongInt numbers with ranges ("Value must be between x and y"),
// Y/N, choices stepped by the next and previous choice commands with wrap, dates and times by
// picture (dates.h). A program makes its own field types by deriving from EntryField.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/lineedit.h"
#include "platform/kit/window.h"

namespace tv::kit {

class EntryScreen;

class EntryField {
public:
    EntryField(std::string label, int labelRow, int labelCol, int row, int col, int width, std::string picture, int help = 0)
        : label(std::move(label)), labelRow(labelRow), labelCol(labelCol), row(row), col(col), width(width),
          picture(std::move(picture)), help(help) {}
    virtual ~EntryField() = default;

    // The text the value shows.
    virtual std::string Display() = 0;
    // Checks a text and stores it as the value; false with a message when it is wrong.
    virtual bool Accept(const std::string& text, std::string& message) = 0;
    // Draws label and value; `current` while the field is edited.
    virtual void Draw(EntryScreen& s, bool current);
    // Edits the field until a command leaves it; returns that command (the value is stored and
    // checked, except for Esc and the like, which leave it as it was).
    virtual uint16_t Edit(EntryScreen& s, bool forward);
    // True when the field's value changed while it was edited last.
    bool changed = false;

    std::string label;
    int labelRow, labelCol, row, col, width;
    std::string picture;
    int help;
    bool hidden = false, protect = false, readOnly = false;
    bool upper = false;
    bool rightAlign = false;
    bool overwrite = false;  // typing overwrites (dates and times)
    // The first character typed replaces the whole text (a number asked for on its own, shown
    // with the value it starts from).
    bool clearOnType = false;
    // The cursor column (from 0) the last edit ended at.
    int lastCursor = 0;

protected:
    // The text editor's loop shared by the text-like fields.
    uint16_t EditText(EntryScreen& s, bool forward, const std::string& mask);
    // Draws the field as current, puts the cursor on it and reads a command (fields without text).
    uint16_t CommandInPlace(EntryScreen& s);
};

class EntryScreen : public CommandWindow {
public:
    explicit EntryScreen(const KeyTable* own = nullptr) : CommandWindow(EntryCommands(), own) {}
    // The window; fields' rows and columns are interior positions (rows may lie beyond its height).
    int Init(int x1, int y1, int x2, int y2, const ColorSet& colors, uint16_t options = wStandard);

    int AddField(std::unique_ptr<EntryField> f);
    EntryField* Field(int n) { return n >= 0 && n < int(fields_.size()) ? fields_[size_t(n)].get() : nullptr; }
    int FieldCount() const { return int(fields_.size()); }
    int Current() const { return current_; }
    void SetCurrent(int n) { current_ = n; }
    bool Changed() const { return changed_; }
    void SetChanged(bool on) { changed_ = on; }

    // Run after every change and at the start.
    std::function<void(EntryScreen&)> rules;
    // Shows a message of a field (a range, an illegal character); the default rings the bell and
    // shows it on the last screen row until the next key.
    std::function<void(const std::string&)> errorProc;
    void ReportError(const std::string& message);
    // The program's own command for Esc, when it has one: a field left by it keeps a right text,
    // as with every command, but a text that fails the field's checks is dropped, not reported.
    uint16_t cancelCommand = 0;
    bool Cancelling(uint16_t c) const { return cancelCommand != 0 && c == cancelCommand; }

    uint16_t Process() override;
    void DrawContents() override;
    void DrawField(int n);
    // The screen row of an interior row, after scrolling; 0 when it is not shown.
    int ScreenRow(int row) const;
    int TopRow() const { return top_; }

private:
    bool Editable(int n) const;
    int Step(int from, int dir) const;
    void ScrollTo(int n);
    std::vector<std::unique_ptr<EntryField>> fields_;
    int current_ = 0, top_ = 1;
    bool changed_ = false;
};

// --- Field types -------------------------------------------------------------------------------

class StringField : public EntryField {
public:
    // The maximum length is the picture's ("" gives `maxLen` X's).
    StringField(std::string label, int labelRow, int labelCol, int row, int col, int width, std::string* value,
                std::string picture, int maxLen = 0, bool upperCase = false, int help = 0);
    std::string Display() override { return *value_; }
    bool Accept(const std::string& text, std::string& message) override;
    uint16_t Edit(EntryScreen& s, bool forward) override { return EditText(s, forward, picture); }

private:
    std::string* value_;
};

// Word, Integer and LongInt fields: a range; a leading "-" is taken when the range allows it.
class NumberField : public EntryField {
public:
    NumberField(std::string label, int labelRow, int labelCol, int row, int col, int width, std::function<int64_t()> get,
                std::function<void(int64_t)> set, int64_t min, int64_t max, std::string picture = {}, int help = 0);
    std::string Display() override;
    bool Accept(const std::string& text, std::string& message) override;
    uint16_t Edit(EntryScreen& s, bool forward) override;

private:
    std::function<int64_t()> get_;
    std::function<void(int64_t)> set_;
    int64_t min_, max_;
};
std::unique_ptr<NumberField> WordField(std::string label, int labelRow, int labelCol, int row, int col, int width,
                                       uint16_t* v, uint16_t min, uint16_t max, std::string picture = {}, int help = 0);
std::unique_ptr<NumberField> IntegerField(std::string label, int labelRow, int labelCol, int row, int col, int width,
                                          int16_t* v, int16_t min, int16_t max, std::string picture = {}, int help = 0);
std::unique_ptr<NumberField> LongIntField(std::string label, int labelRow, int labelCol, int row, int col, int width,
                                          int32_t* v, int32_t min, int32_t max, std::string picture = {}, int help = 0);

// "Y" or "N"; Y and N type it, a blank and ccToggle flip it.
class YesNoField : public EntryField {
public:
    YesNoField(std::string label, int labelRow, int labelCol, int row, int col, bool* value, int help = 0);
    std::string Display() override { return *value_ ? "Y" : "N"; }
    bool Accept(const std::string& text, std::string& message) override;
    uint16_t Edit(EntryScreen& s, bool forward) override;

private:
    bool* value_;
};

// One of a list of names, stepped by ccIncChoice and ccDecChoice (also a blank, "+", "-") with
// wrap; a value beyond the list shows the first name.
class ChoiceField : public EntryField {
public:
    ChoiceField(std::string label, int labelRow, int labelCol, int row, int col, int width, int* value,
                std::vector<std::string> names, int help = 0);
    std::string Display() override;
    bool Accept(const std::string& text, std::string& message) override;
    uint16_t Edit(EntryScreen& s, bool forward) override;
    void Step(int dir);

private:
    int* value_;
    std::vector<std::string> names_;
};

// A date (day number) or a time (seconds of the day) by a picture of dates.h.
class DateTimeField : public EntryField {
public:
    DateTimeField(std::string label, int labelRow, int labelCol, int row, int col, int32_t* value, std::string datePicture,
                  bool isTime, int help = 0);
    std::string Display() override;
    bool Accept(const std::string& text, std::string& message) override;
    uint16_t Edit(EntryScreen& s, bool forward) override { return EditText(s, forward, DateMask(datePicture_)); }
    // The last day the value may hold (a record that keeps the day in a word ends in 2079); days
    // before 1 January 1900 are refused always.
    void SetLastDay(int32_t day) { lastDay_ = day; }

private:
    int32_t* value_;
    std::string datePicture_;
    bool isTime_;
    int32_t lastDay_ = INT32_MAX;
};

}  // namespace tv::kit
