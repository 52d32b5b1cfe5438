// Every query on the job table.
#include "model/strict_int.h"
#include "store/job_store.h"
#include "store/store_error.h"

#include <climits>

namespace vardelo::store {

namespace {

constexpr std::string_view kInsertWithFtp =
    "INSERT INTO agendamento (ARQUIVOSALVO, BASEDADOS, DATA_EXECUCAO, DESCRICAO, DIA, HORARIO, "
    "ID, IP, PORTA, PROTOCOLO, SENHA, USUARIO, FTPENVIAR)\n"
    "VALUES (:ARQUIVOSALVO, :BASEDADOS, :DATA_EXECUCAO, :DESCRICAO, :DIA, :HORARIO, :ID, :IP, "
    ":PORTA, :PROTOCOLO, :SENHA, :USUARIO, :FTPENVIAR)";

// Leaving FTPENVIAR out is what gives it the default "N"; binding an empty text or NULL there
// would store that value instead.
constexpr std::string_view kInsertWithoutFtp =
    "INSERT INTO agendamento (ARQUIVOSALVO, BASEDADOS, DATA_EXECUCAO, DESCRICAO, DIA, HORARIO, "
    "ID, IP, PORTA, PROTOCOLO, SENHA, USUARIO)\n"
    "VALUES (:ARQUIVOSALVO, :BASEDADOS, :DATA_EXECUCAO, :DESCRICAO, :DIA, :HORARIO, :ID, :IP, "
    ":PORTA, :PROTOCOLO, :SENHA, :USUARIO)";

// Expressions in SET see the row as it was, so SENHA in the CASE is the password already stored.
// :SENHA is bound either way, but with MANTER_SENHA 1 its value is not used.
constexpr std::string_view kUpdate =
    "UPDATE agendamento set ARQUIVOSALVO = :ARQUIVOSALVO, BASEDADOS = :BASEDADOS, "
    "DATA_EXECUCAO = :DATA_EXECUCAO, DESCRICAO = :DESCRICAO, DIA = :DIA, HORARIO = :HORARIO, "
    "IP = :IP, PORTA = :PORTA, FTPENVIAR = :FTPENVIAR, PROTOCOLO = :PROTOCOLO, "
    "SENHA = CASE WHEN :MANTER_SENHA = 1 THEN SENHA ELSE :SENHA END, "
    "USUARIO = :USUARIO\n"
    "where ID = :ID";

// The columns InsereJob and AlteraJob share; the password arrives protected, the port and the
// protocol code already converted.
struct Numbers {
    int porta;
    int protocolo;
};

// Both texts are converted here and the callers run this first, so a bad port or protocol throws
// before a password is protected or a job number is looked up.
Numbers numbersOf(const model::Job& job) {
    return {job.numeroPorta(), job.codigoProtocolo()};
}

// Binds the parameters that both inserts and the update have in common. ID, FTPENVIAR and
// MANTER_SENHA stay with the callers, because binding a name the statement lacks throws. A column
// added here must appear in all three SQL texts.
void bindJob(Statement& statement, const model::Job& job, const Numbers& numbers,
             const std::string& protectedSenha) {
    statement.bind("ARQUIVOSALVO", job.ARQUIVOSALVO);
    statement.bind("BASEDADOS", job.BASEDADOS);
    // A new job has no last run and an edited one loses its old stamp, whatever job.DATA_EXECUCAO
    // holds; GravaExecucao fills it in again.
    statement.bindNull("DATA_EXECUCAO");
    statement.bind("DESCRICAO", job.DESCRICAO);
    statement.bind("DIA", job.DIA);
    statement.bind("HORARIO", job.HORARIO);
    statement.bind("IP", job.IP);
    statement.bind("PORTA", numbers.porta);
    statement.bind("PROTOCOLO", numbers.protocolo);
    statement.bind("SENHA", protectedSenha);
    statement.bind("USUARIO", job.USUARIO);
}

} // namespace

// A result that is not ok is reported through warning instead of an exception, so one such row
// does not stop CarregaAgenda from loading the others. On success warning is left as it came in,
// so the caller must pass it empty.
std::string JobStore::openPassword(const std::string& id, const std::string& stored,
                                   std::optional<std::string>& warning) const {
    auto opened = secrets_.open(stored);
    if (!opened.ok())
        warning = "Job " + id + ": " + opened.error +
                  ". Informe a senha novamente no cadastro e grave o job.";
    return std::move(opened.plain);
}

// One above the highest number, so gaps stay unused: jobs 1, 2 and 5 give 6. Once job 5 is deleted
// the answer is 3.
int JobStore::ProximoId() {
    Statement query(db(), "select coalesce(max(id),0) as id from agendamento");
    // An aggregate without GROUP BY yields exactly one row even on an empty table, where coalesce
    // turns the NULL maximum into 0, so the result of step needs no test.
    query.step();
    int highest = model::StrToInt(query.text("id"));
    if (highest <= 0)
        return 1;
    if (highest == INT_MAX)
        throw StoreError("não há mais números livres para um novo job");
    return highest + 1;
}

LoadedAgenda JobStore::CarregaAgenda() {
    Statement query(db(), "select * from agendamento");
    // The positions are looked up once instead of for each row. A column the table lacks throws
    // here, even when there are no rows.
    const int id = query.columnIndex("ID"), dia = query.columnIndex("DIA"),
              protocolo = query.columnIndex("PROTOCOLO"),
              basedados = query.columnIndex("BASEDADOS"),
              arquivosalvo = query.columnIndex("ARQUIVOSALVO"), ip = query.columnIndex("IP"),
              usuario = query.columnIndex("USUARIO"), senha = query.columnIndex("SENHA"),
              porta = query.columnIndex("PORTA"), dataExecucao = query.columnIndex("DATA_EXECUCAO"),
              horario = query.columnIndex("HORARIO"), descricao = query.columnIndex("DESCRICAO"),
              ftpenviar = query.columnIndex("FTPENVIAR");
    LoadedAgenda agenda;
    while (query.step()) {
        model::Job row;
        row.ID = query.text(id);
        row.DIA = query.text(dia);
        row.PROTOCOLO = query.text(protocolo);
        row.BASEDADOS = query.text(basedados);
        row.ARQUIVOSALVO = query.text(arquivosalvo);
        row.IP = query.text(ip);
        row.USUARIO = query.text(usuario);
        // Declared inside the loop, so the warning of one job cannot carry over to the next.
        std::optional<std::string> warning;
        row.SENHA = openPassword(row.ID, query.text(senha), warning);
        if (warning) {
            // The map takes its copy first, since the next line moves the text away.
            agenda.warningByJob[row.ID] = *warning;
            agenda.warnings.push_back(std::move(*warning));
        }
        row.PORTA = query.text(porta);
        row.DATA_EXECUCAO = query.text(dataExecucao);
        row.HORARIO = query.text(horario);
        row.DESCRICAO = query.text(descricao);
        row.FTPENVIAR = query.text(ftpenviar);
        agenda.rows.push_back(std::move(row));
    }
    return agenda;
}

LoadedJob JobStore::LeJob(int id) {
    Statement query(db(), "select * from agendamento where (ID = :ID)");
    query.bind("ID", id);
    LoadedJob job;
    // Not `= "0"`: GCC 12 reports a false -Wrestrict on that copy once inlined here.
    job.row.PROTOCOLO.assign(1, '0');
    if (!query.step())
        return job;
    job.found = true;
    model::Job& row = job.row;
    row.ID = query.text("ID");
    row.DIA = query.text("DIA");
    // Read as an integer: NULL is 0, anything else must be a whole number.
    int protocolo = query.columnIndex("PROTOCOLO");
    row.PROTOCOLO =
        query.isNull(protocolo) ? "0" : std::to_string(model::StrToInt(query.text(protocolo)));
    row.BASEDADOS = query.text("BASEDADOS");
    row.ARQUIVOSALVO = query.text("ARQUIVOSALVO");
    row.IP = query.text("IP");
    row.USUARIO = query.text("USUARIO");
    row.SENHA = openPassword(row.ID, query.text("SENHA"), job.warning);
    row.PORTA = query.text("PORTA");
    row.DATA_EXECUCAO = query.text("DATA_EXECUCAO");
    row.HORARIO = query.text("HORARIO");
    row.DESCRICAO = query.text("DESCRICAO");
    row.FTPENVIAR = query.text("FTPENVIAR");
    return job;
}

// Converts, protects and picks the number before it writes, so a failure in any of these steps
// leaves the table unchanged.
int JobStore::insert(const model::Job& job, bool withFtp) {
    const Numbers numbers = numbersOf(job);
    std::string senha = secrets_.protect(job.SENHA);
    int id = ProximoId();
    Statement statement(db(), withFtp ? kInsertWithFtp : kInsertWithoutFtp);
    bindJob(statement, job, numbers, senha);
    statement.bind("ID", id);
    if (withFtp)
        statement.bind("FTPENVIAR", job.FTPENVIAR);
    statement.run();
    return id;
}

int JobStore::InsereJob(const model::Job& job) {
    return insert(job, true);
}

int JobStore::InsereJobSemFtp(const model::Job& job) {
    return insert(job, false);
}

bool JobStore::AlteraJob(int id, const model::Job& job, bool manterSenha) {
    const Numbers numbers = numbersOf(job);
    // With manterSenha nothing is protected; the empty text only fills the parameter, and the CASE
    // in kUpdate keeps the stored value.
    std::string senha = manterSenha ? std::string() : secrets_.protect(job.SENHA);
    Statement statement(db(), kUpdate);
    bindJob(statement, job, numbers, senha);
    statement.bind("MANTER_SENHA", manterSenha ? 1 : 0);
    statement.bind("FTPENVIAR", job.FTPENVIAR);
    statement.bind("ID", id);
    statement.run();
    // SQLite counts the rows matched, changed or not, so saving a job with the values it already
    // had still gives true.
    return db().changes() > 0;
}

bool JobStore::ExcluiJob(const std::string& id) {
    auto number = model::TryStrToInt(id);
    if (!number)
        return false;
    Statement statement(db(), "delete from agendamento\nwhere ID = :ID");
    statement.bind("ID", *number);
    statement.run();
    // Read before the outcome tables are touched: their own deletes would replace the count, and a
    // number with no job but four old runs could come back as deleted.
    const bool deleted = db().changes() > 0;
    saude().exclui(*number);
    historico().exclui(*number);
    return deleted;
}

// A text that is not an integer gives false without reaching the database, as in ExcluiJob.
bool JobStore::GravaExecucao(const std::string& id, const std::string& stamp) {
    auto number = model::TryStrToInt(id);
    if (!number)
        return false;
    Statement statement(db(), "update agendamento set\nDATA_EXECUCAO = :DATA_EXECUCAO\n"
                              "where ID = :ID");
    statement.bind("DATA_EXECUCAO", stamp);
    statement.bind("ID", *number);
    statement.run();
    return db().changes() > 0;
}

} // namespace vardelo::store
