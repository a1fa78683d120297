// The C library's character classes and case in a locale of one-byte characters (ISO-8859-1) for
// one scope of a test: the locale a terminal may ask for, whose letters from 80h are not the PC's
// (its E0h is a small a grave where the PC has alpha). The locale is made from the system's locale
// sources into a folder of its own; the C locale comes back at the end.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tv::testing {

class ScopedOneByteLocale {
public:
    ScopedOneByteLocale() {
        char pattern[] = "/tmp/tvlocale.XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        const std::string make = "localedef -i en_US -f ISO-8859-1 '" + dir_ + "/en_US.ISO-8859-1' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return;
        setenv("LOCPATH", dir_.c_str(), 1);
        made_ = std::setlocale(LC_CTYPE, "en_US.ISO-8859-1") != nullptr;
        unsetenv("LOCPATH");
    }
    ~ScopedOneByteLocale() {
        std::setlocale(LC_CTYPE, "C");
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    ScopedOneByteLocale(const ScopedOneByteLocale&) = delete;
    ScopedOneByteLocale& operator=(const ScopedOneByteLocale&) = delete;

    // False when this machine cannot make the locale (no locale sources): the test is skipped.
    bool Made() const { return made_; }

private:
    std::string dir_;
    bool made_ = false;
};

}  // namespace tv::testing
