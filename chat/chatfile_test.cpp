/*
 * Checks the ring file's byte layout, its locking and its lifetime, along with the word list and
 * the transcript. Most tests open one area's file through several TChatFile objects in one
 * process, each standing for a node, and compare what they return with the raw bytes on disk. A
 * further plain handle plays an outside node that holds or probes the lock on byte 0. Faults are
 * injected through a hook on the file calls, and reports are collected from a test node's door.
 * Expected offsets build on a 4-byte EofPos, a 38-byte record head and a text of up to 255 bytes.
 */
#include "chat/chatfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chat/channels.h"
#include "chat/test_support.h"
#include "common/typedfile.h"
#include "platform/dosfs.h"

namespace tv::chat {
namespace {

using testing::ChatTest;

ChannelRec Area(const char* fileName, uint8_t logFlag = 0, uint8_t profanityFlag = 0) {
    ChannelRec r;
    std::memset(&r, 0, sizeof r);
    r.FileName = fileName;
    r.Name = "Test Area";
    r.ChannelType = kAreaPublic;
    r.LogFlag = logFlag;
    r.ProfanityFlag = profanityFlag;
    return r;
}

// The record is zeroed first because the whole 38-byte head goes to disk, including the part of
// FromName that the name leaves unused.
ChatRec Event(uint16_t from, uint8_t action, std::string_view text, uint16_t to = kToEverybody) {
    ChatRec r;
    std::memset(&r, 0, sizeof r);
    r.FromNode = from;
    r.To = to;
    r.Action = action;
    r.FromName = "Node " + std::to_string(from);
    r.Text = text;
    return r;
}

// A file too short to hold an EofPos gives 0, which cannot be mistaken for a real end, as the ring
// starts at 4.
uint32_t EofPosOf(const std::string& bytes) { return bytes.size() < 4 ? 0 : GetLE32(bytes.data()); }

class ChatFileTest : public ChatTest {
protected:
    // LogEvent puts this name at the front of each transcript line.
    void SetUp() override { base_.ownName = "Sam Sysop"; }
    // Another node's handle on the area's file, to look at its lock from outside.
    dos::Handle Outsider(const char* file = "CHAN7.DAT") {
        // The caller must close the handle: while it is open it counts as a node and keeps the
        // file from being erased.
        dos::Handle h = dos::kNoHandle;
        EXPECT_EQ(dos::Open(ChatDir() + file, kFileModeShared, h), 0);
        return h;
    }
    // Probes by taking the lock and giving it straight back, so the check itself leaves byte 0 as
    // it was.
    static bool Byte0Free(dos::Handle outsider) {
        if (dos::Lock(outsider, 0, 1) != 0) return false;
        dos::Unlock(outsider, 0, 1);
        return true;
    }
    std::string Bytes(const char* file = "CHAN7.DAT") { return home_.ReadFile(ChatFile(file)); }
    // Overwrites EofPos directly, without the lock, to put the ring's end where a test needs it. A
    // TChatFile that is already open keeps its old read position, so a reader has to be opened
    // afterwards.
    void SetEofPos(uint32_t pos, const char* file = "CHAN7.DAT") {
        dos::Handle h = Outsider(file);
        uint8_t b[4];
        PutLE32(b, pos);
        uint32_t done = 0;
        ASSERT_EQ(dos::WriteAt(h, 0, b, 4, done), 0);
        dos::Close(h);
    }
};

TEST_F(ChatFileTest, NewFileHoldsOnlyEofPosAndRecordsFollowAtFour) {
    auto writer = OpenChatFile(Area("CHAN7"));
    ASSERT_TRUE(writer);
    EXPECT_EQ(Bytes(), std::string("\x04\x00\x00\x00", 4));
    EXPECT_EQ(writer->ReadPos(), 4u);
    // Opened before the event is put, since a reader starts at the end it finds and would
    // otherwise miss it.
    auto reader = OpenChatFile(Area("CHAN7"));
    ASSERT_TRUE(reader);

    const ChatRec hello = Event(3, kEvTalk, "hello");
    ASSERT_TRUE(writer->PutRec(hello));
    const std::string bytes = Bytes();
    // 4 bytes of EofPos, 38 of head and 5 of text make 47, which is also the new EofPos.
    ASSERT_EQ(bytes.size(), 4u + 38 + 5);
    EXPECT_EQ(EofPosOf(bytes), 4u + 38 + 5);
    EXPECT_EQ(0, std::memcmp(bytes.data() + 4, &hello, 38 + 5));  // only the used part of the text

    ChatRec got;
    ASSERT_TRUE(reader->GetRec(got));
    EXPECT_EQ(got.FromNode, 3);
    EXPECT_EQ(got.Action, kEvTalk);
    EXPECT_EQ(got.Text.str(), "hello");
    EXPECT_EQ(got.FromName.str(), "Node 3");
    EXPECT_FALSE(reader->GetRec(got));
    EXPECT_EQ(got.Action, kEvNone);
}

TEST_F(ChatFileTest, RecordsWrapWhereTheLargestWouldPassTheRingEnd) {
    // A 1 KB ring: a record may start at 731 (731 + 293 = 1024), not at 732; a reader follows.
    const struct {
        // With EofPos 732 the record goes to 4 although its 48 bytes would fit before 1024: room
        // is measured by the largest record, not the actual one. An EofPos of 2, below the start
        // of the ring, is also brought to 4.
        uint32_t eofPos, writtenAt;
        size_t textLength;
    } cases[] = {
        {731, 731, 255}, {731, 731, 0}, {732, 4, 10}, {1000, 4, 1}, {1024, 4, 0}, {2, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eofPos);
        auto writer = OpenChatFile(Area("CHAN7"));
        ASSERT_TRUE(writer);
        SetEofPos(c.eofPos);
        auto reader = OpenChatFile(Area("CHAN7"));  // starts at the EofPos it finds
        ASSERT_TRUE(reader);
        // The reader keeps the raw EofPos, even one where no record may start; GetRec has to
        // arrive at the same wrapped position as PutRec did.
        EXPECT_EQ(reader->ReadPos(), c.eofPos);

        const ChatRec rec = Event(4, kEvTalk, std::string(c.textLength, 'w'));
        ASSERT_TRUE(writer->PutRec(rec));
        const std::string bytes = Bytes();
        EXPECT_EQ(EofPosOf(bytes), c.writtenAt + 38 + c.textLength);
        ASSERT_GE(bytes.size(), c.writtenAt + 38 + c.textLength);
        EXPECT_LE(bytes.size(), 1024u);
        EXPECT_EQ(0, std::memcmp(bytes.data() + c.writtenAt, &rec, 38 + c.textLength));

        ChatRec got;
        ASSERT_TRUE(reader->GetRec(got));
        EXPECT_EQ(got.Text.str(), rec.Text.str());
        EXPECT_EQ(reader->ReadPos(), c.writtenAt + 38 + c.textLength);
        EXPECT_FALSE(reader->GetRec(got));
        // Both are closed inside the loop so that the next case begins with a new file rather than
        // this one's records.
        writer.reset();
        reader.reset();  // the last one out erases the file
        EXPECT_FALSE(home_.Exists(ChatFile("CHAN7.DAT")));
    }
}

TEST_F(ChatFileTest, ANodeOpeningAnExistingFileSeesNoOlderEvents) {
    auto writer = OpenChatFile(Area("CHAN7"));
    ASSERT_TRUE(writer);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer->PutRec(Event(1, kEvTalk, "old " + std::to_string(i))));
    auto late = OpenChatFile(Area("CHAN7"));
    ASSERT_TRUE(late);
    ChatRec got;
    EXPECT_FALSE(late->GetRec(got));
    ASSERT_TRUE(writer->PutRec(Event(1, kEvTalk, "new")));
    ASSERT_TRUE(late->GetRec(got));
    EXPECT_EQ(got.Text.str(), "new");
    EXPECT_FALSE(late->GetRec(got));
}

TEST_F(ChatFileTest, EveryWayOutLeavesByteZeroUnlocked) {
    // The n-th read or write of the chat file fails; the operation reports and gives the lock back.
    const struct {
        const char* what;
        bool put;
        dos::Op op;
        // Counted from 1 among the calls of kind op. PutRec reads EofPos, then writes the record
        // (1) and EofPos (2); GetRec reads EofPos (1), the head (2) and the text (3). A changed
        // order of I/O in either method needs new numbers here.
        int failing;  // 0: nothing fails
        bool result;
        const char* report;
    } cases[] = {
        {"put", true, dos::Op::Read, 0, true, ""},
        {"put, EofPos unreadable", true, dos::Op::Read, 1, false, "Error Read EofPos in ChatFile: "},
        {"put, record not written", true, dos::Op::Write, 1, false, "Error Writing ChatFile: "},
        {"put, EofPos not written", true, dos::Op::Write, 2, false, "Error Update EofPos in ChatFile: "},
        {"get", false, dos::Op::Read, 0, true, ""},
        {"get, EofPos unreadable", false, dos::Op::Read, 1, false, "Error Reading EofPos in ChatFile: "},
        {"get, head unreadable", false, dos::Op::Read, 2, false, "Error reading ChatRec in ChatFile: "},
        {"get, text unreadable", false, dos::Op::Read, 3, false, "Error reading ChatRec in ChatFile: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh node for each row, so its log holds only what this row reported.
        testing::ChatNode node(5, "Ann Lee");
        ScopedChat use(node.session);
        auto writer = OpenChatFile(Area("CHAN7"));
        auto reader = OpenChatFile(Area("CHAN7"));
        ASSERT_TRUE(writer && reader);
        if (!c.put) {
            ASSERT_TRUE(writer->PutRec(Event(1, kEvTalk, "something")));
        }
        dos::Handle outsider = Outsider();
        int calls = 0;
        // Installed after the opens and the first PutRec, so their reads and writes are not
        // counted.
        dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
            if (op != c.op || path.find("CHAN7.DAT") == std::string::npos) return 0;
            // The count is raised before it is compared, so a row with failing 0 never faults.
            // Write faults return the same code as read faults, which is why each report below
            // ends in error 30.
            return ++calls == c.failing ? dos::kReadFault : 0;
        });
        ChatRec rec = Event(2, kEvTalk, "more");
        EXPECT_EQ(c.put ? writer->PutRec(rec) : reader->GetRec(rec), c.result);
        dos::SetFaultHook({});
        EXPECT_TRUE(Byte0Free(outsider));
        if (*c.report) {
            ASSERT_EQ(node.door.logged.size(), 1u);
            EXPECT_EQ(node.door.logged[0], std::string(c.report) + "\"" + ChatDir() + "CHAN7.DAT\" (error 30)");
        } else {
            EXPECT_TRUE(node.door.logged.empty());
        }
        // The failures leave the file usable.
        EXPECT_TRUE(writer->PutRec(Event(1, kEvTalk, "after")));
        EXPECT_TRUE(Byte0Free(outsider));
        // Closed before writer and reader go out of scope; an open outsider would keep the file
        // alive into the next row.
        dos::Close(outsider);
    }
}

