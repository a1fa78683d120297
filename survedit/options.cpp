#include "survedit/options.h"

#include "survedit/script.h"

namespace tv::survedit {

const std::array<std::string_view, 11> kSurvEditUsage = {
    "SurvEdit Version 4.00",
    "Torvale! Questionnaire editor.",
    "",
    "Usage SURVEDIT [options] [filename]",
    "",
    "  /M  Force mono display",
    "  /C  Force color display",
    "  /5  Force 50 line mode",
    "  /?  Display this help",
    "",
    "  FileName of Questionnaire to edit",
};

SurvEditOptions ParseSurvEditArgs(const std::vector<std::string>& args) {
    SurvEditOptions o;
    for (std::string a : args) {
        for (char& c : a)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (!a.empty() && (a[0] == '/' || a[0] == '-')) a.erase(0, 1);
        if (a.size() > 1) {
            o.scripts.push_back(DefaultDatExtension(a));
            continue;
        }
        if (a == "M") o.mono = true;
        else if (a == "C") o.colour = true;
        else if (a == "5") o.fiftyLines = true;
        else o.usage = true;
    }
    return o;
}

std::string UnableToLoadMessage(std::string_view name) { return "Unable to load " + std::string(name) + "."; }

std::string TimePicture(std::string_view mask) {
    // the markers in either case ("te" gives "am", "TE" "AM")
    if (!mask.empty() && (mask.back() == 'E' || mask.back() == 'e')) mask.remove_suffix(1);
    if (!mask.empty() && (mask.back() == 'T' || mask.back() == 't')) mask.remove_suffix(1);
    return std::string(mask);
}

}  // namespace tv::survedit
