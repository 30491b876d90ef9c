/*
 * Turns an exception into something the user can read. Translate() takes its text and chooses:
 * text with CTB_ONLINE leads to the list of inconsistencies, and any other is put into words by a
 * database function and shown in this dialog. Both ways open their window on the main thread, or
 * hand the text to the message service when there are no windows. The technical text is kept
 * beside the shown one, so that both can be copied to the clipboard.
 */
#include "dialogs/U_Erro.h"

#include "dialogs/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/ExceptionText.h"
#include "platform/MainThread.h"
#include "platform/UiService.h"
#include "platform/WidgetUiService.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

TF_Erro* F_Erro = nullptr;

namespace
{
// Also used for SELECTs that are run for the effect of the function they call; no result is read.
void executa(const QString& sql)
{
    platform::db::Query q;
    q.setSql(sql);
    q.execSql();
}

// Without a window service (a station running as a service, a test) the text goes to the installed
// message service, which logs it, instead of a modal window nobody would close.
bool temJanelas()
{
    // The type of the installed service tells whether windows can be shown.
    return dynamic_cast<platform::WidgetUiService*>(&platform::UiService::instance()) != nullptr;
}
} // namespace

TF_Erro::TF_Erro(QWidget* parent)
    : Traduzivel(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setFixedSize(479, 208);
    setAutoFillBackground(true);
    QPalette fundo = palette();
    fundo.setColor(QPalette::Window, Qt::white);
    setPalette(fundo);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The window has no frame of its own, so this label draws the border. It covers the whole
    // dialog and is created first to lie beneath the other controls.
    Image1->setGeometry(rect());
    Image1->setFrameShape(QFrame::Box);
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(164, 14, 53, 57);
    Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(159, 71, 305, 90);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    QPalette marinho = Memo1->palette();
    marinho.setColor(QPalette::Text, QColor(0, 0, 128));
    Memo1->setPalette(marinho);

    SpeedButton1 = new QPushButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(270, 169, 100, 25);
    SpeedButton1->setFlat(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    QFont negrito = SpeedButton1->font();
    negrito.setBold(true);
    SpeedButton1->setFont(negrito);
    SpeedButton1->setStyleSheet(QStringLiteral("color: navy"));
    connect(SpeedButton1, &QPushButton::clicked, this, &TF_Erro::SpeedButton1Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The actions and the button start without text; retranslateUi() at the end of the constructor
    // fills it in, so it needs them all to exist by then.
    Copiarinformaestcnicas1 = PopupMenu1->addAction(QString());
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    connect(Copiarinformaestcnicas1, &QAction::triggered, this, &TF_Erro::Copiarinformaestcnicas1Click);
    Fechar1 = PopupMenu1->addAction(QString());
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    Fechar1->setShortcut(Qt::Key_Return);
    // Added to the dialog too, so that Return closes it without the menu being open.
    addAction(Fechar1);
    connect(Fechar1, &QAction::triggered, this, &TF_Erro::SpeedButton1Click);
    // Replaces the text field's standard menu with PopupMenu1.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& p) { PopupMenu1->popup(Memo1->mapToGlobal(p)); });
    retranslateUi();
}

// The dialog is built at load, before the session's language is known.
void TF_Erro::retranslateUi()
{
    setWindowTitle(tr("Mensagem"));
    SpeedButton1->setText(tr("&OK"));
    Copiarinformaestcnicas1->setText(tr("Copiar informações técnicas"));
    Fechar1->setText(tr("Fechar"));
}

void TF_Erro::Translate(QObject*, std::exception_ptr erro)
{
    const QString texto = platform::exceptionText(erro);
    // This way returns before the stored technical text and Memo1 are touched, so they keep the
    // previous error.
    if (texto.contains(QStringLiteral("CTB_ONLINE"))) {
        listaInconsistencias();
        return;
    }
    sMensagemTecnica = texto;
    Memo1->setPlainText(mensagemUsuario(texto));
    mostra();
}

QString TF_Erro::mensagemUsuario(const QString& mensagemTecnica)
{
    platform::db::Query q;
    q.setSql(QStringLiteral("select mensagem_erro(:1) mensagem"));
    // The message is bound as a parameter, so quotes inside it cannot break the statement.
    q.paramByName(QStringLiteral("1")).setAsString(mensagemTecnica);
    q.open();
    return q.fieldByName(QStringLiteral("mensagem")).asString();
}

void TF_Erro::listaInconsistencias()
{
    // Runs before the window reads the inconsistencies; if it throws, neither the list nor the
    // clean-up below is reached.
    executa(QStringLiteral("select grava_inconsistencia()"));
    std::exception_ptr falha;
    try {
        platform::MainThread::synchronize([] {
            // The window is built inside the call because Qt widgets must be created and used on
            // the main thread.
            TF_ProcessarContabilizacaoInconsistencia janela;
            // With nothing to list no window opens, but the clean-up after the call still runs.
            if (!janela.reabreInconsistencias())
                return;
            if (temJanelas())
                janela.exec();
            else
                platform::UiService::instance().showMessage(
                    janela.textoInconsistencias(), janela.windowTitle(), platform::MsgIcon::Warning);
        });
    } catch (...) {
        // The failure is held back so that the two clean-up statements run first; it is thrown
        // again after them. Without this, a failed window would leave the recorded rows behind.
        falha = std::current_exception();
    }
    executa(QStringLiteral("select zera_inconsistencia()"));
    executa(QStringLiteral("delete from kavro_fis.inconsistencia_contabilizacao"));
    if (falha)
        std::rethrow_exception(falha);
}

void TF_Erro::mostra()
{
    if (!temJanelas()) {
        platform::UiService::instance().showMessage(
            Memo1->toPlainText(), windowTitle(), platform::MsgIcon::Error);
        return;
    }
    // The dialog is modal, so Translate() is meant to go on only after the user has closed it.
    platform::MainThread::synchronize([this] { exec(); });
}

void TF_Erro::SpeedButton1Click()
{
    // Reached from the button as well as from the menu action and its Return key.
    done(QDialog::Accepted);
}

QString TF_Erro::informacoesTecnicas() const
{
    const QStringList linhas = { QStringLiteral("****** Mensagem Exibida ******"), Memo1->toPlainText(),
        QString(), QStringLiteral("****** Mensagem Técnica ******"), sMensagemTecnica };
    // Every line, also those inside the two messages, ends with CR LF.
    QString texto = linhas.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // Existing CR LF pairs are first reduced to LF. Otherwise the last step would turn "\r\n" into
    // "\r\r\n".
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return texto.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void TF_Erro::Copiarinformaestcnicas1Click()
{
    QGuiApplication::clipboard()->setText(informacoesTecnicas());
}
