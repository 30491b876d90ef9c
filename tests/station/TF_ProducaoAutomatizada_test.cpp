#include "data/ErrosEstacao.h"
#include "platform/ExitStatus.h"
#include "platform/Format.h"
#include "station/SqlEstacao.h"
#include "station/TLigacaoLeitorBalanca.h"
#include "station/TModeloMainTable.h"
#include "tests/station/EstacaoTeste.h"
#include "tests/support/RawPrinterListener.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <atomic>
#include <ostream>
#include <thread>

namespace
{
using Janela = TF_ProducaoAutomatizada;

class JanelaEstacao : public EstacaoTeste
{
protected:
    // A box's production record as the station writes it; an accepted box has its lot entry.
    void gravarRegistro(
        int id, int linha, const QDateTime& criacao, bool preEtiqueta, bool aceita, const QString& mensagem)
    {
        platform::db::Query q;
        if (aceita) {
            q.setSql("insert into kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, peso, tara_total, "
                     "quantidade, id_tabela_pcp) values (:id, :caixa, :peso, 0.5, 5, 101)");
            q.paramByName("id").setAsFloat(id);
            q.paramByName("caixa").setAsString(QString::number(900000 + id));
            q.paramByName("peso").setAsFloat(10 + id % 7 / 4.0);
            q.execSql();
        }
        q.setSql("insert into kavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                 "id_pre_etiqueta, id_lote_entrada, data_criacao, mensagem_erro) "
                 "values (:id, :linha, :pre, :lote, :criacao, :mensagem)");
        q.paramByName("id").setAsFloat(id);
        q.paramByName("linha").setAsFloat(linha);
        // Each box its own pre-label of its line.
        q.paramByName("pre").setValue(
            preEtiqueta ? QVariant(1000000000.0 + linha * 100000 + id % 1999 + 1) : QVariant());
        q.paramByName("lote").setValue(aceita ? QVariant(double(id)) : QVariant());
        q.paramByName("criacao").setAsDateTime(criacao);
        q.paramByName("mensagem").setAsString(mensagem);
        q.execSql();
    }
};

TEST_P(JanelaEstacao, StartAndStopDriveCaptionsColoursAndProgress)
{
    Janela& j = abrirJanela();
    EXPECT_EQ(j.edtestacao->text(), "ESTACAODEMO");
    EXPECT_EQ(j.edtprogresso->text(), "Aguardando iniciar o processo...");
    EXPECT_FALSE(j.pnInicio->isEnabled()) << "no line chosen yet";
    EXPECT_EQ(j.corPainelInicio(), Janela::kCinza);

    ASSERT_TRUE(j.selecionaLinhaPorId(1));
    EXPECT_TRUE(j.pnInicio->isEnabled());
    EXPECT_EQ(j.corPainelInicio(), Janela::kVerde);

    j.btnInicio->click();
    ASSERT_NE(j.ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
    EXPECT_EQ(j.btnInicio->text(), "Parar");
    EXPECT_EQ(j.corPainelInicio(), QColor(204, 0, 0));
    EXPECT_FALSE(j.DBLookupComboBox1->isEnabled());
    EXPECT_FALSE(j.cxDateEdit1->isEnabled());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return j.edtprogresso->text() == "ERP Disponível - Aguardando..."; }, 5000));
    EXPECT_EQ(j.edtprogresso->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_FALSE(j.close()) << "closing is refused while the station runs";

    j.btnInicio->click();
    EXPECT_EQ(j.btnInicio->text(), "Iniciar");
    EXPECT_EQ(j.corPainelInicio(), Janela::kVerde);
    EXPECT_EQ(j.edtprogresso->text(), "Parado");
    EXPECT_EQ(j.edtprogresso->palette().color(QPalette::Text), QColor(Qt::red));
    ASSERT_TRUE(QTest::qWaitFor([&] { return j.ThreadLeitura == nullptr; }, 10000));
    EXPECT_EQ(j.edtprogresso->text(), "Parado");
    EXPECT_TRUE(j.DBLookupComboBox1->isEnabled());
    EXPECT_TRUE(ui_->texts().isEmpty()) << ui_->texts().join('\n').toStdString();
    EXPECT_TRUE(j.close());
}

