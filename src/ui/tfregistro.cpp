/*
 * Loads a list of files into a tabbed, read-only text window. The constructor does the work: for
 * each file it makes a page, fills it through leArquivo and notes the path, so caminhos_ keeps the
 * order of the tabs. The first showEvent then places the window. Opening the folder and telling of
 * a failure both go through prompts_, held by reference, so that object must outlive the window.
 */
#include "ui/tfregistro.h"

#include "ui/user_prompts.h"
#include "ui/window_font.h"
#include "ui/window_placement.h"

#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTextOption>
#include <QVBoxLayout>

namespace vardelo::ui {

// A file that cannot be opened gives a sentence with the path and the reason as its text, so the
// tab shows the failure and the other tabs still load.
QString TFRegistro::leArquivo(const QString& caminho) {
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        return QStringLiteral("Não foi possível ler %1: %2").arg(caminho, arquivo.errorString());
    QString omitido;
    // With the 2 MiB limit, a 3 MiB file is read from offset 1 MiB. The cut goes by bytes, so the
    // first line shown may be incomplete.
    if (arquivo.size() > kLimite) {
        arquivo.seek(arquivo.size() - kLimite);
        omitido = QStringLiteral("(início do arquivo omitido)\n");
    }
    // The read is bounded too, so a log still growing after the size check cannot exceed the
    // limit.
    QByteArray bytes = arquivo.read(kLimite);
    bytes.replace("\r\n", "\n");
    // Bytes that are not UTF-8 show as the replacement character instead of hiding the rest.
    return omitido + QString::fromUtf8(bytes);
}

// The window deletes itself when closed, so it must be made with new, and a plain pointer to it
// dangles after that. The parameter pasta is moved from here; the body uses pasta_.
TFRegistro::TFRegistro(const QString& descricao, const QList<Arquivo>& arquivos, QString pasta,
                       UserPrompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window), pasta_(std::move(pasta)), prompts_(prompts) {
    setObjectName(QStringLiteral("FRegistro"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Registro: ") + descricao);
    setFont(fonteDaJanela());
    resize(760, 480);

    abas = new QTabWidget(this);
    abas->setObjectName(QStringLiteral("abas"));
    const QFont fixa = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const Arquivo& arquivo : arquivos) {
        auto* pagina = new QWidget(abas);
        auto* caminho = new QLabel(arquivo.caminho, pagina);
        caminho->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* texto = new QPlainTextEdit(pagina);
        texto->setObjectName(QStringLiteral("texto"));
        texto->setReadOnly(true);
        // Long lines (a tool's error, a server's answer) wrap, at a word where there is one.
        texto->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        texto->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        texto->setFont(fixa);
        texto->setPlainText(leArquivo(arquivo.caminho));
        texto->setAccessibleName(arquivo.titulo);
        auto* coluna = new QVBoxLayout(pagina);
        coluna->addWidget(caminho);
        coluna->addWidget(texto);
        abas->addTab(pagina, arquivo.titulo);
        caminhos_ << arquivo.caminho;
    }

    bAbrirPasta = new QPushButton(QStringLiteral("Abrir pasta"), this);
    bAbrirPasta->setObjectName(QStringLiteral("bAbrirPasta"));
    bAbrirPasta->setToolTip(pasta_);
    // Without a folder the button stays disabled, so its handler never runs with an empty path.
    bAbrirPasta->setEnabled(!pasta_.isEmpty());
    bFechar = new QPushButton(QStringLiteral("Fechar"), this);
    bFechar->setObjectName(QStringLiteral("bFechar"));
    connect(bAbrirPasta, &QPushButton::clicked, this, [this] {
        if (!prompts_.openFolder(pasta_))
            prompts_.message(UserPrompts::Icon::Error, QStringLiteral("Abrir pasta"),
                             QStringLiteral("Não foi possível abrir a pasta %1: nenhum "
                                            "gerenciador de arquivos foi encontrado.")
                                 .arg(pasta_));
    });
    connect(bFechar, &QPushButton::clicked, this, &QWidget::close);

    auto* botoes = new QHBoxLayout;
    botoes->addWidget(bAbrirPasta);
    botoes->addStretch();
    botoes->addWidget(bFechar);
    auto* corpo = new QVBoxLayout(this);
    corpo->addWidget(abas);
    corpo->addLayout(botoes);

    // Escape closes it, as it does a dialog.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut belongs to the whole window, so it also works while the text has the focus.
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
}

// A window can be shown more than once; only the first show places it, so a position the user
// chose later is kept.
void TFRegistro::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (posicionada_)
        return;
    posicionada_ = true;
    placeOverMainWindow(*this);
}

QStringList TFRegistro::caminhos() const {
    return caminhos_;
}

} // namespace vardelo::ui
