// The plant view's page in a real browser: the numbers it shows are the database's, new boxes
// appear without a reload, and hostile texts from the database show as text.
#include "painel/ServidorPainel.h"
#include "tests/painel/Chromium.h"
#include "tests/painel/DiaFixture.h"
#include "tests/support/ImpressaoQString.h"
#include "tests/support/ProxyPostgres.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

using namespace painelteste;

namespace
{

// Each test gets its own database, server and port. The server works on the reading connection in
// bancos_, so it is declared after it and destroyed before it; the browser is a local of each test
// and is gone before both.
class NavegadorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bancos_ = abrirBancos(testsupport::Backend::Sqlite);
        fabrica_ = std::make_unique<Fabrica>(*bancos_.escrita);
        fabrica_->cadastrar();
        // Today's boxes, a minute old (never before midnight).
        const QDateTime agora = QDateTime::currentDateTime();
        // At 00:00:30 a minute earlier is 23:59:30 of yesterday, which today's page would not
        // count; the later of the two moments is then 00:00:00 today.
        quando_ = std::max(agora.addSecs(-60), agora.date().startOfDay());
        fabrica_->aceita(1, 1, quando_, 9.51);
        // Nominal 10 kg and measured 10.2 kg: the one box with an excess, 0.2 kg or 2 % of
        // nominal.
        fabrica_->aceita(1, 2, quando_, 10, 10.2);
        fabrica_->registro(1, quando_, QStringLiteral("ERROR_0008: Peso abaixo do permitido"));
        fabrica_->aceita(2, 3, quando_, 5.1);
        fabrica_->registro(2, quando_, mensagemHostil);
        servidor_ = std::make_unique<painel::ServidorPainel>(*bancos_.leitura, painel::PainelDia::Opcoes {});
        // Port 0 lets the system choose a free one, so tests running side by side do not collide.
        // The port really taken is returned and used to build the addresses.
        porta_ = servidor_->escutar(QHostAddress::LocalHost, 0);
        ASSERT_NE(porta_, 0);
    }

    QString url(const QString& caminho = {}) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(porta_).arg(caminho); }

    // Builds a JavaScript expression and does not run it, so a test can read it once with avaliar
    // or append a comparison and poll it with esperar. The ?. gives undefined instead of an
    // exception while the line is not on the page yet.
    static QString campo(int linha, const QString& nome)
    {
        return QStringLiteral("document.querySelector('[data-linha=\"%1\"] [data-campo=\"%2\"]')?.textContent")
            .arg(linha)
            .arg(nome);
    }

    Bancos bancos_;
    std::unique_ptr<Fabrica> fabrica_;
    std::unique_ptr<painel::ServidorPainel> servidor_;
    quint16 porta_ = 0;
    QDateTime quando_;
};

