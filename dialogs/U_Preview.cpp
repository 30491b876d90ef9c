/*
 * Previews a report in a modal window and prints it on the same printer object. Execute stores the
 * painting function and opens the window; the first focus on the page-number field then asks the
 * viewer for its pages, and the viewer calls the stored function back through paintRequested.
 * Navigation from buttons and typed numbers goes through irParaPagina, which keeps the page in
 * range and refreshes the field and the status. The field is the keyboard centre: an event filter
 * on it turns keys into scrolling and page changes, so the other controls avoid or return the
 * focus.
 */
#include "dialogs/U_Preview.h"

#include "dialogs/NumEdit.h"
#include "platform/Printers.h"

#include <QAction>
#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace
{
// The zoom list: these named fits first, then the percentages.
const char* const zoomsNomeados[] = { QT_TRANSLATE_NOOP("TF_Preview", "Largura da Página"),
    QT_TRANSLATE_NOOP("TF_Preview", "Página Inteira"), QT_TRANSLATE_NOOP("TF_Preview", "Tamanho Normal") };
// These follow the three named zooms in the list, so they take indexes 3 to 8. Each must be a
// number with one trailing character, which AdrockComboBox1Change cuts off before converting.
const QStringList percentuais = { QStringLiteral("10%"), QStringLiteral("25%"), QStringLiteral("50%"),
    QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%") };
// Single scroll-bar steps moved by Page Up or Page Down while the page stays the same.
constexpr int passosPorPagina = 10;
} // namespace

TF_Preview::TF_Preview(QWidget* parent)
    : Traduzivel(parent, Qt::Window)
{
    // The printer is chosen before the viewer is built on it, so the pages are laid out for that
    // printer. With an empty name QPrinter keeps its own default.
    const QString atual = platform::Printers::current();
    if (!atual.isEmpty())
        impressora_.setPrinterName(atual);

    auto* barra = new QToolBar(this);
    B_Sair = botao(QStringLiteral("B_Sair"));
    B_Imprime = botao(QStringLiteral("B_Imprime"));
    SpeedButton3 = botao(QStringLiteral("SpeedButton3"), QStringLiteral("|<"));
    SpeedButton4 = botao(QStringLiteral("SpeedButton4"), QStringLiteral("<"));
    SpeedButton5 = botao(QStringLiteral("SpeedButton5"), QStringLiteral(">"));
    SpeedButton6 = botao(QStringLiteral("SpeedButton6"), QStringLiteral(">|"));
    NumEdit1 = new TNumEdit(this);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setAlignment(TNumEdit::taCenter);
    NumEdit1->setDecimals(0);
    NumEdit1->setShowSeparator(true);
    NumEdit1->setValue(1);
    NumEdit1->setFixedWidth(70);
    AdrockComboBox1 = new QComboBox(this);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    // Three blank entries hold the places of the named zooms until retranslateUi fills them. The
    // list is filled before its signal is connected, so the index going from -1 to 0 does not
    // start a zoom change here.
    AdrockComboBox1->addItems(QStringList(std::size(zoomsNomeados), QString()) + percentuais);
    for (QWidget* w : { static_cast<QWidget*>(B_Sair), static_cast<QWidget*>(B_Imprime) })
        barra->addWidget(w);
    barra->addSeparator();
    for (QToolButton* b : { SpeedButton3, SpeedButton4 })
        barra->addWidget(b);
    lblPaginacao_ = new QLabel(this);
    barra->addWidget(lblPaginacao_);
    barra->addWidget(NumEdit1);
    for (QToolButton* b : { SpeedButton5, SpeedButton6 })
        barra->addWidget(b);
    barra->addSeparator();
    lblZoom_ = new QLabel(this);
    barra->addWidget(lblZoom_);
    barra->addWidget(AdrockComboBox1);

    ppViewer1 = new QPrintPreviewWidget(&impressora_, this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setFocusPolicy(Qt::NoFocus);
    if (QGraphicsView* v = vista())
        v->setFocusPolicy(Qt::NoFocus); // the page-number field is the first control to take the focus
    L_Status = new QLabel(QStringLiteral("..."), this);
    L_Status->setObjectName(QStringLiteral("L_Status"));

    auto* janela = new QVBoxLayout(this);
    janela->setContentsMargins(0, 0, 0, 0);
    janela->addWidget(barra);
    janela->addWidget(ppViewer1, 1);
    janela->addWidget(L_Status);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char* nome, const QKeySequence& atalho) {
        QAction* acao = PopupMenu1->addAction(QString());
        acao->setObjectName(QString::fromLatin1(nome));
        acao->setShortcut(atalho);
        // The action is added to the window as well as the menu, so its shortcut works while the
        // menu is closed.
        addAction(acao);
        return acao;
    };
    Imprime1 = item("Imprime1", QKeySequence(Qt::CTRL | Qt::Key_P));
    Irparapgina1 = item("Irparapgina1", QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = item("Zoom1", QKeySequence(Qt::CTRL | Qt::Key_Z));
    Sair1 = item("Sair1", QKeySequence(Qt::Key_Escape));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });

    connect(B_Sair, &QToolButton::clicked, this, &QDialog::close);
    connect(Sair1, &QAction::triggered, this, &QDialog::close);
    connect(B_Imprime, &QToolButton::clicked, this, &TF_Preview::B_ImprimeClick);
    connect(Imprime1, &QAction::triggered, this, &TF_Preview::B_ImprimeClick);
    connect(Irparapgina1, &QAction::triggered, NumEdit1, [this] { NumEdit1->setFocus(); });
    connect(Zoom1, &QAction::triggered, AdrockComboBox1, [this] { AdrockComboBox1->setFocus(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { irParaPagina(1); });
    connect(
        SpeedButton4, &QToolButton::clicked, this, [this] { irParaPagina(ppViewer1->currentPage() - 1); });
    connect(
        SpeedButton5, &QToolButton::clicked, this, [this] { irParaPagina(ppViewer1->currentPage() + 1); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { irParaPagina(ppViewer1->pageCount()); });
    connect(AdrockComboBox1, &QComboBox::currentIndexChanged, this, &TF_Preview::AdrockComboBox1Change);
    connect(ppViewer1, &QPrintPreviewWidget::previewChanged, this, &TF_Preview::ppViewer1PageChange);
    // The viewer can ask for pages before Execute has stored a report; calling an empty
    // std::function would throw.
    connect(ppViewer1, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) {
        if (relatorio_)
            relatorio_(p);
    });
    NumEdit1->installEventFilter(this);
    retranslateUi();
}

void TF_Preview::retranslateUi()
{
    setWindowTitle(tr("Visualização"));
    B_Sair->setText(tr("&Sair"));
    B_Sair->setToolTip(tr("Fechar a janela"));
    B_Imprime->setText(tr("&Imprime"));
    B_Imprime->setToolTip(tr("Imprimir o relatório"));
    SpeedButton3->setToolTip(tr("Primeira página"));
    SpeedButton4->setToolTip(tr("Página anterior"));
    SpeedButton5->setToolTip(tr("Próxima página"));
    SpeedButton6->setToolTip(tr("Última página"));
    NumEdit1->setToolTip(tr("Ir para a página ..."));
    AdrockComboBox1->setToolTip(tr("Zoom"));
    // Only the texts of entries 0 to 2 are replaced, so a language change keeps the selected zoom.
    for (int i = 0; i < int(std::size(zoomsNomeados)); ++i)
        AdrockComboBox1->setItemText(i, tr(zoomsNomeados[i]));
    lblPaginacao_->setText(tr("Paginação"));
    lblZoom_->setText(tr("Zoom"));
    Imprime1->setText(tr("Imprime"));
    Irparapgina1->setText(tr("Ir para página ..."));
    Zoom1->setText(tr("Zoom"));
    Sair1->setText(tr("Sair"));
    // Before there are pages the status keeps its "..." instead of showing a count of zero.
    if (ppViewer1->pageCount() > 0)
        mostraStatus();
}

// A button that took the focus on a click would make the page field lose it, and that alone jumps
// to the number typed there. The buttons without a symbol get their text in retranslateUi.
QToolButton* TF_Preview::botao(const QString& nome, const QString& simbolo)
{
    auto* b = new QToolButton(this);
    b->setObjectName(nome);
    b->setText(simbolo);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void TF_Preview::Execute(Relatorio relatorio)
{
    // The report is stored before exec(), since the pages are requested while the window is open.
    relatorio_ = std::move(relatorio);
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
}

void TF_Preview::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Cleared before the focus is given below, so that each opening generates the pages anew on
    // the field's first focus.
    Executed = false;
    AdrockComboBox1->setCurrentIndex(0);
    // Called directly because setCurrentIndex emits nothing when the index is already 0, as on the
    // first opening.
    AdrockComboBox1Change();
    NumEdit1->setFocus();
}

// Generates the pages once per opening. The field regains the focus after each zoom change, and
// without the flag the whole report would be painted again each time.
void TF_Preview::NumEdit1Enter()
{
    if (Executed)
        return;
    ppViewer1->updatePreview();
    Executed = true;
}

void TF_Preview::ppViewer1PageChange()
{
    NumEdit1->setValue(ppViewer1->currentPage());
    mostraStatus();
}

void TF_Preview::mostraStatus()
{
    L_Status->setText(tr("Página %1 de %2").arg(ppViewer1->currentPage()).arg(ppViewer1->pageCount()));
}

void TF_Preview::irParaPagina(int pagina)
{
    // With no pages the clamp would get a lower bound of 1 above an upper bound of 0, which
    // std::clamp does not allow.
    const int ultima = ppViewer1->pageCount();
    if (ultima < 1)
        return;
    // Callers may pass numbers outside the range: with 5 pages, 0 goes to page 1 and 99 to page 5.
    // The refresh that follows also corrects the typed number when the page did not change.
    ppViewer1->setCurrentPage(std::clamp(pagina, 1, ultima));
    ppViewer1PageChange();
}

void TF_Preview::AdrockComboBox1Change()
{
    const int item = AdrockComboBox1->currentIndex();
    if (item == 0) {
        ppViewer1->fitToWidth();
    } else if (item == 1) {
        ppViewer1->fitInView();
    } else if (item >= 2) {
        // Entry 2 has a translated name rather than a number, so its factor is fixed at 1.0. For
        // the others the text gives it: entry 4, "25%", becomes "25" and then 0.25.
        QString percentual = AdrockComboBox1->currentText();
        percentual.chop(1);
        ppViewer1->setZoomMode(QPrintPreviewWidget::CustomZoom);
        ppViewer1->setZoomFactor(item == 2 ? 1.0 : percentual.toDouble() / 100.0);
    }
    NumEdit1->setFocus();
}

void TF_Preview::B_ImprimeClick()
{
    ppViewer1->print();
}

// The view is an inner child of Qt's preview widget, reached by searching for its type. The result
// may be null, and the callers check for that.
QGraphicsView* TF_Preview::vista() const
{
    return ppViewer1->findChild<QGraphicsView*>();
}

// The rectangle is relative to the current scroll position: a negative top means that the start of
// the page lies above the visible area. An unknown page or a missing scene gives a null rectangle.
QRect TF_Preview::paginaNaVista(int pagina) const
{
    QGraphicsView* v = vista();
    if (!v || !v->scene())
        return {};
    // The pages are the scene's top-level items, laid out from top to bottom.
    QList<QGraphicsItem*> paginas;
    for (QGraphicsItem* item : v->scene()->items())
        if (!item->parentItem())
            paginas << item;
    // The scene's item order does not have to follow the page order, so the vertical position
    // decides: page 2 is the second item from the top, at index 1.
    std::sort(paginas.begin(), paginas.end(), [](QGraphicsItem* a, QGraphicsItem* b) {
        return a->sceneBoundingRect().top() < b->sceneBoundingRect().top();
    });
    if (pagina < 1 || pagina > paginas.size())
        return {};
    return v->mapFromScene(paginas.at(pagina - 1)->sceneBoundingRect()).boundingRect();
}

void TF_Preview::rola(int passos)
{
    // A negative count scrolls up; the scroll bar itself stops at its limits.
    if (QGraphicsView* v = vista())
        v->verticalScrollBar()->setValue(
            v->verticalScrollBar()->value() + passos * v->verticalScrollBar()->singleStep());
}

// Shows the page with its top (or its bottom) at the edge of the view.
void TF_Preview::mostraBorda(int pagina, bool fundo)
{
    QGraphicsView* v = vista();
    const QRect r = paginaNaVista(pagina);
    if (!v || r.isNull())
        return;
    QScrollBar* barra = v->verticalScrollBar();
    // The distance is added to the present scroll value. In a view 600 high, a page bottom at 900
    // scrolls down by 300, and a page top at -200 scrolls up by 200.
    barra->setValue(barra->value() + (fundo ? r.bottom() - v->viewport()->height() : r.top()));
}

// Returns true for the keys handled here, which then never reach the field; digits and other keys
// return false and are edited as usual.
bool TF_Preview::NumEdit1KeyDown(int tecla, bool ctrl)
{
    // Read once before any move, so that pagina - 1 and pagina + 1 below still name the intended
    // page after irParaPagina has changed the current one.
    const int pagina = ppViewer1->currentPage();
    QGraphicsView* v = vista();
    switch (tecla) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        irParaPagina(qRound(NumEdit1->Value()));
        return true;
    case Qt::Key_PageUp:
        // Scrolls while part of the page is hidden above, or when there is no earlier page.
        // Otherwise it goes to the previous page and shows its bottom, so reading continues
        // backwards without a gap; the edge is set last because changing page moves the view.
        if (paginaNaVista(pagina).top() < 0 || pagina <= 1)
            rola(-passosPorPagina);
        else {
            irParaPagina(pagina - 1);
            mostraBorda(pagina - 1, true);
        }
        return true;
    case Qt::Key_PageDown:
        // The mirror case: in a view 600 high, a page bottom at 1000 scrolls on, while one at 580
        // moves to the top of the next page.
        if ((v && paginaNaVista(pagina).bottom() > v->viewport()->height())
            || pagina >= ppViewer1->pageCount())
            rola(passosPorPagina);
        else {
            irParaPagina(pagina + 1);
            mostraBorda(pagina + 1, false);
        }
        return true;
    case Qt::Key_End:
        ctrl ? irParaPagina(ppViewer1->pageCount()) : mostraBorda(pagina, true);
        return true;
    case Qt::Key_Home:
        ctrl ? irParaPagina(1) : mostraBorda(pagina, false);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        rola(tecla == Qt::Key_Up ? -1 : 1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (v)
            v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->value()
                + (tecla == Qt::Key_Left ? -1 : 1) * v->horizontalScrollBar()->singleStep());
        return true;
    default:
        return false;
    }
}

bool TF_Preview::eventFilter(QObject* objeto, QEvent* evento)
{
    if (objeto == NumEdit1) {
        // Leaving the field applies the typed number, but not once the window is hidden, when the
        // focus is lost because of closing.
        if (evento->type() == QEvent::FocusIn)
            NumEdit1Enter();
        else if (evento->type() == QEvent::FocusOut && isVisible())
            irParaPagina(qRound(NumEdit1->Value())); // NumEdit1Exit
        else if (evento->type() == QEvent::KeyPress) {
            auto* tecla = static_cast<QKeyEvent*>(evento);
            return NumEdit1KeyDown(tecla->key(), tecla->modifiers() & Qt::ControlModifier);
        }
    }
    return QDialog::eventFilter(objeto, evento);
}
