#include "app/instance_guard.h"

#include <gtest/gtest.h>

using vardelo::app::ContaProcessos;
using vardelo::app::limiteDeInstancias;

TEST(ContaProcessos, MatchesFileNamePartOrWholeNameIgnoringAsciiCase) {
    const std::vector<std::string> running = {
        "/opt/a/vardelo-backup",     // same name in one folder
        "/home/u/VARDELO-BACKUP",    // and in another, other case
        "vardelo-backup",            // reported bare
        "/opt/a/vardelo-backup-old", // another file name
        "/usr/bin/bash",
        "/opt/ação/vardelo-backup", // non-ASCII folder does not matter
    };
    EXPECT_EQ(ContaProcessos("vardelo-backup", running), 4);
    EXPECT_EQ(ContaProcessos("Vardelo-Backup", running), 4);
    EXPECT_EQ(ContaProcessos("vardelo-backup-old", running), 1);
    EXPECT_EQ(ContaProcessos("nothing", running), 0);
}

TEST(ContaProcessos, NonAsciiLettersAreComparedAsTheyAre) {
    EXPECT_EQ(ContaProcessos("cópia", {"/x/CÓPIA"}), 0);
    EXPECT_EQ(ContaProcessos("cópia", {"/x/CóPIA"}), 1);
}

TEST(ContaProcessos, CountsThisProcess) {
    EXPECT_GE(ContaProcessos("app_instance_guard_test"), 1);
}

TEST(InstanceLimit, ExecbkpAnywhereInAnyCaseRaisesItToTwo) {
    EXPECT_EQ(limiteDeInstancias({"prog"}), 1);
    EXPECT_EQ(limiteDeInstancias({"EXECBKP"}), 1);
    EXPECT_EQ(limiteDeInstancias({"prog", "other"}), 1);
    EXPECT_EQ(limiteDeInstancias({"prog", "x", "ExecBkp#BDPARANS#"}), 2);
    EXPECT_EQ(limiteDeInstancias({"prog", "abcexecbkpdef"}), 2);
}
