// estacao: the host program. Opens the database session, leaves the connection parameters as
// session rows, loads the station module and hands it the connection, opens the station.
#include "data/OpcoesEstacao.h"
#include "host/EsperaBanco.h"
#include "host/ModuloEstacao.h"
#include "host/OpcoesHost.h"
#include "host/ServicosHost.h"
#include "host/SessaoHost.h"
#include "platform/Application.h"
#include "platform/ExitStatus.h"
#include "platform/JournalLog.h"
#include "platform/Log.h"
#include "platform/ServiceNotifier.h"
#include "platform/Settings.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <QProgressDialog>
#include <QTextStream>
#include <cstdio>
#include <stdexcept>

namespace
{

void erro(const QString& mensagem)
{
    QTextStream(stderr) << "estacao: " << mensagem << Qt::endl;
}

// The session as the module expects it: in the settings' default company, with the connection's
// parameters left for DBSync.
std::unique_ptr<platform::db::Connection> abrirSessao(const TOpcoesHost& opcoes)
{
    std::unique_ptr<platform::db::Connection> conexao = platform::db::Connection::open(opcoes.banco);
    bool ok = false;
    double empresa
        = platform::Settings::instance().value(QStringLiteral("database/default_company")).toDouble(&ok);
    if (!ok)
        empresa = 1;
    definirEmpresaSessao(*conexao, empresa);
    gravarParametrosSessao(*conexao, parametrosConexao(*conexao, opcoes.idioma, empresa));
    return conexao;
}

// Waits for a database server that is away at start: the reason goes to the log and the service
// manager's status, and with a window to a dialog whose button gives up. Headless, the stop request
// is SIGTERM, which ends the process as nothing has started yet. nullptr when given up.
std::unique_ptr<platform::db::Connection> aguardarSessao(
    const TOpcoesHost& opcoes, platform::ServiceNotifier& servico)
{
    std::unique_ptr<QProgressDialog> janela;
    TEsperaBanco* espera = nullptr;
    const auto avisar = [&](const QString& aviso) {
        qCWarning(platform::lcApplication).noquote() << aviso;
        servico.status(aviso);
        if (opcoes.headless)
            return;
        if (!janela) {
            janela = std::make_unique<QProgressDialog>();
            janela->setWindowTitle(QStringLiteral("Produção Automatizada"));
            janela->setCancelButtonText(QStringLiteral("Sair"));
            janela->setRange(0, 0);
            QObject::connect(janela.get(), &QProgressDialog::canceled, [&] { espera->parar(); });
        }
        janela->setLabelText(aviso);
        janela->show();
    };
    TEsperaBanco esperaBanco([&] { return abrirSessao(opcoes); }, avisar, std::chrono::seconds(1),
        std::chrono::seconds(30));
    espera = &esperaBanco;
    return esperaBanco.executar();
}

int executar(const TOpcoesHost& opcoes)
{
    platform::Settings::instance().load(opcoes.configuracao);
    opcoes.opcoesEstacao(TOpcoesEstacao::lerConfiguracao()).gravarConfiguracao();
    instalarServicos(opcoes.headless);

    // Created before the wait, so that the watchdog is pinged while the database is away.
    platform::ServiceNotifier servico;
    std::unique_ptr<platform::db::Connection> conexao = aguardarSessao(opcoes, servico);
    if (!conexao) {
        erro(QStringLiteral("início cancelado enquanto o banco de dados estava indisponível"));
        return 0;
    }

    TModuloEstacao modulo(TModuloEstacao::caminhoPadrao());
    modulo.DBSync(*conexao);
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
