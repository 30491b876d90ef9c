// estacao: the host program. Opens the database session, leaves the connection parameters as
// session rows, loads the station module and hands it the connection, opens the station.
#include "data/OpcoesEstacao.h"
#include "host/ModuloEstacao.h"
#include "host/OpcoesHost.h"
#include "host/ServicosHost.h"
#include "host/SessaoHost.h"
#include "platform/Application.h"
#include "platform/ExitStatus.h"
#include "platform/JournalLog.h"
#include "platform/ServiceNotifier.h"
#include "platform/Settings.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <QTextStream>
#include <cstdio>
#include <stdexcept>

namespace
{

void erro(const QString& mensagem)
{
    QTextStream(stderr) << "estacao: " << mensagem << Qt::endl;
}

int executar(const TOpcoesHost& opcoes)
{
    platform::Settings::instance().load(opcoes.configuracao);
    opcoes.opcoesEstacao(TOpcoesEstacao::lerConfiguracao()).gravarConfiguracao();
    instalarServicos(opcoes.headless);

    std::unique_ptr<platform::db::Connection> conexao = platform::db::Connection::open(opcoes.banco);
    // The host's own session already works in its default company.
    bool ok = false;
    double empresa
        = platform::Settings::instance().value(QStringLiteral("database/default_company")).toDouble(&ok);
    if (!ok)
        empresa = 1;
    definirEmpresaSessao(*conexao, empresa);
    gravarParametrosSessao(*conexao, parametrosConexao(*conexao, opcoes.idioma, empresa));

    TModuloEstacao modulo(TModuloEstacao::caminhoPadrao());
    modulo.DBSync(*conexao);
    platform::ServiceNotifier servico;
    servico.ready();
    modulo.Ex_F_ProducaoAutomatizada(true);
    servico.stopping();
    modulo.LibExit();
    // The station stopped by a failure it could not ride out: a service manager starts it again.
    const platform::ExitStatus saida = platform::ExitStatus::requested();
    if (saida.code != 0)
        erro(saida.reason);
    return saida.code;
}

} // namespace

int main(int argc, char** argv)
{
    if (pedeHeadless(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::installJournalLevelsIfJournal();
    platform::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("estacao"));

    TOpcoesHost opcoes;
    try {
        opcoes = TOpcoesHost::analisar(QCoreApplication::arguments());
    } catch (const std::invalid_argument& e) {
        erro(QString::fromUtf8(e.what()));
        QTextStream(stderr) << TOpcoesHost::uso();
        return 2;
    }
    try {
        return executar(opcoes);
    } catch (const platform::db::DbError& e) {
        erro(e.message());
    } catch (const std::exception& e) {
        erro(QString::fromUtf8(e.what()));
    }
    return 1;
}