TEST_F(ChatFileTest, WithByteZeroHeldElsewhereTheOperationsGiveUpAfterTheirRetries) {
    auto file = OpenChatFile(Area("CHAN7"));
    ASSERT_TRUE(file);
    dos::Handle other = Outsider();
    ASSERT_EQ(dos::Lock(other, 0, 1), 0);
    // The wait count is taken around PutRec alone; the GetRec below waits on the same lock and
    // would add to it.
    const int sleepsBefore = clock_.Sleeps();
    EXPECT_FALSE(file->PutRec(Event(1, kEvTalk, "lost")));
    EXPECT_EQ(clock_.Sleeps() - sleepsBefore, kLockRetries);  // a wait before each retry
    ChatRec got;
    EXPECT_FALSE(file->GetRec(got));
    EXPECT_EQ(EofPosOf(Bytes()), 4u);  // nothing was written
    dos::Unlock(other, 0, 1);
    EXPECT_TRUE(file->PutRec(Event(1, kEvTalk, "through")));
    dos::Close(other);
}

TEST_F(ChatFileTest, OpeningFailsWhenByteZeroStaysLocked) {
    auto first = OpenChatFile(Area("CHAN7"));
    // This first node creates the file, which the outsider needs in order to open it and lock byte
    // 0.
    ASSERT_TRUE(first);
    dos::Handle other = Outsider();
    ASSERT_EQ(dos::Lock(other, 0, 1), 0);
    testing::ChatNode node(5, "Ann Lee");
    ScopedChat use(node.session);
    EXPECT_FALSE(OpenChatFile(Area("CHAN7")));
    ASSERT_EQ(node.door.logged.size(), 1u);
    EXPECT_EQ(node.door.logged[0], "Unable to lock chat file: \"" + ChatDir() + "CHAN7.DAT\"");
    dos::Unlock(other, 0, 1);
    dos::Close(other);
}

