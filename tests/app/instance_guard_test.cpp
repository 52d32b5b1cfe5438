/*
 * Tests the rules that decide whether another copy of the program may start. They build on each
 * other: counting processes by name, reading the start's words for the limit and for an unattended
 * run, counting a user's interactive copies, and last the refusal itself. Apart from one test that
 * looks at the real process list, they use made-up processes from the two helpers, so the results
 * do not depend on the machine.
 */
#include "app/instance_guard.h"

#include <gtest/gtest.h>

using vardelo::app::ContaCopiasInterativas;
using vardelo::app::ContaProcessos;
using vardelo::app::execucaoAutonoma;
using vardelo::app::instanciaRecusada;
using vardelo::app::limiteDeInstancias;
using vardelo::platform::RunningProcess;

namespace {

constexpr uid_t kMe = 1000;
constexpr uid_t kOther = 1001;
const std::string kProgram = "/opt/v/vardelo-backup";
const std::string kUnattendedWords = "BDPARANS#PROT=mysql#BASE=vendas#PASS=****#ARQU=/b/bkp#";

// The program path goes in first, as in a real argument list, so the words given here are the
// arguments after it.
RunningProcess interactive(uid_t owner = kMe, std::vector<std::string> words = {}) {
    words.insert(words.begin(), kProgram);
    return {owner, kProgram, words};
}

// Carries both EXECBKP and BDPARANS, the pair that makes a run unattended; with one of them
// missing it would count as interactive.
RunningProcess unattended(uid_t owner = kMe) {
    return {owner, kProgram, {kProgram, "EXECBKP", kUnattendedWords}};
}

} // namespace

TEST(ContaProcessos, MatchesFileNamePartOrWholeNameIgnoringAsciiCase) {
    const std::vector<std::string> running = {
        "/opt/a/vardelo-backup",     // same name in one folder
        "/home/u/VARDELO-BACKUP",    // and in another, other case
        "vardelo-backup",            // reported bare
        "/opt/a/vardelo-backup-old", // another file name
        "/usr/bin/bash",
        "/opt/ação/vardelo-backup", // non-ASCII folder does not matter
    };
    // The first three entries and the one in the accented folder match, whatever their case;
    // "vardelo-backup-old" does not, as the whole file name must be equal.
    EXPECT_EQ(ContaProcessos("vardelo-backup", running), 4);
    EXPECT_EQ(ContaProcessos("Vardelo-Backup", running), 4);
    EXPECT_EQ(ContaProcessos("vardelo-backup-old", running), 1);
    EXPECT_EQ(ContaProcessos("nothing", running), 0);
}

// Only ASCII letters are folded: "Ó" and "ó" differ, while "PIA" and "pia" are equal.
TEST(ContaProcessos, NonAsciiLettersAreComparedAsTheyAre) {
    EXPECT_EQ(ContaProcessos("cópia", {"/x/CÓPIA"}), 0);
    EXPECT_EQ(ContaProcessos("cópia", {"/x/CóPIA"}), 1);
}

// Uses the real process list, so the test binary must keep this name. At least one, because other
// copies of the test may be running.
TEST(ContaProcessos, CountsThisProcess) {
    EXPECT_GE(ContaProcessos("app_instance_guard_test"), 1);
}

TEST(InstanceLimit, ExecbkpInTheWordPartInAnyCaseRaisesItToTwo) {
    EXPECT_EQ(limiteDeInstancias({"prog"}), 1);
    // The first entry is the program's path, so EXECBKP there does not count.
    EXPECT_EQ(limiteDeInstancias({"EXECBKP"}), 1);
    EXPECT_EQ(limiteDeInstancias({"prog", "other"}), 1);
    // Part of a word is enough, but only ahead of BDPARANS; the last case has the word after it,
    // as a password, and the limit stays at one.
    EXPECT_EQ(limiteDeInstancias({"prog", "x", "ExecBkp#BDPARANS#"}), 2);
    EXPECT_EQ(limiteDeInstancias({"prog", "abcexecbkpdef"}), 2);
    EXPECT_EQ(limiteDeInstancias({"prog", "BDPARANS#PASS=execbkp#"}), 1);
}

