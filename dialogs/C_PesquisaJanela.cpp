/*
 * Builds the window shared by the searches and turns its input into calls that derived windows
 * override. F3, the search button and Enter in the word edit lead to B_LocalizaClick, a title
 * click to tituloClicado and a double click to duploClique. A derived window loads modelo itself,
 * calling nomesEstaveis on the result beforehand and mostraLinhas afterwards. Once the window is
 * accepted, linhaAtual gives the current row.
 */
#include "dialogs/C_PesquisaJanela.h"

#include "dialogs/TModeloPesquisa.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

TF_PesquisaJanela::TF_PesquisaJanela(const QString& textoBusca, bool enterNaGradeOk, QWidget* parent)
    : QDialog(parent)
    , enterNaGradeOk_(enterNaGradeOk)
{
    setWindowTitle(QStringLiteral("Pesquisa"));
    auto* barra = new QToolBar(this);
    B_OK = new QToolButton(this);
    B_OK->setText(QStringLiteral("&OK"));
    B_Cancela = new QToolButton(this);
    B_Cancela->setText(QStringLiteral("&Cancela"));
    barra->addWidget(B_OK);
    barra->addWidget(B_Cancela);

    PanelPesquisa = new QWidget(this);
    Word_Search = new QLineEdit(PanelPesquisa);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    // Under this policy the edit emits customContextMenuRequested, which menuDaPalavra needs,
    // instead of opening its standard menu.
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    B_Localiza = new QPushButton(textoBusca, PanelPesquisa);
    B_Localiza->setAutoDefault(false); // Enter belongs to the word edit and the grid
    painelLayout = new QGridLayout(PanelPesquisa);
    painelLayout->setContentsMargins(0, 0, 0, 0);
    // Columns 0 and 1 of this row stay free for the controls a derived window puts before the
    // word.
    painelLayout->addWidget(Word_Search, 0, 2);
    painelLayout->addWidget(B_Localiza, 0, 3);

    modelo = new TModeloPesquisa(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(modelo);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter sees a key before the table does, so Enter can accept the window while the grid
    // has the focus.
    DBGrid1->installEventFilter(this);

    janelaLayout = new QVBoxLayout(this);
    janelaLayout->addWidget(barra);
    janelaLayout->addWidget(PanelPesquisa);
    janelaLayout->addWidget(DBGrid1, 1);

    A_Localiza = new QAction(textoBusca, this);
    A_Localiza->setShortcut(Qt::Key_F3);
    // F3 works with the focus on any child of the window.
    A_Localiza->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    auto* aOk = new QAction(QStringLiteral("OK"), this);
    auto* aCancela = new QAction(QStringLiteral("Cancela"), this);
    addActions({ A_Localiza, aOk, aCancela }); // Esc is the dialog's own reject
    setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(A_Localiza, &QAction::triggered, this, [this] { B_LocalizaClick(); });
    connect(aOk, &QAction::triggered, this, &TF_PesquisaJanela::B_OKClick);
    connect(aCancela, &QAction::triggered, this, &QDialog::reject);
    connect(B_OK, &QToolButton::clicked, this, &TF_PesquisaJanela::B_OKClick);
    connect(B_Cancela, &QToolButton::clicked, this, &QDialog::reject);
    connect(B_Localiza, &QPushButton::clicked, this, [this] { B_LocalizaClick(); });
    connect(Word_Search, &QLineEdit::customContextMenuRequested, this, &TF_PesquisaJanela::menuDaPalavra);
    connect(Word_Search, &QLineEdit::returnPressed, this, [this] {
        B_LocalizaClick();
        // The search may have found a single row and accepted the window; the focus moves to the
        // rows only if it is still open.
        if (isVisible())
            DBGrid1->setFocus();
    });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { duploClique(); });
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this](int coluna) { tituloClicado(coluna); });
}

void TF_PesquisaJanela::B_OKClick()
{
    accept();
}

bool TF_PesquisaJanela::eventFilter(QObject* objeto, QEvent* evento)
{
    if (enterNaGradeOk_ && objeto == DBGrid1 && evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        // Return is the main key and Enter the one on the keypad. Returning true keeps the key
        // from the table.
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            B_OKClick();
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

void TF_PesquisaJanela::menuDaPalavra(const QPoint& ponto)
{
    // The caller owns the menu Qt creates here. exec() blocks until it closes, so the menu and the
    // action parented to it outlive their use.
    std::unique_ptr<QMenu> menu(Word_Search->createStandardContextMenu());
    auto* localiza = new QAction(QStringLiteral("Localizar"), menu.get());
    // Emitting returnPressed sends the entry down the same path as Enter, the focus change
    // included.
    connect(localiza, &QAction::triggered, Word_Search, &QLineEdit::returnPressed);
    menu->insertAction(menu->actions().value(0), localiza);
    // The new action now sits at 0, so 1 is the first standard entry and the separator goes
    // between them.
    menu->insertSeparator(menu->actions().value(1));
    menu->exec(Word_Search->mapToGlobal(ponto));
}

void TF_PesquisaJanela::mostraPesquisa(bool mostra)
{
    PanelPesquisa->setVisible(mostra);
    // Disabling the action stops F3 while the panel is hidden; hiding it takes it out of the
    // context menu.
    A_Localiza->setEnabled(mostra);
    A_Localiza->setVisible(mostra);
}

// Keeps the columns of the first opening while their number stays the same, so names held in a
// field list remain valid after a reopening. Four columns followed by four keep the old names;
// five replace them. A different SELECT with the same number would inherit them too, hence the
// call to esqueceNomes before a new one is opened.
void TF_PesquisaJanela::nomesEstaveis(platform::db::ResultSet& resultado)
{
    if (colunas_.size() != resultado.columns.size())
        colunas_ = resultado.columns;
    else
        resultado.columns = colunas_;
}

void TF_PesquisaJanela::mostraLinhas()
{
    // Makes the first row current so that OK straight after a search returns it. An empty result
    // leaves no row to choose.
    if (modelo->rowCount() > 0)
        DBGrid1->setCurrentIndex(modelo->index(0, 0));
}

void TF_PesquisaJanela::focaPalavraOuGrade()
{
    // isVisibleTo tells whether the panel shows whenever this window does, whatever the window's
    // own state at this moment.
    if (PanelPesquisa->isVisibleTo(this)) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

QVariantList TF_PesquisaJanela::linhaAtual() const
{
    const QModelIndex atual = DBGrid1->currentIndex();
    if (!atual.isValid())
        return {};
    // Copies the whole row, hidden columns included, so field positions follow the SELECT and not
    // what the grid shows. The grid's row number is used directly as the index in the result.
    return QVariantList(
        modelo->resultado().rows.at(atual.row()).begin(), modelo->resultado().rows.at(atual.row()).end());
}
