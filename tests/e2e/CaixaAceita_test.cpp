// An accepted box end to end: the reader and scale simulators feed line 1, the reading thread writes
// the box's lot entry and record, the label thread prints its label to a raw printer on loopback.
#include "data/ErrosEstacao.h"
#include "tests/e2e/EstacaoSimuladores.h"
#include "tests/support/FalhasBanco.h"

#include <QRegularExpression>

namespace
{
using namespace errosestacao;
using e2e::codigo;

const QString kGerado = QStringLiteral("Gerado Lote Entrada");
const QString kLeituraPeso = QStringLiteral("12500g"); // the scale simulator's 12.5 kg

struct LoteEntrada {
    double id = 0;
    QString numeroCaixa;
    double idItem = 0;
};

class CaixaAceita : public e2e::EstacaoSimuladores
{
protected:
    void SetUp() override
    {
        EstacaoSimuladores::SetUp();
        imprimirEm(impressora); // the station reads its printer when it starts
    }

    QList<LoteEntrada> lotes()
    {
        platform::db::Query q;
        q.setSql("select id_lote_entrada, numero_caixa, id_item_tabela_pcp from kavro_pcp.lote_entrada "
                 "order by id_lote_entrada");
        q.open();
        QList<LoteEntrada> saida;
        for (q.first(); !q.eof(); q.next())
            saida << LoteEntrada { q.fieldByName("id_lote_entrada").asFloat(),
                q.fieldByName("numero_caixa").asString(), q.fieldByName("id_item_tabela_pcp").asFloat() };
        return saida;
    }