TEST_P(JanelaEstacao, F10StartsAndStopsOnlyWhileThePanelIsEnabled)
{
    Janela& j = abrirJanela();
    QTest::keyClick(j.cxGrid1, Qt::Key_F10);
    EXPECT_EQ(j.btnInicio->text(), "Iniciar");
    EXPECT_EQ(j.ThreadLeitura, nullptr);

    ASSERT_TRUE(j.selecionaLinhaPorId(1));
    QTest::keyClick(j.cxGrid1, Qt::Key_F10);
    EXPECT_EQ(j.btnInicio->text(), "Parar");
    QTest::keyClick(&j, Qt::Key_F10);
    EXPECT_EQ(j.btnInicio->text(), "Iniciar");
}

TEST_P(JanelaEstacao, TodasRunsWithCompanyOneSevenSecondsAndErrorLabels)
{
    // Without conveyor lines for the user, "TODAS" is a reader-and-scale station.
    exec("delete from kavro_pcp.usuario_linha_producao where id_linha_producao in (2, 3)");
    Janela& j = abrirJanela();
    ASSERT_TRUE(j.selecionaLinhaPorId(0));
    EXPECT_EQ(j.DBLookupComboBox1->currentText(), "TODAS");
    EXPECT_EQ(j.Q_Empresa.fieldByName("codigo_empresa").asFloat(), 1);
    EXPECT_EQ(j.Q_Empresa.fieldByName("timeout_pesagem").asFloat(), 7000);
    j.btnInicio->click();
    ASSERT_NE(j.ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
    EXPECT_EQ(j.ThreadLeitura->caixa.vImprimiEtiquetaErro, 1);
    EXPECT_EQ(j.ThreadLeitura->vEsteira, "");
    auto* leitorBalanca = dynamic_cast<TLigacaoLeitorBalanca*>(&j.ThreadLeitura->ligacao());
    ASSERT_NE(leitorBalanca, nullptr);
    EXPECT_EQ(leitorBalanca->parametroPeriferico.id_parametro_balanca_item.toDouble(), 1);
}

TEST_P(JanelaEstacao, TodasPrefersAplipackThenTorfresma)
{
    // Unreachable controller addresses: only which one the station picks matters here.
    exec("update kavro_pcp.linha_producao set port_automatizacao = 1 where id_linha_producao = 2");
    exec("update kavro_pcp.linha_producao set port_automatizacao = 0 where id_linha_producao = 3");
    struct Caso {
        const char* linhasRetiradas;
        const char* fornecedor;
    };
    for (const Caso& c : { Caso { "(0)", "Aplipack" }, Caso { "(2)", "Torfresma" } }) {
        SCOPED_TRACE(c.fornecedor);
        exec(QStringLiteral("delete from kavro_pcp.usuario_linha_producao where id_linha_producao in %1")
                 .arg(QLatin1String(c.linhasRetiradas)));
        Janela& j = abrirJanela();
        ASSERT_TRUE(j.selecionaLinhaPorId(0));
        j.btnInicio->click();
        ASSERT_NE(j.ThreadLeitura, nullptr);
        EXPECT_EQ(j.ThreadLeitura->vEsteira, c.fornecedor);
        fecharJanela();
    }
}

TEST_P(JanelaEstacao, NoDefaultScaleWarnsAndStaysStopped)
{
    exec("update kavro_pcp.parametro_balanca_item set padrao = 0");
    Janela& j = abrirJanela();
    ASSERT_TRUE(j.selecionaLinhaPorId(1));
    j.btnInicio->click();
    EXPECT_EQ(j.ThreadLeitura, nullptr);
    EXPECT_EQ(j.btnInicio->text(), "Iniciar");
    EXPECT_EQ(
        ui_->texts(), QStringList { "ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique." });
}

// A station that would accept boxes and print nothing does not start, and names the station it
// looked for.
TEST_P(JanelaEstacao, AStationWithoutPeripheralsOrPrinterDoesNotStart)
{
    const struct {
        const char* sql;
        const char* texto;
    } casos[] = {
        { "update kavro_pcp.parametro_balanca set porta_impressora_1 = '  '",
            "ATENÇÃO! A estação \"%1\" não tem impressora configurada. Por favor verifique." },
        { "delete from kavro_pcp.parametro_balanca",
            "ATENÇÃO! Não existe parametrização de periféricos para a estação \"%1\". Por favor verifique." },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.sql);
        exec(c.sql);
        ui_->clear();
        Janela& j = abrirJanela();
        ASSERT_TRUE(j.selecionaLinhaPorId(3));
        j.btnInicio->click();
        EXPECT_EQ(j.ThreadLeitura, nullptr);
        EXPECT_EQ(j.btnInicio->text(), "Iniciar");
        EXPECT_EQ(ui_->texts(), QStringList { QString::fromUtf8(c.texto).arg(j.edtestacao->text()) });
        fecharJanela();
    }
}

