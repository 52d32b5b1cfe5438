/*
 * Words a run's outcome as a subject, a plain text and a JSON object, and hands it to the channels
 * the settings ask for. canaisDe builds the list, then avisaInicio and enviaAvisos walk it at the
 * run's start and end. A channel reports failure by throwing; the walk turns that into a log line
 * and goes on to the next channel.
 */
#include "notify/avisos.h"
#include "notify/canal.h"

#include <cstdio>

namespace vardelo::notify {

namespace {

// Returns the text with its surrounding quotes, so callers add none.
std::string jsonTexto(const std::string& texto) {
    std::string saida = "\"";
    for (const char c : texto) {
        switch (c) {
        case '"':
            saida += "\\\"";
            break;
        case '\\':
            saida += "\\\\";
            break;
        case '\n':
            saida += "\\n";
            break;
        case '\r':
            saida += "\\r";
            break;
        case '\t':
            saida += "\\t";
            break;
        default:
            // The cast matters where char is signed: the bytes of an accented UTF-8 letter would
            // be negative there and be escaped as control characters. With it they pass through
            // unchanged.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                saida += escape;
            } else {
                saida += c;
            }
        }
    }
    return saida + "\"";
}

// Quotes the description, or falls back to the id: "agendamento 12".
std::string nomeDoJob(const Aviso& aviso) {
    return aviso.descricao.empty() ? "agendamento " + aviso.idJob : "\"" + aviso.descricao + "\"";
}

} // namespace

// The order of the tests matters: each later one relies on the earlier ones having returned. The
// subject naming what failed must come before the general attention one, which would also match.
std::string assuntoDoAviso(const Aviso& aviso) {
    if (aviso.teste)
        return "Vardelo Back-Up: aviso de teste de " + aviso.host;
    if (aviso.sucesso && aviso.atencao && !aviso.falhou.empty())
        return "Vardelo Back-Up: backup " + nomeDoJob(aviso) + " guardado em " + aviso.host +
               ", mas " + aviso.falhou + " precisa de atenção";
    if (aviso.sucesso && aviso.atencao)
        return "Vardelo Back-Up: backup " + nomeDoJob(aviso) + " em " + aviso.host +
               " precisa de atenção";
    // Any remaining success is worded as a recovery without testing recuperacao. CanalEmail's quer
    // keeps out a success that has neither recuperacao nor atencao.
    if (aviso.sucesso)
        return "Vardelo Back-Up: backup " + nomeDoJob(aviso) + " voltou a funcionar em " +
               aviso.host;
    // From here on the run failed; copiaLocal tells whether an archive was still published.
    if (aviso.copiaLocal && !aviso.falhou.empty())
        return "Vardelo Back-Up: backup " + nomeDoJob(aviso) + " guardado em " + aviso.host +
               ", mas " + aviso.falhou + " falhou";
    if (!aviso.falhou.empty())
        return "Vardelo Back-Up: falha no backup " + nomeDoJob(aviso) + " em " + aviso.host + ": " +
               aviso.falhou + " falhou";
    return "Vardelo Back-Up: falha no backup " + nomeDoJob(aviso) + " em " + aviso.host;
}

std::string textoDoAviso(const Aviso& aviso) {
    std::string texto = "Agendamento: " + aviso.idJob;
    if (!aviso.descricao.empty())
        texto += " - " + aviso.descricao;
    texto += "\r\nComputador: " + aviso.host;
    texto += "\r\nData: " + aviso.quando;
    // A test or a plain recovery ends here or just below, without the Etapa and Motivo lines, as
    // there is no problem to explain.
    if (aviso.teste) {
        texto += "\r\nResultado: Aviso de teste\r\n";
        return texto;
    }
    if (aviso.sucesso && !aviso.atencao) {
        texto += "\r\nResultado: Executado com sucesso após uma falha\r\n";
        return texto;
    }
    texto += aviso.sucesso      ? "\r\nResultado: Executado com sucesso, com erros"
             : aviso.copiaLocal ? "\r\nResultado: Cópia local guardada; " + aviso.falhou + " falhou"
                                : "\r\nResultado: Falha";
    texto += "\r\nEtapa: " + aviso.etapa;
    texto += "\r\nMotivo: " + aviso.motivo + "\r\n";
    return texto;
}

// Each text field goes through jsonTexto, so quotes or line breaks in a reason cannot break the
// object. A good run needing attention still has status "sucesso"; only atencao sets it apart.
std::string jsonDoAviso(const Aviso& aviso) {
    return "{\"job\":" + jsonTexto(aviso.idJob) + ",\"descricao\":" + jsonTexto(aviso.descricao) +
           ",\"host\":" + jsonTexto(aviso.host) + ",\"quando\":" + jsonTexto(aviso.quando) +
           ",\"status\":" + (aviso.sucesso ? "\"sucesso\"" : "\"falha\"") +
           ",\"recuperacao\":" + (aviso.recuperacao ? "true" : "false") +
           ",\"atencao\":" + (aviso.atencao ? "true" : "false") +
           ",\"etapa\":" + jsonTexto(aviso.etapa) + ",\"motivo\":" + jsonTexto(aviso.motivo) + "}";
}

// Both channels may be present, e-mail first, which also fixes the order of the failure lines.
// With neither set the list is empty, and sending does nothing and reports no failure.
Canais canaisDe(const AvisoConfig& config) {
    Canais canais;
    if (!config.smtpServidor.empty())
        canais.push_back(std::make_unique<CanalEmail>(config));
    if (!config.url.empty())
        canais.push_back(std::make_unique<CanalWeb>(config));
    return canais;
}

std::vector<std::string> enviaAvisos(const Canais& canais, const Aviso& aviso) {
    std::vector<std::string> falhas;
    for (const auto& canal : canais) {
        if (!canal->quer(aviso))
            continue;
        // The try sits inside the loop so that an e-mail that fails does not keep the web call
        // from going out.
        try {
            canal->envia(aviso);
        } catch (const std::exception& error) {
            falhas.push_back("Aviso " + canal->nome() + " não enviado: " + error.what());
        }
    }
    return falhas;
}

// quer is not asked, since there is no outcome yet. CanalEmail inherits the empty inicio, and
// CanalWeb calls out only when urlPings is set.
std::vector<std::string> avisaInicio(const Canais& canais, const std::string& idJob) {
    std::vector<std::string> falhas;
    for (const auto& canal : canais) {
        try {
            canal->inicio(idJob);
        } catch (const std::exception& error) {
            falhas.push_back("Aviso " + canal->nome() + " não enviado: " + error.what());
        }
    }
    return falhas;
}

std::vector<std::string> enviaAvisos(const AvisoConfig& config, const Aviso& aviso) {
    // The channels live only for this one call.
    return enviaAvisos(canaisDe(config), aviso);
}

} // namespace vardelo::notify
