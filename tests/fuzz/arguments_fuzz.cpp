// fuzz-link: vardelo_app
// The command line: any arguments (NUL-separated in the input) are read without a crash, the
// scrubbing of passwords turns every password the reader takes into as many asterisks, and it
// touches nothing else the reader or the instance guard looks at.
#include "app/argument_scrub.h"
#include "app/instance_guard.h"
#include "core/command_line.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = vardelo::fuzz::bytes(data, size);
    std::vector<std::string> arguments{"vardelo-backup"};
    while (arguments.size() < 8) {
        const std::size_t end = input.find('\0');
        arguments.emplace_back(input.substr(0, end));
        if (end == std::string_view::npos)
            break;
        input.remove_prefix(end + 1);
    }

    vardelo::model::Job read;
    const vardelo::core::ParametrosLinha words = vardelo::core::LeParametros(arguments, read);

    std::vector<std::string> scrubbed = arguments;
    std::vector<char*> argv;
    for (std::string& argument : scrubbed)
        argv.push_back(argument.data());
    vardelo::app::escondeSenhas(static_cast<int>(argv.size()), argv.data());
    std::vector<std::string> shown(argv.begin(), argv.end()); // as the process list shows it

    vardelo::model::Job readBack;
    const vardelo::core::ParametrosLinha wordsBack = vardelo::core::LeParametros(shown, readBack);
    FUZZ_CHECK(readBack.SENHA == std::string(read.SENHA.size(), '*'));
    readBack.SENHA = read.SENHA;
    FUZZ_CHECK(readBack == read);
    FUZZ_CHECK(wordsBack.ParamExecBkp == words.ParamExecBkp &&
               wordsBack.ParamBdParans == words.ParamBdParans &&
               wordsBack.ParamIniciarExec == words.ParamIniciarExec &&
               wordsBack.ParamIniciarDef == words.ParamIniciarDef &&
               wordsBack.ParamIdJob == words.ParamIdJob);
    FUZZ_CHECK(vardelo::app::execucaoAutonoma(shown) == vardelo::app::execucaoAutonoma(arguments));
    return 0;
}
