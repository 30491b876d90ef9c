/*
 * Checks that windows which already exist change their texts when the active language changes.
 * Each test creates a TLangDispatcher, calls setActiveLanguage with 1 (Portuguese), 2 (Spanish) or
 * 3 (English), and compares what widgets, headers or a model then return. The windows are not
 * passed to the dispatcher, so a switch has to reach them by itself. Most tests end by going back
 * to 1, which shows that Portuguese can be restored after another language.
 */
#include "data/LangDispatcher.h"
#include "dialogs/U_Erro.h"
#include "dialogs/U_Preview.h"
#include "dialogs/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "data/ErrosEstacao.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/TModeloMainTable.h"
#include "tests/station/EstacaoTeste.h"
#include "tests/support/HostDatabase.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

// Asks the grid's model for the header text, so the column is the model's index counted from 0: 4
// is the fifth column. The grid must already have a model.
QString titulo(const QTableView* grade, int coluna)
{
    return grade->model()->headerData(coluna, Qt::Horizontal, Qt::DisplayRole).toString();
}

// The station window is built in Portuguese, as the module builds it before DBSync; each language
// that follows, and the way back to 1, shows on it, stopped and running alike.
TEST(Translations, StationWindowFollowsEachLanguageStoppedAndRunning)
{
    TLangDispatcher idioma;
    TF_ProducaoAutomatizada janela;
    struct Caso {
        int idioma;
        const char *iniciar, *parar, *atualizar, *pesoBruto, *caixaUtilizada;
    };
    // "Iniciar" is the same in Spanish and Portuguese, so the start caption cannot tell row 2 from
    // row 1; "Detener" against "Parar" and the other columns do.
    const Caso casos[] = {
        { 3, "Start", "Stop", "Refresh", "Gross Weight", "Box already used" },
        { 2, "Iniciar", "Detener", "Actualizar", "Peso bruto", "Caja ya utilizada" },
        { 1, "Iniciar", "Parar", "Atualizar", "Peso Bruto", "Caixa já utilizada" },
    };
    for (const Caso& c : casos) {
        // The same checks run once per row, so a failure message needs the language number to show
        // which row broke.
        SCOPED_TRACE(c.idioma);
        idioma.setActiveLanguage(c.idioma);
        EXPECT_EQ(janela.btnInicio->text(), QString::fromUtf8(c.iniciar));
        EXPECT_EQ(janela.btnatualizar->text(), QString::fromUtf8(c.atualizar));
        EXPECT_EQ(titulo(janela.cxGrid1, 4), QString::fromUtf8(c.pesoBruto));
        EXPECT_EQ(janela.pnERROR_0005->text(), QString::fromUtf8(c.caixaUtilizada));

        janela.IniciarPararProcesso(1);
        EXPECT_EQ(janela.btnInicio->text(), QString::fromUtf8(c.parar));
        // A language change while running keeps the state, which the button's text no longer tells.
        idioma.setActiveLanguage(c.idioma == 1 ? 3 : 1);
        // The detour goes through 3 for row 1 and through 1 for the others, so this is a real
        // change of language made while running, and the stop caption has to be produced again.
        idioma.setActiveLanguage(c.idioma);
        EXPECT_TRUE(janela.emExecucao());
        EXPECT_EQ(janela.btnInicio->text(), QString::fromUtf8(c.parar));
        // Stopping here lets the next row begin with the start caption it expects.
        janela.IniciarPararProcesso(0);
        EXPECT_FALSE(janela.emExecucao());
        EXPECT_EQ(janela.btnInicio->text(), QString::fromUtf8(c.iniciar));
    }
}

// Singletons built at load, before the session's language is known.
TEST(Translations, DialogsBuiltBeforeTheLanguageChangeAreRetranslated)
{
    TLangDispatcher idioma;
    TF_Erro erro;
    TF_Preview previa;
    // Emptying and refilling a combo box would lose this index, so choosing an entry first shows
    // whether the selection outlives the retranslation.
    previa.AdrockComboBox1->setCurrentIndex(1);

    idioma.setActiveLanguage(3);
    EXPECT_EQ(erro.windowTitle(), "Message");
    EXPECT_EQ(erro.Copiarinformaestcnicas1->text(), "Copy technical information");
    EXPECT_EQ(previa.windowTitle(), "Preview");
    EXPECT_EQ(previa.B_Imprime->toolTip(), "Print the report");
    EXPECT_EQ(previa.AdrockComboBox1->currentIndex(), 1) << "the chosen zoom stays";
    EXPECT_EQ(previa.AdrockComboBox1->currentText(), "Whole Page");
    EXPECT_EQ(previa.AdrockComboBox1->itemText(3), "10%");

    // Goes from English straight to Spanish, so the texts cannot depend on the widgets still
    // holding Portuguese.
    idioma.setActiveLanguage(2);
    EXPECT_EQ(erro.Fechar1->text(), "Cerrar");
    EXPECT_EQ(previa.AdrockComboBox1->currentText(), QString::fromUtf8("Página entera"));

    idioma.setActiveLanguage(1);
    EXPECT_EQ(erro.windowTitle(), "Mensagem");
    EXPECT_EQ(erro.Copiarinformaestcnicas1->text(), QString::fromUtf8("Copiar informações técnicas"));
    EXPECT_EQ(previa.AdrockComboBox1->currentText(), QString::fromUtf8("Página Inteira"));
}

