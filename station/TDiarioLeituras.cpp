#include "station/TDiarioLeituras.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDiario, "kavro.station.journal")

namespace
{

// A text line a little above the longest reading a controller framing lets through.
constexpr qint64 kMaxLinha = 64 * 1024;

QByteArray linha(const TDiarioLeituras::Entrada& e)
{
    QJsonObject o { { QStringLiteral("leitura"), e.leitura }, { QStringLiteral("erro"), e.erro } };
    if (e.registro)
        o.insert(QStringLiteral("registro"), *e.registro);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

bool sincroniza(const QString& caminho, int flags)
{
    const int fd = ::open(QFile::encodeName(caminho).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

TDiarioLeituras::TDiarioLeituras(const QString& arquivo)
    : arquivo_(arquivo)
{
    carrega();
}

// A line that is not one of ours is left out and said; the rest of the journal still counts. A file
// left by a crash (a torn last line, steps to fold in) is written again clean before anything is
// appended to it, or the next line would be joined to the torn one and lost.
void TDiarioLeituras::carrega()
{
    QFile f(arquivo_);
    if (!f.open(QIODevice::ReadOnly))
        return;
    bool limpo = true;
    while (!f.atEnd()) {
        const QByteArray texto = f.readLine(kMaxLinha);
        if (texto.trimmed().isEmpty())
            continue;
        if (!texto.endsWith('\n') || !aplica(texto)) {
            qCWarning(lcDiario) << "journal line ignored:" << texto.left(200);
            limpo = false;
        }
        ++linhasArquivo_;
    }
    f.close();
    if ((!limpo || linhasArquivo_ != entradas_.size()) && !grava())
        qCWarning(lcDiario) << "journal could not be rewritten:" << arquivo_;
}

// One line of the file applied to the entries read so far; false for a line that is none of ours.
bool TDiarioLeituras::aplica(const QByteArray& texto)
{
    const QJsonObject o = QJsonDocument::fromJson(texto).object();
    if (o.contains(QStringLiteral("marca"))) {
        if (entradas_.isEmpty() || !o.value(QStringLiteral("marca")).isDouble())
            return false;
        entradas_.first().registro = o.value(QStringLiteral("marca")).toDouble();
        return true;
    }
    if (o.contains(QStringLiteral("retira"))) {
        if (entradas_.isEmpty())
            return false;
        entradas_.removeFirst();
        return true;
    }
    const QJsonValue leitura = o.value(QStringLiteral("leitura"));
    const QJsonValue erro = o.value(QStringLiteral("erro"));
    if (!leitura.isString() || !erro.isString() || entradas_.size() >= kLimite)
        return false;
    Entrada e { leitura.toString(), erro.toString(), std::nullopt };
    if (o.value(QStringLiteral("registro")).isDouble())
        e.registro = o.value(QStringLiteral("registro")).toDouble();
    entradas_.append(e);
    return true;
}

bool TDiarioLeituras::anexa(const QByteArray& texto)
{
    QFile f(arquivo_);
    if (!f.open(QIODevice::Append) || f.write(texto) != texto.size() || !f.flush() || ::fsync(f.handle()) != 0) {
        qCWarning(lcDiario) << "journal not written:" << f.errorString();
        return false;
    }
    ++linhasArquivo_;
    return true;
}

bool TDiarioLeituras::acrescenta(const QString& leitura, const QString& erro)
{
    if (entradas_.size() >= kLimite) {
        qCWarning(lcDiario) << "journal full, reading not kept:" << leitura;
        return false;
    }
    if (!anexa(linha({ leitura, erro, std::nullopt })))
        return false;
    entradas_.append({ leitura, erro, std::nullopt });
    return true;
}

void TDiarioLeituras::marcaPrimeira(double registro)
{
    entradas_.first().registro = registro;
    const QByteArray marca = QJsonDocument(QJsonObject { { QStringLiteral("marca"), registro } })
                                 .toJson(QJsonDocument::Compact)
        + '\n';
    if (!anexa(marca))
        throw std::runtime_error("diário de leituras não gravado: " + arquivo_.toStdString());
}

void TDiarioLeituras::retiraPrimeira()
{
    entradas_.removeFirst();
    // Rewritten once the steps already done outweigh the entries left: each step stays one write.
    if (entradas_.isEmpty() || linhasArquivo_ + 1 > 2 * entradas_.size() + 64)
        gravaOuFalha();
    else if (!anexa(QByteArrayLiteral("{\"retira\":1}\n")))
        throw std::runtime_error("diário de leituras não gravado: " + arquivo_.toStdString());
}

void TDiarioLeituras::gravaOuFalha()
{
    if (!grava())
        throw std::runtime_error("diário de leituras não gravado: " + arquivo_.toStdString());
}

// The whole journal into a new file that then takes the old one's place: a crash leaves either.
bool TDiarioLeituras::grava()
{
    if (entradas_.isEmpty()) {
        linhasArquivo_ = 0;
        return !QFile::exists(arquivo_) || QFile::remove(arquivo_);
    }
    const QString novo = arquivo_ + QStringLiteral(".novo");
    {
        QFile f(novo);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        for (const Entrada& e : entradas_)
            f.write(linha(e));
        if (!f.flush() || ::fsync(f.handle()) != 0)
            return false;
    }
    if (::rename(QFile::encodeName(novo).constData(), QFile::encodeName(arquivo_).constData()) != 0)
        return false;
    linhasArquivo_ = entradas_.size();
    return sincroniza(QFileInfo(arquivo_).absolutePath(), O_RDONLY | O_DIRECTORY);
}
