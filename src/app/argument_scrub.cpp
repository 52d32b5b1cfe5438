#include "app/argument_scrub.h"

#include "core/text_rules.h"

#include <cstring>
#include <string>

namespace vardelo::app {

using core::containsWord;
using core::upperAscii;

void escondeSenhas(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        char* argument = argv[i];
        const std::string upper = upperAscii(argument);
        const std::size_t length = std::strlen(argument);
        for (std::size_t at = upper.find("#PASS="); at != std::string::npos;
             at = upper.find("#PASS=", at + 1)) {
            for (std::size_t c = at + 6; c < length && argument[c] != '#'; ++c)
                argument[c] = '*';
        }
    }
}

} // namespace vardelo::app