// Gives each test its own newly opened SQLite connection, since googletest builds a new fixture
// object per test.
class TranslationsOnDatabase : public testing::Test
{
protected:
    void SetUp() override
    {
        conn_ = testsupport::openHostDatabase(testsupport::Backend::Sqlite, false);
        // Hands over a raw pointer; conn_ remains the owner.
        database_.setHandle(conn_.get());
    }
    // Declared before database_ so that it is destroyed after it, as database_ holds a pointer to
    // this connection.
    std::unique_ptr<platform::db::Connection> conn_;
    platform::db::Database database_;
};

// A derived window's texts survive the retranslation of the base windows it is built on.
TEST_F(TranslationsOnDatabase, DerivedWindowKeepsItsOwnTitleOverTheBaseOnes)
{
    TLangDispatcher idioma;
    TF_ProcessarContabilizacaoInconsistencia janela;
    // Loads the list before the switch, so the total label is checked with its count: "Total:0"
    // for no records.
    janela.reabreInconsistencias();
    idioma.setActiveLanguage(3);
    EXPECT_EQ(janela.windowTitle(), "Accounting Inconsistencies");
    // The ampersand marks the shortcut letter and is part of what text() returns.
    EXPECT_EQ(janela.B_Sair->text(), "E&xit");
    EXPECT_EQ(janela.B_Imprime->text(), "&Print");
    EXPECT_EQ(titulo(janela.cxGrid1, 1), "Date");
    EXPECT_EQ(janela.L_Total->text(), "Total:0");
    idioma.setActiveLanguage(1);
    EXPECT_EQ(janela.windowTitle(), QString::fromUtf8("Inconsistências Contábeis"));
    EXPECT_EQ(titulo(janela.cxGrid1, 1), "Data");
}

// What the station stores is no user-interface text: a record's catalogue message shows as stored.
TEST_F(TranslationsOnDatabase, RecordMessagesStayPortugueseUnderEnglish)
{
    TLangDispatcher idioma;
    idioma.setActiveLanguage(3);
    platform::db::Query q;
    // Builds a single row from literals, with no table to fill; the aliases supply the column
    // names.
    q.setSql(QStringLiteral("select 9 id_producao_automatica, null data_criacao, 1 id_pre_etiqueta, 2 "
                            "codigo_produto, 'x' descproduto, "
                            "1.5 peso, 0.5 tara, 1.0 peso_liquido, 1 qtd_pecas, 3 op, 4 numero_caixa, "
                            ":mensagem mensagem"));
    // Bound as a parameter, so the message needs no quoting inside the SQL.
    q.paramByName(QStringLiteral("mensagem")).setAsString(errosestacao::ERROR_0005);
    q.open();
    TModeloMainTable modelo;
    // The query must be open by now, and English is already active, so the header and the cell are
    // both read under it.
    modelo.recarregar(q);
    EXPECT_EQ(modelo.headerData(10, Qt::Horizontal, Qt::DisplayRole).toString(), "Message");
    EXPECT_EQ(modelo.index(0, 10).data().toString(), errosestacao::ERROR_0005);
    // Pins the Portuguese wording itself, as the comparison with the constant would pass whatever
    // the constant said.
    EXPECT_TRUE(modelo.index(0, 10).data().toString().contains(QString::fromUtf8("(Caixa já utilizada)")));
}

// Adds nothing to the base, but gives these tests a suite name of their own to instantiate.
class TranslationsOfTheOpenStation : public EstacaoTeste
{
};

// The title names the kind of line, read when the window is shown, and follows the language too.
TEST_P(TranslationsOfTheOpenStation, TitleOfTheShownWindowFollowsTheLanguage)
{
    TLangDispatcher idioma;
    TF_ProducaoAutomatizada& janela = abrirJanela();
    EXPECT_EQ(janela.windowTitle(), QString::fromUtf8("Produção Automática - Conexão Balança/Leitor Serial"));
    idioma.setActiveLanguage(3);
    EXPECT_EQ(janela.windowTitle(), "Automatic Production - Serial Scale/Reader Connection");
    idioma.setActiveLanguage(2);
    EXPECT_EQ(
        janela.windowTitle(), QString::fromUtf8("Producción automática - Conexión báscula/lector serie"));
    idioma.setActiveLanguage(1);
    EXPECT_EQ(janela.windowTitle(), QString::fromUtf8("Produção Automática - Conexão Balança/Leitor Serial"));
}

// Lists Sqlite alone, where INSTANTIATE_BACKENDS would add Postgres too.
INSTANTIATE_TEST_SUITE_P(Sqlite, TranslationsOfTheOpenStation, testing::Values(testsupport::Backend::Sqlite));

} // namespace
