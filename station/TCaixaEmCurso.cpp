/*
 * Holds at most one box in memory and, when a path was given, mirrors it as JSON in a file that is
 * replaced whole. The constructor loads what an earlier run left; grava, avanca and esquece then
 * change the memory first and the file second, so a false result means that only the file lags
 * behind. With an empty path the disk is skipped and these calls succeed.
 */
#include "station/TCaixaEmCurso.h"

#include "platform/DurableFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCaixaEmCurso, "kavro.station.boxincourse")

namespace
{

// Larger than any box's record with its label request.
constexpr qint64 kMaxArquivo = 1024 * 1024;

// Same order as Etapa: paraJson indexes it by the enum and deJson casts the index back. The words
// are stored on disk, so a renamed one makes an existing file unreadable.
const char* const kEtapas[] = { "gravando", "rejeitando", "etiqueta_confirmada" };

QByteArray paraJson(const TCaixaEmCurso::Caixa& c)
{
    QJsonObject o { { QStringLiteral("etapa"), QLatin1String(kEtapas[int(c.etapa)]) },
        { QStringLiteral("leitura"), c.leitura }, { QStringLiteral("pre_etiqueta"), c.preEtiqueta },
        { QStringLiteral("linha"), c.linha }, { QStringLiteral("numero_caixa"), c.numeroCaixa } };
    // Zero or empty fields are left out, and deJson reads them back as 0 or empty.
    if (c.registro != 0)
        o.insert(QStringLiteral("registro"), c.registro);
    if (!c.erro.isEmpty())
        o.insert(QStringLiteral("erro"), c.erro);
    if (!c.etiqueta.isEmpty())
        o.insert(QStringLiteral("etiqueta"), QString::fromLatin1(c.etiqueta.toBase64()));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<TCaixaEmCurso::Caixa> deJson(const QByteArray& texto)
{
    const QJsonObject o = QJsonDocument::fromJson(texto).object();
    const QString etapa = o.value(QStringLiteral("etapa")).toString();
    TCaixaEmCurso::Caixa c;
    int i = 0;
    while (i < 3 && etapa != QLatin1String(kEtapas[i]))
        ++i;
    // An unknown stage leaves i at 3, while "rejeitando" stops at 1. The reading is required
    // because daLeitura and esquece identify the box by it.
    if (i == 3 || !o.value(QStringLiteral("leitura")).isString())
        return std::nullopt;
    c.etapa = TCaixaEmCurso::Etapa(i);
    c.leitura = o.value(QStringLiteral("leitura")).toString();
    c.preEtiqueta = o.value(QStringLiteral("pre_etiqueta")).toDouble();
    c.linha = o.value(QStringLiteral("linha")).toDouble();
    c.numeroCaixa = o.value(QStringLiteral("numero_caixa")).toString();
    c.registro = o.value(QStringLiteral("registro")).toDouble();
    c.erro = o.value(QStringLiteral("erro")).toString();
    c.etiqueta = QByteArray::fromBase64(o.value(QStringLiteral("etiqueta")).toString().toLatin1());
    return c;
}

} // namespace

TCaixaEmCurso::TCaixaEmCurso(const QString& arquivo)
    : arquivo_(arquivo)
{
    QFile f(arquivo_);
    // No file is the normal case of no box pending, so nothing is logged.
    if (!f.open(QIODevice::ReadOnly))
        return;
    // A file above the limit is cut here, no longer parses and is ignored.
    const QByteArray texto = f.read(kMaxArquivo);
    caixa_ = deJson(texto);
    // Written whole or not at all: anything else is not ours, and is said rather than acted on.
    if (!caixa_)
        qCWarning(lcCaixaEmCurso) << "box in course not readable, ignored:" << arquivo_ << texto.left(200);
}

const TCaixaEmCurso::Caixa* TCaixaEmCurso::daLeitura(const QString& leitura) const
{
    // The pointer refers to the stored box and is invalid once esquece drops it.
    return caixa_ && caixa_->leitura == leitura ? &*caixa_ : nullptr;
}

bool TCaixaEmCurso::grava(const Caixa& caixa)
{
    caixa_ = caixa;
    if (arquivo_.isEmpty() || platform::durable::replace(arquivo_, paraJson(caixa)))
        return true;
    qCWarning(lcCaixaEmCurso) << "box in course not written to disk:" << arquivo_;
    return false;
}

bool TCaixaEmCurso::avanca(Etapa etapa)
{
    if (!caixa_ || caixa_->etapa == etapa)
        return true;
    caixa_->etapa = etapa;
    if (etapa == Etapa::EtiquetaConfirmada)
        caixa_->etiqueta.clear(); // printed: it is not printed again
    if (arquivo_.isEmpty() || platform::durable::replace(arquivo_, paraJson(*caixa_)))
        return true;
    qCWarning(lcCaixaEmCurso) << "box in course not advanced on disk:" << arquivo_;
    return false;
}

bool TCaixaEmCurso::esquece(const QString& leitura)
{
    // Another reading's box stays untouched, and that counts as success.
    if (!caixa_ || (!leitura.isEmpty() && caixa_->leitura != leitura))
        return true;
    caixa_.reset();
    if (arquivo_.isEmpty() || platform::durable::remove(arquivo_))
        return true;
    qCWarning(lcCaixaEmCurso) << "box in course not removed from disk:" << arquivo_;
    return false;
}
