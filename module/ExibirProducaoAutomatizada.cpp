#include "module/ExibirProducaoAutomatizada.h"

#include "data/U_KAVRO.h"
#include "platform/UiService.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QLoggingCategory>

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

// Runs a window that is not a dialog modally: returns when it is hidden or closed.
void executarModal(QWidget& janela)
{
    class AoFechar : public QObject
    {
    public:
        explicit AoFechar(QEventLoop& loop)
            : loop_(loop)
        {
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
                loop_.quit();
            return false;
        }

    private:
        QEventLoop& loop_;
    };
    QEventLoop loop;
    AoFechar filtro(loop);
    janela.installEventFilter(&filtro);
    janela.setWindowModality(Qt::ApplicationModal);
    janela.show();
    loop.exec();
    janela.removeEventFilter(&filtro);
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
    janela->setAttribute(Qt::WA_DeleteOnClose, false);
    if (auto* dialogo = qobject_cast<QDialog*>(janela.get()))
        dialogo->exec();
    else
        executarModal(*janela);
}
