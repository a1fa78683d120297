/*
 * Writes drop files of sizes around the record's 733 bytes and checks the result and whether the
 * caller's record was replaced.
 */
#include "common/userrecfile.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/testing/temp_dir.h"

namespace tv {
namespace {

TEST(UserRecFileTest, TheFirst733BytesOrAFailure) {
    UsersRec caller{};
    caller.UserName = "ANN LEE";
    const std::string bytes(reinterpret_cast<const char*>(&caller), sizeof caller);
    const struct {
        int size;  // -1: no USERREC.BIN
        UserRecRead result;
    } cases[] = {
        {-1, UserRecRead::OpenFailed},
        {732, UserRecRead::ReadFailed},
        {733, UserRecRead::Ok},
        {740, UserRecRead::Ok},  // what follows the record is not read
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        // The record and 10 more bytes are cut to the case's size: 732 loses the record's last
        // byte, 740 keeps 7 bytes after it.
        if (c.size >= 0) dir.WriteFile(kUserRecFile, (bytes + "MORE BYTES").substr(0, size_t(c.size)));
        UsersRec user{};
        user.UserName = "KEPT";
        EXPECT_EQ(ReadUserRecFile(user), c.result) << c.size;
        EXPECT_EQ(user.UserName.str(), c.result == UserRecRead::Ok ? "ANN LEE" : "KEPT") << c.size;
    }
}

}  // namespace
}  // namespace tv
