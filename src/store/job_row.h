#pragma once

#include <array>
#include <cstddef>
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

// Field positions of a row of the in-memory job table.
enum class JobField : std::size_t {
    ID = 0,
    DIA,
    PROTOCOLO,
    BASEDADOS,
    ARQUIVOSALVO,
    IP,
    USUARIO,
    SENHA,
    PORTA,
    DATA_EXECUCAO,
    HORARIO,
    DESCRICAO,
    SITUACAO,
    FTPENVIAR,
};

inline std::string& field(JobRow& row, JobField f) {
    std::array<std::string*, 14> fields{
        &row.ID,      &row.DIA,       &row.PROTOCOLO, &row.BASEDADOS, &row.ARQUIVOSALVO,
        &row.IP,      &row.USUARIO,   &row.SENHA,     &row.PORTA,     &row.DATA_EXECUCAO,
        &row.HORARIO, &row.DESCRICAO, &row.SITUACAO,  &row.FTPENVIAR};
    return *fields[static_cast<std::size_t>(f)];
}

} // namespace vardelo::store
