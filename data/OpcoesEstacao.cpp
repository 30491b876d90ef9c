/*
 * Carries the station's start options through the process settings, with one method writing the
 * keys and the other reading them back. An unset line or date is stored as a missing key.
 */
#include "data/OpcoesEstacao.h"

#include "platform/Settings.h"

namespace
{
const QString kLine = QStringLiteral("station/line");
const QString kDate = QStringLiteral("station/date");
const QString kStart = QStringLiteral("station/start");
const QString kHeadless = QStringLiteral("station/headless");
} // namespace

TOpcoesEstacao TOpcoesEstacao::lerConfiguracao()
{
    const platform::Settings& settings = platform::Settings::instance();
    TOpcoesEstacao opcoes;
    bool ok = false;
    const double linha = settings.value(kLine).toString().toDouble(&ok);
    if (ok)
        opcoes.linha = linha;
    opcoes.data = QDate::fromString(settings.value(kDate).toString(), Qt::ISODate);
    opcoes.iniciar = settings.value(kStart, false).toBool();
    opcoes.headless = settings.value(kHeadless, false).toBool();
    return opcoes;
}

void TOpcoesEstacao::gravarConfiguracao() const
{
    platform::Settings& settings = platform::Settings::instance();
    // Fifteen significant digits keep a large id whole: 1234567 would become 1.23457e+06 at the
    // default six.
    if (linha)
        settings.setValue(kLine, QString::number(*linha, 'g', 15));
    else
        settings.remove(kLine);
    // Removing the key keeps an earlier date from being read back.
    if (data.isValid())
        settings.setValue(kDate, data.toString(Qt::ISODate));
    else
        settings.remove(kDate);
    settings.setValue(kStart, iniciar);
    settings.setValue(kHeadless, headless);
}
