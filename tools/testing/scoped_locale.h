// The C library's character classes and case in a locale a terminal may ask for, for one scope of
// a test. The locale is made from the system's locale sources into a folder of its own; the C
// locale comes back at the end.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tv::testing {

class ScopedLocale {
public:
    // `source` and `charmap` as localedef takes them: "en_US" and "ISO-8859-1", "tr_TR" and "UTF-8".
    ScopedLocale(const std::string& source, const std::string& charmap) {
        char pattern[] = "/tmp/tvlocale.XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        const std::string name = source + "." + charmap;
        const std::string make =
            "localedef -i " + source + " -f " + charmap + " '" + dir_ + "/" + name + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return;
        setenv("LOCPATH", dir_.c_str(), 1);
        made_ = std::setlocale(LC_CTYPE, name.c_str()) != nullptr;
        unsetenv("LOCPATH");
    }
    ~ScopedLocale() {
        std::setlocale(LC_CTYPE, "C");
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // False when this machine cannot make the locale (no locale sources): the test is skipped.
    bool Made() const { return made_; }

private:
    std::string dir_;
    bool made_ = false;
};

// A locale of one-byte characters (ISO-8859-1), whose letters from 80h are not the PC's (its E0h
// is a small a grave where the PC has alpha).
class ScopedOneByteLocale : public ScopedLocale {
public:
    ScopedOneByteLocale() : ScopedLocale("en_US", "ISO-8859-1") {}
};

}  // namespace tv::testing
