// One area's chat file under load: 8 writer and 8 reader processes on one ring, each as fast as it
// can (writers PutRec, readers GetRec), against a bare loop of the same calls in 16 processes:
// the lock of byte 0 (a blocking open-file-description lock), the pread of EofPos, the pwrite of
// the record and of EofPos or the preads of the record, the unlock. Events per second (written
// plus read) of each, the median of three runs of both side by side; the ratio's goal is 0.5 or
// more. A writer whose lock retries give up counts as a false retry failure (goal: none).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/run_program.h"
#include "chat/channels.h"
#include "chat/chatfile.h"
#include "common/config.h"
#include "isam/engine.h"
#include "platform/dosfs.h"
#include "platform/records.h"
#include "tools/testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWriters = 8, kReaders = 8, kRuns = 3;
constexpr double kSeconds = 2.0;
constexpr uint32_t kTextLength = 40;

struct Counts {
    uint64_t events = 0;    // written or read
    uint64_t written = 0;
    uint64_t failures = 0;  // a write whose lock retries gave up
    double slowestMs = 0;   // the longest single call
};

tv::chat::ChannelRec Area() {
    tv::chat::ChannelRec r;
    std::memset(&r, 0, sizeof r);
    r.FileName = "MAIN";
    r.Name = "Main Channel";
    return r;
}

tv::chat::ChatRec Talk(int node) {
    tv::chat::ChatRec r;
    std::memset(&r, 0, sizeof r);
    r.FromNode = uint16_t(node);
    r.To = tv::chat::kToEverybody;
    r.Action = tv::chat::kEvTalk;
    r.FromName = "Writer";
    r.Text = std::string(kTextLength, 't');
    return r;
}

// Runs a node's loop until the deadline, timing each call.
template <class Step>
Counts Loop(Clock::time_point deadline, Step step) {
    Counts c;
    while (Clock::now() < deadline) {
        auto t0 = Clock::now();
        step(c);
        c.slowestMs = std::max(c.slowestMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return c;
}

Counts OurNode(int id, bool writer, Clock::time_point deadline) {
    auto file = tv::chat::OpenChatFile(Area());
    if (!file) _exit(3);
    const tv::chat::ChatRec rec = Talk(id);
    return Loop(deadline, [&](Counts& c) {
        if (writer) {
            if (file->PutRec(rec)) {
                ++c.events;
                ++c.written;
            } else {
                ++c.failures;
            }
        } else {
            tv::chat::ChatRec got;
            if (file->GetRec(got)) ++c.events;
        }
    });
}

bool BareLock(int fd, short type) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    return fcntl(fd, type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW, &fl) == 0;
}

Counts BareNode(const std::string& path, int id, bool writer, Clock::time_point deadline) {
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) _exit(4);
    const uint32_t ring = 32 * 1024, largest = sizeof(tv::chat::ChatRec);
    const tv::chat::ChatRec rec = Talk(id);
    const uint32_t size = tv::chat::StoredSize(rec);
    uint8_t b[4];
    BareLock(fd, F_WRLCK);
    if (pread(fd, b, 4, 0) != 4) _exit(5);
    BareLock(fd, F_UNLCK);
    uint32_t readPos = tv::GetLE32(b);
    return Loop(deadline, [&](Counts& c) {
        BareLock(fd, F_WRLCK);
        if (pread(fd, b, 4, 0) != 4) _exit(5);
        uint32_t eof = tv::GetLE32(b);
        if (writer) {
            uint32_t pos = eof + largest > ring ? 4 : eof;
            if (pwrite(fd, &rec, size, pos) != ssize_t(size)) _exit(6);
            tv::PutLE32(b, pos + size);
            if (pwrite(fd, b, 4, 0) != 4) _exit(6);
            ++c.events;
            ++c.written;
        } else if (eof != readPos) {
            uint32_t pos = readPos + largest > ring ? 4 : readPos;
            tv::chat::ChatRec got;
            if (pread(fd, &got, 38, pos) != 38) _exit(7);
            if (got.Text.len && pread(fd, got.Text.data, got.Text.len, pos + 38) != got.Text.len) _exit(7);
            readPos = pos + 38 + got.Text.len;
            ++c.events;
        }
        BareLock(fd, F_UNLCK);
    });
}

// Starts the 16 nodes together and sums what they report.
template <class Node>
Counts RunNodes(Node node) {
    int pipes[2];
    if (pipe(pipes) != 0) std::exit(1);
    const auto deadline = Clock::now() + std::chrono::milliseconds(200) +
                          std::chrono::milliseconds(int(kSeconds * 1000));
    std::vector<pid_t> pids;
    for (int i = 0; i < kWriters + kReaders; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            close(pipes[0]);
            Counts c = node(i + 1, i < kWriters, deadline);
            if (write(pipes[1], &c, sizeof c) != sizeof c) _exit(2);
            _exit(0);
        }
        pids.push_back(pid);
    }
    close(pipes[1]);
    Counts total;
    Counts c;
    while (read(pipes[0], &c, sizeof c) == sizeof c) {
        total.events += c.events;
        total.written += c.written;
        total.failures += c.failures;
        total.slowestMs = std::max(total.slowestMs, c.slowestMs);
    }
    close(pipes[0]);
    for (pid_t p : pids) {
        int st = 0;
        waitpid(p, &st, 0);
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
            std::fprintf(stderr, "a node failed (status %d)\n", st);
            std::exit(1);
        }
    }
    return total;
}

using tv::bench::Median;

}  // namespace

int main() {
    tv::testing::TempDir dir;
    tv::dos::MkDir("C:\\CHAT");
    tv::BoardConfigRec& cfg = tv::board().Config;
    cfg.ChatPath = "C:\\CHAT\\";
    cfg.ChatRingKB = 32;
    cfg.NetworkType = 2;
    tv::isam::BTInitIsam(tv::isam::kNetShare, tv::isam::kBufferHeapLimited);
    // The file stays open here so that the runs share one ring, as the nodes of an area do.
    auto keeper = tv::chat::OpenChatFile(Area());
    if (!keeper) return 1;
    const std::string path = dir.Linux("CHAT/MAIN.DAT");

    std::vector<double> ours, bare, oursWritten, bareWritten;
    uint64_t failures = 0;
    double slowest = 0;
    for (int run = 0; run < kRuns; ++run) {
        Counts o = RunNodes([](int id, bool writer, Clock::time_point d) { return OurNode(id, writer, d); });
        Counts b = RunNodes([&](int id, bool writer, Clock::time_point d) { return BareNode(path, id, writer, d); });
        ours.push_back(double(o.events) / kSeconds);
        bare.push_back(double(b.events) / kSeconds);
        oursWritten.push_back(double(o.written) / kSeconds);
        bareWritten.push_back(double(b.written) / kSeconds);
        failures += o.failures;
        slowest = std::max(slowest, o.slowestMs);
    }
    const double o = Median(ours), b = Median(bare);
    std::printf("chat ring, %d writers and %d readers: TChatFile %.0f events/s (%.0f written), bare loop %.0f "
                "events/s (%.0f written), ratio %.2f (goal >= 0.5); false retry failures %llu (goal 0), slowest "
                "call %.0f ms\n",
                kWriters, kReaders, o, Median(oursWritten), b, Median(bareWritten), o / b,
                (unsigned long long)failures, slowest);
    return 0;
}
