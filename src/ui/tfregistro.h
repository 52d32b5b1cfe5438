#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace vardelo::ui {

class UserPrompts;

// "Registro": a window that shows a job's last run log and, when the run sent its archive, the
// FTP log, one tab each, read-only in a fixed-width font, with "Abrir pasta" for the job's
// target folder. It reads the files once, when it opens; it opens over the main window, wraps
// long lines, closes with "Fechar", Escape or its close box and goes away then.
class TFRegistro : public QWidget {
    Q_OBJECT

public:
    struct Arquivo {
        QString titulo;  // the tab's name
        QString caminho; // the file
    };

    TFRegistro(const QString& descricao, const QList<Arquivo>& arquivos, QString pasta,
               UserPrompts& prompts, QWidget* parent = nullptr);

    // The files shown, in the tabs' order.
    QStringList caminhos() const;
    const QString& pasta() const { return pasta_; }

    // The most of a file shown: its last part, when it is longer.
    static constexpr qint64 kLimite = 2 * 1024 * 1024;
    // The file's text (UTF-8, CR LF as line ends); its last kLimite bytes when longer.
    static QString leArquivo(const QString& caminho);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool posicionada_ = false;
    QString pasta_;
    UserPrompts& prompts_;
    QTabWidget* abas = nullptr;
    QPushButton* bAbrirPasta = nullptr;
    QPushButton* bFechar = nullptr;
    QStringList caminhos_;
};

} // namespace vardelo::ui
