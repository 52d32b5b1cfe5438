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

    static const QString TituloApp;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void montaJanela();
    void montaBandeja();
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
