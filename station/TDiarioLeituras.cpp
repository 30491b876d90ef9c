#include "station/TDiarioLeituras.h"

#include "platform/DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <map>

Q_LOGGING_CATEGORY(lcDiario, "kavro.station.journal")

namespace durable = platform::durable;

namespace
{

QByteArray linha(const TDiarioLeituras::Entrada& e)
{
    QJsonObject o { { QStringLiteral("leitura"), e.leitura }, { QStringLiteral("erro"), e.erro } };
    if (e.registro)
        o.insert(QStringLiteral("registro"), *e.registro);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray conteudo(const QString& arquivo)
{
    QFile f(arquivo);
    if (f.open(QIODevice::ReadOnly))
        return f.readAll();
    if (f.exists())
        throw std::runtime_error("diário de leituras ilegível: " + arquivo.toStdString());
    return {};
}

[[noreturn]] void naoGravado(const QString& arquivo)
{
    throw std::runtime_error("diário de leituras não gravado: " + arquivo.toStdString());
}

} // namespace

TDiarioLeituras::TDiarioLeituras(const QString& arquivo, const QString& anterior)
    : arquivo_(arquivo)
    , trava_(arquivo + QStringLiteral(".lock"))
{
    if (!anterior.isEmpty())
        assume(anterior);
    carrega();
}

std::shared_ptr<TDiarioLeituras> TDiarioLeituras::doProcesso(const QString& arquivo, const QString& anterior)
{
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<TDiarioLeituras>> abertos;
    const std::lock_guard lock(mutex);
    std::erase_if(abertos, [](const auto& a) { return a.second.expired(); });
    std::weak_ptr<TDiarioLeituras>& aberto = abertos[QFileInfo(arquivo).absoluteFilePath()];
    std::shared_ptr<TDiarioLeituras> diario = aberto.lock();
    if (!diario) {
        diario = std::make_shared<TDiarioLeituras>(arquivo, anterior);
        aberto = diario;
    }
    return diario;
}

// The journal an earlier version kept elsewhere comes after what is here, its steps folded into
// its entries. A start that ended between the copy and the old file's removal finds the copy
// already here and only removes the old file: nothing is taken twice.
void TDiarioLeituras::assume(const QString& anterior)
{
    if (!QFile::exists(anterior))
        return;
    QByteArray texto;
    for (const Entrada& e : Leitura(conteudo(anterior)).entradas)
        texto += linha(e);
    if (!conteudo(arquivo_).endsWith(texto) && !durable::append(arquivo_, texto))
        throw std::runtime_error("diário de leituras de " + anterior.toStdString() + " não copiado para "
            + arquivo_.toStdString());
    if (!durable::remove(anterior))
        throw std::runtime_error("diário de leituras antigo não removido: " + anterior.toStdString());
    qCInfo(lcDiario) << "journal taken over from" << anterior << "into" << arquivo_;
}

// A file left by a crash (a torn last line, steps to fold in) is written again clean before
// anything is appended to it, or the next line would be joined to the torn one and lost.
void TDiarioLeituras::carrega()
{
    Leitura lida(conteudo(arquivo_));
    entradas_ = std::move(lida.entradas);
    linhasArquivo_ = lida.linhas;
    sujo_ = !lida.limpa || linhasArquivo_ != entradas_.size();
    if (sujo_ && !reescreve())
        qCWarning(lcDiario) << "journal could not be rewritten, the next change tries again:" << arquivo_;
}

// A line that is not one of ours is left out and said; the rest of the journal still counts.
TDiarioLeituras::Leitura::Leitura(const QByteArray& texto)
{
    const QList<QByteArray> pedacos = texto.split('\n');
    for (qsizetype i = 0; i < pedacos.size(); ++i) {
        if (pedacos[i].trimmed().isEmpty())
            continue;
        ++linhas;
        if (i + 1 == pedacos.size()) {
            qCWarning(lcDiario) << "journal's torn last line ignored:" << pedacos[i].left(200);
            limpa = false;
        } else if (!aplicaSalvando(pedacos[i])) {
            limpa = false;
        }
    }
}

// A line an earlier version tore (a full disk) had the next step appended to it: that step is
// still whole at the line's end and is kept.
bool TDiarioLeituras::Leitura::aplicaSalvando(const QByteArray& texto)
{
    if (aplica(texto))
        return true;
    qCWarning(lcDiario) << "journal line ignored:" << texto.left(200);
    for (qsizetype i = texto.indexOf('{', 1); i > 0; i = texto.indexOf('{', i + 1))
        if (aplica(texto.mid(i))) {
            qCWarning(lcDiario) << "step kept from its end:" << texto.mid(i).left(200);
            return false;
        }
    return false;
}

// One line of the file applied to the entries read so far; false for a line that is none of ours.
bool TDiarioLeituras::Leitura::aplica(const QByteArray& texto)
{
    const QJsonObject o = QJsonDocument::fromJson(texto).object();
    if (o.contains(QStringLiteral("marca"))) {
        if (entradas.isEmpty() || !o.value(QStringLiteral("marca")).isDouble())
            return false;
        entradas.first().registro = o.value(QStringLiteral("marca")).toDouble();
        return true;
    }
    if (o.contains(QStringLiteral("retira"))) {
        if (entradas.isEmpty())
            return false;
        entradas.removeFirst();
        return true;
    }
    const QJsonValue leitura = o.value(QStringLiteral("leitura"));
    const QJsonValue erro = o.value(QStringLiteral("erro"));
    if (!leitura.isString() || !erro.isString() || entradas.size() >= kLimite)
        return false;
    Entrada e { leitura.toString(), erro.toString(), std::nullopt };
    if (o.value(QStringLiteral("registro")).isDouble())
        e.registro = o.value(QStringLiteral("registro")).toDouble();
    entradas.append(e);
    return true;
}

bool TDiarioLeituras::vazio() const
{
    const std::lock_guard lock(mutex_);
    return entradas_.isEmpty();
}

QList<TDiarioLeituras::Entrada> TDiarioLeituras::entradas() const
{
    const std::lock_guard lock(mutex_);
    return entradas_;
}

bool TDiarioLeituras::acrescenta(const QString& leitura, const QString& erro)
{
    const std::lock_guard lock(mutex_);
    if (entradas_.size() >= kLimite) {
        qCWarning(lcDiario) << "journal full, reading not kept:" << leitura;
        return false;
    }
    entradas_.append({ leitura, erro, std::nullopt });
    if (grava(linha(entradas_.last())))
        return true;
    entradas_.removeLast();
    return false;
}

void TDiarioLeituras::marcaPrimeira(double registro)
{
    const std::lock_guard lock(mutex_);
    const std::optional<double> antes = std::exchange(entradas_.first().registro, registro);
    const QByteArray marca = QJsonDocument(QJsonObject { { QStringLiteral("marca"), registro } })
                                 .toJson(QJsonDocument::Compact)
        + '\n';
    if (!grava(marca)) {
        entradas_.first().registro = antes;
        naoGravado(arquivo_);
    }
}

void TDiarioLeituras::retiraPrimeira()
{
    const std::lock_guard lock(mutex_);
    const Entrada primeira = entradas_.takeFirst();
    // Rewritten once the steps already done outweigh the entries left: each step stays one write.
    const bool compacta = entradas_.isEmpty() || linhasArquivo_ + 1 > 2 * entradas_.size() + 64;
    if (!(compacta ? reescreve() : grava(QByteArrayLiteral("{\"retira\":1}\n")))) {
        entradas_.prepend(primeira);
        naoGravado(arquivo_);
    }
}

// One step appended; the whole journal instead while the file may not match the entries.
bool TDiarioLeituras::grava(const QByteArray& passo)
{
    if (sujo_)
        return reescreve();
    if (durable::append(arquivo_, passo)) {
        ++linhasArquivo_;
        return true;
    }
    qCWarning(lcDiario) << "journal step not written:" << arquivo_;
    sujo_ = true;
    return false;
}

// The entries as they stand, whole, in place of the file (no file when there are none).
bool TDiarioLeituras::reescreve()
{
    QByteArray texto;
    for (const Entrada& e : entradas_)
        texto += linha(e);
    const bool ok = entradas_.isEmpty() ? durable::remove(arquivo_) : durable::replace(arquivo_, texto);
    if (ok)
        linhasArquivo_ = entradas_.size();
    else
        qCWarning(lcDiario) << "journal not rewritten:" << arquivo_;
    sujo_ = !ok;
    return ok;
}
