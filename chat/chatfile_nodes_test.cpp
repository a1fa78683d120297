// Several nodes, each its own process, write to and read one area's chat file at the same time.
#include <poll.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chat/channels.h"
#include "chat/chatfile.h"
#include "chat/test_support.h"
#include "platform/clock.h"

namespace tv::chat {
namespace {

using testing::ChatTest;

constexpr int kWriters = 4, kReaders = 4, kRounds = 8, kPerRound = 6;

// The real clock with every wait cut to a twentieth: the lock retries keep their order and their
// number, the test does not sit out the full waits.
class QuickClock : public SystemClock {
public:
    void SleepMs(int64_t ms) override { SystemClock::SleepMs(ms / 20 > 0 ? ms / 20 : 1); }
};

ChannelRec Area() {
    ChannelRec r;
    std::memset(&r, 0, sizeof r);
    r.FileName = "MAIN";
    r.Name = "Main Channel";
    return r;
}

// Writer w's event number seq: its number first, then padding of a length that varies.
std::string EventText(int seq) { return std::to_string(seq) + std::string(size_t(seq * 7 % 53), '.'); }

void Send(int fd, char c) {
    if (write(fd, &c, 1) != 1) _exit(90);
}
char Receive(int fd) {
    char c = 0;
    if (read(fd, &c, 1) != 1) _exit(91);
    return c;
}

// A writer: each round, kPerRound events numbered on from the last.
int Writer(int id, int go, int done) {
    auto file = OpenChatFile(Area());
    if (!file) return 10;
    Send(done, 'o');
    int seq = 0;
    for (int round = 0; round < kRounds; ++round) {
        Receive(go);
        for (int i = 0; i < kPerRound; ++i, ++seq) {
            ChatRec rec;
            std::memset(&rec, 0, sizeof rec);
            rec.FromNode = uint16_t(id);
            rec.To = kToEverybody;
            rec.Action = kEvTalk;
            rec.FromName = "Writer " + std::to_string(id);
            rec.Text = EventText(seq);
            if (!file->PutRec(rec)) return 11;
        }
        Send(done, 'w');
    }
    return 0;
}

// A reader: each round, every writer's events in their order, each once.
int Reader(int go, int done) {
    auto file = OpenChatFile(Area());
    if (!file) return 20;
    Send(done, 'o');
    int next[kWriters + 1] = {};
    for (int round = 0; round < kRounds; ++round) {
        Receive(go);
        int got = 0, idle = 0;
        while (got < kWriters * kPerRound) {
            ChatRec rec;
            if (!file->GetRec(rec)) {
                if (++idle > 5000) {  // five seconds without an event: it was lost
                    std::fprintf(stderr, "reader: round %d has %d of %d events\n", round, got, kWriters * kPerRound);
                    return 21;
                }
                clock().SleepMs(20);  // a millisecond
                continue;
            }
            idle = 0;
            const int w = rec.FromNode;
            if (w < 1 || w > kWriters || rec.Text.str() != EventText(next[w])) {
                std::fprintf(stderr, "reader: from %d \"%s\", expected %d\n", w, rec.Text.str().c_str(),
                             w >= 1 && w <= kWriters ? next[w] : -1);
                return 22;
            }
            ++next[w];
            ++got;
        }
        Send(done, 'r');
    }
    ChatRec extra;
    return file->GetRec(extra) ? 23 : 0;
}

TEST_F(ChatTest, WritersAndReadersInSeveralProcessesLoseAndDuplicateNoEvent) {
    board().Config.ChatRingKB = 4;  // a round fits the ring; the rounds go round it several times
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    std::vector<int> goPipes;
    std::vector<pid_t> children;
    for (int c = 0; c < kWriters + kReaders; ++c) {
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(go[1]);
            close(done[0]);
            QuickClock quick;
            SetClock(&quick);
            _exit(c < kWriters ? Writer(c + 1, go[0], done[1]) : Reader(go[0], done[1]));
        }
        close(go[0]);
        goPipes.push_back(go[1]);
        children.push_back(pid);
    }
    close(done[1]);
    std::vector<int> status(children.size(), -1);
    // Waits for count signals; false as soon as a node failed (the others would wait for it).
    auto awaitAll = [&](int count) {
        for (int i = 0; i < count;) {
            pollfd p = {done[0], POLLIN, 0};
            if (poll(&p, 1, 200) == 1) {
                char c;
                if (read(done[0], &c, 1) != 1) return false;
                ++i;
                continue;
            }
            for (size_t c = 0; c < children.size(); ++c) {
                int st = 0;
                if (status[c] < 0 && waitpid(children[c], &st, WNOHANG) == children[c]) {
                    status[c] = st;
                    if (st != 0) return false;
                }
            }
        }
        return true;
    };
    bool ok = awaitAll(kWriters + kReaders);  // every node has the file open
    for (int round = 0; ok && round < kRounds; ++round) {
        for (int fd : goPipes) Send(fd, 'g');
        ok = awaitAll(kWriters + kReaders);
    }
    if (!ok)
        for (size_t c = 0; c < children.size(); ++c)
            if (status[c] < 0) kill(children[c], SIGKILL);
    for (int fd : goPipes) close(fd);
    close(done[0]);
    for (size_t c = 0; c < children.size(); ++c) {
        int st = status[c];
        if (st < 0) waitpid(children[c], &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "node " << c << " status " << st;
    }
    EXPECT_TRUE(ok);
    EXPECT_FALSE(home_.Exists(ChatFile("MAIN.DAT")));  // the last one out erased it
}

}  // namespace
}  // namespace tv::chat