TEST_P(JanelaEstacao, GridRowsAreColouredByTheirErrorCode)
{
    struct Caso {
        const char* mensagem; // nullptr: null message
        QColor cor;
    };
    const Caso casos[] = {
        { "ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)",
            Janela::kCorCaixaUtilizada },
        { "ERROR_0022: Falta pesar o restante da O.P, faltam 12 caixas", Janela::kCorErroGeral },
        { "ERROR_9999: Erro geral", Janela::kCorErroGeral },
        { "  ERROR_0001: Não leitura de pré-etiqueta na balança", Janela::kCorErroGeral },
        { "Gerado Lote Entrada", QColor() },
        { "", QColor() },
        { nullptr, QColor() },
        { "ERROR_00X1: sem número", QColor() },
    };
    int id = 900000;
    for (const Caso& c : casos) {
        platform::db::Query q;
        q.setSql("insert into kavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                 "data_criacao, mensagem_erro) values (:id, 1, sysdate(), :m)");
        q.paramByName("id").setAsFloat(++id);
        q.paramByName("m").setValue(c.mensagem ? QVariant(QString::fromUtf8(c.mensagem)) : QVariant());
        q.execSql();
    }
    Janela& j = abrirJanela();
    ASSERT_TRUE(j.selecionaLinhaPorId(1));
    j.btnatualizar->click();
    const auto* modelo = j.cxGrid1DBTableView1;
    ASSERT_EQ(modelo->rowCount(), int(std::size(casos)));
    for (int i = 0; i < modelo->rowCount(); ++i) {
        // Newest record first.
        const Caso& c = casos[std::size(casos) - 1 - i];
        SCOPED_TRACE(c.mensagem ? c.mensagem : "(null)");
        for (int coluna : { 0, 10 }) {
            const QVariant fundo = modelo->data(modelo->index(i, coluna), Qt::BackgroundRole);
            EXPECT_EQ(fundo.isValid() ? fundo.value<QColor>() : QColor(), c.cor);
        }
    }
    EXPECT_EQ(modelo->headerData(10, Qt::Horizontal, Qt::DisplayRole).toString(), "Mensagem");

    // Another line's records show only under "TODAS".
    ASSERT_TRUE(j.selecionaLinhaPorId(2));
    j.btnatualizar->click();
    EXPECT_EQ(modelo->rowCount(), 0);
    ASSERT_TRUE(j.selecionaLinhaPorId(0));
    j.btnatualizar->click();
    EXPECT_EQ(modelo->rowCount(), int(std::size(casos)));
}

// The grid as the operator sees it: each row's texts and colour, a line each.
std::string grade(const QAbstractItemModel& modelo)
{
    QStringList linhas;
    for (int r = 0; r < modelo.rowCount(); ++r) {
        QStringList celulas;
        for (int c = 0; c < modelo.columnCount(); ++c)
            celulas << modelo.index(r, c).data().toString();
        celulas << modelo.index(r, 0).data(Qt::BackgroundRole).value<QColor>().name();
        linhas << celulas.join(u'|');
    }
    return linhas.join(u'\n').toStdString();
}

// The window's day and line read afresh into a grid of its own.
std::string releitura(const Janela& j)
{
    platform::db::Query q;
    q.setSql(sqlestacao::MainTable());
    q.paramByName("data_criacao").setAsDate(j.dataProducao());
    q.paramByName("data_seguinte").setAsDate(j.dataProducao().addDays(1));
    q.paramByName("id_linha_producao").setAsFloat(j.DBLookupComboBox1->currentData().toDouble());
    q.open();
    TModeloMainTable modelo;
    modelo.setCores(Janela::kCorErroGeral, Janela::kCorCaixaUtilizada);
    modelo.recarregar(q);
    return grade(modelo);
}

