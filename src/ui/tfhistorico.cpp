/*
 * Builds a read-only table window from history rows that the caller has already turned into text.
 * The constructor copies the texts into table items, so the caller's rows need not outlive it. The
 * first show then places the window over the main one, and closing deletes it.
 */
#include "ui/tfhistorico.h"

#include "ui/window_font.h"
#include "ui/window_placement.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vardelo::ui {

namespace {

// The order must match the cell array in the constructor; "Arquivo" shows the archive's size.
const QStringList kColunas = {
    QStringLiteral("Início"), QStringLiteral("Duração"),     QStringLiteral("Resultado"),
    QStringLiteral("Motivo"), QStringLiteral("Arquivo"),     QStringLiteral("Enviado para"),
    QStringLiteral("Origem"), QStringLiteral("Conferência"),
};
// Zero-based place of "Motivo" in the list above; it must follow if the columns are reordered.
constexpr int kColunaMotivo = 3;

} // namespace

TFHistorico::TFHistorico(const QString& descricao,
                         const std::vector<core::LinhaDoHistorico>& linhas, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FHistorico"));
    // The window must be created with new, and a pointer to it is not valid after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Histórico: ") + descricao);
    setFont(fonteDaJanela());

    tabela = new QTableWidget(static_cast<int>(linhas.size()), kColunas.size(), this);
    tabela->setObjectName(QStringLiteral("tabela"));
    tabela->setAccessibleName(QStringLiteral("Histórico"));
    tabela->setHorizontalHeaderLabels(kColunas);
    tabela->verticalHeader()->hide();
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    tabela->setTabKeyNavigation(false);
    tabela->setWordWrap(true);
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        const core::LinhaDoHistorico& linha = linhas[i];
        // One pointer per entry of kColunas, in the same order. The loop below runs to
        // kColunas.size(), so a title added without a cell here would read past the array.
        const std::string* celulas[] = {&linha.inicio, &linha.duracao,    &linha.resultado,
                                        &linha.motivo, &linha.tamanho,    &linha.destino,
                                        &linha.origem, &linha.conferencia};
        for (int coluna = 0; coluna < kColunas.size(); ++coluna) {
            auto* item = new QTableWidgetItem(QString::fromStdString(*celulas[coluna]));
            item->setToolTip(item->text());
            tabela->setItem(static_cast<int>(i), coluna, item);
        }
    }
    // Every column as wide as its texts; a long reason wraps in what is left and its row grows.
    QHeaderView* cabecalho = tabela->horizontalHeader();
    cabecalho->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call without an index, which sets the mode of all columns and would undo
    // this one.
    cabecalho->setSectionResizeMode(kColunaMotivo, QHeaderView::Stretch);
    tabela->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (!linhas.empty())
        tabela->setCurrentCell(0, 0);

    bFechar = new QPushButton(QStringLiteral("Fechar"), this);
    bFechar->setObjectName(QStringLiteral("bFechar"));
    connect(bFechar, &QPushButton::clicked, this, &QWidget::close);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(bFechar);
    auto* corpo = new QVBoxLayout(this);
    corpo->addWidget(tabela);
    corpo->addLayout(botoes);

    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape works whichever child has the focus; a plain QWidget, unlike a QDialog, does not
    // close on it.
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);

    // Room for the fixed columns and a reason of some words, at any font size.
    const int largura = fontMetrics().averageCharWidth() * 150;
    // With an average character 7 pixels wide, the width is 1050 pixels.
    resize(largura, fontMetrics().height() * 24);
}

void TFHistorico::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events can come again, as after minimising; later ones leave the window where the user
    // moved it.
    if (posicionada_)
        return;
    posicionada_ = true;
    placeOverMainWindow(*this);
}

} // namespace vardelo::ui
