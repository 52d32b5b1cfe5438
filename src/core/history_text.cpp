/*
 * Turns a stored history entry into the texts of one window row. Result, reason and origin pass
 * through unchanged, while dates, durations and sizes are formatted and some empty values become a
 * dash.
 */
#include "core/history_text.h"

#include "core/health_rule.h"

#include <cstdio>

namespace vardelo::core {

namespace {

constexpr const char* kNada = "—";

std::string duracaoParaExibir(long long segundos) {
    // A negative duration is shown as 0 s.
    if (segundos < 0)
        segundos = 0;
    char texto[48];
    // 65 s gives "1 min 05 s"; from an hour up the seconds are dropped, so 3725 s gives "1 h 02
    // min".
    if (segundos < 60)
        std::snprintf(texto, sizeof texto, "%lld s", segundos);
    else if (segundos < 3600)
        std::snprintf(texto, sizeof texto, "%lld min %02lld s", segundos / 60, segundos % 60);
    else
        std::snprintf(texto, sizeof texto, "%lld h %02lld min", segundos / 3600,
                      segundos / 60 % 60);
    return texto;
}

// "yyyy-mm-dd hh:mm:ss" as people read it; a stamp that is not one is shown as it is.
std::string inicioParaExibir(const std::string& carimbo) {
    // Checks the length and separators, not the digits, before cutting the text by position.
    if (carimbo.size() != 19 || carimbo[4] != '-' || carimbo[7] != '-' || carimbo[10] != ' ')
        return carimbo;
    return carimbo.substr(8, 2) + "/" + carimbo.substr(5, 2) + "/" + carimbo.substr(0, 4) +
           carimbo.substr(10);
}

std::string ouNada(const std::string& texto) {
    return texto.empty() ? kNada : texto;
}

} // namespace

LinhaDoHistorico linhaDoHistorico(const store::RunHistoryEntry& entrada) {
    LinhaDoHistorico linha;
    linha.inicio = inicioParaExibir(entrada.inicio);
    linha.duracao = duracaoParaExibir(entrada.duracao);
    linha.resultado = entrada.resultado;
    linha.motivo = entrada.motivo;
    // registra stores 0 when no archive was published, hence the dash.
    linha.tamanho = entrada.tamanhoArquivo ? tamanhoParaExibir(entrada.tamanhoArquivo) : kNada;
    linha.destino = ouNada(entrada.destino);
    linha.origem = entrada.origem;
    linha.conferencia = ouNada(entrada.conferencia);
    return linha;
}

} // namespace vardelo::core
