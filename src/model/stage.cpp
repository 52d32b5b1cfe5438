/*
 * Gives each step of a run its Portuguese display text, with no state and no allocation: the views
 * point at string literals, so they stay valid for the whole program.
 */
#include "model/stage.h"

namespace vardelo::model {

std::string_view stepName(Step step) {
    switch (step) {
    case Step::Start:
        return "Início";
    case Step::HostTest:
        return "Teste de conexão do servidor";
    case Step::Dump:
        return "Geração do backup";
    case Step::Pack:
        return "Compactação";
    case Step::Verify:
        return "Verificação do arquivo";
    case Step::Publish:
        return "Publicação do arquivo";
    case Step::Send:
        return "Envio para o FTP";
    case Step::Retain:
        return "Limpeza do FTP";
    case Step::Drill:
        return "Conferência por restauração";
    case Step::LocalRetain:
        return "Limpeza local";
    case Step::Notify:
        return "Avisos";
    }
    // A value outside the enumerators reads as Step::Start, so the text is never empty.
    return "Início";
}

} // namespace vardelo::model
