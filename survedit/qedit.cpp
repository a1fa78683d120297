/*
 * Edits one question in a working copy that exists in two forms: a record, which the pickers and
 * stepping fields change, and plain strings, which the text fields edit. Texts are carried to the
 * record before it is judged or handed to a picker, and back to the strings after something else
 * has changed it. The form calls a rules hook that checks changed values and then shows the fields
 * that suit the type. A command loop answers the form's commands with a picker, a save or a
 * discard, and the store is written only on a save that finds a difference.
 */
#include "survedit/qedit.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/kit/cmdproc.h"
#include "platform/kit/dirlist.h"
#include "platform/kit/entry.h"
#include "platform/screen.h"
#include "survedit/branches.h"
#include "survedit/fields.h"
#include "survedit/formparts.h"
#include "survedit/help.h"
#include "survedit/pickers.h"
#include "survedit/qlist.h"
#include "survedit/script.h"
#include "survedit/session.h"
#include "survedit/shell.h"
#include "toolui/boxes.h"
#include "toolui/promptfield.h"
#include "toolui/promptpreview.h"

namespace tv::survedit {

using namespace tv::kit;

namespace {

// The fields in tab order.
enum Field : int {
    // The values are indexes into the form, so their order must match the order of the AddField
    // calls in EditQuestion; a field added in one place only would make the rules hide the wrong
    // ones.
    kPrompt, kType, kMinLength, kMaxLength, kMinValue, kMaxValue, kUser, kNext, kMultiple, kTransfer,
    kChangeField, kChangeList, kChangeNumber, kChangeText, kFieldCount
};

// These types have a minimum length but no maximum to edit; Text shows both.
bool IsLengthType(uint8_t t) {
    return t == kTypeAlias || t == kTypeSS || t == kTypeState || t == kTypePhone || t == kTypeZip;
}

// The editor's window: the separators are drawn with the frame.
class QuestionForm : public EntryScreen {
public:
    QuestionForm() : EntryScreen(&EditorKeys()) {}
    // The picker code calls this directly to repaint the form, so the frame has to be redrawn here
    // as well.
    void DrawContents() override {
        EntryScreen::DrawContents();
        DrawFrame();
    }
};

// The working copy and the texts its fields edit.
struct Working {
    QuestionRec q{};
    std::string prompt, jump, changeText;
    // Overwrites all three strings. Typing that has not gone through ToRecord first is lost.
    void FromRecord() {
        prompt = q.Prompt.str();
        jump = q.JumpToQues.str();
        changeText = q.ChangeValue.str();
    }
    void ToRecord() {
        q.Prompt = prompt;
        q.JumpToQues = jump;
        // For a list or number field the string is not what the user edits, so writing it back
        // could replace a value set elsewhere, such as the language name that the checks fill in.
        if (EditorValueKindOf(q.ChangeUser) == EditorValueKind::Text) q.ChangeValue = changeText;
    }
};

}  // namespace

// Decides both whether a save writes to the store and whether leaving asks first. A member added
// to QuestionRec must be compared here too, or a change to it alone would be dropped silently.
bool SameQuestion(const QuestionRec& a, const QuestionRec& b) {
    if (a.Prompt.view() != b.Prompt.view() || a.JumpToQues.view() != b.JumpToQues.view() || a.Min != b.Min ||
        a.Max != b.Max || a.Next != b.Next || a.Type != b.Type || a.User != b.User || a.ChangeUser != b.ChangeUser ||
        a.ChangeValue.view() != b.ChangeValue.view() || a.ChangeNumber != b.ChangeNumber)
        return false;
    // Branches are compared whatever the type, and a changed target counts even when its text is
    // the same.
    for (int i = 0; i < kBranches; ++i)
        if (a.Branch[i].Text.view() != b.Branch[i].Text.view() || a.Branch[i].Goto != b.Branch[i].Goto) return false;
    return true;
}

bool EditQuestion(int n) {
    Session& s = session();
    QuestionStore& store = s.Store();
    QuestionRec stored{};
    store.GetQuestion(n, stored);
    Working w;
    w.q = stored;
    w.FromRecord();
    ShownNames shown;

    Screen& scr = screen();
    const int rows = scr.Rows();
    // On 25 rows the window spans rows 8 to 17, from (25 - 12) / 2 + 2 = 8, and the preview takes
    // row 25 / 2 - 6 = 6, two rows above it.
    const int top = (rows - 12) / 2 + 2;
    const toolui::PromptPreviewArea preview{4, rows / 2 - 6, 79, rows / 2 - 6};
    // The preview row lies outside the window, so it is saved and restored separately.
    SavedScreen previewRow = SaveScreen(1, preview.top, scr.Cols(), preview.top);

    QuestionForm form;
    if (form.Init(4, top, 78, top + 9, SurvColors(), wStandard | wDoubleFrame) != kErrNone) {
        ShowStatus(kNoMemory);
        return false;
    }
    form.SetTitle(" Prompt: " + std::to_string(n) + " ");
    form.SetHelpTopic(kHelpQuestionEditor);
    form.AddSeparator(3, " Field Options ");
    form.AddSeparator(8, " Change Value ");
    FormLights lights;
    AddEditorHeaders(form, form, lights, {HeaderEdge::TopLeft, 2, 21, 50});

    QuestionRec& q = w.q;
    // The returned field keeps the pointer v, so it must point into something that outlives the
    // form; w does, being declared earlier. The inner lambdas copy v because the parameter is gone
    // once this call returns.
    auto number = [&](const char* label, int labelCol, int col, int width, le32s* v, int32_t lo, int32_t hi,
                      const char* picture) {
        return std::make_unique<Lit<NumberField>>(
            &lights, Lights::None, label, 4, labelCol, 4, col, width, [v] { return int64_t(int32_t(*v)); },
            [v](int64_t x) { *v = int32_t(x); }, lo, hi, picture);
    };
    form.AddField(std::make_unique<Lit<toolui::TPromptField>>(&lights, Lights::Prompt, "Prompt", 2, 2, 2, 15, 60,
                                                              &w.prompt, "", 75, 0, &preview));
    // A step goes through SetQuestionType because a new type can rule out the user field: question
    // 5 of the sample, Numeric with Lines per page, steps to Text and its user field becomes None.
    form.AddField(std::make_unique<Lit<NameField>>(
        &lights, Lights::Pick, "Type", 4, 2, 15, 13, [&] { return std::string(QuestionTypeName(q.Type)); },
        [&](int dir) { SetQuestionType(q, StepQuestionType(q.Type, dir)); }));
    // The length and value fields share q.Min and q.Max as well as their screen columns. The rules
    // never show both of a pair at once.
    form.AddField(number("Min length", 30, 41, 2, &q.Min, 0, 65, "99"));
    form.AddField(number("Max length", 52, 63, 2, &q.Max, 0, 65, "99"));
    form.AddField(number("Min value", 30, 41, 9, &q.Min, -2147483647, 2147483647, "999999999"));
    form.AddField(number("Max value", 52, 63, 9, &q.Max, -2147483647, 2147483647, "999999999"));
    // Stepping stays among the fields that suit the type and also sets Max: on a Sex question, one
    // step back from Sex gives Zip code with Max 10.
    form.AddField(std::make_unique<Lit<NameField>>(
        &lights, Lights::Pick, "User field", 5, 2, 15, 32, [&] { return std::string(UserFieldName(q.User)); },
        [&](int dir) { SetUserField(q, StepUserField(q.Type, q.User, dir)); }));
    form.AddField(std::make_unique<Lit<NumberField>>(
        &lights, Lights::Pick, "Branch", 6, 2, 6, 15, 8, [&] { return int64_t(uint16_t(q.Next)); },
        [&](int64_t x) { q.Next = uint16_t(x); }, 0, kMaxGoto, "99999999"));
    // Stands in the place of the single target for types with several branches. It has no
    // stepping; F2 opens the branch editor.
    form.AddField(std::make_unique<Lit<NameField>>(&lights, Lights::Pick, "Branch", 6, 2, 15, 8,
                                                   [] { return std::string("Multiple"); }));
    form.AddField(std::make_unique<Lit<StringField>>(&lights, Lights::Pick, "Transfer", 7, 2, 7, 15, 8, &w.jump, "", 8,
                                                     true));
    form.AddField(std::make_unique<Lit<NameField>>(
        &lights, Lights::Pick, "Change field", 9, 2, 15, 30, [&] { return std::string(UserFieldName(q.ChangeUser)); },
        [&](int dir) {
            // Changing the field clears its old value. The strings must be reloaded at once, or
            // the next ToRecord could write the old text back.
            SetChangeField(q, StepChangeField(q.ChangeUser, dir));
            w.FromRecord();
        }));
    form.AddField(std::make_unique<Lit<NameField>>(&lights, Lights::Pick, "Change", 10, 2, 15, 35,
                                                   [&] { return ShownChangeValue(q, shown.names); }));
    form.AddField(std::make_unique<Lit<NumberField>>(
        &lights, Lights::None, "Change", 10, 2, 10, 15, 10, [&] { return int64_t(int32_t(q.ChangeNumber)); },
        [&](int64_t x) { q.ChangeNumber = int32_t(x); }, -2147483647, 2147483647, "111111111"));
    form.AddField(std::make_unique<Lit<StringField>>(&lights, Lights::None, "Change", 10, 2, 10, 15, 30, &w.changeText,
                                                     "", kChangeTextRoom));

    // The values seen when the rules ran last, to tell which changed.
    QuestionRec seen = q;
    auto check = [&] {
        w.ToRecord();
        // The name is derived again from the number at each check, so the two cannot drift apart.
        if (q.ChangeUser == kFieldLanguage) q.ChangeValue = LanguageNameOf(shown.languages, q.ChangeNumber);
        std::string message;
        // User and Type count as changes too, since limits left untouched can become wrong when
        // the question turns into one for Lines per page.
        if (q.Type == kTypeNumeric && q.User == kFieldLinesPerPage &&
            (q.Min != seen.Min || q.Max != seen.Max || q.User != seen.User || q.Type != seen.Type))
            message = CheckLineLimits(q);
        if (message.empty() && q.ChangeNumber != seen.ChangeNumber) message = CheckChangeNumber(q);
        if (message.empty() && q.ChangeValue.view() != seen.ChangeValue.view()) message = CheckChangeText(q);
        // A check may correct the record, as when a minimum of 150 lines becomes 99. The strings
        // are reloaded and seen is taken after that, so the corrected value is not checked again.
        w.FromRecord();
        seen = q;
        if (!message.empty()) ShowStatus(message);
    };
    form.rules = [&](EntryScreen& e) {
        // The checks run first because they may alter the record that the visibility below is read
        // from.
        check();
        const uint8_t t = q.Type;
        e.Field(kMinLength)->hidden = !(t == kTypeText || IsLengthType(t));
        e.Field(kMaxLength)->hidden = t != kTypeText;
        e.Field(kMinValue)->hidden = e.Field(kMaxValue)->hidden = t != kTypeNumeric;
        e.Field(kNext)->hidden = HasBranches(t);
        e.Field(kMultiple)->hidden = !HasBranches(t);
        const EditorValueKind kind = EditorValueKindOf(q.ChangeUser);
        e.Field(kChangeList)->hidden = kind != EditorValueKind::List;
        // With no change field the row stays visible but Tab passes over it, as there is no value
        // to choose.
        e.Field(kChangeList)->protect = q.ChangeUser == kFieldNone;
        e.Field(kChangeNumber)->hidden = kind != EditorValueKind::Number;
        e.Field(kChangeText)->hidden = kind != EditorValueKind::Text;
        const int width = UserFieldWidth(q.ChangeUser);
        // The picture limits the typing: State Abbreviation has width 5, giving XXXXX, so "Texas
        // and more" keeps five characters. A field without a width gets the full kChangeTextRoom.
        e.Field(kChangeText)->picture = std::string(width > 0 ? size_t(width) : kChangeTextRoom, 'X');
    };
    form.errorProc = [](const std::string& m) { ShowStatus(m); };
    form.cancelCommand = kCmdCancel;

    // F2 on the current field.
    auto pick = [&] {
        // Brings typed texts into the record first; otherwise the reload after the picker would
        // throw them away.
        w.ToRecord();
        switch (form.Current()) {
        case kType: {
            uint8_t t = q.Type;
            // Pickers work on a local copy, and the setter runs only when one was chosen, so
            // leaving a picker does not reset dependent values.
            if (PickQuestionType(t)) SetQuestionType(q, t);
            break;
        }
        case kUser: {
            uint8_t u = q.User;
            if (PickUserField(q.Type, u)) SetUserField(q, u);
            break;
        }
        case kNext: {
            uint16_t target = q.Next;
            if (PickQuestion(n, target)) q.Next = target;
            break;
        }
        case kMultiple:
            if (q.Type == kTypeChoice) EditBranches(q, n);
            else EditYesNoBranches(q, n);
            break;
        case kTransfer: {
            std::string name = JoinDosPath(s.QuestionnaireDirectory(), q.JumpToQues.str());
            if (ChooseFile(" Jump To Questionnaire ", name, JoinDosPath(s.QuestionnaireDirectory(), "QUES*.DAT"),
                           kHelpFiles)) {
                std::string bare = NamePart(name);
                // Keeps the name without its extension, at most 8 characters: QUES1.DAT has its
                // dot at 5 and gives QUES1. Without a dot, find returns npos and the limit of 8
                // applies.
                q.JumpToQues = bare.substr(0, std::min(bare.find('.'), size_t(8)));
            }
            break;
        }
        case kChangeField: {
            uint8_t f = q.ChangeUser;
            if (PickChangeField(f)) SetChangeField(q, f);
            break;
        }
        case kChangeList: PickChangeValue(q); break;
        default: return;
        }
        w.FromRecord();
        // A picked type or field can call for other fields, so the rules run before the redraw.
        form.rules(form);
        form.DrawContents();
    };

    ShowKeys("[F1] Help [ESC] Exit");
    toolui::ForgetPromptPreview();
    toolui::RenderPromptPreview(preview.left, preview.top, preview.right, preview.bottom, w.prompt);
    FlushInput();
    bool saved = false;
    for (bool open = true; open;) {
        const uint16_t cmd = form.Process();
        switch (cmd) {
        case kCmdPick: pick(); break;
        case kCmdDone: case ccDone:
            // Typed text is still in the strings at this point, so the comparison below would miss
            // it without this call.
            check();
            if (!SameQuestion(q, stored)) {
                store.PutQuestion(n, q);
                saved = true;
            }
            open = false;
            break;
        // Only the texts are carried over, without the checks, as values about to be dropped need
        // no correction. Any answer but Yes keeps the form open.
        case kCmdCancel: case ccQuit: case ccAbort:
            w.ToRecord();
            if (SameQuestion(q, stored) ||
                toolui::AskYesNo(" Warning ", kDiscardQuestion, SurvColors(), false) == 1)
                open = false;
            break;
        case ccError: ShowStatus(kNoMemory); open = false; break;
        default: break;  // Enter on the last field, F3, F5 and F6 outside the prompt: the form stays
        }
    }
    form.Done();
    RestoreScreen(previewRow);
    toolui::ForgetPromptPreview();
    FlushInput();
    return saved;
}

}  // namespace tv::survedit
