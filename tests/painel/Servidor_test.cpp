// The plant view's HTTP side under ordinary faults and hostile clients: a database that does not
// answer, foreign host names, huge bodies, idle connections, and a read-only account.
#include "painel/OpcoesPainel.h"
#include "painel/ServidorPainel.h"
#include "tests/painel/ClienteHttp.h"
#include "tests/painel/DiaFixture.h"
#include "tests/support/ProxyPostgres.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace painelteste;
using platform::db::Connection;
using testsupport::Backend;

namespace
{

const QDate dia(2026, 3, 10);
const QByteArray host = "127.0.0.1";

QJsonObject json(const RespostaCrua& r)
{
    return QJsonDocument::fromJson(r.corpo).object();
}

int aceitas(const RespostaCrua& r)
{
    return json(r)[QLatin1String("resumo")][QLatin1String("aceitas")].toInt();
}

RespostaCrua get(quint16 porta, const QByteArray& caminho, const QByteArray& comoHost = host)
{
    ClienteHttp c(porta);
    c.enviar(c.pedir(caminho, comoHost));
    return c.ler();
}

qint64 rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& linha : status.readAll().split('\n'))
        if (linha.startsWith("VmRSS:"))
            return linha.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// While the database does not answer, the page and its files answer at once and the day comes
// within 2 s: the last one read, said to be old, or 503 for a day never read.
TEST(ServidorBancoMudoTest, PageAtOnceAndTheLastDayMarkedOld)
{
    Bancos bancos = abrirBancos(Backend::Postgres);
    Fabrica fabrica(*bancos.escrita);
    fabrica.cadastrar();
    fabrica.dia(dia);
    testsupport::ProxyPostgres proxy(testsupport::pgServerUri());
    const auto leitura
        = Connection::open(proxy.uri(uriLeitura(bancos.escrita->target())), Connection::Access::ReadOnly);
    painel::ServidorPainel servidor(*leitura, {});
    struct VoltaAFalar {
        testsupport::ProxyPostgres& proxy;
        ~VoltaAFalar() { proxy.silencia(false); } // before the server waits for its reading
    } voltaAFalar { proxy };
    const quint16 porta = servidor.escutar(QHostAddress::LocalHost, 0);
    ASSERT_NE(porta, 0);
    const QByteArray doDia = "/api/dia?data=2026-03-10";

    const RespostaCrua lido = get(porta, doDia);
    ASSERT_EQ(lido.status, 200);
    EXPECT_FALSE(json(lido).contains(QLatin1String("desatualizado")));
    EXPECT_EQ(aceitas(lido), 8);

    proxy.silencia(true);
    QElapsedTimer relogio;
    relogio.start();
    const RespostaCrua antigo = get(porta, doDia);
    EXPECT_LT(relogio.elapsed(), 2000);
    ASSERT_EQ(antigo.status, 200);
    EXPECT_TRUE(json(antigo)[QLatin1String("desatualizado")].toBool());
    EXPECT_EQ(aceitas(antigo), 8);
    EXPECT_EQ(json(antigo)[QLatin1String("data")].toString(), QStringLiteral("2026-03-10"));

    // The reading of the database is stuck now.
    for (const QByteArray caminho : { "/", "/painel.js", "/chart.umd.js" }) {
        relogio.restart();
        EXPECT_EQ(get(porta, caminho).status, 200) << caminho.constData();
        EXPECT_LT(relogio.elapsed(), 1000) << caminho.constData();
    }
    relogio.restart();
    EXPECT_EQ(get(porta, "/api/dia?data=2026-03-09").status, 503) << "a day never read";
    EXPECT_LT(relogio.elapsed(), 2000);

    proxy.silencia(false);
    RespostaCrua deNovo;
    for (int i = 0; i < 10 && (deNovo.status != 200 || json(deNovo).contains(QLatin1String("desatualizado")));
         ++i)
        deNovo = get(porta, doDia);
    EXPECT_EQ(deNovo.status, 200);
    EXPECT_FALSE(json(deNovo).contains(QLatin1String("desatualizado"))) << "current again once it answers";
}

class ServidorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bancos_ = abrirBancos(Backend::Sqlite);
        Fabrica fabrica(*bancos_.escrita);
        fabrica.cadastrar();
        fabrica.dia(dia);
    }

    quint16 servir(const painel::ServidorPainel::Rede& rede = {})
    {
        servidor_
            = std::make_unique<painel::ServidorPainel>(*bancos_.leitura, painel::PainelDia::Opcoes {}, rede);
        return servidor_->escutar(QHostAddress::LocalHost, 0);
    }

    Bancos bancos_;
    std::unique_ptr<painel::ServidorPainel> servidor_;
};

