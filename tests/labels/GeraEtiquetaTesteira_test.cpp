/*
 * Sends label requests through TGeraEtiquetaTesteira::CriarEtq and compares the exact bytes that
 * reach a listening printer, on both database backends. A test fills a TEtiqueta with pedido,
 * starts the run and waits for the EndSignal it gets back, with espera serving the main thread's
 * calls meanwhile. Messages to the user are read from the recording UI service, and marks on boxes
 * from the database. The printer's job list grows through a test, so the expected counts include
 * the jobs of earlier runs. The last tests call GeraNumeroCaixa directly and check the layout's
 * parameters.
 */
#include "data/U_KAVRO.h"
#include "labels/GeraNumeroCaixa.h"
#include "labels/SecaoImpressaoPorta.h"
#include "labels/TGeraEtiquetaTesteira.h"
#include "labels/TProgressoEtiqueta.h"
#include "platform/Format.h"
#include "platform/MainThread.h"
#include "platform/db/Query.h"
#include "platform/db/DbError.h"
#include "tests/labels/BancoEtiqueta.h"
#include "tests/support/FalhasBanco.h"
#include "tests/support/RawPrinterListener.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <atomic>
#include <mutex>

namespace db = platform::db;

namespace
{

class GeraEtiquetaTesteiraTest : public LoteEtiquetaTest
{
protected:
    void SetUp() override
    {
        LoteEtiquetaTest::SetUp();
        exec(QStringLiteral(
            "INSERT INTO kavro_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'FRIGORIFICO')"));
        exec(QStringLiteral(
            "INSERT INTO kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, "
            "codigo_fabrica) VALUES (1, 1, 'LINHA 1', '7')"));
        // Six digits without the company part, so numbers drawn from the fresh sequence print as
        // 000001, 000002 and so on.
        exec(QStringLiteral(
            "INSERT INTO kavro_pcp.parametro_numero_etiqueta (codigo_empresa, imprime_empresa, "
            "formato_numero_caixa) VALUES (1, 0, '000000')"));
        layout(10, "^XA<<CAIXA>>^XZ");
        layout(11, "^XB<<CAIXA>>^XZ");
    }
    // Stores a layout whose query returns the box number as CAIXA, the field the template names.
    // Box 000123 on layout 10 arrives as ^XA000123^XZ and a line end; layout 11 starts with ^XB,
    // which tells the secondary label from the primary.
    void layout(double id, const char* modelo)
    {
        exec(QStringLiteral(
                 "INSERT INTO kavro_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, "
                 "layout_etiqueta) VALUES (:id, 'ZPL', 'SELECT CAST(:NUMERO_CAIXA AS varchar(30)) AS CAIXA', "
                 "1, 1, :modelo)"),
            { { "ID", { db::ParamType::Float, id } },
                { "MODELO", { db::ParamType::String, QString::fromLatin1(modelo) } } });
    }
    TEtiqueta pedido(const QString& numeroCaixa, int quantidade)
    {
        TEtiqueta e;
        e.imprimeTesteira = true;
        e.numeroCaixa = numeroCaixa;
        e.qtdEtiquetas = quantidade;
        e.idLinhaProducao = 1;
        e.idLayoutImpressao = 10;
        e.portaImpressora = QString::fromLatin1(impressora.address());
        return e;
    }
    // The second-copy mark of each row with that box number, as text and in id order, so that a
    // list compare also catches a missing or extra row.
    QStringList segundaVia(const char* numeroCaixa)
    {
        QStringList s;
        for (const auto& linha : exec(QStringLiteral("SELECT segunda_via FROM kavro_pcp.lote_entrada WHERE "
                                                     "numero_caixa = :n ORDER BY id_lote_entrada"),
                 { { "N", { db::ParamType::String, QString::fromLatin1(numeroCaixa) } } })
                                     .rows)
            s << linha.value(0).toString();
        return s;
    }

    testsupport::RawPrinterListener impressora;
};

} // namespace