TEST_F(ChatFileTest, TheFileIsErasedOnlyByTheLastNodeToLeave) {
    auto a = OpenChatFile(Area("CHAN7"));
    auto b = OpenChatFile(Area("CHAN7"));
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->PutRec(Event(1, kEvTalk, "kept")));
    CloseChatFile(a);
    EXPECT_TRUE(home_.Exists(ChatFile("CHAN7.DAT")));
    dos::Handle other = Outsider();  // a node that opened the file for a single write
    CloseChatFile(b);
    EXPECT_TRUE(home_.Exists(ChatFile("CHAN7.DAT")));
    // The event written by the first node is still there: 4 + 38 + 4 bytes of "kept" = 46.
    EXPECT_EQ(EofPosOf(Bytes()), 4u + 38 + 4);
    // Closing a plain handle erases nothing, so the file outlives its last user here until the
    // next TChatFile opens and leaves it.
    dos::Close(other);
    auto c = OpenChatFile(Area("CHAN7"));
    ASSERT_TRUE(c);
    CloseChatFile(c);
    EXPECT_FALSE(home_.Exists(ChatFile("CHAN7.DAT")));
    // A new file after that starts empty again.
    auto d = OpenChatFile(Area("CHAN7"));
    ASSERT_TRUE(d);
    EXPECT_EQ(Bytes(), std::string("\x04\x00\x00\x00", 4));
}