TEST_F(NavegadorTest, PageShowsTheDayAndNewBoxesWithoutReload)
{
    Chromium chromium(url(QStringLiteral("?idioma=1")));
    // The reads that follow do not poll, so the test first waits until the page has set this
    // attribute.
    ASSERT_TRUE(chromium.esperar(QStringLiteral("document.body.dataset.atualizado !== undefined")));
    // A property put on window is lost when the page loads again, so finding it at the end shows
    // that the new numbers came into the same page.
    chromium.avaliar(QStringLiteral("window.__semRecarga = 1"));

    EXPECT_EQ(chromium.avaliar(QStringLiteral("document.querySelector('#resumo [data-campo=\"aceitas\"]').textContent")).toString(), "3");
    EXPECT_EQ(chromium.avaliar(QStringLiteral("document.querySelector('#resumo [data-campo=\"rejeitadas\"]').textContent")).toString(), "2");
    EXPECT_EQ(chromium.avaliar(campo(1, QStringLiteral("aceitas"))).toString(), "2");
    EXPECT_EQ(chromium.avaliar(campo(1, QStringLiteral("rejeitadas"))).toString(), "1");
    EXPECT_EQ(chromium.avaliar(QStringLiteral("[...document.querySelectorAll('[data-linha=\"1\"] [data-codigo] td')]"
                                             ".map(td => td.textContent).join('|')"))
                  .toString(),
        QStringLiteral("ERROR_0008|ERROR_0008: Peso abaixo do permitido|1"));
    EXPECT_EQ(chromium.avaliar(QStringLiteral("document.querySelectorAll('[data-linha=\"1\"] [data-registro]').length")).toInt(), 3);
    EXPECT_EQ(chromium.avaliar(campo(1, QStringLiteral("giveaway"))).toString(),
        QStringLiteral("Excesso sobre o nominal: 0,200 kg (2,00 %)"));
    EXPECT_EQ(chromium.avaliar(QStringLiteral("document.querySelectorAll('[data-linha=\"1\"] canvas').length")).toInt(), 3)
        << "the 5-minute chart and one weight chart per product";

    // New boxes of both lines come in while the page is open.
    fabrica_->aceita(1, 1, QDateTime::currentDateTime(), 9.7);
    fabrica_->aceita(1, 1, QDateTime::currentDateTime(), 9.8);
    fabrica_->registro(2, QDateTime::currentDateTime(), QStringLiteral("ERROR_0023: Não leitura de pré-etiqueta na Aplipack"));
    EXPECT_TRUE(chromium.esperar(campo(1, QStringLiteral("aceitas")) + QStringLiteral(" === '4'")));
    EXPECT_TRUE(chromium.esperar(campo(2, QStringLiteral("rejeitadas")) + QStringLiteral(" === '2'")));
    EXPECT_EQ(chromium.avaliar(QStringLiteral("document.querySelector('#resumo [data-campo=\"aceitas\"]').textContent")).toString(), "5");
    EXPECT_EQ(chromium.avaliar(QStringLiteral("window.__semRecarga")).toInt(), 1) << "the page was not reloaded";

    // Another language, chosen on the page.
    chromium.avaliar(QStringLiteral("const s = document.getElementById('idioma'); s.value = '3';"
                                    "s.dispatchEvent(new Event('change')); 1"));
    // Read at once rather than polled: the page has to have changed its texts by the time this
    // evaluation runs.
    EXPECT_EQ(chromium.avaliar(QStringLiteral("document.querySelector('h1').textContent")).toString(), "Plant view");
    EXPECT_EQ(chromium.avaliar(QStringLiteral("document.querySelector('[data-linha=\"1\"] .situacao').textContent")).toString(), "Running");
}

TEST_F(NavegadorTest, DatabaseTextsShowAsText)
{
    Chromium chromium(url());
    ASSERT_TRUE(chromium.esperar(QStringLiteral("document.body.dataset.atualizado !== undefined")));
    // textContent leaves tags out, so if the name had been parsed as markup the text would come
    // back shorter than the one stored.
    EXPECT_EQ(chromium.avaliar(campo(2, QStringLiteral("descricao"))).toString(), nomeHostil);
    EXPECT_EQ(chromium.avaliar(campo(2, QStringLiteral("produto"))).toString(), QStringLiteral("999 – ") + produtoHostil);
    EXPECT_EQ(chromium.avaliar(QStringLiteral("document.querySelector('[data-linha=\"2\"] [data-registro] [data-campo=\"mensagem\"]').textContent")).toString(),
        mensagemHostil);
    // Two separate signs of markup taking effect: a variable that a script in the texts would set,
    // and elements of the listed kinds inside main.
    EXPECT_TRUE(chromium.avaliar(QStringLiteral("window.__invadido === undefined")).toBool());
    EXPECT_EQ(chromium.avaliar(QStringLiteral("document.querySelectorAll('main img, main svg, main b, main script').length")).toInt(), 0);
}

