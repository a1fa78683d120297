// Pieces of the editor's entry screens: a field stepped through a list of names, a field that
// only shows a value and opens its picker, and the lit F2 Pick, F5 Color and F6 Codes headers
// that tell which pickers the current field has.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/kit/entry.h"
#include "toolui/boxes.h"

namespace tv::survedit {

// What the headers show while a field is edited: its picker (F2 Pick), the colour and code
// pickers of a prompt text (F5 Color, F6 Codes), or neither.
enum class Lights : uint8_t { None, Pick, Prompt };

// The headers of a form and their lighting; -1 for a header the form does not have.
struct FormLights {
    kit::Window* frame = nullptr;
    int pick = -1, color = -1, codes = -1;
    void Show(Lights l) const;
};

// The editors' headers: F2 Pick, F5 Color and F6 Codes at `pick`, `color` and `codes` columns of
// `edge`, unlit, and F10 Save at the bottom right, each a mouse target in `target`.
struct HeaderPlaces {
    kit::HeaderEdge edge;
    int pick, color, codes;
};
void AddEditorHeaders(kit::Window& frame, kit::CommandWindow& target, FormLights& lights, HeaderPlaces at);

// A field class whose headers are lit while it is edited.
template <class Field>
class Lit : public Field {
public:
    template <class... Args>
    Lit(const FormLights* lights, Lights light, Args&&... args)
        : Field(std::forward<Args>(args)...), lights_(lights), light_(light) {}
    uint16_t Edit(kit::EntryScreen& s, bool forward) override {
        if (lights_) lights_->Show(light_);
        return Field::Edit(s, forward);
    }

private:
    const FormLights* lights_;
    Lights light_;
};

// A value shown by name. The next-choice and previous-choice commands (also the space bar, "+",
// "-", Right and Left) call `step` with +1 or -1, then the screen's rules run and it is drawn
// again; without a step the field only shows its value (its picker does the choosing). Nothing can
// be typed.
class NameField : public kit::EntryField {
public:
    NameField(std::string label, int row, int labelCol, int col, int width, std::function<std::string()> show,
              std::function<void(int)> step = {});
    std::string Display() override { return show_(); }
    bool Accept(const std::string&, std::string&) override { return true; }
    uint16_t Edit(kit::EntryScreen& s, bool forward) override;

private:
    std::function<std::string()> show_;
    std::function<void(int)> step_;
};

}  // namespace tv::survedit
