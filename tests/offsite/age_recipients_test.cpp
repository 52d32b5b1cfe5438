#include "offsite/age_recipients.h"
#include "offsite/ftp_error.h"

#include <gtest/gtest.h>

namespace vardelo::offsite {
namespace {

const std::string kAge = "age1rpcj5aqrs64nu897dnv0s77vfvfucpz3dyegsssfq9cg94ew9drqq2dmw7";
const std::string kSsh =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIAgm2oX0oIgFBdDZzl454VMblX3BwbdS9DBJY8Mvezs+";

TEST(AgeRecipients, SplitsOnBlanksAndCommasKeepingEachSshKeyWhole) {
    const struct {
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {}},
        {" \t, ", {}},
        {kAge, {kAge}},
        {kSsh + " root@vm," + kAge, {kSsh, kAge}},
        {kAge + ",\n  " + kSsh, {kAge, kSsh}},
        {kSsh + "   " + kSsh, {kSsh, kSsh}},
        // Any comment, as ssh-keygen and age -R take it, up to the line's end or a comma.
        {kSsh + " chave-backup", {kSsh}},
        {kSsh + " Backup da matriz\n" + kAge, {kSsh, kAge}},
        {kSsh + " Backup da matriz " + kAge + " " + kSsh + " filial 2, " + kAge,
         {kSsh, kAge, kSsh, kAge}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseRecipients(c.text), c.expected) << c.text;
}

TEST(AgeRecipients, RefusesWhatAgeWouldNotTake) {
    const std::string refused[] = {
        "age1curta",
        kAge.substr(0, 61) + "b", // 'b' is not in the alphabet
        "AGE1RPCJ5AQRS64NU897DNV0S77VFVFUCPZ3DYEGSSSFQ9CG94EW9DRQQ2DMW7",
        "ssh-ed25519",
        "ssh-ed25519 naobase64!",
        // an RSA key's blob under the ed25519 type
        "ssh-ed25519 AAAAB3NzaC1yc2EAAAADAQABAAABAQ==",
        "chave.txt",
        // after a comment's end, a word is a recipient again
        kSsh + " Backup, matriz",
        kSsh + " Backup\nmatriz",
        // what begins a recipient is never taken for a comment
        kSsh + " comentário age1curta",
        kSsh + " comentário ssh-dss AAAA",
    };
    for (const std::string& text : refused)
        EXPECT_THROW(parseRecipients(kAge + " " + text), FtpError) << text;
}

} // namespace
} // namespace vardelo::offsite
