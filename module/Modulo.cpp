/*
 * Drives the module from library load to exit. Loading just registers how to make the shared
 * objects and the station window; the first DBSync or Ex_F_ProducaoAutomatizada then creates the
 * shared objects. DBSync puts the host's connection into the shared data module and takes the
 * session parameters and language from it. LibExit tears everything down, and a later entry call
 * can build it again.
 */
#include "module/Modulo.h"

#include "data/U_Datamodule_Library.h"
#include "dialogs/C_PesquisaGlobal.h"
#include "dialogs/C_PesquisaGlobal2.h"
#include "dialogs/C_PesquisaGlobal5.h"
#include "dialogs/C_PesquisaGlobal5Report.h"
#include "dialogs/U_Erro.h"
#include "module/ExibirProducaoAutomatizada.h"
#include "module/FabricaJanelaEstacao.h"
#include "module/LerParametrosSessao.h"
#include "module/SingletonsModulo.h"
#include "module/TratadorExcecao.h"
#include "platform/Application.h"
#include "platform/Format.h"
#include "platform/db/DbError.h"
#include "station/TF_ProducaoAutomatizada.h"

#include <QLoggingCategory>
#include <memory>

namespace modulo
{

namespace
{
Q_LOGGING_CATEGORY(lcModulo, "kavro.module")

// The application object the module made itself, for a host that has none.
std::unique_ptr<platform::Application>& aplicacaoPropria()
{
    static std::unique_ptr<platform::Application> aplicacao;
    return aplicacao;
}

void garantirAplicacao()
{
    // A host's application object is used as it stands. The one made here belongs to the module,
    // and LibExit destroys it.
    if (QCoreApplication::instance())
        return;
    // Static because a Qt application object needs argc and argv to stay valid for its whole life.
    static int argc = 1;
    static char nome[] = "ProducaoAutomatizada";
    static char* argv[] = { nome, nullptr };
    aplicacaoPropria() = std::make_unique<platform::Application>(argc, argv);
}

void registrarSingletons(TSingletonsModulo& singletons)
{
    singletons.registrarReferencia(
        QStringLiteral("F_PesquisaGlobal"), F_PesquisaGlobal, [] { return new TF_PesquisaGlobal; });
    singletons.registrarReferencia(
        QStringLiteral("F_PesquisaGlobal2"), F_PesquisaGlobal2, [] { return new TF_PesquisaGlobal2; });
    singletons.registrarReferencia(
        QStringLiteral("F_PesquisaGlobal5"), F_PesquisaGlobal5, [] { return new TF_PesquisaGlobal5; });
    singletons.registrarReferencia(QStringLiteral("F_PesquisaGlobal5Report"), F_PesquisaGlobal5Report,
        [] { return new TF_PesquisaGlobal5Report; });
    singletons.registrarReferencia(QStringLiteral("F_Erro"), F_Erro, [] { return new TF_Erro; });
    singletons.registrarReferencia(
        QStringLiteral("DataModule_Library"), DataModule_Library, [] { return new TDataModule_Library; });
}
void traduzirErro(std::exception_ptr erro)
{
    // F_Erro is null before GarantirSingletons and after LibExit, so the plain message box steps
    // in then.
    if (F_Erro)
        F_Erro->Translate(nullptr, erro);
    else
        mostrarMensagemErro(erro);
}
} // namespace

void InicializarModulo()
{
    platform::Format::instance().setShortDateFormat(QStringLiteral("dd/mm/yyyy"));
    // The list outlives LibExit, so without this test a repeated call would register every object
    // twice.
    if (TSingletonsModulo::instance().nomes().isEmpty())
        registrarSingletons(TSingletonsModulo::instance());
    definirFabricaJanelaEstacao([] { return new TF_ProducaoAutomatizada; });
}

void GarantirSingletons()
{
    garantirAplicacao();
    TSingletonsModulo::instance().criarTodos();
}

void DBSync(void*, void* handleBanco, void*)
{
    auto* conexao = static_cast<platform::db::Connection*>(handleBanco);
    if (!conexao)
        throw platform::db::DbError(QStringLiteral("DBSync: no database connection handle"));
    GarantirSingletons();
    definirTratadorExcecao(traduzirErro);
    instalarTratadorExcecao();

    platform::db::Database& database = DataModule_Library->Database1;
    // Data sets and database are closed before the connection is exchanged. The handle then goes
    // in once for reading the parameters, comes off while they are set, and goes back in for
    // normal use.
    database.closeDataSets();
    database.close();
    database.setHandle(conexao);
    const QStringList parametros = LerParametrosSessao(database.aliasName());
    database.setHandle(nullptr);
    database.setParams(parametros);
    database.setHandle(conexao);

    // A LANGUAGE that does not parse as an integer gives language 1; "2" gives 2.
    const int idioma = platform::Format::instance()
                           .tryStrToInt(database.paramValue(QStringLiteral("LANGUAGE")))
                           .value_or(1);
    DataModule_Library->siLangDispatcher_Main.setActiveLanguage(static_cast<int>(idioma));
    qCInfo(lcModulo) << "DBSync:" << parametros.size() << "session parameters, language"
                     << DataModule_Library->siLangDispatcher_Main.activeLanguage();
}

void Ex_F_ProducaoAutomatizada(void*, bool modal)
{
    GarantirSingletons();
    std::unique_ptr<QWidget> janela(criarJanelaEstacao());
    // Set before the window is shown, because a modal call does not return until the window is
    // gone and code running meanwhile may ask for it. Without a factory the reference becomes
    // null.
    definirJanelaEstacaoAtual(janela.get());
    ExibirProducaoAutomatizada(std::move(janela), modal);
}

void LibExit()
{
    // The handler goes first, since traduzirErro uses F_Erro, which destruirTodos deletes. The
    // application object goes last, because widgets must not outlive it.
    removerTratadorExcecao();
    definirTratadorExcecao({});
    TSingletonsModulo::instance().destruirTodos();
    aplicacaoPropria().reset();
}

} // namespace modulo