// Against DNS rebinding: only the address listened on, localhost on a loopback address, and the
// configured names are answered, with or without the port.
TEST_F(ServidorTest, OnlyItsOwnHostNamesAreAnswered)
{
    painel::ServidorPainel::Rede rede;
    rede.hosts = QStringList { QStringLiteral("painel.planta.local") };
    const quint16 porta = servir(rede);
    const QByteArray p = ':' + QByteArray::number(porta);
    const struct {
        QByteArray host;
        int status;
    } casos[] = {
        { host + p, 200 },
        { host, 200 },
        { "localhost" + p, 200 },
        { "LOCALHOST", 200 },
        { "Painel.Planta.Local" + p, 200 },
        { "rebind.example.com" + p, 421 },
        { "127.0.0.1.nip.io" + p, 421 },
        { "[::1]" + p, 421 },
        { "", 421 },
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(get(porta, "/api/dia?data=2026-03-10", caso.host).status, caso.status)
            << caso.host.constData();
        EXPECT_EQ(get(porta, "/", caso.host).status, caso.status) << caso.host.constData();
    }
    ClienteHttp semHost(porta);
    semHost.enviar("GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(semHost.ler().status, 400);
}

// A body over the limit is refused from its headers: a declared 4 GB body is never read, and
// neither is one of a length not told.
TEST_F(ServidorTest, LargeBodyRefusedBeforeItIsRead)
{
    const quint16 porta = servir();
    const qint64 antes = rssKb();
    ClienteHttp c(porta);
    c.enviar("POST /api/dia HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4294967296\r\n\r\n");
    EXPECT_EQ(c.ler().status, 413);
    const QByteArray bloco(1 << 20, 'x');
    qint64 enviados = 0;
    while (enviados < (qint64(256) << 20) && c.enviar(bloco))
        enviados += bloco.size();
    EXPECT_LT(enviados, qint64(64) << 20) << "the server stopped taking the body";
    EXPECT_TRUE(c.fechadaPeloServidor(5000));
    EXPECT_LT(rssKb() - antes, 32 * 1024) << "kB";

    ClienteHttp emPartes(porta);
    emPartes.enviar("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n");
    EXPECT_EQ(emPartes.ler().status, 413);
    // A small body is read and let be.
    ClienteHttp pequeno(porta);
    pequeno.enviar("GET /painel.css HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nabcde");
    EXPECT_EQ(pequeno.ler().status, 200);
}

// Connections left open do not lock a new client out: over the cap, the one idle the longest
// is closed.
TEST_F(ServidorTest, IdleConnectionsDoNotLockOutANewClient)
{
    rlimit limite {};
    getrlimit(RLIMIT_NOFILE, &limite);
    limite.rlim_cur = limite.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limite);
    ASSERT_GE(limite.rlim_cur, 4096u);
    const quint16 porta = servir();
    std::vector<std::unique_ptr<ClienteHttp>> ociosas;
    for (int i = 0; i < 1100; ++i)
        ociosas.push_back(std::make_unique<ClienteHttp>(porta));
    QElapsedTimer relogio;
    relogio.start();
    const RespostaCrua r = get(porta, "/api/dia?data=2026-03-10");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(aceitas(r), 8);
    EXPECT_LT(relogio.elapsed(), 5000);
    EXPECT_TRUE(ociosas.front()->fechadaPeloServidor(5000)) << "the oldest idle one was closed";
    EXPECT_LE(servidor_->conexoesAbertas(), 512 + 64);
}

// Keep-alive until idle for a while; "Connection: close" ends the connection at its response.
TEST_F(ServidorTest, KeepAliveUntilIdleAndConnectionCloseHonoured)
{
    painel::ServidorPainel::Rede rede;
    rede.ociosoSegundos = 1;
    const quint16 porta = servir(rede);
    ClienteHttp mantida(porta);
    for (int i = 0; i < 3; ++i) {
        mantida.enviar(mantida.pedir("/painel.css", host));
        EXPECT_EQ(mantida.ler().status, 200) << "request " << i << " on the same connection";
    }
    QElapsedTimer relogio;
    relogio.start();
    EXPECT_TRUE(mantida.fechadaPeloServidor(5000));
    EXPECT_GE(relogio.elapsed(), 500);

    ClienteHttp fecha(porta);
    fecha.enviar(fecha.pedir("/painel.css", host, "Connection: close\r\n"));
    EXPECT_EQ(fecha.ler().status, 200);
    relogio.restart();
    EXPECT_TRUE(fecha.fechadaPeloServidor(5000));
    EXPECT_LT(relogio.elapsed(), 500);
}