TEST_P(JanelaEstacao, AfterEachBoxTheGridShowsWhatAFreshReReadShows)
{
    // Records as boxes leave them, in the order they commit: accepted boxes (pre-label and lot
    // entry) and rejections, of this line, another line, "TODAS" and other days; one commits after
    // a newer id, and a run of another line's boxes goes past the ids that each look reads again.
    struct Registro {
        int id;
        int linha;
        int dia; // days from the window's date
        bool preEtiqueta;
        bool aceita;
        const char* mensagem;
        int quantos = 1; // consecutive ids
    };
    const char* const gerado = "Gerado Lote Entrada";
    const Registro registros[] = {
        { 101, 1, 0, true, true, gerado },
        { 102, 1, 0, false, false, "ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)" },
        { 103, 2, 0, true, true, gerado },
        { 104, 1, -1, true, true, gerado },
        { 106, 1, 0, true, true, gerado },
        { 105, 1, 0, true, false, "ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)" },
        { 107, 0, 0, false, false, "ERROR_0024: Timeout do leitor (ERRO1) Torfresma" },
        { 110, 2, 0, true, true, gerado, 60 },
        { 190, 1, 1, true, true, gerado },
        { 191, 1, 0, true, true, gerado },
    };
    Janela& j = abrirJanela();
    const QDate dia = j.dataProducao();
    int base = 0;
    for (const double linha : { 1.0, 0.0 }) {
        SCOPED_TRACE(linha);
        ASSERT_TRUE(j.selecionaLinhaPorId(linha));
        base += 1000;
        for (const Registro& r : registros) {
            SCOPED_TRACE(r.id);
            for (int n = 0; n < r.quantos; ++n)
                gravarRegistro(base + r.id + n, r.linha, QDateTime(dia.addDays(r.dia), QTime(12, 0)),
                    r.preEtiqueta, r.aceita, QString::fromUtf8(r.mensagem));
            j.AcrescentarNovosRegistros();
            EXPECT_EQ(grade(*j.cxGrid1DBTableView1), releitura(j));
        }
        // Line 1: its five records of the day; "TODAS": every record of the day of both rounds.
        EXPECT_EQ(j.cxGrid1DBTableView1->rowCount(), linha == 1 ? 5 : 2 * (7 + 60));
    }
}

namespace
{
class ContaFechos : public QObject
{
public:
    int pedidos = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        pedidos += e->type() == QEvent::Close ? 1 : 0;
        return false;
    }
};
} // namespace

// A minimise is no stop, and closing is the station's own act after a stop: while the stopped
// thread still finishes, a close only hides the window, which closes itself once the thread has
// ended (the window is never freed under it).
TEST_P(JanelaEstacao, MinimisingKeepsTheStationAndACloseWaitsForTheThreadToEnd)
{
    Janela& j = abrirJanela();
    j.show();
    ASSERT_TRUE(j.selecionaLinhaPorId(1));
    j.btnInicio->click();
    ASSERT_NE(j.ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
    j.showMinimized();
    QTest::qWait(50);
    EXPECT_TRUE(j.emExecucao());
    EXPECT_NE(j.ThreadLeitura, nullptr);
    j.showNormal();
    EXPECT_FALSE(j.close()) << "refused while running";
    EXPECT_TRUE(j.isVisible());

    ContaFechos fechos;
    j.installEventFilter(&fechos);
    j.btnInicio->click();
    ASSERT_NE(j.ThreadLeitura, nullptr) << "its end is handled on this thread, later";
    EXPECT_FALSE(j.close());
    EXPECT_TRUE(j.isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return j.ThreadLeitura == nullptr; }, 10000));
    EXPECT_EQ(fechos.pedidos, 2) << "the window closed itself once the thread had ended";
    EXPECT_TRUE(j.isHidden());
    j.removeEventFilter(&fechos);
}

// A start whose settings read fails leaves the station stopped, closable and startable again, with
// the reader's and scale's ports let go.
TEST_P(JanelaEstacao, AFailingSettingsReadAtStartLeavesAStoppedWindowThatCloses)
{
    Janela& j = abrirJanela();
    ASSERT_TRUE(j.selecionaLinhaPorId(1));
    exec("alter table kavro.config_kavro rename to config_kavro_fora");
    EXPECT_ANY_THROW(j.btnInicioClick());
    EXPECT_EQ(j.ThreadLeitura, nullptr);
    EXPECT_FALSE(j.emExecucao());
    EXPECT_EQ(j.btnInicio->text(), "Iniciar");
    EXPECT_TRUE(j.DBLookupComboBox1->isEnabled());
    EXPECT_TRUE(j.pnInicio->isEnabled());

    exec("alter table kavro.config_kavro_fora rename to config_kavro");
    j.btnInicio->click();
    ASSERT_NE(j.ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return j.edtprogresso->text() == "ERP Disponível - Aguardando..."; }, 5000));
    pararEAguardar();
    EXPECT_TRUE(j.close());
}

