#pragma once

#include "core/connection_test.h"
#include "platform/database_probe.h"
#include "ui/enter_tab_dialog.h"

#include <filesystem>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vardelo::core {
class JobService;
}

namespace vardelo::ui {

class UserPrompts;

// The job editor "Cadastro": creates a job (IdAgendamento 0) or changes the
// stored job with that number through the job service, which checks it and
// reloads the table, and tests the connection to the job's database. exec()
// gives Gravado after a save and Cancelado otherwise.
class TFCadastro : public EnterTabDialog {
    Q_OBJECT

public:
    enum Resultado { Gravado = 1, Cancelado = 2 };
    using TestaConexaoFn = std::function<platform::ProbeResult(const platform::ProbeRequest&)>;

    // programFolder: where a client library of the program's own is looked
    // for before the system's. The job is read when the window is shown.
    TFCadastro(core::JobService& jobs, UserPrompts& prompts, int IdAgendamento,
               std::filesystem::path programFolder, QWidget* parent = nullptr,
               TestaConexaoFn testaConexao = core::testaConexao);
    ~TFCadastro() override;

    int IdAgendamento() const { return IdAgendamento_; }
    // The number of the job the last save wrote (a new job's is given by the store); 0 before.
    int idGravado() const { return idGravado_; }
    // The client library the last connection test loaded.
    const std::string& BibliotecaCliente() const { return BibliotecaCliente_; }

    // The time field's value: always five characters, blanks as spaces.
    QString horario() const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void montaJanela();
    void FormShow();
    void bGravarClick();
    void bCancelarClick();
    void BitBtn1Click();
    void DBClick();
    void Button3Click();
    void mostraErro(const QString& texto);

    core::JobService& jobs_;
    UserPrompts& prompts_;
    int IdAgendamento_;
    int idGravado_ = 0;
    std::filesystem::path programFolder_;
    TestaConexaoFn testaConexao_;
    std::string BibliotecaCliente_;
    bool carregado_ = false;
    // The stored password could not be opened and nothing new was typed: a
    // save keeps the stored value.
    bool senhaIlegivel_ = false;

    QLineEdit* edDescricao = nullptr;
    QComboBox* cbDia = nullptr;
    QLineEdit* edHorario = nullptr;
    QComboBox* cbprotocolo = nullptr;
    QLineEdit* edPorta = nullptr;
    QLineEdit* edIp = nullptr;
    QLineEdit* edUsuario = nullptr;
    QLineEdit* edSenha = nullptr;
    QLineEdit* edBasedados = nullptr;
    QPushButton* DB = nullptr;
    QLineEdit* edArquivoSalvo = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* bGravar = nullptr;
    QPushButton* bCancelar = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QCheckBox* chkEnviarFtp = nullptr;
    QLabel* avisoSenha = nullptr;
    // Shown while "Enviar Ftp" is ticked and the settings' FTP switch is off.
    QLabel* avisoFtp = nullptr;
};

} // namespace vardelo::ui