// The files of a data folder: name, owner and size.
QStringList arquivos(const QString& pasta)
{
    QStringList lista;
    for (const QFileInfo& f : QDir(pasta).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        lista << QStringLiteral("%1 uid %2").arg(f.fileName()).arg(f.ownerId());
    return lista;
}

// painel as an account that may only read the station's folder (nobody): served whether a
// station has the files open or not, new boxes seen once the station writes, no file made.
TEST_F(ServidorTest, ReadOnlyAccountServedWithoutMakingFiles)
{
    bancos_ = {};
    QTemporaryDir pasta(QStringLiteral("/tmp/painel-leitura-XXXXXX"));
    ASSERT_TRUE(pasta.isValid());
    QFile::setPermissions(pasta.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther);
    {
        auto escrita = testsupport::openHostDatabase(Backend::Sqlite, false, true);
        Fabrica fabrica(*escrita);
        fabrica.cadastrar();
        fabrica.dia(dia);
        const QString origem = escrita->target();
        escrita.reset(); // the station closed: its -wal and -shm go
        for (const QFileInfo& f : QDir(origem).entryInfoList({ QStringLiteral("*.db") }, QDir::Files)) {
            const QString copia = pasta.filePath(f.fileName());
            ASSERT_TRUE(QFile::copy(f.filePath(), copia));
            QFile::setPermissions(
                copia, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }
    const QStringList antes = arquivos(pasta.path());

    QProcess painel;
    painel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    painel.start(QStringLiteral("setpriv"),
        { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
            QCoreApplication::applicationDirPath() + QStringLiteral("/painel"), QStringLiteral("--db"),
            pasta.path(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0") });
    QByteArray saida;
    while (!saida.contains('\n') && painel.waitForReadyRead(20000))
        saida += painel.readAllStandardOutput();
    const quint16 porta = quint16(saida.mid(saida.lastIndexOf(':') + 1).trimmed().chopped(1).toUInt());
    ASSERT_NE(porta, 0) << saida.constData();

    RespostaCrua r = get(porta, "/api/dia?data=2026-03-10");
    EXPECT_EQ(r.status, 200) << r.corpo.constData();
    EXPECT_EQ(aceitas(r), 8);
    EXPECT_EQ(arquivos(pasta.path()), antes) << "no station: nothing made";

    // A station opens the folder and writes: painel reads through its -wal and -shm.
    auto estacao = Connection::open(pasta.path());
    estacao->execute(QStringLiteral(
        "insert into kavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
        "data_producao, "
        "data_criacao, string_plc, mensagem_erro, origem_automatica) "
        "values (9001, 1, '2026-03-10 12:00:00', '2026-03-10 12:00:00', 'x', 'ERROR_0008: x', 1)"));
    r = get(porta, "/api/dia?data=2026-03-10");
    EXPECT_EQ(r.status, 200) << r.corpo.constData();
    EXPECT_EQ(json(r)[QLatin1String("resumo")][QLatin1String("rejeitadas")].toInt(), 7);
    for (const QString& f : arquivos(pasta.path()))
        EXPECT_TRUE(f.endsWith(QLatin1String(" uid 0"))) << qPrintable(f) << ": made by the station only";

    painel.terminate();
    painel.waitForFinished(5000);
}

// --db as messages show it: whatever the URI's form, no password.
TEST(OpcoesPainelTest, MessagesShowTheDatabaseWithoutItsPassword)
{
    for (const char* uri :
        { "postgresql://painel:segredo@servidor/kavro", "postgres://painel:segredo@[::1]:5433/kavro",
            "postgresql://painel@/kavro?host=/run/postgresql&password=segredo&sslmode=require" }) {
        const QString mostrada = painel::OpcoesPainel::semSenha(QString::fromLatin1(uri));
        EXPECT_FALSE(mostrada.contains(QLatin1String("segredo"))) << qPrintable(mostrada);
        EXPECT_TRUE(mostrada.contains(QLatin1String("painel"))) << qPrintable(mostrada);
    }
    EXPECT_EQ(
        painel::OpcoesPainel::semSenha(QStringLiteral("/var/lib/kavro")), QStringLiteral("/var/lib/kavro"));
}

} // namespace