TEST_P(GeraEtiquetaTesteiraTest, zeroLabelsMakeOneAndTheWindowFollows)
{
    QStatusBar status;
    QProgressBar barra;
    QWidget painel;
    QStringList textos;
    QObject::connect(&status, &QStatusBar::messageChanged, [&](const QString& t) { textos << t; });
    TEtiqueta e = pedido(QStringLiteral("000123"), 0);
    e.progresso = TProgressoEtiqueta::naJanela(&barra, &status, &painel);
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
    // Widget updates are queued for this thread, and the run can end before the last of them has
    // been carried out.
    platform::MainThread::runPending();

    EXPECT_EQ(impressora.waitForJobs(1), QList<QByteArray> { "^XA000123^XZ\r\n" });
    // The first text still shows the 0 that was asked for; by the second the quantity has become
    // 1, which is also the bar's maximum.
    EXPECT_EQ(textos, (QStringList { "Etiquetas : 1 de 0", "Etiquetas Impressas: 1 de 1" }));
    EXPECT_EQ(barra.maximum(), 1);
    EXPECT_EQ(barra.value(), 1);
    EXPECT_FALSE(painel.isVisible());
    EXPECT_TRUE(mensagens->messages().isEmpty());
}

// The label thread only calls what the request carries, from its own thread, in the run's order;
// a widget gone before its queued update runs is skipped.
TEST_P(GeraEtiquetaTesteiraTest, progressCallsComeFromTheLabelThreadInOrder)
{
    // Overrides the fixture's 0, so that there is a confirmation pause and the panel calls appear
    // in the list below.
    platform::Settings::instance().setValue(QStringLiteral("station/label_pause_ms"), 1);
    std::mutex m;
    QStringList avisos;
    std::atomic<int> naJanela { 0 };
    // Called from the label thread while this one waits, hence the atomic counter and the lock
    // around the list. The counter only rises for calls made on the application's thread, so it
    // has to stay 0.
    auto anota = [&](const QString& aviso) {
        naJanela += QThread::currentThread() == qApp->thread() ? 1 : 0;
        std::lock_guard<std::mutex> lock(m);
        avisos << aviso;
    };
    TEtiqueta e = pedido(QStringLiteral("000123"), 2);
    e.progresso.status = [&](const QString& t) { anota(t); };
    e.progresso.progresso = [&](int feitas, int total) { anota(QStringLiteral("%1/%2").arg(feitas).arg(total)); };
    e.progresso.confirmacaoPesagem = [&](bool v) { anota(v ? "painel" : "-painel"); };
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));

    EXPECT_EQ(naJanela, 0);
    // For two labels: the opening status and 0/2, then for each label its count, its status, and
    // the panel shown and hidden.
    EXPECT_EQ(avisos,
        (QStringList { "Etiquetas : 1 de 2", "0/2", "1/2", "Etiquetas Impressas: 1 de 2", "painel", "-painel",
            "2/2", "Etiquetas Impressas: 2 de 2", "painel", "-painel" }));

    auto barra = std::make_unique<QProgressBar>();
    TEtiqueta semJanela = pedido(QStringLiteral("000124"), 1);
    semJanela.progresso = TProgressoEtiqueta::naJanela(barra.get(), nullptr, nullptr);
    const platform::EndSignal fim = TGeraEtiquetaTesteira::CriarEtq(semJanela);
    // The bar goes while the run may still be queuing updates for it; the updates left over are
    // run below and must not touch it.
    barra.reset();
    ASSERT_TRUE(espera(fim));
    platform::MainThread::runPending();
    // Two labels of the first run and one of this.
    EXPECT_EQ(impressora.waitForJobs(3).size(), 3);
}

// A box's reply waits for its label run: the run goes to the window thread only for grids the
// caller gave, and then once, whatever that thread is doing meanwhile.
TEST_P(GeraEtiquetaTesteiraTest, theRunWaitsForTheWindowThreadOnlyForItsGrids)
{
    // This thread is the window's and takes no calls while it waits.
    const platform::EndSignal semGrade = TGeraEtiquetaTesteira::CriarEtq(pedido(QStringLiteral("000125"), 2));
    // A plain wait, without espera: if the run needed anything from this thread, both would stand
    // still until the 20 seconds were over.
    ASSERT_TRUE(semGrade.wait(std::chrono::seconds(20)));
    EXPECT_TRUE(semGrade.failure().isEmpty()) << semGrade.failure().toStdString();
    EXPECT_EQ(impressora.waitForJobs(2).size(), 2);

    db::Query resumo;
    resumo.setSql(QStringLiteral("SELECT COUNT(*) AS n FROM kavro_ven.layout_exp"));
    resumo.open();
    // The query was opened with two layouts. Deleting one makes a reopened query show 1, while one
    // left alone would still show 2.
    exec(QStringLiteral("DELETE FROM kavro_ven.layout_exp WHERE id_layout_exp = 11"));
    TEtiqueta comGrade = pedido(QStringLiteral("000126"), 1);
    comGrade.Q_Resumo = &resumo;
    const platform::EndSignal fim = TGeraEtiquetaTesteira::CriarEtq(comGrade);
    // The run is held at the grid, as this thread serves no calls during the wait; espera then
    // lets it finish.
    EXPECT_FALSE(fim.wait(std::chrono::milliseconds(300)));
    ASSERT_TRUE(espera(fim));
    EXPECT_EQ(resumo.fieldByName(QStringLiteral("n")).asInteger(), 1); // reopened on this thread
    EXPECT_EQ(impressora.waitForJobs(3).size(), 3);
}

