// The read steps of the conveyor lines whose controller talks over TCP: Torfresma (the controller
// is our client and sends the box's reading) and Aplipack (we are its client; it sends the box's
// pre-label id, product, pieces and weight, and we build the reading).
#include "devices/U_RotinaBalanca.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "station/ErrosEstacao.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/TThreadLeitura.h"

#include <QLocale>
#include <chrono>

using namespace std::chrono;

namespace
{
// A waiting read step is woken by a new text or a stop; the timeout only bounds each wait.
constexpr milliseconds kEsperaControlador { 1000 };

// The controller's own failures, each with its catalogue text.
QString erroTorfresma(const QString& texto)
{
    static const struct {
        const char* marca;
        const QString* erro;
    } erros[] = {
        { "ERRO1", &errosestacao::ERROR_0024 },
        { "ERRO2", &errosestacao::ERROR_0025 },
        { "ERRO3", &errosestacao::ERROR_0026 },
        { "ERRO4", &errosestacao::ERROR_0027 },
    };
    for (const auto& e : erros)
        if (texto.contains(QLatin1String(e.marca)))
            return *e.erro;
    return {};
}

bool soZeros(const QString& s)
{
    for (QChar c : s)
        if (c != QLatin1Char('0'))
            return false;
    return true;
}

// Kilograms with one "." or "," as the decimal point, whatever the station's own separator, as
// grams; empty when the field is not a number.
QString gramasAplipack(const QString& campo)
{
    QString texto = platform::Trim(campo).replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = texto.count(QLatin1Char('.')) <= 1;
    const double kg = ok ? QLocale::c().toDouble(texto, &ok) : 0;
    return ok ? platform::Format::instance().floatToStr(kg * 1000) : QString();
}
} // namespace

QString TThreadLeitura::CompletaZeros(const QString& texto, int tamanho)
{
    return texto.size() >= tamanho ? texto : QString(tamanho - texto.size(), QLatin1Char('0')) + texto;
}

std::optional<QString> TThreadLeitura::esperarTextoControlador(
    platform::Guarded<QString>& recebido, const std::function<bool(const QString&)>& aceitaSempre)
{
    const QString controle = janela_->vControleValor.get();
    auto aceita = [&](const QString& valor) {
        const QString texto = platform::Trim(valor);
        return (!texto.isEmpty() && texto != controle) || (aceitaSempre && aceitaSempre(texto));
    };
    while (!terminated()) {
        if (const auto valor = recebido.waitFor(aceita, kEsperaControlador, stopToken()))
            return platform::Trim(*valor);
        ++despertares_;
    }
    return std::nullopt;
}

QString TThreadLeitura::LeituraTorfresma()
{
    caixa.vERRO.clear();
    janela_->Monitoragem(QStringLiteral("Inicio GetValue"));
    platform::Guarded<QString>& recebido = janela_->vRetornossServerAutomatizacao;
    // A controller failure is taken even when it repeats the last text.
    const auto texto
        = esperarTextoControlador(recebido, [](const QString& t) { return !erroTorfresma(t).isEmpty(); });
    if (!texto)
        return {};
    caixa.vERRO = erroTorfresma(*texto);
    if (!caixa.vERRO.isEmpty())
        recebido.clear();
    const QString saida = *texto == FStringAnterior ? QString() : *texto;
    janela_->vControleValor.set(*texto);
    janela_->Monitoragem(QStringLiteral("FStringAnterior   = ") + FStringAnterior);
    janela_->Monitoragem(QStringLiteral("String Lida Atual = ") + *texto);
    return saida;
}

QString TThreadLeitura::LeituraAplipack()
{
    caixa.vERRO.clear();
    janela_->Monitoragem(QStringLiteral("Inicio GetValue"));
    const auto recebido = esperarTextoControlador(janela_->vRetornossClientAutomatizacao);
    if (!recebido)
        return {};
    const QString& texto = *recebido;
    janela_->Monitoragem(QStringLiteral("Retorno PLC: ") + texto);
    janela_->vControleValor.set(texto);
    if (texto.contains(QLatin1String("NO LEIDO"))) {
        caixa.vERRO = errosestacao::ERROR_0023;
        return {};
    }

    const QString idAlfa = texto.mid(2, 7);
    const QString produto = texto.mid(10, 6);
    // A field that cannot be read rejects the box instead of ending the station.
    const QString gramas = gramasAplipack(texto.mid(20, 5));
    if (idAlfa.isEmpty() || soZeros(idAlfa) || produto.isEmpty() || SomenteDigitos(produto) != produto)
        caixa.vERRO = errosestacao::ERROR_0001;
    else if (gramas.isEmpty() || soZeros(gramas))
        caixa.vERRO = errosestacao::ERROR_0002;

    QString idPreEtiqueta;
    if (caixa.vERRO.isEmpty()) {
        Q_Aux->close();
        Q_Aux->setSql(QStringLiteral(
            "select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra\n"
            "  from kavro_pcp.pre_etiqueta pe\n"
            " where  pe.id_alfa    = :vIdAlfanumerico"));
        Q_Aux->paramByName(QStringLiteral("vIdAlfanumerico")).setAsString(idAlfa);
        Q_Aux->open();
        if (Q_Aux->isEmpty()) {
            caixa.vERRO = errosestacao::ERROR_0004;
        } else {
            idPreEtiqueta
                = QString::number(Q_Aux->fieldByName(QStringLiteral("id_pre_etiqueta")).asInteger());
            caixa.vLinhaProducao
                = qint32(Q_Aux->fieldByName(QStringLiteral("id_linha_producao")).asInteger());
        }
    }
    if (caixa.vERRO.isEmpty())
        abrirLinhaDaCaixa();
    if (!caixa.vERRO.isEmpty())
        return {};
    return CompletaZeros(QString::number(produto.toLongLong()), 9) + CompletaZeros(idPreEtiqueta, 10)
        + QStringLiteral("R1") + texto.mid(16, 3) + QLatin1Char('%') + gramas + QLatin1Char('g');
}
