/*
 * Stars out PASS values byte by byte in argv itself, keeping their length, so the caller must copy
 * the arguments first.
 */
#include "app/argument_scrub.h"

#include "core/command_line.h"

namespace vardelo::app {

void escondeSenhas(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        char* argument = argv[i];
        for (const core::ArgumentValue& value : core::argumentValues(argument))
            if (value.key == "PASS")
                for (std::size_t c = value.begin; c < value.end; ++c)
                    argument[c] = '*';
    }
}

} // namespace vardelo::app
