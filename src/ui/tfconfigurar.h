#pragma once

#include "settings/settings_file.h"
#include "ui/enter_tab_dialog.h"

#include <filesystem>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vardelo::platform {
class SecretBox;
}

namespace vardelo::ui {

class UserPrompts;

// The settings window "Configurações": shows the settings file as it is when
// the window is built and writes every key back on "Gravar". exec() gives
// Gravado after a save and Cancelado from "Sair" or the close box, which
// write nothing. The database group is kept out of view and disabled; it is
// filled from the file and written back unchanged.
class TFconfigurar : public EnterTabDialog {
    Q_OBJECT

public:
    enum Resultado { Gravado = 1, Cancelado = 2 };

    TFconfigurar(std::filesystem::path iniFile, const platform::SecretBox& secrets,
                 UserPrompts& prompts, QWidget* parent = nullptr);
    ~TFconfigurar() override;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void montaJanela();
    QLineEdit* campoDePasta(const char* objeto, int top, const QString& titulo);
    void lerini();
    settings::SettingsFileValues valoresDaJanela() const;
    void BitBtn1Click();
    void BitBtn2Click();
    void mostraAvisoSenhas();
    // "Testar": one notice of each kind, to the [AVISOS] settings as saved.
    void testaAviso(bool email);

    std::filesystem::path iniFile_;
    const platform::SecretBox& secrets_;
    UserPrompts& prompts_;
    bool senhaIlegivel_ = false;
    bool ftpSenhaIlegivel_ = false;

    QLineEdit* edgbak = nullptr;
    QLineEdit* edmysqldump = nullptr;
    QCheckBox* chftp = nullptr;
    QLineEdit* edftpservidor = nullptr;
    QLineEdit* edftpporta = nullptr;
    QLineEdit* edftpusuario = nullptr;
    QLineEdit* edftpsenha = nullptr;
    QLineEdit* edftppasta = nullptr;
    QLineEdit* edtLimparApos = nullptr;
    QComboBox* cbCompressao = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QComboBox* cbprotocolo = nullptr;
    QLineEdit* edservidor = nullptr;
    QLineEdit* edporta = nullptr;
    QLineEdit* edbasedados = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QLineEdit* edusuario = nullptr;
    QLineEdit* edsenha = nullptr;
    QLabel* avisoSenha = nullptr;
    QPushButton* btnTestarEmail = nullptr;
    QPushButton* btnTestarWeb = nullptr;
};

} // namespace vardelo::ui