    testsupport::RawPrinterListener impressora;
};

TEST_P(CaixaAceita, LeavesOneLotEntryOneRecordOneLabelAndClosesItsItem)
{
    // Items without a planned quantity are complete after their first box.
    exec("update kavro_pcp.item_tabela_pcp set quantidade_produzir = null where sequencial_produto = 1");
    TF_ProducaoAutomatizada& j = iniciar();
    ASSERT_EQ(registros(), 0);
    ler(codigo("1000100001"));
    const auto r = aguardarRegistro(1, 10000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mensagem, kGerado);
    EXPECT_EQ(r->stringPlc, codigo("1000100001") + kLeituraPeso);
    EXPECT_EQ(r->idPreEtiqueta.toDouble(), 1000100001.0);
    EXPECT_EQ(r->idLinha.toDouble(), 1);

    const QList<LoteEntrada> lote = lotes();
    ASSERT_EQ(lote.size(), 1);
    EXPECT_EQ(r->idLoteEntrada.toDouble(), lote[0].id);
    // The mask "00000000" and the line's factory code 001.
    EXPECT_TRUE(QRegularExpression("^\\d{8}001$").match(lote[0].numeroCaixa).hasMatch())
        << lote[0].numeroCaixa.toStdString();

    const QList<QByteArray> etiquetas = aguardarTrabalhos(impressora, 1);
    ASSERT_EQ(etiquetas.size(), 1);
    EXPECT_TRUE(etiquetas[0].contains("^FD" + lote[0].numeroCaixa.toLatin1() + "^FS"))
        << etiquetas[0].toStdString();
    EXPECT_TRUE(etiquetas[0].contains("Produto: 101")) << etiquetas[0].toStdString();

    EXPECT_EQ(
        escalar(QStringLiteral("select situacao from kavro_pcp.item_tabela_pcp where id_item_tabela_pcp = %1")
                    .arg(lote[0].idItem))
            .toString(),
        "C");

    // The grid shows the box with its number.
    ASSERT_TRUE(QTest::qWaitFor([&] { return j.cxGrid1DBTableView1->rowCount() == 1; }, 5000));
    EXPECT_EQ(j.cxGrid1DBTableView1->index(0, 10).data().toString(), kGerado);
    EXPECT_EQ(j.cxGrid1DBTableView1->index(0, 9).data().toString(), lote[0].numeroCaixa);

    // The same pre-label again is a used box; its record also shows that the first box left nothing
    // more behind.
    ASSERT_TRUE(aguardarProximoCiclo(j));
    ler(codigo("1000100001"));
    const auto segundo = aguardarRegistro(2);
    ASSERT_TRUE(segundo);
    EXPECT_EQ(segundo->mensagem, ERROR_0005);
    EXPECT_EQ(registros(), 2);
    EXPECT_EQ(lotes().size(), 1);
    EXPECT_EQ(impressora.waitForJobs(1, 0).size(), 1);
    EXPECT_TRUE(ui_->texts().isEmpty()) << ui_->texts().join('\n').toStdString();
}

// A box whose label request cannot be built is not accepted: its record becomes its one error
// record, its lot entry is filed as not printed, it gets the error label, and the next box is labelled.
TEST_P(CaixaAceita, ABoxWhoseLabelCannotBeBuiltIsOneErrorRecordAndTheNextBoxIsLabelled)
{
    exec("update kavro_pcp.linha_producao set imprime_etiqueta_erro = 1 where id_linha_producao = 1");
    TF_ProducaoAutomatizada& j = iniciar();
    // The company's box numbering cannot be read: the label request cannot be built.
    exec("alter table kavro_pcp.parametro_numero_etiqueta rename to parametro_numero_etiqueta_fora");
    ler(codigo("1000100001"));
    ASSERT_TRUE(aguardarRegistro(1, 10000));
    // The record is written with the box and becomes its error record once the label has failed.
    ASSERT_TRUE(aguardarProximoCiclo(j));
    const auto r = e2e::EstacaoSimuladores::ultimosRegistros(1).value(0);
    EXPECT_TRUE(r.mensagem.startsWith(ERROR_9992 + QStringLiteral(" - "))) << r.mensagem.toStdString();
    EXPECT_EQ(r.stringPlc, codigo("1000100001") + kLeituraPeso);
    EXPECT_EQ(r.idPreEtiqueta.toDouble(), 1000100001.0);
    EXPECT_TRUE(r.idLoteEntrada.isNull());
    EXPECT_TRUE(lotes().isEmpty());
    EXPECT_EQ(escalar(QStringLiteral("select count(*) from kavro_pcp.lote_entrada_nao_impresso")).toInt(), 1);

    exec("alter table kavro_pcp.parametro_numero_etiqueta_fora rename to parametro_numero_etiqueta");
    ASSERT_TRUE(aguardarProximoCiclo(j));
    ler(codigo("1000100001"));
    const auto proximo = aguardarRegistro(2, 10000);
    ASSERT_TRUE(proximo);
    EXPECT_EQ(proximo->mensagem, kGerado);
    const QList<LoteEntrada> lotesDepois = lotes();
    ASSERT_EQ(lotesDepois.size(), 1);
    // The failed box gets the error label of its record, and no box label.
    const QList<QByteArray> etiquetas = aguardarTrabalhos(impressora, 2);
    ASSERT_EQ(etiquetas.size(), 2);
    EXPECT_TRUE(etiquetas[0].contains("CAIXA REJEITADA")) << etiquetas[0].toStdString();
    EXPECT_TRUE(etiquetas[0].contains("Registro " + QByteArray::number(qint64(r.id)) + " "))
        << etiquetas[0].toStdString();
    EXPECT_TRUE(etiquetas[1].contains("^FD" + lotesDepois[0].numeroCaixa.toLatin1() + "^FS"))
        << etiquetas[1].toStdString();
    EXPECT_NE(j.ThreadLeitura, nullptr);
}

// A printer that refuses the connection: the box leaves no lot entry and no accepted record, its
// one record names the printer's failure, and the line goes on.
TEST_P(CaixaAceita, APrinterThatRefusesLeavesNoAcceptedBox)
{
    QByteArray fechada;
    {
        testsupport::RawPrinterListener breve;
        fechada = breve.address();
    }
    exec("update kavro_pcp.parametro_balanca set porta_impressora_1 = '" + QString::fromLatin1(fechada) + "'");
    TF_ProducaoAutomatizada& j = iniciar();
    ler(codigo("1000100001"));
    ASSERT_TRUE(aguardarRegistro(1, 10000));
    ASSERT_TRUE(aguardarProximoCiclo(j));
    const auto r = e2e::EstacaoSimuladores::ultimosRegistros(1).value(0);
    EXPECT_TRUE(r.mensagem.startsWith(ERROR_9992 + QStringLiteral(" - Problemas ao abrir conexão com a porta")))
        << r.mensagem.toStdString();
    EXPECT_TRUE(r.idLoteEntrada.isNull());
    EXPECT_TRUE(lotes().isEmpty());
    EXPECT_EQ(registros(), 1);
    EXPECT_NE(j.ThreadLeitura, nullptr);
}

// Boxes rejected by the box work after an accepted box: their records carry their own pre-label and
// no lot entry, so the pre-label stays free for the box's next reading.
TEST_P(CaixaAceita, ARejectedBoxAfterAnAcceptedOneRecordsOnlyItsOwnValues)
{
    TF_ProducaoAutomatizada& j = iniciar();
    ler(codigo("1000100001"));
    const auto aceita = aguardarRegistro(1, 10000);
    ASSERT_TRUE(aceita);
    ASSERT_EQ(aceita->mensagem, kGerado);

    struct Caso {
        QString lido;
        QString mensagem;
        QVariant idPreEtiqueta;
    };
    const Caso casos[] = {
        { codigo("1000100005", "000000000"), ERROR_0001, QVariant() },
        { codigo("1000100009", "000000999"), ERROR_0006, 1000100009.0 },
    };
    // A box of another line in between: the misreads after it still belong to the selected line.
    ASSERT_TRUE(aguardarProximoCiclo(j));
    ler(codigo("1000200001"));
    const auto outraLinha = aguardarRegistro(2, 10000);
    ASSERT_TRUE(outraLinha);
    EXPECT_EQ(outraLinha->idLinha.toDouble(), 2);
    int esperados = 2;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.lido.toStdString());
        ASSERT_TRUE(aguardarProximoCiclo(j));
        ler(c.lido);
        const auto r = aguardarRegistro(++esperados);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->mensagem, c.mensagem);
        EXPECT_EQ(r->idPreEtiqueta.isNull(), c.idPreEtiqueta.isNull());
        EXPECT_EQ(r->idPreEtiqueta.toDouble(), c.idPreEtiqueta.toDouble());
        EXPECT_TRUE(r->idLoteEntrada.isNull());
        EXPECT_EQ(r->idLinha.toDouble(), 1);
    }

    ASSERT_TRUE(aguardarProximoCiclo(j));
    ler(codigo("1000100009"));
    const auto relida = aguardarRegistro(++esperados, 10000);
    ASSERT_TRUE(relida);
    EXPECT_EQ(relida->mensagem, kGerado);
}

