#pragma once

#include "core/settings_service.h"
#include "ui/enter_tab_dialog.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace vardelo::ui {

class UserPrompts;

// The settings window "Configurações": shows the settings file as it is when
// the window is built and writes every key back on "Gravar". exec() gives
// Gravado after a save and Cancelado from "Sair" or the close box, which
// write nothing. The database group is kept out of view, disabled and away from screen
// readers (a window of its own that is never shown); it is filled from the file and written
// back unchanged. The group "Avisos" holds the notices' settings and their test buttons; the
// off-site copy's transport, pinned server identity and SSH key sit with the FTP fields. A
// transport or an age recipient (kept from the file, not shown) the run would refuse is refused
// at "Gravar", with the reason, and nothing is written.
class TFconfigurar : public EnterTabDialog {
    Q_OBJECT

public:
    enum Resultado { Gravado = 1, Cancelado = 2 };

    // Reads and saves through the core's settings service.
    TFconfigurar(core::SettingsService& configuracoes, UserPrompts& prompts,
                 QWidget* parent = nullptr);
    ~TFconfigurar() override;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void montaJanela();
    void montaGrupoBanco();
    // A folder field and the button beside it that opens a folder picker.
    QHBoxLayout* campoDePasta(QLineEdit* campo, const char* objeto, const QString& titulo);
    void lerini();
    // One group of fields each, which binds its fields to their settings rows.
    QVBoxLayout* montaGrupoFtp();
    QGroupBox* montaGrupoAvisos();
    QVBoxLayout* montaMetricasECriptografia();
    QGroupBox* montaGrupoRetencao();
    // A key bound to its widget: how the widget shows the key's text and gives it back.
    void liga(settings::Setting chave, QLineEdit* campo); // as typed
    void liga(settings::Setting chave, QCheckBox* marca); // "1" or "0"
    void liga(settings::Setting chave, std::function<void(const std::string&)> mostra,
              std::function<std::string()> le);
    settings::SettingsText valoresDaJanela() const;
    void BitBtn1Click();
    void BitBtn2Click();
    void mostraAvisoSenhas();
    // The restore drills' group ([CONFERENCIA]) under the two columns.
    QGroupBox* montaGrupoConferencia();
    // "Testar": one notice of each kind, to the [AVISOS] settings as typed.
    void testaAviso(bool email);
    void testaEnvio();

    core::SettingsService& configuracoes_;
    UserPrompts& prompts_;
    struct Campo {
        settings::Setting chave;
        std::function<void(const std::string&)> mostra;
        std::function<std::string()> le;
    };
    std::vector<Campo> campos_;
    settings::SettingsText lidos_;          // the file as read
    std::set<settings::Setting> ilegiveis_; // passwords that could not be opened, not typed again

    QLineEdit* edgbak = nullptr;
    QLineEdit* edmysqldump = nullptr;
    QCheckBox* chftp = nullptr;
    QLineEdit* edftpservidor = nullptr;
    QLineEdit* edftpporta = nullptr;
    QLineEdit* edftpusuario = nullptr;
    QLineEdit* edftpsenha = nullptr;
    QLineEdit* edftppasta = nullptr;
    QLineEdit* edtLimparApos = nullptr;
    QComboBox* cbtransporte = nullptr;
    QLineEdit* edimpressao = nullptr;
    QLineEdit* edchavessh = nullptr;
    // [CRIPTOGRAFIA] DESTINATARIOS as read: not shown here, written back unchanged.
    QLineEdit* eddestinatarios = nullptr;
    QComboBox* cbCompressao = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QGroupBox* grpAvisos = nullptr;
    QLineEdit* edsmtpservidor = nullptr;
    QLineEdit* edsmtpporta = nullptr;
    QLineEdit* edsmtpusuario = nullptr;
    QLineEdit* edsmtpsenha = nullptr;
    QCheckBox* chsmtptls = nullptr;
    QLineEdit* edavisode = nullptr;
    QLineEdit* edavisopara = nullptr;
    QLineEdit* edavisourl = nullptr;
    QCheckBox* chavisopings = nullptr;
    QLineEdit* edmetricaspasta = nullptr;
    QLineEdit* edretlocaldias = nullptr;
    QLineEdit* edretminimo = nullptr;
    QLineEdit* edretsemanais = nullptr;
    QLineEdit* edretmensais = nullptr;
    QTabWidget* abas = nullptr;
    QGroupBox* grpConferencia = nullptr;
    QCheckBox* chconferencia = nullptr;
    QLineEdit* edconfintervalo = nullptr;
    QLineEdit* edconflimite = nullptr;
    QLineEdit* edconfmysqlservidor = nullptr;
    QLineEdit* edconfmysqlporta = nullptr;
    QLineEdit* edconfmysqlusuario = nullptr;
    QLineEdit* edconfmysqlsenha = nullptr;
    QLineEdit* edconffbservidor = nullptr;
    QLineEdit* edconffbporta = nullptr;
    QLineEdit* edconffbusuario = nullptr;
    QLineEdit* edconffbsenha = nullptr;
    QLineEdit* edconffbpasta = nullptr;
    QWidget* grupoBanco = nullptr;
    QComboBox* cbprotocolo = nullptr;
    QLineEdit* edservidor = nullptr;
    QLineEdit* edporta = nullptr;
    QLineEdit* edbasedados = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QLineEdit* edusuario = nullptr;
    QLineEdit* edsenha = nullptr;
    QLabel* avisoSenha = nullptr;
    QLabel* avisoPasta = nullptr;
    QPushButton* btnTestarEmail = nullptr;
    QPushButton* btnTestarWeb = nullptr;
    QPushButton* btnTestarEnvio = nullptr;
};

} // namespace vardelo::ui
