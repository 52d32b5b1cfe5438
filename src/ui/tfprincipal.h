#pragma once

#include "app/command_line.h"
#include "platform/secret_box.h"
#include "store/agenda.h"
#include "store/job_row.h"
#include "store/job_store.h"
#include "ui/startup_environment.h"

#include <QWidget>
#include <memory>
#include <set>
#include <string>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTableWidget;
class QTimer;

namespace vardelo::ui {

class UserPrompts;

// The program's only main window: job grid, tray icon, scheduler clock and
// the owner of every piece of state outside the run threads.
class TFprincipal : public QWidget {
    Q_OBJECT

public:
    explicit TFprincipal(StartupEnvironment environment, QWidget* parent = nullptr);
    ~TFprincipal() override;

    // The start-up sequence. On failure it shows "Problemas Iniciando " and
    // throws StartupFailure, whose text the caller reports before ending.
    void FormCreate();

    // Read by tests and by the command-line modes.
    const store::Agenda& agenda() const { return Agenda; }
    const store::JobRow& jobAtual() const { return JobAtual; }
    const app::ParametrosLinha& parametros() const { return Parametros; }
    QString NomeBaseExe() const { return nomeBaseExe_; }
    // True while some run has been started and has not yet handed over its end.
    bool execucoesEmCurso() const { return !execucoesEmCurso_.empty(); }

    static const QString TituloApp;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void montaJanela();
    void montaBandeja();
    void centraNaTela();
    void executaPassosGuardados();
    void PreencheGrade();
    void CarregaAgenda();
    void CarregaConfig();
    void CarregaJobAtual(int indice);
    void avisaAoUsuario(const std::vector<std::string>& avisos);

    void FormShow();
    void FormWindowStateChange();
    void SystrayIconClick();
    void Opo11Click();
    void Sair1Click();
    void MenuItem1Click();
    void MenuItem2Click();
    void MenuItem3Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void abreCadastro(int IdAgendamento);
    void Timer1Timer();
    void Timer2Timer();

public:
    void PausaMonitoramento();
    void RetomaMonitoramento();

private:
    // Runs.
    void IniciaBackup();
    bool execucaoEmCurso(const std::string& id) const;
    bool existeBackupAtivo() const;
    void GravaExecucao(const std::string& id, const std::string& codigo, const std::string& texto);
    void AvisoInicio();
    void AvisoMensagem(const std::string& texto);
    void AvisoFim(const std::string& id);
    void mostraBalao(const QString& texto);

    // Command-line modes.
    void ExecutaBkpParametros();
    void ExecutaIniciar();
    std::string pastaDoExecutavel() const;

    // A command's error goes to the user, never through the event loop.
    template <typename Work> void comandoProtegido(Work&& work);
    void mostraErro(const std::exception& error);
    void mostraTarefaEmExecucao();

    StartupEnvironment env_;
    const platform::Clock& clock_;
    UserPrompts& prompts_;
    platform::SecretBox secrets_;
    std::unique_ptr<store::JobStore> base_;

    store::Agenda Agenda;
    store::JobRow JobAtual;
    app::ParametrosLinha Parametros;
    QString nomeBaseExe_;
    QString versaoExe_;
    QString tituloBalao_;
    std::multiset<std::string> execucoesEmCurso_;
    bool temBandeja_ = true;

    QFrame* Panel2 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* lbversao = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QPushButton* SpeedButton2 = nullptr;
    QTableWidget* StrGridAgenda = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* MenuItem1 = nullptr;
    QAction* MenuItem2 = nullptr;
    QAction* MenuItem3 = nullptr;
    QSystemTrayIcon* SystrayIcon = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
};

} // namespace vardelo::ui
