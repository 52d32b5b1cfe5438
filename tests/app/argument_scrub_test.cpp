/*
 * Checks that escondeSenhas masks password values in an argument vector and leaves the rest alone.
 * One test compares exact texts; the other runs LeParametros before and after scrubbing, so the
 * two must agree on what a password is.
 */
#include "app/argument_scrub.h"
#include "core/command_line.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Taken by value because the scrubbing writes into the strings themselves: argv points into this
// copy, and the caller's texts stay intact.
std::vector<std::string> scrubbed(std::vector<std::string> texts) {
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    vardelo::app::escondeSenhas(static_cast<int>(argv.size()), argv.data());
    return {argv.begin(), argv.end()};
}

} // namespace

TEST(EscondeSenhas, OverwritesOnlyPasswordValues) {
    // A value ends at "#", so "se cr" becomes five asterisks and "#et" stays. A PASS before
    // BDPARANS is left as it was.
    EXPECT_EQ(scrubbed({"/bin/prog", "BDPARANS#HOST=h#pass=se cr#et#USER=u#", "INICIAREXEC#ID=2#",
                        "x#PASS=last", "PASS=naoLida BDPARANS#PASS=lida#"}),
              (std::vector<std::string>{"/bin/prog", "BDPARANS#HOST=h#pass=*****#et#USER=u#",
                                        "INICIAREXEC#ID=2#", "x#PASS=****",
                                        "PASS=naoLida BDPARANS#PASS=****#"}));
}

// Whatever password the reader takes from the command line, the scrubbed command line reads as
// the same number of asterisks, and nothing else changes.
TEST(EscondeSenhas, EveryPasswordTheReaderTakesIsScrubbed) {
    const std::vector<std::vector<std::string>> lines = {
        {"p", "EXECBKP", "BDPARANS#PASS=s3cret#PASS=outra#"},
        {"p", "PASS=s3cretBDPARANS#"},
        {"p", "BDPARANS#pAsS=##PASS=a=b#HOST=h#PASS="},
        {"p", "BDPARANS#PASS=fim"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.back());
        vardelo::model::Job read, readBack;
        vardelo::core::LeParametros(line, read);
        vardelo::core::LeParametros(scrubbed(line), readBack);
        EXPECT_EQ(readBack.SENHA, std::string(read.SENHA.size(), '*'));
        // With the password put back, the comparison covers the job's other fields.
        readBack.SENHA = read.SENHA;
        EXPECT_EQ(readBack, read);
    }
}