// A given number goes on the first label and the following ones draw new numbers; an empty one
// draws from the first label on; an exempt box repeats its text as given. The cases share one
// sequence, so their order matters: the first uses 1 and 2, which leaves 3 for the second.
TEST_P(GeraEtiquetaTesteiraTest, firstLabelKeepsTheBoxNumberUnlessExempt)
{
    const struct {
        const char* caixa;
        QList<QByteArray> etiquetas;
    } casos[] = {
        { "000123", { "^XA000123^XZ\r\n", "^XA000001^XZ\r\n", "^XA000002^XZ\r\n" } },
        { "", { "^XA000003^XZ\r\n" } },
        { "Isento", { "^XAIsento^XZ\r\n", "^XAIsento^XZ\r\n", "^XAIsento^XZ\r\n" } },
    };
    qsizetype antes = 0;
    for (const auto& c : casos) {
        ASSERT_TRUE(
            espera(TGeraEtiquetaTesteira::CriarEtq(pedido(QLatin1String(c.caixa), int(c.etiquetas.size())))));
        // The listener keeps the jobs of earlier cases; antes skips them.
        const auto todas = impressora.waitForJobs(int(antes + c.etiquetas.size()));
        EXPECT_EQ(todas.mid(antes), c.etiquetas) << c.caixa;
        antes = todas.size();
    }
}

TEST_P(GeraEtiquetaTesteiraTest, portRunsNeverInterleaveWhileSpoolerRunsAreNotHeldBack)
{
    // A pause between labels gives the other run time to slip in if nothing held it back.
    platform::Settings::instance().setValue(QStringLiteral("station/label_pause_ms"), 20);
    TEtiqueta a = pedido(QStringLiteral("ISENTO"), 3);
    // The fixed query takes the place of the layout's own, so each label carries its run's letter:
    // ^XAA^XZ for a, ^XAB^XZ for b.
    a.sqlFixaImpressao = QStringLiteral("SELECT 'A' AS CAIXA");
    TEtiqueta b = a;
    b.sqlFixaImpressao = QStringLiteral("SELECT 'B' AS CAIXA");
    const platform::EndSignal fimA = TGeraEtiquetaTesteira::CriarEtq(a);
    const platform::EndSignal fimB = TGeraEtiquetaTesteira::CriarEtq(b);
    ASSERT_TRUE(espera(fimA));
    ASSERT_TRUE(espera(fimB));
    QByteArray ordem;
    // The letter stands at index 3, after ^XA.
    for (const QByteArray& etiqueta : impressora.waitForJobs(6))
        ordem += etiqueta.mid(3, 1);
    // Either run may come first; only a mixture such as ABABAB fails.
    EXPECT_TRUE(ordem == "AAABBB" || ordem == "BBBAAA") << ordem.constData();

    // While another port run holds the section, a spooler run prints and a port run waits.
    TEtiqueta porta = pedido(QStringLiteral("ISENTO"), 1);
    porta.sqlFixaImpressao = QStringLiteral("SELECT 'P' AS CAIXA");
    TEtiqueta spool = porta;
    spool.usaSpoolImpressora = true;
    spool.sqlFixaImpressao = QStringLiteral("SELECT 'S' AS CAIXA");
    // This thread plays the other port run. The checks up to leave are EXPECT, since an ASSERT
    // would return with the section still held and block later port runs.
    SecaoImpressaoPorta().enter();
    const platform::EndSignal fimPorta = TGeraEtiquetaTesteira::CriarEtq(porta);
    const platform::EndSignal fimSpool = TGeraEtiquetaTesteira::CriarEtq(spool);
    EXPECT_TRUE(espera(fimSpool));
    EXPECT_FALSE(fimPorta.isSet());
    SecaoImpressaoPorta().leave();
    ASSERT_TRUE(espera(fimPorta));
    const auto todas = impressora.waitForJobs(8);
    // Past the six labels above, S comes before P although the port run was started first.
    EXPECT_EQ(todas.mid(6), (QList<QByteArray> { "^XAS^XZ\r\n", "^XAP^XZ\r\n" }));
}

