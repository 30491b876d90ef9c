#pragma once

// The demo station driven end to end: its window and reading thread on line 1 with the reader and
// scale simulators on pseudo-terminals, on both backends.
#include "platform/Settings.h"
#include "platform/db/Query.h"
#include "station/TLigacaoLeitorBalanca.h"
#include "station/TModeloMainTable.h"
#include "tests/station/EstacaoTeste.h"
#include "tests/support/RawPrinterListener.h"
#include "tests/support/SimProcess.h"

#include <QLineEdit>
#include <optional>
#include <ostream>

// Failure messages show texts, not their characters' codes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace e2e
{

// Product (101 unless told), pre-label number, temperature and line marks, a filler, pieces, a filler.
inline QString codigo(const QString& preEtiqueta, const QString& produto = QStringLiteral("000000101"))
{
    return produto + preEtiqueta + QStringLiteral("11005X");
}

struct Registro {
    double id = 0;
    QVariant idLinha;
    QVariant idPreEtiqueta;
    QVariant idLoteEntrada;
    QString stringPlc;
    QString mensagem;
};

class EstacaoSimuladores : public EstacaoTeste
{
protected:
    void SetUp() override
    {
        EstacaoTeste::SetUp();
        platform::Settings::instance().setValue(QStringLiteral("station/label_pause_ms"), 0);
        ASSERT_TRUE(leitor.start({ "--control", "0" }));
        ASSERT_TRUE(balanca.start({ "--pty", "--control", "0", "--weight", "12.5", "--interval", "20" }));
        mapearPortas(leitor.ptyPath(), balanca.ptyPath());
        // Long enough for a loaded machine to see the scale's frames; a test that wants the weighing
        // window itself sets its own.
        exec(QStringLiteral("update kavro_pcp.linha_producao set timeout_pesagem = 1000"));
    }

    void TearDown() override
    {
        EstacaoTeste::TearDown();
        leitor.stop();
        balanca.stop();
    }

    // Labels go to a raw printer on loopback.
    void imprimirEm(const testsupport::RawPrinterListener& impressora)
    {
        exec("update kavro_pcp.parametro_balanca set porta_impressora_1 = '"
            + QString::fromLatin1(impressora.address()) + "'");
    }

    TF_ProducaoAutomatizada& iniciar()
    {
        TF_ProducaoAutomatizada& j = abrirJanela();
        j.resize(1200, 700);
        EXPECT_TRUE(j.selecionaLinhaPorId(1));
        j.btnInicio->click();
        EXPECT_NE(j.ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
        EXPECT_TRUE(aguardarProgresso(j, QStringLiteral("ERP Disponível - Aguardando...")));
        return j;
    }

    static bool aguardarProgresso(TF_ProducaoAutomatizada& j, const QString& texto, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return j.edtprogresso->text() == texto; }, ms);
    }

    // The reading thread has started its next cycle: the code of the last box is cleared, and a code
    // read from now on is taken. Only meaningful once the last box's record exists.
    static bool aguardarProximoCiclo(TF_ProducaoAutomatizada& j, int ms = 10000)
    {
        return QTest::qWaitFor(
            [&] {
                auto* ligacao
                    = j.ThreadLeitura ? dynamic_cast<TLigacaoLeitorBalanca*>(&j.ThreadLeitura->ligacao()) : nullptr;
                return ligacao && ligacao->vRetornoComPortLeitor.get().isEmpty();
            },
            ms);
    }

    // The label runs need the main thread: wait for the printer's jobs while processing events.
    static QList<QByteArray> aguardarTrabalhos(testsupport::RawPrinterListener& impressora, int n)
    {
        (void)QTest::qWaitFor([&] { return impressora.waitForJobs(n, 0).size() >= n; }, 10000);
        return impressora.waitForJobs(n, 0);
    }

    int registros()
    {
        return escalar(QStringLiteral("select count(*) from kavro_pcp.producao_automatica")).toInt();
    }

    // The newest record once there are at least `quantidade`.
    std::optional<Registro> aguardarRegistro(int quantidade, int ms = 5000)
    {
        if (!QTest::qWaitFor([&] { return registros() >= quantidade; }, ms))
            return std::nullopt;
        return ultimosRegistros(1).value(0);
    }

    // The newest `n` records, newest first.
    QList<Registro> ultimosRegistros(int n)
    {
        platform::db::Query q;
        q.setSql(QStringLiteral(
            "select id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, string_plc, "
            "mensagem_erro, data_criacao, usuario_criacao from kavro_pcp.producao_automatica "
            "order by id_producao_automatica desc"));
        q.open();
        QList<Registro> saida;
        for (q.first(); !q.eof() && saida.size() < n; q.next()) {
            EXPECT_FALSE(q.fieldByName(QStringLiteral("data_criacao")).isNull());
            EXPECT_FALSE(q.fieldByName(QStringLiteral("usuario_criacao")).asString().isEmpty());
            saida << Registro { q.fieldByName(QStringLiteral("id_producao_automatica")).asFloat(),
                q.fieldByName(QStringLiteral("id_linha_producao")).value(),
                q.fieldByName(QStringLiteral("id_pre_etiqueta")).value(),
                q.fieldByName(QStringLiteral("id_lote_entrada")).value(),
                q.fieldByName(QStringLiteral("string_plc")).asString(),
                q.fieldByName(QStringLiteral("mensagem_erro")).asString() };
        }
        return saida;
    }

    void ler(const QString& texto)
    {
        ASSERT_EQ(leitor.command(QStringLiteral("code ") + texto), QStringLiteral("OK code"));
    }

    SimProcess leitor { QStringLiteral("sim_reader") };
    SimProcess balanca { QStringLiteral("sim_scale") };
};

} // namespace e2e
