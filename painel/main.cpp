// painel: the plant view. A read-only web page and JSON API over the station's database.
#include "painel/OpcoesPainel.h"
#include "painel/ServidorPainel.h"
#include "platform/Settings.h"
#include "platform/db/Connection.h"
#include "schema/SchemaInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <stdexcept>
#include <sys/resource.h>

namespace
{

void erro(const QString& mensagem)
{
    QTextStream(stderr) << "painel: " << mensagem << Qt::endl;
}

std::unique_ptr<platform::db::Connection> abrirBanco(const QString& banco)
{
    using platform::db::Connection;
    // A folder without the station's data is a mistake in --db: say so instead of an open error.
    if (!banco.contains(QLatin1String("://")) && !QDir(banco).exists(QStringLiteral("kavro_pcp.db")))
        throw std::runtime_error(QStringLiteral("não há dados da estação em %1").arg(banco).toStdString());
    auto conexao = Connection::open(banco, Connection::Access::ReadOnly);
    // The day comes from the summary the stations keep; a database older than it gets it when a
    // station (with a login that may create tables) opens it.
    if (!schema::upToDate(*conexao))
        throw std::runtime_error(QStringLiteral("o banco %1 não tem o resumo da produção: abra-o uma vez com a "
                                                "estação (com um usuário que possa criar tabelas)")
                                     .arg(painel::OpcoesPainel::semSenha(banco))
                                     .toStdString());
    return conexao;
}

// A thread and a socket per connection: as many descriptors as the system lets it have.
void maisDescritores()
{
    rlimit limite {};
    if (getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur < limite.rlim_max) {
        limite.rlim_cur = limite.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limite);
    }
}

int executar(const painel::OpcoesPainel& opcoes)
{
    const auto& config = platform::Settings::instance();
    platform::Settings::instance().load(opcoes.configuracao);
    const QString escuta = !opcoes.escuta.isEmpty()
        ? opcoes.escuta
        : config.value(QStringLiteral("painel/listen"), QStringLiteral("127.0.0.1:8080")).toString();
    const auto [endereco, porta] = painel::OpcoesPainel::endereco(escuta);

    painel::PainelDia::Opcoes opcoesPainel;
    opcoesPainel.paradaSegundos = config.value(QStringLiteral("painel/stopped_after_s"), 300).toInt();
    opcoesPainel.idioma = config.value(QStringLiteral("painel/language"), 0).toInt();

    painel::ServidorPainel::Rede rede;
    for (const QString& host : config.value(QStringLiteral("painel/allowed_hosts")).toStringList())
        rede.hosts += host.split(u',', Qt::SkipEmptyParts);

    maisDescritores();
    const auto conexao = abrirBanco(opcoes.banco);
    painel::ServidorPainel servidor(*conexao, opcoesPainel, rede);
    const quint16 escutando = servidor.escutar(endereco, porta);
    if (escutando == 0)
        throw std::runtime_error(QStringLiteral("não foi possível escutar em %1").arg(escuta).toStdString());
    const QString host = endereco.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(endereco.toString())
        : endereco.toString();
    QTextStream(stdout) << "painel: http://" << host << ':' << escutando << '/' << Qt::endl;
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("painel"));
    painel::OpcoesPainel opcoes;
    try {
        opcoes = painel::OpcoesPainel::analisar(QCoreApplication::arguments());
    } catch (const std::invalid_argument& e) {
        erro(QString::fromUtf8(e.what()));
        QTextStream(stderr) << painel::OpcoesPainel::uso();
        return 2;
    }
    try {
        return executar(opcoes);
    } catch (const std::exception& e) { // DbError among them, with the server's message
        erro(QString::fromUtf8(e.what()));
        return 1;
    }
}