TEST_P(JanelaEstacao, ParametersThatCannotBeReadAreNamedAndNothingStarts)
{
    exec("alter table kavro_pcp.parametros rename to parametros_fora");
    Janela& j = abrirJanela();
    ASSERT_EQ(ui_->messages().size(), 1);
    EXPECT_TRUE(ui_->texts().first().startsWith("Não foi possível ler os parâmetros da estação: "))
        << ui_->texts().first().toStdString();
    EXPECT_EQ(ui_->messages().first().icon, platform::MsgIcon::Error);
    j.selecionaLinhaPorId(1);
    EXPECT_FALSE(j.pnInicio->isEnabled());
    j.btnInicio->click();
    EXPECT_EQ(j.ThreadLeitura, nullptr);
    EXPECT_TRUE(j.close());
    exec("alter table kavro_pcp.parametros_fora rename to parametros");
}

namespace
{
int entradasEm(const char* pasta)
{
    return int(QDir(QString::fromLatin1(pasta)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// What a start may leave behind: objects under the window (by class), windows, open files, ports and
// sockets, threads.
struct Residuos {
    QStringList filhos;
    int janelas = 0, descritores = 0, threads = 0;
    bool operator==(const Residuos&) const = default;
    static Residuos de(const QWidget& janela)
    {
        Residuos r { {}, int(QApplication::topLevelWidgets().size()), entradasEm("/proc/self/fd"),
            entradasEm("/proc/self/task") };
        for (const QObject* o : janela.findChildren<QObject*>())
            r.filhos << QString::fromLatin1(o->metaObject()->className());
        r.filhos.sort();
        return r;
    }
};

std::ostream& operator<<(std::ostream& os, const Residuos& r)
{
    return os << "children " << r.filhos.size() << ", windows " << r.janelas << ", fds " << r.descritores
              << ", threads " << r.threads;
}

QStringList sobras(QStringList depois, const QStringList& antes)
{
    for (const QString& c : antes)
        depois.removeOne(c);
    return depois;
}
} // namespace

// Every start frees what the start before it made: after many starts and stops of each kind of line
// (serial reader and scale, the Torfresma server, the Aplipack client that keeps reconnecting) the
// window, the process's files and sockets and its threads are as after the first.
TEST_P(JanelaEstacao, StartingAndStoppingManyTimesLeavesNothingBehind)
{
    exec("update kavro_pcp.linha_producao set host_automatizacao = '127.0.0.1', port_automatizacao = 0 "
         "where id_linha_producao = 3");
    exec("update kavro_pcp.linha_producao set host_automatizacao = '127.0.0.1', port_automatizacao = 1 "
         "where id_linha_producao = 2");
    Janela& j = abrirJanela();
    for (const int linha : { 1, 3, 2 }) {
        SCOPED_TRACE(linha);
        ASSERT_TRUE(j.selecionaLinhaPorId(linha));
        auto ciclo = [&] {
            j.btnInicio->click();
            ASSERT_NE(j.ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return j.edtprogresso->text() != "Aguardando a pesagem..."; }, 5000));
            pararEAguardar();
        };
        ciclo(); // what the first start makes once for good (the database's and Qt's own)
        QTest::qWait(50);
        const Residuos antes = Residuos::de(j);
        for (int n = 0; n < 5; ++n)
            ciclo();
        Residuos depois;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (depois = Residuos::de(j)) == antes; }, 5000))
            << "before " << antes << "; after " << depois
            << "; left: " << sobras(depois.filhos, antes.filhos).join(", ").toStdString();
    }
}

// The error label is prepared from what the reading thread hands over: it prints from a thread of
// its own with no station window left at all.
TEST_P(JanelaEstacao, TheErrorLabelNeedsOnlyWhatTheCallerHandsOver)
{
    testsupport::RawPrinterListener impressora;
    exec("update kavro_pcp.parametro_balanca set porta_impressora_1 = ' "
        + QString::fromLatin1(impressora.address()) + " '");
    // The error label shows the rejected box's production record.
    gravarRegistro(987654, 1, QDateTime::currentDateTime(), false, false, errosestacao::ERROR_0004);
    Janela& j = abrirJanela();
    TDadosEtiquetaErro dados = j.DadosEtiquetaErro();
    EXPECT_EQ(dados.portaImpressora, QString::fromLatin1(impressora.address()));
    EXPECT_EQ(dados.nomeTerminal, "ESTACAODEMO");
    fecharJanela();
    dados.idLayout = escalar("select id_layout_pre_etq_erro from kavro_pcp.linha_producao "
                             "where id_linha_producao = 1")
                         .toDouble();
    ASSERT_GT(dados.idLayout, 0);

    std::atomic<int> impressa { -1 };
    std::thread leitura([&] { impressa = dados.ImpressaoErro(1, "987654", 0) ? 1 : 0; });
    const bool terminou = QTest::qWaitFor([&] { return impressa >= 0; }, 20000);
    leitura.join();
    ASSERT_TRUE(terminou);
    EXPECT_EQ(impressa, 1) << ui_->texts().join('\n').toStdString();
    const QList<QByteArray> trabalhos = impressora.waitForJobs(1, 5000);
    ASSERT_EQ(trabalhos.size(), 1) << ui_->texts().join('\n').toStdString();
    EXPECT_TRUE(trabalhos[0].contains("987654")) << trabalhos[0].toStdString();
}

