#include "survedit/listing.h"

#include <vector>

#include "platform/dosfs.h"
#include "survedit/text.h"

namespace tv::survedit {

namespace {

bool HasLengthOnly(uint8_t type) {
    return type == kTypeAlias || type == kTypeSS || type == kTypeState || type == kTypePhone || type == kTypeZip;
}

}  // namespace

int QuestionsToList(const QuestionStore& store) {
    int n = store.LastQuestionInUse();
    return n < 1 ? 1 : n;
}

bool WriteListingLines(const QuestionStore& store, const ValueNames& names, const ListingLineSink& line,
                       const ListingProgress& progress) {
    const int count = QuestionsToList(store);
    for (int i = 1; i <= count; ++i) {
        if (progress) progress(i, count);
        const QuestionRec& q = store.Question(i);
        const std::string min = std::to_string(int32_t(q.Min)), max = std::to_string(int32_t(q.Max));
        std::vector<std::string> lines;
        lines.push_back(RightAligned(i, 3) + ". " + q.Prompt.str());
        lines.push_back(Fit("     TYPE: " + std::string(QuestionTypeName(q.Type)), 29) +
                        Fit("Change user: " + std::string(UserFieldName(q.ChangeUser)), 34) +
                        (HasBranches(q.Type) ? std::string("Branch: MUL") : "Branch: " + std::to_string(q.Next)));
        lines.push_back(Fit("     User field: " + std::string(UserFieldName(q.User)), 28) +
                        "Change value: " + ShownChangeValue(q, names));
        if (q.Type == kTypeNumeric)
            lines.push_back(Fit("      Min value: " + min, 34) + " Max value: " + max);
        else if (q.Type == kTypeText)
            lines.push_back(Fit("     Min length: " + min, 34) + "Max length: " + max);
        else if (HasLengthOnly(q.Type))
            lines.push_back("     Min length: " + min);
        if (HasBranches(q.Type)) {
            int k = 0;
            for (const BranchRec& b : q.Branch)
                if (!b.Text.empty())
                    lines.push_back(RightAligned(++k, 7) + ". " + Fit(b.Text.str(), 67) + " >" +
                                    std::to_string(b.Goto));
        }
        for (const auto& l : lines)
            if (!line(l)) return false;
    }
    return true;
}

bool WriteListing(std::ostream& out, const QuestionStore& store, const ValueNames& names,
                  const ListingProgress& progress) {
    return WriteListingLines(
               store, names,
               [&](std::string_view l) {
                   out << l << "\r\n";
                   return bool(out);
               },
               progress) &&
           bool(out.flush());
}

bool WriteListingFile(std::string_view target, const QuestionStore& store, const ValueNames& names,
                      const ListingProgress& progress) {
    dos::TextWriter out;
    if (out.Create(target.substr(0, 79)) != 0) return false;
    bool ok = WriteListingLines(
        store, names, [&](std::string_view l) { return out.WriteLine(l) == 0; }, progress);
    return out.Close() == 0 && ok;
}

}  // namespace tv::survedit
