#include "survedit/fields.h"

#include "survedit/bbsfiles.h"

namespace tv::survedit {

EditorValueKind EditorValueKindOf(uint8_t f) {
    if ((f >= 1 && f <= 15) || (f >= 17 && f <= 20)) return EditorValueKind::Text;
    switch (f) {
    case 26: case 31: case 33: case 41: case 43: case 44: case 45: case 55: case 56: case 57:
    case 58: case 61:
        return EditorValueKind::Number;
    default: return EditorValueKind::List;
    }
}

std::vector<std::string_view> ValueListRows(uint8_t f) {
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
    if (f >= kUserFields || EditorValueKindOf(f) != EditorValueKind::List) return {};
    return {"No ", "Yes"};
}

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
        if (v.empty() || v[0] == kPackerAsk) return "ASK";
        if (v[0] == kPackerAll) return "ALL";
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

}  // namespace tv::survedit