// The reading thread gives up (the database gone too long): the station stops after the box in
// progress, says why, and does not restart by itself.
TEST_P(JanelaEstacao, AFatalFailureStopsTheStationAndSaysWhy)
{
    Janela& j = abrirJanela();
    j.cbReiniciaThread->setChecked(true);
    ASSERT_TRUE(j.selecionaLinhaPorId(1));
    j.btnInicio->click();
    ASSERT_NE(j.ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
    std::thread([&] { j.FalhaFatal("banco de dados indisponível por mais de 60 s"); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return j.ThreadLeitura == nullptr; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(j.ThreadLeitura, nullptr) << "no restart after a fatal failure";
    EXPECT_FALSE(j.emExecucao());
    EXPECT_EQ(j.edtprogresso->text(), "Parado");
    EXPECT_EQ(ui_->texts(),
        QStringList { "Estação parada por falha: banco de dados indisponível por mais de 60 s" });
    EXPECT_EQ(platform::ExitStatus::requested().code, 0) << "a station with a window does not end the host";
    EXPECT_TRUE(j.close());
}

// Labels that may be out unconfirmed stay on the window, one line each, until the operator has checked
// the printer; boxes going on meanwhile do not clear them.
TEST_P(JanelaEstacao, AnUnconfirmedLabelStaysShownUntilChecked)
{
    Janela& j = abrirJanela();
    EXPECT_TRUE(j.pnEtiquetaIncerta->isHidden());
    j.MostrarEtiquetaIncerta("Etiqueta da caixa 00000007 sem confirmação da impressora");
    j.MostrarEtiquetaIncerta("Etiqueta da caixa 00000008 sem confirmação da impressora");
    j.edtprogresso->setText("Aguardando a pesagem...");
    EXPECT_FALSE(j.pnEtiquetaIncerta->isHidden());
    EXPECT_EQ(j.lblEtiquetaIncerta->text().split('\n').size(), 2);
    EXPECT_TRUE(j.lblEtiquetaIncerta->text().contains("00000008"));
    j.btnEtiquetaConferida->click();
    EXPECT_TRUE(j.pnEtiquetaIncerta->isHidden());
    EXPECT_TRUE(j.close());
}

INSTANTIATE_TEST_SUITE_P(Backends, JanelaEstacao,
    ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
    testsupport::backendName);

TEST(CatalogoErros, EveryTextStartsWithItsCodeAndColoursByIt)
{
    int quantidade = 0;
    const QString* const* todos = errosestacao::catalogo(quantidade);
    ASSERT_EQ(quantidade, 37); // the design's 35 and two the station adds
    for (int i = 0; i < quantidade; ++i) {
        const QString& texto = *todos[i];
        EXPECT_TRUE(texto.startsWith("ERROR_")) << texto.toStdString();
        EXPECT_EQ(texto.mid(10, 2), ": ") << texto.toStdString();
        EXPECT_EQ(errosestacao::CodigoErroMensagem(texto), texto.mid(6, 4).toInt());
    }
}

TEST(GradeEstacao, WeightsUseGroupedThreeDecimals)
{
    platform::Format& f = platform::Format::instance();
    const QChar decimal = f.decimalSeparator();
    const QChar grupo = f.thousandSeparator();
    f.setDecimalSeparator(',');
    f.setThousandSeparator('.');
    EXPECT_EQ(TModeloMainTable::formataPeso(1234.5), "1.234,500");
    EXPECT_EQ(TModeloMainTable::formataPeso(-0.25), "-0,250");
    EXPECT_EQ(TModeloMainTable::formataPeso(0), "0,000");
    f.setDecimalSeparator(decimal);
    f.setThousandSeparator(grupo);
}
} // namespace