TEST_F(ChatFileTest, AnEmptyFileIsGivenItsEofPos) {
    home_.WriteFile(ChatFile("CHAN7.DAT"), "");
    auto file = OpenChatFile(Area("CHAN7"));
    ASSERT_TRUE(file);
    EXPECT_EQ(Bytes(), std::string("\x04\x00\x00\x00", 4));
    EXPECT_EQ(file->ReadPos(), 4u);
}

// GetRec uses this check to tell an event from stray bytes. The rows probe its edges: node 250
// passes and 251 does not, 999 is accepted as a receiver but 998 is not, and Arg is restricted for
// kEvSysopCommand while kEvAction takes 12345. The last row is a head made of FFh bytes, as the
// lapped reader below meets it.
TEST(PossibleChatRec, OnlyWhatANodeCanWrite) {
    const struct {
        uint16_t from, to;
        uint8_t action;
        int32_t arg;
        bool possible;
    } cases[] = {
        {0, 999, kEvTalk, 0, true},          {250, 250, kEvPrivate, 0, true},
        {251, 999, kEvTalk, 0, false},       {3, 251, kEvTalk, 0, false},
        {3, 998, kEvTalk, 0, false},         {3, 999, kEvNone, 0, false},
        {3, 999, 19, 0, false},              {3, 999, 21, 0, false},
        {3, 999, kEvNameChanged, 0, true},   {3, 7, kEvSysopCommand, kCmdLogOff, true},
        {3, 7, kEvSysopCommand, kCmdEndChat, true}, {3, 7, kEvSysopCommand, 26, false},
        {3, 7, kEvSysopCommand, 31, false},  {3, 999, kEvAction, 12345, true},
        {0xFFFF, 0xFFFF, 0xFF, -1, false},
    };
    for (const auto& c : cases) {
        ChatRec r{};
        r.FromNode = c.from;
        r.To = c.to;
        r.Action = c.action;
        r.Arg = c.arg;
        EXPECT_EQ(PossibleChatRec(r), c.possible) << c.from << " " << c.to << " " << int(c.action) << " " << c.arg;
    }
}

TEST_F(ChatFileTest, AReaderLappedByTheWritersTakesNoPieceOfARecordForAnEvent) {
    auto reader = OpenChatFile(Area("CHAN7"));
    auto writer = OpenChatFile(Area("CHAN7"));
    ASSERT_TRUE(reader && writer);
    ASSERT_TRUE(writer->PutRec(Event(1, kEvTalk, "first")));
    ChatRec got;
    ASSERT_TRUE(reader->GetRec(got));  // the reader stands at 4 + 43 = 47
    // The writers go round the ring while the reader sleeps: records of 38 + 100 bytes whose text
    // is all FFh, so that the reader's position falls inside one.
    const std::string junk(100, '\xFF');
    // Five records run from 47 to 737; that is past 731, so the sixth wraps to 4 and ends at 142,
    // and the ninth ends at 556. The reader's 47 now lies in the sixth record's text, which starts
    // at 42, so the head it reads is all FFh.
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(writer->PutRec(Event(2, kEvTalk, junk)));
    ASSERT_GT(writer->LastEofPos(), reader->ReadPos());  // round once and past the reader
    EXPECT_FALSE(reader->GetRec(got));
    EXPECT_EQ(reader->ReadPos(), writer->LastEofPos());  // it goes on from the newest event
    ASSERT_TRUE(writer->PutRec(Event(3, kEvTalk, "after the lap")));
    ASSERT_TRUE(reader->GetRec(got));
    EXPECT_EQ(got.Text.str(), "after the lap");
    EXPECT_FALSE(reader->GetRec(got));
}