// A database failure between the box's writes undoes the whole box: one error record that names
// no lot entry, the line goes on, and the same box read again is accepted once.
TEST_P(CaixaAceita, AFailureBetweenTheBoxsWritesUndoesItAndTheLineGoesOn)
{
    testsupport::injetaFalhaNoRegistroAceito(*conn_);
    TF_ProducaoAutomatizada& j = iniciar();
    ler(codigo("1000100001"));
    const auto falha = aguardarRegistro(1, 10000);
    ASSERT_TRUE(falha);
    EXPECT_TRUE(falha->mensagem.startsWith(QStringLiteral("ERROR_9999"))) << falha->mensagem.toStdString();
    EXPECT_EQ(falha->stringPlc, codigo("1000100001") + kLeituraPeso);
    EXPECT_EQ(falha->idPreEtiqueta.toDouble(), 1000100001.0);
    EXPECT_TRUE(falha->idLoteEntrada.isNull());
    EXPECT_TRUE(lotes().isEmpty());
    ASSERT_TRUE(aguardarProgresso(j, QStringLiteral("ERP Disponível - Aguardando...")));
    EXPECT_NE(j.ThreadLeitura, nullptr) << "the line stopped";

    exec("delete from kavro_pcp.falha_injetada");
    ler(codigo("1000100001"));
    const auto relida = aguardarRegistro(2, 10000);
    ASSERT_TRUE(relida);
    EXPECT_EQ(relida->mensagem, kGerado);
    EXPECT_EQ(lotes().size(), 1);
    EXPECT_EQ(registros(), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, CaixaAceita,
    ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
    testsupport::backendName);
} // namespace