TEST_P(GeraEtiquetaTesteiraTest, secondCopyIsMarkedAndUnmarkedWhenThePrimaryFails)
{
    // Box 000888 is there to show that marking one box leaves the others alone.
    exec(QStringLiteral("INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa) VALUES "
                        "(5, '000777'), (7, '000888')"));
    TEtiqueta e = pedido(QStringLiteral("000777"), 1);
    e.seta2ViaImpressa = true;
    e.idLoteEntrada = 5.0;
    e.idMotivoSegundaVia = 2.0;
    e.nomeTerminal = QStringLiteral("EST1");
    e.idLayoutImpressaoSecundaria = 11;
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
    EXPECT_EQ(impressora.waitForJobs(2), (QList<QByteArray> { "^XA000777^XZ\r\n", "^XB000777^XZ\r\n" }));
    EXPECT_EQ(segundaVia("000777"), QStringList { "1" });
    EXPECT_EQ(segundaVia("000888"), QStringList { "0" });

    quint16 fechada;
    {
        // Borrows a free port and closes it again at the end of the block, which leaves an address
        // where nobody listens.
        testsupport::RawPrinterListener desligada;
        fechada = desligada.port();
    }
    e.portaImpressora = QStringLiteral("tcp://127.0.0.1:%1").arg(fechada);
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
    // The first run had set the mark to 1; the failed one takes it back.
    EXPECT_EQ(segundaVia("000777"), QStringList { "0" });
    // The log of second copies is not taken back: it has a row for the run that printed and one
    // for the run that failed.
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM kavro_pcp.segunda_via WHERE id_lote_entrada = 5 AND "
                                   "id_motivo_segunda_via = 2 AND estacao = 'EST1'"))
                  .toInt(),
        2);
    // Only the primary was tried.
    EXPECT_EQ(mensagens->texts(),
        QStringList { QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !")
                          .arg(e.portaImpressora) });

    // A missing layout ends the run; the copy it never printed is not left marked.
    e.portaImpressora = QString::fromLatin1(impressora.address());
    e.idLayoutImpressao = 404;
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
    // Index 1, as the closed port has already left message 0.
    EXPECT_EQ(
        mensagens->texts().value(1), QStringLiteral("Verifique a existência do Layout Informado(404)!"));
    EXPECT_EQ(segundaVia("000777"), QStringList { "0" });
}

TEST_P(GeraEtiquetaTesteiraTest, secondaryLayoutBelowOneIsNoneAndMissingLayoutEndsTheRun)
{
    TEtiqueta e = pedido(QStringLiteral("ISENTO"), 1);
    // Ids are floating-point numbers; 0.9 is below one and counts as no secondary layout, so a
    // single label comes out and no message.
    e.idLayoutImpressaoSecundaria = 0.9;
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
    EXPECT_EQ(impressora.waitForJobs(1), QList<QByteArray> { "^XAISENTO^XZ\r\n" });

    e.idLayoutImpressao = 404;
    // Three labels are asked for but one message is expected: the run stops at the first instead
    // of complaining for each.
    e.qtdEtiquetas = 3;
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
    EXPECT_EQ(mensagens->texts(),
        QStringList { QStringLiteral("Verifique a existência do Layout Informado(404)!") });
}

