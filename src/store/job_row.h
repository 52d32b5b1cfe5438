#pragma once

#include <string>

namespace vardelo::store {

// One job as the window and the scheduler see it: every field a text, numbers
// in decimal, a NULL column as the empty text. SITUACAO lives only in memory.
struct JobRow {
    std::string ID;
    std::string DIA;
    std::string PROTOCOLO;
    std::string BASEDADOS;
    std::string ARQUIVOSALVO;
    std::string IP;
    std::string USUARIO;
    std::string SENHA; // plain in memory, protected in the store
    std::string PORTA;
    std::string DATA_EXECUCAO;
    std::string HORARIO;
    std::string DESCRICAO;
    std::string SITUACAO;
    std::string FTPENVIAR;

    bool operator==(const JobRow&) const = default;
};

} // namespace vardelo::store