TEST(UnattendedStart, NeedsBothWordsOutsideTheValues) {
    struct Case {
        std::vector<std::string> arguments;
        bool unattended;
    };
    const Case cases[] = {
        {{"p", "EXECBKP", "BDPARANS#HOST=h#"}, true},
        {{"p", "bdparans#HOST=h#", "xExecBkpx"}, true},
        {{"p", "EXECBKP"}, false}, // an interactive start, as the program reads it
        {{"p", "BDPARANS#HOST=h#"}, false},
        {{"p", "EXECBKP BDPARANS#HOST=h#"}, false}, // one argument, first word only
        {{"p", "INICIAREXEC", "BDPARANS#PASS=EXECBKP#"}, false},
        {{"EXECBKP", "BDPARANS#HOST=h#"}, false}, // the program path is not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        EXPECT_EQ(execucaoAutonoma(c.arguments), c.unattended);
    }
}

// For kMe the plain copy and the one whose password spells EXECBKP make two; the unattended runs
// and bash are left out. The other user has one interactive copy, and user 0 has none.
TEST(InstanceGuard, CountsOnlyThisUsersInteractiveCopies) {
    const std::vector<RunningProcess> running = {
        interactive(),
        unattended(),
        unattended(),
        interactive(kOther),
        unattended(kOther),
        {kMe, "/usr/bin/bash", {"bash"}},
        interactive(kMe, {"BDPARANS#PASS=execbkp#"}), // a value never makes a copy unattended
    };
    EXPECT_EQ(ContaCopiasInterativas("vardelo-backup", kMe, running), 2);
    EXPECT_EQ(ContaCopiasInterativas("vardelo-backup", kOther, running), 1);
    EXPECT_EQ(ContaCopiasInterativas("vardelo-backup", 0, running), 0);
}

// The list holds the starting process itself as its last entry.
TEST(InstanceGuard, RefusesOnlyASecondWindow) {
    const std::vector<std::string> none{kProgram};
    const std::vector<std::string> unattendedStart{kProgram, "EXECBKP", kUnattendedWords};
    const std::vector<std::string> execbkpOnly{kProgram, "EXECBKP"};
    // Both command words appear here as values, in mixed case, to show that what follows BDPARANS
    // does not change the kind of start.
    const std::vector<std::string> wordInValue{kProgram, "INICIAREXEC",
                                               "BDPARANS#PASS=eXecBkp#BASE=iniciarexec#"};
    struct Case {
        const char* what;
        std::vector<RunningProcess> others;
        std::vector<std::string> start;
        bool refused;
    };
    // A start is refused when the interactive copies, itself included, exceed its limit. EXECBKP
    // alone has a limit of two: beside one window the count is two and it may start, beside two it
    // is three and it may not. An unattended start is let in even beside two windows.
    const Case cases[] = {
        {"first interactive copy", {}, none, false},
        {"second interactive copy", {interactive()}, none, true},
        {"interactive beside two unattended runs", {unattended(), unattended()}, none, false},
        {"interactive beside another user's copy", {interactive(kOther)}, none, false},
        {"unattended beside a window and another run",
         {interactive(), unattended()},
         unattendedStart,
         false},
        {"unattended beside two windows", {interactive(), interactive()}, unattendedStart, false},
        {"EXECBKP alone is a window, allowed as the second", {interactive()}, execbkpOnly, false},
        {"EXECBKP alone is refused as the third",
         {interactive(), interactive(kMe, {"EXECBKP"})},
         execbkpOnly,
         true},
        {"a value spelling EXECBKP does not raise the limit", {interactive()}, wordInValue, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RunningProcess> running = c.others;
        // The starting process is added with the same words that are passed as its arguments, so
        // both views of it agree.
        running.push_back({kMe, kProgram, c.start});
        EXPECT_EQ(instanciaRecusada("vardelo-backup", c.start, kMe, running), c.refused);
    }
}