TEST_F(ChatFileTest, TheWordListMatchesItsLinesAnywhereInTheLine) {
    // " heck " keeps its blanks and so matches only between other words: "what the heck" lacks the
    // one behind it. The empty line and the line of blanks must be skipped, or harmless lines
    // would match.
    home_.WriteFile(ChatFile("CHAN7.BAD"), "darn\r\n heck \r\n\r\n   \r\nBlast\r\n");
    auto file = OpenChatFile(Area("CHAN7", 0, 1));
    ASSERT_TRUE(file);
    const struct {
        const char* line;
        bool profane;
    } cases[] = {
        {"Darn it", true},       {"oh heck no", true},     {"heckler", false},
        {"what the heck", false}, {"BLASTED thing", true}, {"fine words", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(file->IsProfane(c.line), c.profane) << c.line;
    // Without the flag, or without a list, nothing is profane.
    auto unfiltered = OpenChatFile(Area("CHAN7"));
    ASSERT_TRUE(unfiltered);
    EXPECT_FALSE(unfiltered->IsProfane("darn"));
    // CHAN8 has the flag set but no .BAD file, so opening succeeds and the filter stays off.
    auto listless = OpenChatFile(Area("CHAN8", 0, 1));
    ASSERT_TRUE(listless);
    EXPECT_FALSE(listless->IsProfane("darn"));
}

TEST_F(ChatFileTest, TheTranscriptHasALinePerEventWrittenBeforeTheEvent) {
    auto file = OpenChatFile(Area("CHAN7", 1));
    ASSERT_TRUE(file);
    ChatRec action = Event(1, kEvDefaultAction, "Bob Smith");
    const ChatRec events[] = {
        Event(1, kEvJoined, ""),          Event(1, kEvTalk, "hi all"),
        Event(1, kEvPrivate, "@1F@psst@07@", 2), Event(1, kEvTopic, "Gardening"),
        action,                           Event(1, kEvNameChanged, "Zorro"),
        Event(1, kEvLeftChat, ""),        Event(1, kEvAsk, ""),
    };
    for (const auto& e : events) ASSERT_TRUE(file->PutRec(e));
    // Nine letters padded to 25. A blank, the mark and another blank follow, so talk, whose mark
    // is itself a blank, shows three blanks before its text.
    const std::string name = "Sam Sysop                ";
    // Tags are padded to 16, which leaves trailing blanks after [AddAsk] when the text is empty.
    // The @ codes of the private line are written unchanged.
    EXPECT_EQ(home_.ReadFile(ChatFile("CHAN7.LOG")),
              name + " * 03/01/24 12:00:00 Joined channel\r\n" +
              name + "   hi all\r\n" +
              name + " P @1F@psst@07@\r\n" +
              name + " * [Topic]         Gardening\r\n" +
              name + "   [ActionDefault] Bob Smith\r\n" +
              name + " * Changed to alias [Zorro]\r\n" +
              name + " * 03/01/24 12:00:00 Left tvCHAT\r\n" +
              name + " * [AddAsk]        \r\n");
}

// An event written as the clock passes midnight is dated by one moment (the clock moves on at
// every reading here), never by the day before with the time after.
TEST_F(ChatFileTest, TheTranscriptDatesAnEventAtMidnightByOneMoment) {
    auto file = OpenChatFile(Area("CHAN7", 1));
    ASSERT_TRUE(file);
    {
        // Starts a millisecond before midnight and steps by one at each reading. Taking the date
        // and the time in two readings would give 12/31/23 with 00:00:00.
        SteppingClock midnight(LocalMsOf(2023, 12, 31, 23, 59, 59, 999), 1);
        ScopedClock use(midnight);
        ASSERT_TRUE(file->PutRec(Event(1, kEvJoined, "")));
    }
    EXPECT_EQ(home_.ReadFile(ChatFile("CHAN7.LOG")), "Sam Sysop                 * 12/31/23 23:59:59 Joined channel\r\n");
}

}  // namespace
}  // namespace tv::chat
