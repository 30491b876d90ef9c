#include "module/ExibirProducaoAutomatizada.h"

#include "data/OpcoesEstacao.h"
#include "data/U_KAVRO.h"
#include "platform/UiService.h"

#include <QDialog>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>

namespace
{
Q_LOGGING_CATEGORY(lcExibir, "kavro.module")

constexpr qint64 kMsPorDia = 24LL * 60 * 60 * 1000;
constexpr qint64 kToleranciaMs = kMsPorDia / 8; // 0.125 day

// Date-times as the host counts them: day number plus the time of day, wall clock, in
// milliseconds so that the limits compare exactly.
qint64 numeroDiaMs(const QDateTime& momento)
{
    return momento.date().toJulianDay() * kMsPorDia + momento.time().msecsSinceStartOfDay();
}

// Runs a window that is not a dialog modally until it is gone. Only a close the window accepts
// destroys it: a hide, a minimise, a switch of desktop or a refused close leave the loop running.
void executarModal(std::unique_ptr<QWidget> janela)
{
    QPointer<QWidget> vigia(janela.get());
    QEventLoop loop;
    QObject::connect(janela.get(), &QObject::destroyed, &loop, &QEventLoop::quit);
    janela->setAttribute(Qt::WA_DeleteOnClose);
    janela->setWindowModality(Qt::ApplicationModal);
    janela.release()->show();
    loop.exec();
    // The loop also ends when the application quits: the window still goes before this returns.
    delete vigia.data();
}
} // namespace

TRelogios TRelogios::padrao()
{
    return { DataHoraServidor, [] { return QDateTime::currentDateTime(); } };
}

bool RelogiosConferem(const QDateTime& servidor, const QDateTime& local)
{
    const qint64 diferenca = numeroDiaMs(servidor) - numeroDiaMs(local);
    return diferenca <= kToleranciaMs && diferenca >= -kToleranciaMs;
}

void ExibirProducaoAutomatizada(std::unique_ptr<QWidget> janela, bool modal, const TRelogios& relogios)
{
    if (!modal) {
        if (janela) {
            janela->setAttribute(Qt::WA_DeleteOnClose);
            janela.release()->show();
        }
        return;
    }
    if (!RelogiosConferem(relogios.servidor(), relogios.local())) {
        platform::UiService::instance().showMessage(
            QStringLiteral("Data/hora do servidor é muito diferente do computador local."), {},
            platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        return;
    }
    if (!janela) {
        qCInfo(lcExibir) << "no station window to show";
        return;
    }
    // Nobody sees a headless station's window: it runs as it does on screen but is never painted
    // (the grid's repaint after every box cost more than the box's database work).
    if (TOpcoesEstacao::lerConfiguracao().headless)
        janela->setUpdatesEnabled(false);
    if (auto* dialogo = qobject_cast<QDialog*>(janela.get())) {
        janela->setAttribute(Qt::WA_DeleteOnClose, false);
        dialogo->exec();
    } else {
        executarModal(std::move(janela));
    }
}
