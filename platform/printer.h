// The printer: on a PC the DOS devices PRN and LPT1 to LPT3. Here a print job is the system's
// print command (`lp`, its default destination) started without a shell, with the job's text on
// its standard input; what it prints about the job on its own output is discarded, so that it
// never lands on a program's screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace tv::printer {

// True for the printer devices: PRN, LPT1, LPT2 and LPT3 in any case, with or without a final
// colon. Every other name is a file.
bool IsPrinterDevice(std::string_view name);

// The command a print job runs, its arguments included: {"lp"}. Tests replace it.
std::vector<std::string>& PrintCommand();

class PrintJob {
public:
    PrintJob() = default;
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // Starts the print command; false when it cannot be started (not installed, no pipe).
    bool Open();
    // Hands text to the job; false once the command has stopped reading.
    bool Write(std::string_view text);
    // Ends the job's input and waits for the command; true when every write went through and
    // the command ended with exit code 0.
    bool Close();

private:
    int fd_ = -1;
    pid_t pid_ = -1;
    bool failed_ = false;
};

}  // namespace tv::printer
