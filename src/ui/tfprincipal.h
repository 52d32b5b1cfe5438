#pragma once

#include "core/app_core.h"
#include "core/core_view.h"
#include "core/progress_text.h"
#include "ui/main_window_options.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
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

// The program's only main window: the job grid, the tray icon and the scheduler's clock. It
// shows what the application core reports and forwards the user's commands to it. It is a view
// of a core made before it, which must outlive it: it attaches itself to the core when made and
// detaches when it goes (the core's runs are stopped, AppCore::quit, before either goes).
class TFprincipal : public QWidget, private core::CoreView {
    Q_OBJECT

public:
    explicit TFprincipal(core::AppCore& core, MainWindowOptions options = {},
                         QWidget* parent = nullptr);
    ~TFprincipal() override;

    // The start-up sequence. On failure it shows "Problemas Iniciando " and
    // throws StartupFailure, whose text the caller reports before ending.
    void FormCreate();

    // Read by tests and by the command-line modes.
    const store::Agenda& agenda() const { return core_.agenda(); }
    const core::ParametrosLinha& parametros() const { return core_.parametros(); }
    QString NomeBaseExe() const { return QString::fromStdString(core_.nomeBaseExe()); }
    // True while some run has been started and has not yet handed over its end.
    bool execucoesEmCurso() const { return core_.execucoesEmCurso(); }

    static const QString TituloApp;

    void PausaMonitoramento();
    void RetomaMonitoramento();

    // Ends the program as the tray's "Sair" does (also on SIGTERM and SIGINT).
    void sair();
    // The desktop's tray came or went. Watched every 2 s on a desktop; tests call it.
    void bandejaMudou(bool disponivel);
    // A second start of the program, refused by the instance guard, asked to see this window.
    void mostraAPedido();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void montaJanela();
    void montaBandeja();
    void centraNaTela();
    void ajustaColunas();
    void ajustaTamanho();
    void PreencheGrade();

    void FormShow();
    void FormWindowStateChange();
    void SystrayIconClick();
    void Opo11Click();
    void Sair1Click();
    void MenuItem1Click();
    void MenuItem2Click();
    void MenuItem3Click();
    // The grid's context menu at a place on the screen, its first usable item highlighted.
    void abreMenuDaGrade(const QPoint& global);
    void abreMenuDaGradePeloTeclado();
    // Selects the job's row and gives the grid the focus, so the keyboard goes on from there.
    void selecionaJob(const std::string& id);
    // Leaves the window for the tray, out of the taskbar from then on.
    void escondeNaBandeja();
    void MenuVerRegistroClick();
    void MenuHistoricoClick();
    // The tray menu's lines and its "Executar agora" list, as the core has them now.
    void atualizaMenuDaBandeja();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void abreCadastro(int IdAgendamento);
    void comandoProtegido(const std::function<void()>& work);
    void Timer1Timer();
    void Timer2Timer();

    // What the core reports.
    void jobsChanged() override;
    void rowChanged(const store::ReportEffect& effect) override;
    void balloon(const core::Balao& balao) override;
    void message(Icon icon, const std::string& caption, const std::string& text) override;
    void unattendedStarted() override;
    void unattendedFinished() override;
    void healthChanged() override;
    void progressChanged(const std::string& id, const std::string& nome,
                         const core::RunProgress& progress) override;
    void runEnded(const std::string& id) override;

    void marcaSaudeNaGrade();
    // The status cell of the job's row: the bar and what a screen reader says of it.
    void mostraAndamento(int linha);
    void atualizaDicaDaBandeja();
    int linhaDoJob(const std::string& id) const;
    void mostraBalao(const core::Balao& balao);
    void escreveNoTerminal(const QString& linha);

    core::AppCore& core_;
    MainWindowOptions options_;
    UserPrompts& prompts_;
    QString versaoExe_;
    QString tituloBalao_;
    bool temBandeja_ = true;
    bool saindo_ = false;           // "Sair" was asked: closing ends the program
    bool avisouFechamento_ = false; // the first close to the tray has said so
    bool semTela_ = false; // the offscreen platform: progress and health go to standard error
    // What was last said of the jobs needing attention, so a headless start says it once.
    QString saudeInformada_;
    std::string minutoDasDicas_; // "hh:mm" the rows' tooltips were last written at
    // The runs under way, by job number: the job's name and its latest progress.
    struct Andamento {
        std::string nome;
        core::RunProgress progresso;
    };
    std::map<std::string, Andamento> andamentos_;
    core::LinhasDeProgresso linhasDeProgresso_;
    // A failure's balloon stays this long; ordinary ones that come meanwhile wait for it.
    std::chrono::milliseconds esperaDoAviso_{0};
    QDateTime avisoAte_;
    std::vector<core::Balao> baloesEmEspera_;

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
    QAction* MenuVerRegistro = nullptr;
    QAction* MenuHistorico = nullptr;
    QAction* MenuNovo = nullptr;
    QSystemTrayIcon* SystrayIcon = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* MenuProximo = nullptr;
    QAction* MenuUltimo = nullptr;
    QMenu* MenuExecutarAgora = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* vigiaBandeja_ = nullptr;
};

} // namespace vardelo::ui