// Only reading, and only what the page needs: a bad day is refused, writing methods are not
// served, the page may run only its own scripts.
TEST_F(NavegadorTest, ApiRefusesBadInputAndWrites)
{
    QNetworkAccessManager rede;
    // Sends a request with any method and blocks in a local event loop until it finishes. The
    // reply is already marked for deletion when it is returned, and the next call's event loop
    // carries that out, so a reply may be used only until pedir is called again.
    auto pedir = [&](const QByteArray& metodo, const QString& caminho) {
        QNetworkReply* r = rede.sendCustomRequest(QNetworkRequest(QUrl(url(caminho))), metodo);
        QEventLoop laco;
        QObject::connect(r, &QNetworkReply::finished, &laco, &QEventLoop::quit);
        laco.exec();
        r->deleteLater();
        return r;
    };
    // Well formed but not a day of the calendar, so checking the pattern alone would let it
    // through.
    QNetworkReply* ruim = pedir("GET", QStringLiteral("api/dia?data=2026-02-30"));
    EXPECT_EQ(ruim->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    EXPECT_EQ(pedir("POST", QStringLiteral("api/dia"))->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    EXPECT_EQ(pedir("DELETE", QStringLiteral("api/dia"))->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    QNetworkReply* pagina = pedir("GET", QString());
    EXPECT_EQ(pagina->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(pagina->rawHeader("Content-Security-Policy").contains("script-src 'self'"));
    QNetworkReply* grafico = pedir("GET", QStringLiteral("chart.umd.js"));
    // A size limit rather than an exact size: it tells the whole library from an empty or error
    // body and does not depend on its exact length.
    EXPECT_GT(grafico->readAll().size(), 100000) << "the chart library is served from the program";
}

// While the database does not answer, the page keeps showing the last day with a note saying
// the data are old, and drops the note once it answers again.
TEST(NavegadorBancoMudoTest, OldDataNoteWhileTheDatabaseDoesNotAnswer)
{
    Bancos bancos = abrirBancos(testsupport::Backend::Postgres);
    Fabrica fabrica(*bancos.escrita);
    fabrica.cadastrar();
    fabrica.aceita(1, 1, QDateTime::currentDateTime().addSecs(-60), 9.51);
    testsupport::ProxyPostgres proxy(testsupport::pgServerUri());
    const auto leitura = platform::db::Connection::open(
        proxy.uri(uriLeitura(bancos.escrita->target())), platform::db::Connection::Access::ReadOnly);
    painel::ServidorPainel servidor(*leitura, {});
    // Ends the silence on every way out of the test, including an ASSERT that returns early. It is
    // declared after the connection and the server, so it is destroyed before them and they close
    // against a database that answers.
    struct VoltaAFalar {
        testsupport::ProxyPostgres& proxy;
        ~VoltaAFalar() { proxy.silencia(false); }
    } voltaAFalar { proxy };
    const quint16 porta = servidor.escutar(QHostAddress::LocalHost, 0);
    ASSERT_NE(porta, 0);

    Chromium chromium(QStringLiteral("http://127.0.0.1:%1/?idioma=3").arg(porta));
    const QString nota = QStringLiteral("document.getElementById('estado').classList.contains('desatualizado')");
    ASSERT_TRUE(chromium.esperar(QStringLiteral("document.body.dataset.atualizado !== undefined")));
    // Checked before the silence begins, so the note seen later is known to come from it.
    EXPECT_FALSE(chromium.avaliar(nota).toBool());
    proxy.silencia(true);
    EXPECT_TRUE(chromium.esperar(nota));
    EXPECT_TRUE(chromium.avaliar(QStringLiteral("document.getElementById('estado').textContent")).toString().startsWith(
        QLatin1String("Old data: the database does not answer.")));
    EXPECT_EQ(chromium.avaliar(QStringLiteral("document.querySelector('#resumo [data-campo=\"aceitas\"]').textContent"))
                  .toString(),
        QStringLiteral("1"))
        << "the last day stays on the page";
    proxy.silencia(false);
    // The ! applies to the result of the whole contains(...) call, so this waits for the class to
    // be taken off again.
    EXPECT_TRUE(chromium.esperar(QStringLiteral("!") + nota));
}

} // namespace
