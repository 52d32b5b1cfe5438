#include "app/argument_scrub.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(EscondeSenhas, OverwritesOnlyPasswordValues) {
    std::vector<std::string> texts = {"/bin/prog", "BDPARANS#HOST=h#pass=se cr#et#USER=u#",
                                      "INICIAREXEC#ID=2#", "x#PASS=last"};
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    vardelo::app::escondeSenhas(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(std::string(argv[0]), "/bin/prog");
    EXPECT_EQ(std::string(argv[1]), "BDPARANS#HOST=h#pass=*****#et#USER=u#");
    EXPECT_EQ(std::string(argv[2]), "INICIAREXEC#ID=2#");
    EXPECT_EQ(std::string(argv[3]), "x#PASS=****");
}
