/*
 * Shows one message to the operator, choosing the way by the installed UI service and the calling
 * thread. ExibeMensagemPadrao trims the text, then hands it to a service without widgets or builds
 * a window through novaJanela, run modally on the main thread and queued to it from elsewhere. The
 * window has three buttons, each ending it with its own platform::MsgResult, of which novaJanela
 * leaves only Ok visible.
 */
#include "dialogs/U_MensagemPadrao.h"

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/SoundService.h"
#include "platform/Text.h"
#include "platform/UiService.h"
#include "platform/WidgetUiService.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

TF_MensagemPadrao::TF_MensagemPadrao(QWidget* parent)
    : Traduzivel(
        parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("F_MensagemPadrao"));
    setFixedSize(710, 295);

    pnlMsg = new QFrame(this);
    pnlMsg->setObjectName(QStringLiteral("pnlMsg"));
    pnlMsg->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlMsg->setLineWidth(3);

    lblMsg = new QLabel(pnlMsg);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setMinimumSize(682, 242);
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    lblMsg->setAttribute(Qt::WA_TranslucentBackground);
    QFont fonte(QStringLiteral("Verdana"));
    fonte.setPixelSize(19);
    fonte.setBold(true);
    lblMsg->setFont(fonte);
    QPalette paleta = lblMsg->palette();
    paleta.setColor(QPalette::WindowText, Qt::red);
    lblMsg->setPalette(paleta);

    btnOk = new QPushButton(pnlMsg);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnSim = new QPushButton(pnlMsg);
    btnSim->setObjectName(QStringLiteral("btnSim"));
    btnNao = new QPushButton(pnlMsg);
    btnNao->setObjectName(QStringLiteral("btnNao"));
    connect(btnOk, &QPushButton::clicked, this, [this] { done(int(platform::MsgResult::Ok)); });
    connect(btnSim, &QPushButton::clicked, this, [this] { done(int(platform::MsgResult::Yes)); });
    connect(btnNao, &QPushButton::clicked, this, [this] { done(int(platform::MsgResult::No)); });

    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btnSim);
    botoes->addWidget(btnNao);
    botoes->addWidget(btnOk);
    botoes->addStretch();
    auto* painel = new QVBoxLayout(pnlMsg);
    painel->addWidget(lblMsg, 1, Qt::AlignCenter);
    painel->addLayout(botoes);
    auto* janela = new QVBoxLayout(this);
    janela->setContentsMargins(0, 0, 0, 0);
    janela->addWidget(pnlMsg);
    // The captions are set only there, so the three buttons must already exist. A virtual call
    // made in a constructor reaches this class's own version, not a later override.
    retranslateUi();
}

void TF_MensagemPadrao::retranslateUi()
{
    setWindowTitle(tr("Mensagem"));
    btnOk->setText(tr("Ok"));
    btnSim->setText(tr("&Sim"));
    btnNao->setText(tr("&Não"));
}

void TF_MensagemPadrao::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The flag is read when the window is shown, so it has to be set between construction and
    // opening, as novaJanela does.
    if (DisparaSomErro)
        platform::SoundService::instance().playError();
    QCoreApplication::processEvents();
}

namespace
{

// The window has no parent, so the caller owns it. The point size set here replaces the
// constructor's 19 pixels while family and weight stay: tamanhoFonte 14 gives bold 14-point
// Verdana.
TF_MensagemPadrao* novaJanela(const QString& texto, int tamanhoFonte, bool disparaSomErro)
{
    auto* janela = new TF_MensagemPadrao;
    QFont fonte = janela->lblMsg->font();
    fonte.setPointSize(tamanhoFonte);
    janela->lblMsg->setFont(fonte);
    janela->lblMsg->setText(texto);
    janela->DisparaSomErro = disparaSomErro;
    janela->btnSim->hide();
    janela->btnNao->hide();
    janela->btnOk->show();
    return janela;
}

} // namespace

void ExibeMensagemPadrao(const QString& texto, int tamanhoFonte, bool disparaSomErro)
{
    const QString mensagem = platform::Trim(texto);
    // No window is built on this path, so the sound that showEvent would play is played here, and
    // tamanhoFonte has no effect.
    if (!dynamic_cast<platform::WidgetUiService*>(&platform::UiService::instance())) {
        if (disparaSomErro)
            platform::SoundService::instance().playError();
        platform::UiService::instance().showMessage(
            mensagem, TF_MensagemPadrao::tr("Mensagem"), platform::MsgIcon::Error);
        return;
    }
    qCWarning(platform::lcUi).noquote() << "message:" << mensagem;
    if (platform::MainThread::isCurrent()) {
        // exec() returns when the window closes; the unique_ptr then deletes it.
        std::unique_ptr<TF_MensagemPadrao> janela(novaJanela(mensagem, tamanhoFonte, disparaSomErro));
        janela->exec();
        return;
    }
    // A label or reading thread goes on at once: the line never waits for someone to click Ok.
    platform::MainThread::queue([mensagem, tamanhoFonte, disparaSomErro] {
        // Widgets may only be created on the main thread, hence the queue. The queued function
        // holds copies because the caller may have returned by the time it runs.
        platform::WidgetUiService::showNotice(
            mensagem, [&] { return novaJanela(mensagem, tamanhoFonte, disparaSomErro); });
    });
}