// The number is the sequence padded to the format, followed by the factory code in three digits;
// when it cannot be formed, the result is an empty string.
TEST_P(GeraEtiquetaTesteiraTest, boxNumberAppendsTheFactoryCodeAndFailsEmpty)
{
    exec(QStringLiteral(
        "UPDATE kavro_pcp.parametro_numero_etiqueta SET imprime_empresa = 1, formato_numero_caixa = NULL"));
    // Uses up 1 to 41, so the next number is 42. Without a format it is padded to eight digits,
    // and factory 7 adds 007: 00000042007.
    for (int i = 0; i < 41; ++i)
        ProximoSequencial(QStringLiteral("KAVRO_PCP.SQ_NUMERO_CAIXA"));
    QString fabrica;
    EXPECT_EQ(GeraNumeroCaixa(1, fabrica, CodigoFabricaSeFalhar::Mantem), QStringLiteral("00000042007"));
    EXPECT_EQ(fabrica, QStringLiteral("7"));

    // A factory code that is not a number gives no box number.
    exec(QStringLiteral("UPDATE kavro_pcp.linha_producao SET codigo_fabrica = 'A7'"));
    EXPECT_EQ(GeraNumeroCaixa(1, fabrica, CodigoFabricaSeFalhar::Mantem), QString());

    // With the table gone the lookup itself fails. The last argument then decides about the
    // caller's factory code: Mantem leaves the 9 in place, Limpa empties it.
    exec(QStringLiteral("DROP TABLE kavro_pcp.linha_producao"));
    fabrica = QStringLiteral("9");
    EXPECT_EQ(GeraNumeroCaixa(1, fabrica, CodigoFabricaSeFalhar::Mantem), QString());
    EXPECT_EQ(fabrica, QStringLiteral("9"));
    EXPECT_EQ(GeraNumeroCaixa(1, fabrica, CodigoFabricaSeFalhar::Limpa), QString());
    EXPECT_EQ(fabrica, QString());
}

// The number is a step that may fail on its own, but not with its session: the box's unit is gone
// then, and worked on it would only meet the dead unit again instead of being worked anew.
TEST_P(GeraEtiquetaTesteiraTest, boxNumberLetsALostSessionEndTheBoxsUnit)
{
    // SQLite runs inside this process, so there is no server that could end its session.
    if (GetParam() != testsupport::Backend::Postgres)
        GTEST_SKIP() << "a session the server ends";
    QString fabrica;
    testsupport::cortaBanco(*conn_, true);
    try {
        // An empty result, as for the failures in the test above, would hide the lost session; the
        // exception has to get through to the caller.
        GeraNumeroCaixa(1, fabrica, CodigoFabricaSeFalhar::Mantem);
        ADD_FAILURE() << "a number without a session";
    } catch (const platform::db::DbError& e) {
        EXPECT_TRUE(e.connectionLost()) << e.message().toStdString();
    }
    // Undone before TearDown; the checks above do not end the test, so this line is reached when
    // they fail too.
    testsupport::cortaBanco(*conn_, false);
}

TEST_P(GeraEtiquetaTesteiraTest, layoutParametersComeFromTheRequestTheLineAndTheStation)
{
    // The station is stored in lower case and must still be found, which puts its id 33 on the
    // label.
    exec(QStringLiteral(
             "INSERT INTO kavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao) "
             "VALUES (33, 1, :estacao)"),
        { { "ESTACAO", { db::ParamType::String, NomeEstacao().toLower() } } });
    // Prints the four parameters side by side with bars between them, so one label shows where
    // each value came from.
    exec(QStringLiteral(
        "INSERT INTO kavro_ven.layout_exp (id_layout_exp, sql, ativo, novo_layout, layout_etiqueta) "
        "VALUES (12, 'SELECT CAST(:MAQUINA AS varchar(20)) AS M, CAST(:CODIGO_EMPRESA AS numeric) AS "
        "E, CAST(:PESO AS numeric) AS P, CAST(:DATA AS varchar(30)) AS D', 1, 1, "
        "'<<M>>|<<E>>|<<P>>|<<D>>')"));
    TEtiqueta e = pedido(QStringLiteral("ISENTO"), 1);
    e.idLayoutImpressao = 12;
    e.pesoLiquido = 12.5;
    e.codigoEmpresa = 99.0; // the line's company wins
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
    // No production date: DATA is bound as null.
    const QString peso
        = QStringLiteral("12") + platform::Format::instance().decimalSeparator() + QStringLiteral("5");
    EXPECT_EQ(impressora.waitForJobs(1).value(0), (QStringLiteral("33|1|%1|\r\n").arg(peso)).toUtf8());
    EXPECT_TRUE(mensagens->texts().isEmpty()) << mensagens->texts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, GeraEtiquetaTesteiraTest,
    ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
    testsupport::backendName);
