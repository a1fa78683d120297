/*
 * Holds the rules behind the question editor's fields: what kind of value a change field takes,
 * how it is shown, which types and fields can be chosen, and how out-of-range input is corrected.
 * Pickers get rows with headings, while the step functions move through the same choices by key.
 * The Set functions keep dependent members of the question in step with a new choice. The Check
 * functions correct the question in place and return a message, empty when they changed nothing.
 */
#include "survedit/fields.h"

#include "survedit/bbsfiles.h"
#include "survedit/script.h"
#include "survedit/text.h"

namespace tv::survedit {

EditorValueKind EditorValueKindOf(uint8_t f) {
    // Field 16 lies inside the text range but is picked from a list, so the range is split around
    // it.
    if ((f >= 1 && f <= 15) || (f >= 17 && f <= 20)) return EditorValueKind::Text;
    switch (f) {
    case 26: case 31: case 33: case 41: case 43: case 44: case 45: case 55: case 56: case 57:
    case 58: case 61:
        return EditorValueKind::Number;
    default: return EditorValueKind::List;
    }
}

std::vector<std::string_view> ValueListRows(uint8_t f) {
    // A row's position is the stored change number, so inserting or reordering rows would give
    // stored numbers another meaning: for the sex field 2 is "Female".
    switch (f) {
    case kFieldSex: return {"Not disclosed", "Male", "Female"};
    case kFieldDisplay: return {"ASCII", "ANSI", "RIPScrip", "Auto Detect"};
    case kFieldEditor: return {"No default", "Line Editor", "Full Screen"};
    case kFieldEraseMore: return {"Erase Line", "Skip Line"};
    case kFieldFileDisplay: return {"Single line", "Double line", "Full"};
    case kFieldHelpLevel: return {"Novice", "Regular", "Expert"};
    case kFieldMsgDisplay: return {"Scroll", "Clear", "Header"};
    case kFieldProtocol:
        return {"No default", "Xmodem", "Xmodem/CRC", "Ymodem", "Ymodem/G", "Xmodem/1K", "Xmodem/1KG",
                "Kermit",     "Zmodem", "Ascii",      "Ext1",   "Ext2",     "Ext3",      "Ext4",
                "Ext5",       "Ext6",   "Ext7",       "Ext8",   "Ext9",     "Ext10"};
    case kFieldTextOrQwk: return {"Text", "Qwk"};
    case kFieldNone:
    case kFieldLanguage:
    case kFieldSecurity:
    case kFieldPacker: return {};
    default: break;
    }
    // What is left is a yes/no field, unless the number is past the field table or the field is
    // typed and has no list.
    if (f >= kUserFields || EditorValueKindOf(f) != EditorValueKind::List) return {};
    return {"No ", "Yes"};
}

// Text and number fields are settled by their kind. The listed fields that take their text from
// elsewhere come next, and the rest index their fixed rows. Language goes by the change number,
// security and packer by the change text.
std::string ShownChangeValue(const QuestionRec& q, const ValueNames& names) {
    const int32_t number = q.ChangeNumber;
    switch (EditorValueKindOf(q.ChangeUser)) {
    case EditorValueKind::Text: return q.ChangeValue.str();
    case EditorValueKind::Number: return std::to_string(number);
    case EditorValueKind::List: break;
    }
    switch (q.ChangeUser) {
    case kFieldNone: return {};
    case kFieldLanguage: return names.languages ? LanguageNameOf(*names.languages, number) : std::string();
    case kFieldSecurity: return q.ChangeValue.str();
    case kFieldPacker: {
        std::string_view v = q.ChangeValue.view();
        // The packer is the first character of the change text, and an empty text counts as ASK;
        // that test must come before v[0] is looked at.
        if (v.empty() || v[0] == kPackerAsk) return "ASK";
        if (v[0] == kPackerAll) return "ALL";
        // A letter that no defined packer has still gets its prefix: "Q" is shown as "Q - ".
        std::string shown = std::string(1, v[0]) + " - ";
        if (names.packers)
            for (const PackerRec* p : DefinedPackers(*names.packers))
                if (p->Key == v[0]) {
                    shown += p->Description.str();
                    break;
                }
        return shown.substr(0, 35);
    }
    default: break;
    }
    auto rows = ValueListRows(q.ChangeUser);
    if (number < 0 || size_t(number) >= rows.size()) return {};
    return std::string(rows[size_t(number)]);
}

namespace {

// Meant for steps of one: a value below 0 lands on `last` and one above `last` on 0, so 28 with a
// last of 27 gives 0.
uint8_t Wrap(int value, int last) {
    if (value < 0) return uint8_t(last);
    if (value > last) return 0;
    return uint8_t(value);
}

// The type a user field belongs to; -1 for fields that belong to none, -2 for the yes/no pair.
int OwnerType(uint8_t field) {
    switch (field) {
    case kFieldSex: return kTypeSex;
    case kFieldDisplay: case kFieldEraseMore: case kFieldHotkey: return -2;
    case kFieldEditor: return kTypeEditor;
    case kFieldExpire: case kFieldMemo: case kFieldBirthdate: return kTypeDate;
    case kFieldFileDisplay: return kTypeFileDisplay;
    case kFieldHelpLevel: return kTypeHelp;
    case kFieldLanguage: return kTypeLanguage;
    case kFieldLinesPerPage: return kTypeNumeric;
    case kFieldMsgDisplay: return kTypeMsgDisplay;
    case kFieldProtocol: return kTypeProtocol;
    default: return -1;
    }
}

}  // namespace

std::vector<PickRow> QuestionTypeRows() {
    std::vector<PickRow> rows = {{" None", kTypeNone}};
    const struct {
        const char* heading;
        int first, last;
    } groups[] = {{" Generic types ", kTypeChoice, kTypeEnd},
                  {" Personal types ", kTypeAlias, kTypeZip},
                  {" Card types ", kTypeAmex, kTypeDiscover},
                  {" Others ", kTypeDisplay, kTypeProtocol}};
    // Each group is a run of consecutive type numbers that index QuestionTypeNames, so a type
    // outside these ranges would be missing from the picker though the keys still reach it.
    for (const auto& g : groups) {
        rows.push_back({g.heading, -1});
        for (int t = g.first; t <= g.last; ++t) rows.push_back({" " + std::string(QuestionTypeNames[size_t(t)]), t});
    }
    return rows;
}

uint8_t StepQuestionType(uint8_t type, int direction) {
    // The sum is made in int so that 0 - 1 is -1 and wraps to the last type; a type out of range
    // counts as 0.
    return Wrap(int(type < kQuestionTypes ? type : 0) + direction, kQuestionTypes - 1);
}

std::vector<uint8_t> UserFieldChoices(uint8_t type) {
    if (type == kTypeEnd || type == kTypeNone) return {kFieldNone};
    // Offered to every type but End and None; 3 stands after 11, out of number order.
    // StepUserField walks this same list, so the picker and the keys agree.
    std::vector<uint8_t> rows = {kFieldNone, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 3, 12, 13, 14, 15, 17, 18, 19, 20};
    switch (type) {
    case kTypeDate: rows.insert(rows.end(), {kFieldMemo, kFieldExpire, kFieldBirthdate}); break;
    case kTypeNumeric: rows.push_back(kFieldLinesPerPage); break;
    case kTypeYesNo:
    case kTypeYesNoBranch: rows.insert(rows.end(), {38, 40, kFieldEraseMore, kFieldHotkey}); break;
    case kTypeAlias: rows.push_back(kFieldAlias); break;
    case kTypeSex: rows.push_back(kFieldSex); break;
    case kTypeSS: rows.push_back(kFieldSocialSecurity); break;
    case kTypeDisplay: rows.push_back(kFieldDisplay); break;
    case kTypeEditor: rows.push_back(kFieldEditor); break;
    case kTypeFileDisplay: rows.push_back(kFieldFileDisplay); break;
    case kTypeHelp: rows.push_back(kFieldHelpLevel); break;
    case kTypeLanguage: rows.push_back(kFieldLanguage); break;
    case kTypeMsgDisplay: rows.push_back(kFieldMsgDisplay); break;
    case kTypePacker: rows.push_back(kFieldPacker); break;
    case kTypeProtocol: rows.push_back(kFieldProtocol); break;
    default: break;
    }
    return rows;
}

uint8_t StepUserField(uint8_t type, uint8_t field, int direction) {
    auto rows = UserFieldChoices(type);
    int n = int(rows.size());
    // In C++ -1 % n is -1 for n above 1, so n is added and the remainder taken again: with the 23
    // rows of a Date question, one step back from row 0 gives (-1 + 23) % 23 = 22.
    for (int i = 0; i < n; ++i)
        if (rows[size_t(i)] == field) return rows[size_t(((i + direction) % n + n) % n)];
    return direction >= 0 ? rows.front() : rows.back();
}

std::vector<PickRow> ChangeFieldRows() {
    std::vector<PickRow> rows = {{"None", kFieldNone}};
    const struct {
        const char* heading;
        int first, last;
    } groups[] = {{" Personal information ", 1, 20},
                  {" Configuration ", 21, 41},
                  {" Mail door configuration ", 42, 55},
                  {" User defineable limits ", 56, kLastChangeField}};
    for (const auto& g : groups) {
        rows.push_back({g.heading, -1});
        for (int f = g.first; f <= g.last; ++f) rows.push_back({std::string(UserFieldNames[size_t(f)]), f});
    }
    return rows;
}

uint8_t StepChangeField(uint8_t field, int direction) {
    // A field above the last, such as 59, counts as 0, so stepping forward from it gives 1.
    return Wrap(int(field <= kLastChangeField ? field : 0) + direction, kLastChangeField);
}

void SetQuestionType(QuestionRec& q, uint8_t type) {
    q.Type = type;
    int owner = OwnerType(q.User);
    // Kept when the field has no owner, when the new type owns it, or when it is one of the shared
    // yes/no fields and the new type is either of those two.
    bool kept = owner == -1 || owner == type || (owner == -2 && (type == kTypeYesNo || type == kTypeYesNoBranch));
    if (!kept) q.User = kFieldNone;
}

void SetUserField(QuestionRec& q, uint8_t field) {
    // Choosing the same field again leaves a MAX that was set by hand, such as 7 where the width
    // is 10.
    if (field == q.User) return;
    q.User = field;
    q.Max = UserFieldWidth(field);
}

void SetChangeField(QuestionRec& q, uint8_t field) {
    if (field == q.ChangeUser) return;
    q.ChangeUser = field;
    // Both are cleared even between fields of one kind, so an old value cannot turn up under the
    // new field.
    q.ChangeValue = "";
    q.ChangeNumber = 0;
}

std::string CheckLineLimits(QuestionRec& q) {
    if (q.Type != kTypeNumeric || q.User != kFieldLinesPerPage || (q.Min < 100 && q.Max < 100)) return {};
    // The two limits are corrected apart: MIN 20 and MAX 150 become 20 and 99, under one message.
    if (q.Min >= 100) q.Min = 99;
    if (q.Max >= 100) q.Max = 99;
    return "Value is out of range.  Resetting to 99.";
}

std::string CheckChangeNumber(QuestionRec& q) {
    const int32_t v = q.ChangeNumber;
    auto reset = [&](int32_t to, const char* message) {
        q.ChangeNumber = to;
        return std::string(message);
    };
    switch (q.ChangeUser) {
    case kFieldLinesPerPage:
        if (v < 0 || v > 99) return reset(23, "Number of lines out of range.  Resetting to 23.");
        break;
    case kFieldTimeLeft:
        if (v < -1 || v > 999) return reset(0, "Value out of range.  Resetting to 0.");
        break;
    case kFieldMaxAttachSize:
    case kFieldMaxMsgsPerConf:
        if (v < 0 || v > 65535) return reset(65535, "Value out of range.  Resetting 65535.");
        break;
    case kFieldMaxMsgsPerPacket:
        // Only the lower end is checked here: 70000 stays as it is.
        if (v < 0) return reset(0, "Value out of range.  Resetting to 0.");
        break;
    default: break;
    }
    return {};
}

std::string CheckChangeText(QuestionRec& q) {
    size_t width = 0;
    const char* message = "";
    switch (q.ChangeUser) {
    case 10: case 12: case 13: case 19:
        width = 15, message = "Length of field can not be greater than 15 wide.";
        break;
    case 11: width = 25, message = "Length of country can not be greater than 25 wide."; break;
    case kFieldPassword: width = 14, message = "Length of password can not be greater than 14 wide."; break;
    case 17: width = 5, message = "Length of state can not be greater than 5."; break;
    case 18: case 20: width = 10, message = "Length of field can not be greater than 10."; break;
    default: {
        // a field without a width of its own: what one script line carries
        if (EditorValueKindOf(q.ChangeUser) != EditorValueKind::Text || UserFieldWidth(q.ChangeUser) != 0) return {};
        std::string fitted = FitChangeText(q.ChangeValue.view());
        if (fitted.size() == q.ChangeValue.size()) return {};
        q.ChangeValue = fitted;
        return "Length of field can not be greater than " + std::to_string(kChangeTextRoom) + " wide.";
    }
    }
    if (q.ChangeValue.size() <= width) return {};
    q.ChangeValue = q.ChangeValue.str().substr(0, width);
    return message;
}

std::string QuestionListRow(int n, const QuestionRec& q) {
    // Fixed columns: 4 + 1 + 50 + 1 + 13 = 69 characters, then four more for the branch marks or
    // NEXT, so the list stays aligned. Colour codes in the prompt count as characters.
    std::string row = RightAligned(n, 4) + " " + Fit(q.Prompt.view(), 50) + " " + Fit(QuestionTypeName(q.Type), 13);
    if (HasBranches(q.Type)) return row + "  \xAE\xAF";
    return row + (q.Next > kQuestions ? std::string(" End") : RightAligned(q.Next, 4));
}

std::string QuestionPickRow(int n, const QuestionRec& q) { return RightAligned(n, 4) + " " + Fit(q.Prompt.view(), 35); }

}  // namespace tv::survedit
