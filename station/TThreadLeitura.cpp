#include "station/TThreadLeitura.h"

#include "devices/Rotinas.h"
#include "platform/Format.h"
#include "platform/MainThread.h"
#include "platform/Settings.h"
#include "platform/StateFolder.h"
#include "platform/Text.h"
#include "platform/UiService.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "data/ErrosEstacao.h"
#include "station/SqlEstacao.h"
#include "station/TClienteAplipack.h"
#include "station/TDiarioLeituras.h"
#include "station/TLigacaoAplipack.h"
#include "station/TLigacaoAsuan.h"
#include "station/TLigacaoLeitorBalanca.h"
#include "station/TLigacaoTorfresma.h"
#include "station/TProcessamentoCaixa.h"
#include "station/TServidorTorfresma.h"


using platform::db::Query;

namespace
{
// One journal per line, in the state folder, which stations of several lines may share; one kept
// in the working folder by an earlier version is moved in. A second station on the line is refused
// before it opens anything of the line.
std::shared_ptr<TDiarioLeituras> abrirDiario(double idLinha)
{
    const QString nome = QStringLiteral("leituras_sem_banco_linha%1.jsonl").arg(qint64(idLinha));
    QString motivo;
    try {
        return TDiarioLeituras::doProcesso(platform::stateFolder() + nome, PastaTemporaria() + nome);
    } catch (const TDiarioLeituras::EmUso& e) {
        motivo = QStringLiteral("Diário de leituras da linha %1 em uso por outro processo").arg(qint64(idLinha))
            + (e.holder > 0 ? QStringLiteral(" (pid %1)").arg(e.holder) : QString());
    } catch (const std::exception& e) {
        motivo = QStringLiteral("Diário de leituras da linha %1 indisponível: %2")
                     .arg(qint64(idLinha))
                     .arg(QString::fromUtf8(e.what()));
    }
    platform::UiService::instance().showMessage(
        motivo, QStringLiteral("Aviso"), platform::MsgIcon::Error, platform::MsgButtons::Ok);
    throw TThreadLeitura::ConstrucaoAbortada { motivo };
}
} // namespace

TThreadLeitura::TThreadLeitura(TConfiguracaoLeitura configuracao, TAvisosLeitura avisos)
    : configuracao_(std::move(configuracao))
    , avisos_(std::move(avisos))
    , codigoSIF_(configuracao_.codigoSIF)
    , etiquetaErro_(configuracao_.etiquetaErro)
{
    setFreeOnTerminate(true);
    setOnTerminate([this] {
        if (avisos_.terminou)
            avisos_.terminou(this, fim_);
    });
    caixa.FRetorno.clear();
    vEsteira = configuracao_.fornecedorEsteira;
    caixa.vImprimiEtiquetaErro = configuracao_.imprimeEtiquetaErro;
    processamento_ = std::make_unique<TProcessamentoCaixa>(caixa, codigoSIF_);
    processamento_->janela = configuracao_.estacao;
    diario_ = abrirDiario(configuracao_.idLinha);
    // What the station must still do for its last box outlives the station: the state folder.
    processamento_->emCurso = TCaixaEmCurso(platform::stateFolder()
        + QStringLiteral("caixa_em_curso_linha%1.json").arg(qint64(configuracao_.idLinha)));
    CriaQuerys();
    // Before the line's link opens: its first reading finds the session ready.
    processamento_->PreparaSessao(configuracao_.idLinha);
    try {
        // An OPC line has no ports of its own to verify.
        if (vEsteira == QLatin1String("Asuan")) {
            ligacao_ = criarLigacao();
            ligacao_->Abrir();
        } else {
            VerificarPerifericos();
        }
    } catch (...) {
        // The reader's and scale's ports belong to the window and outlive a failed start: a port
        // left open here would be "in use" for the next start.
        if (ligacao_)
            ligacao_->FecharEndpoints();
        throw;
    }
}

TThreadLeitura::~TThreadLeitura()
{
    // The link's last words (what the controller sent and no box took) still reach the log.
    ligacao_.reset();
}

quint64 TThreadLeitura::despertares() const
{
    return ligacao_ ? ligacao_->despertares() : 0;
}

// ---- the line's link

void TThreadLeitura::VerificarPerifericos()
{
    Q_LinhaProducao->close();
    Q_LinhaProducao->paramByName(QStringLiteral("id_linha_producao")).setAsFloat(configuracao_.idLinha);
    Q_LinhaProducao->open();
    if (configuracao_.todasLinhas && configuracao_.todasAplipack)
        vEsteira = QStringLiteral("Aplipack");
    else if (configuracao_.todasLinhas && configuracao_.todasTorfresma)
        vEsteira = QStringLiteral("Torfresma");
    ligacao_ = criarLigacao();
    ligacao_->Abrir();
}

namespace
{
// Where the Torfresma controller may connect: the configured address; without one, every address
// when the controller's host is known (only that host is accepted), the station itself otherwise.
QHostAddress enderecoTorfresma(const QString& hostControlador)
{
    const QString configurado = platform::Trim(
        platform::Settings::instance().value(QStringLiteral("torfresma/listen_address")).toString());
    if (!configurado.isEmpty())
        return QHostAddress(configurado);
    return platform::Trim(hostControlador).isEmpty() ? QHostAddress(QHostAddress::LocalHost)
                                                     : QHostAddress(QHostAddress::Any);
}
} // namespace

std::unique_ptr<TLigacaoLinha> TThreadLeitura::criarLigacao()
{
    TAmbienteLeitura& ambiente = *this;
    const TProcessamentoCaixa::Janela& estacao = configuracao_.estacao;
    if (vEsteira == QLatin1String("Asuan"))
        return std::make_unique<TLigacaoAsuan>(ambiente, estacao.empresaSelecionada, estacao.nomeTerminal);
    const bool aplipack = vEsteira == QLatin1String("Aplipack");
    const bool torfresma = vEsteira == QLatin1String("Torfresma");
    if (!aplipack && !torfresma)
        return std::make_unique<TLigacaoLeitorBalanca>(
            ambiente, estacao.empresaSelecionada, estacao.nomeTerminal, configuracao_.donoPortas);
    // A "TODAS" selection reaches the controller of the first of the user's lines of that kind.
    TControladorLinha controlador;
    if (configuracao_.todasLinhas) {
        controlador = *(aplipack ? configuracao_.todasAplipack : configuracao_.todasTorfresma);
    } else {
        controlador.host = Q_LinhaProducao->fieldByName(QStringLiteral("host_automatizacao")).asString();
        controlador.porta = quint16(Q_LinhaProducao->fieldByName(QStringLiteral("port_automatizacao")).asInteger());
    }
    const QString& host = controlador.host;
    platform::Guarded<QString>& controleValor = *configuracao_.controleValor;
    if (aplipack)
        return std::make_unique<TLigacaoAplipack>(
            ambiente, std::make_unique<TClienteAplipack>(host, controlador.porta), controleValor);
    return std::make_unique<TLigacaoTorfresma>(ambiente,
        std::make_unique<TServidorTorfresma>(enderecoTorfresma(host), controlador.porta, host), controleValor);
}

bool TThreadLeitura::AguardarFim(std::chrono::milliseconds limite)
{
    setOnTerminate({});
    return waitFor(limite);
}

void TThreadLeitura::CriaQuerys()
{
    auto criar = [](const QString& sql) {
        auto q = std::make_unique<Query>();
        if (!sql.isEmpty())
            q->setSql(sql);
        return q;
    };
    Q_Aux = criar({});
    Q_InsereProducao_Automatica = criar(sqlestacao::Q_InsereProducao_Automatica());
    Q_LinhaProducao = &processamento_->Q_LinhaProducao;
}

void TThreadLeitura::Monitoragem(const QString& linha)
{
    if (avisos_.monitora)
        avisos_.monitora(linha);
}

// The line hears it from this thread (an OPC tag write may take a while); the window shows it.
void TThreadLeitura::sincronizarJanela()
{
    ligacao_->Sincronizar();
    platform::Thread::queue([this] { Sincronizar(); });
}

void TThreadLeitura::aguardarCaixa()
{
    ligacao_->Aguardando();
    platform::Thread::queue([this] { Aguardando(); });
}

void TThreadLeitura::estadoLigacaoMudou()
{
    // Also from a link's own thread, which may report after this object is gone.
    platform::Thread::queue([this, vivo = std::weak_ptr<bool>(vivo_)] {
        if (vivo.lock() && !emTrabalho_)
            Aguardando();
    });
}

void TThreadLeitura::registrarErroLinha(const QString& erro)
{
    const QString erroDaCaixa = std::exchange(caixa.vERRO, erro);
    RegistraErroSozinho();
    Monitoragem(QStringLiteral("Registro de erro: ") + erro);
    caixa.vERRO = erroDaCaixa;
    if (avisos_.registroDaLinha)
        avisos_.registroDaLinha();
}

void TThreadLeitura::LimparLeitura()
{
    caixa.vERRO.clear();
    caixa.FCodigoProduto.clear();
    caixa.FNumeroCaixa.clear();
    caixa.FTemperatura.clear();
    caixa.FTipoLinha.clear();
    caixa.FPecas.clear();
    caixa.FPeso.clear();
    caixa.FSequencialProduto.clear();
    caixa.FRetorno.clear();
    caixa.numero_op.clear();
    caixa.layout_padrao = true;
    caixa.data_producao = QVariant();
    caixa.data_Validade = QVariant();
    caixa.data_abate = QVariant();
    caixa.vIdLoteEntrada = 0;
    caixa.vPesoPadraoReal = 0;
    caixa.vIdProcesso = 0;
    caixa.vEmpresa = 0;
    // A reading that never reaches its pre-label belongs to the selected line, not to the line of
    // the box before it.
    caixa.vLinhaProducao = 0;
    caixa.vImprimiEtiquetaErro = configuracao_.imprimeEtiquetaErro;
}

void TThreadLeitura::Iniciar(const QVariant& utilizaRendimento)
{
    LimparLeitura();
    caixa.utiliza_rendimento = utilizaRendimento.isNull() ? QVariant(0) : utilizaRendimento;
    caixa.idioma = 0;
    start();
}

// ---- main loop

void TThreadLeitura::execute()
{
    try {
        // Before the first reading: a resend waits in the link's queue until the box is resolved.
        LigaProcessamento();
        processamento_->ResolveCaixaEmCurso();
        LimparLeitura();
        ligacao_->Conectar();
        aguardarCaixa();
        while (!terminated())
            CicloLeitura();
    } catch (const ConstrucaoAbortada&) {
        // The line cannot be used and the operator was told (a stop meanwhile is no failure): the
        // station stops and does not start again by itself.
        if (!terminated())
            fim_ = TFimLeitura { true, false };
    } catch (const platform::db::DbError& e) {
        ErroEscapou(e.message());
    } catch (const std::exception& e) {
        ErroEscapou(QString::fromUtf8(e.what()));
    } catch (...) {
        ErroEscapou(QStringLiteral("falha desconhecida"));
    }
    PassosFinais();
}

void TThreadLeitura::CicloLeitura()
{
    if (!diario_->vazio())
        RegistraLeiturasAdiadas();
    LimparLeitura();
    caixa.FRetorno = ligacao_->Leitura();
    if (!caixa.FRetorno.isEmpty()) {
        Monitoragem(QStringLiteral("Valor Retorno GetValue(PLC) valido: ") + caixa.FRetorno);
        sincronizarJanela();
        ligacao_->LeituraTomada(caixa.FRetorno);
        if (caixa.vERRO.isEmpty())
            ProcessaCaixa();
    }
    // A stop while waiting for a reader code is not a box.
    if (caixa.FRetorno.isEmpty() && caixa.vERRO.isEmpty())
        return;
    if (!caixa.vERRO.isEmpty() || caixa.FRetorno.isEmpty())
        CaminhoErro();
}

void TThreadLeitura::ProcessaCaixa()
{
    LigaProcessamento();
    processamento_->ProcessaCaixa();
}

void TThreadLeitura::LigaProcessamento()
{
    TProcessamentoCaixa& p = *processamento_;
    p.controladorReenvia = !ligacao_->fornecedor().isEmpty();
    p.monitora = [this](const QString& linha) { Monitoragem(linha); };
    p.respondeLinha = [this] { ligacao_->Responder({}); };
    p.aposCaixa = [this] {
        aguardarCaixa();
        platform::Thread::queue([this] { ExecutaBotaoAtualizar(); });
    };
    p.etiquetaIncerta = avisos_.etiquetaIncerta;
    p.registraRejeicao = [this] { return RegistraErro(); };
    p.aguarda = [this](std::chrono::milliseconds pausa) {
        return ligacao_->AguardaSemBanco(pausa, errosestacao::ERROR_9999 + QStringLiteral(" - Banco de dados indisponível"), *diario_);
    };
    p.parada = stopToken();
    p.bancoPerdido = [this](const QString& motivo) {
        if (avisos_.falhaFatal)
            avisos_.falhaFatal(motivo);
    };
    p.estado = [this](const QString& texto) {
        platform::Thread::queue([this, texto] {
            if (texto.isEmpty())
                Sincronizar();
            else if (avisos_.progresso)
                avisos_.progresso(texto);
        });
    };
}

// ---- rejected boxes

double TThreadLeitura::ProximoIdProducaoAutomatica()
{
    Q_Aux->close();
    Q_Aux->setSql(
        QStringLiteral("select nextval('kavro_pcp.sq_producao_automatica') as id_producao_automatica"));
    Q_Aux->open();
    return Q_Aux->fieldByName(QStringLiteral("id_producao_automatica")).asFloat();
}

bool TThreadLeitura::abrirLinhaDaCaixa()
{
    Q_LinhaProducao->close();
    Q_LinhaProducao->paramByName(QStringLiteral("id_linha_producao")).setAsFloat(caixa.vLinhaProducao);
    Q_LinhaProducao->open();
    if (Q_LinhaProducao->isEmpty()) {
        caixa.vERRO = errosestacao::ERROR_0014;
        return false;
    }
    caixa.vImprimiEtiquetaErro
        = qint32(Q_LinhaProducao->fieldByName(QStringLiteral("imprime_etiqueta_erro")).asInteger());
    return true;
}

QVariant TThreadLeitura::IdPreEtiquetaRegistro() const
{
    if (caixa.FNumeroCaixa.isEmpty() || caixa.vERRO.startsWith(QLatin1String("ERROR_0004")))
        return {};
    // A malformed number is kept out of the record instead of ending the station.
    const auto numero = platform::Format::instance().tryStrToFloat(caixa.FNumeroCaixa);
    return numero ? QVariant(*numero) : QVariant();
}

void TThreadLeitura::InsereProducaoAutomatica(double id, const QVariant& idLinha)
{
    Query& q = *Q_InsereProducao_Automatica;
    q.paramByName(QStringLiteral("id_producao_automatica")).setAsFloat(id);
    q.paramByName(QStringLiteral("id_linha_producao")).setValue(idLinha);
    q.paramByName(QStringLiteral("string_plc")).setAsString(caixa.FRetorno);
    const auto op = platform::Format::instance().tryStrToFloat(caixa.numero_op);
    q.paramByName(QStringLiteral("id_tabela_pcp")).setValue(op ? QVariant(*op) : QVariant());
    q.paramByName(QStringLiteral("mensagem_erro")).setAsString(caixa.vERRO);
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setValue(IdPreEtiquetaRegistro());
    q.paramByName(QStringLiteral("id_lote_entrada"))
        .setValue(caixa.vIdLoteEntrada > 0 ? QVariant(caixa.vIdLoteEntrada) : QVariant());
    if (caixa.data_producao.isNull())
        q.paramByName(QStringLiteral("data_producao")).setValue(QVariant());
    else
        q.paramByName(QStringLiteral("data_producao")).setAsDateTime(caixa.data_producao.toDateTime());
    q.execSql();
}

double TThreadLeitura::RegistraErro()
{
    const double id = ProximoIdProducaoAutomatica();
    const double linha = caixa.vLinhaProducao != 0 ? double(caixa.vLinhaProducao) : configuracao_.idLinha;
    InsereProducaoAutomatica(id, linha);
    return id;
}

// A database that cannot take the record now (busy, locked, away) does not end the line: the
// record waits in the journal with the readings kept without database, and is written once the
// database answers again (RegistraLeiturasAdiadas). Its id; none when it went to the journal.
std::optional<double> TThreadLeitura::RegistraErroSozinho()
{
    try {
        platform::db::Transaction unidade;
        const double id = RegistraErro();
        unidade.commit();
        return id;
    } catch (const std::exception& e) {
        const bool guardado = diario_->acrescenta(caixa.FRetorno, caixa.vERRO);
        Monitoragem((guardado ? QStringLiteral("Registro de erro guardado até o banco de dados responder: ")
                              : QStringLiteral("ERRO: registro de erro perdido (diário cheio ou sem disco): "))
            + caixa.vERRO + QStringLiteral(" (") + QString::fromUtf8(e.what()) + QStringLiteral(")"));
        return std::nullopt;
    }
}

void TThreadLeitura::CaminhoErro()
{
    ligacao_->LeituraTomada(caixa.FRetorno);
    // The box work may have written it with the box already.
    std::optional<double> id;
    std::swap(id, processamento_->registroRejeicao);
    if (!id)
        id = RegistraErroSozinho();
    // The error label carries its record's number: a record still in the journal has none yet.
    if (id) {
        const QString numeroRegistro = platform::Format::instance().floatToStr(*id);
        Monitoragem(QStringLiteral("Registro de erro ") + numeroRegistro + QStringLiteral(": ") + caixa.vERRO);
        if (caixa.vImprimiEtiquetaErro == 1) {
            etiquetaErro_.idLayout
                = Q_LinhaProducao->fieldByName(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO")).asFloat();
            etiquetaErro_.ImpressaoErro(1, numeroRegistro, caixa.idioma_padrao);
        }
    }
    ligacao_->Responder(caixa.vERRO);
    processamento_->CaixaRespondida();
    aguardarCaixa();
    platform::Thread::queue([this] { ExecutaBotaoAtualizar(); });
}

// An entry names its record before the record is written: found already, it is not written again.
void TThreadLeitura::RegistraLeiturasAdiadas()
{
    try {
        const auto vez = diario_->vez();
        while (!diario_->vazio()) {
            const TDiarioLeituras::Entrada e = diario_->entradas().first();
            if (e.registro && RegistroExiste(*e.registro)) {
                diario_->retiraPrimeira();
                continue;
            }
            const double id = e.registro ? *e.registro : ProximoIdProducaoAutomatica();
            if (!e.registro)
                diario_->marcaPrimeira(id);
            LimparLeitura();
            caixa.FRetorno = e.leitura;
            caixa.vERRO = e.erro;
            platform::db::Transaction unidade;
            InsereProducaoAutomatica(id, configuracao_.idLinha);
            unidade.commit();
            Monitoragem(QStringLiteral("Registro de erro %1 (leitura recebida sem banco de dados): %2")
                                     .arg(platform::Format::instance().floatToStr(id), e.erro));
            diario_->retiraPrimeira();
        }
    } catch (const std::exception& e) {
        // Kept for the next cycle: the database may be away again.
        Monitoragem(QStringLiteral("Leituras sem banco de dados ainda não registradas: ")
            + QString::fromUtf8(e.what()));
    }
    LimparLeitura();
    platform::Thread::queue([this] { ExecutaBotaoAtualizar(); });
}

bool TThreadLeitura::RegistroExiste(double id)
{
    Q_Aux->close();
    Q_Aux->setSql(QStringLiteral("select count(*) as n from kavro_pcp.producao_automatica "
                                 "where id_producao_automatica = :id"));
    Q_Aux->paramByName(QStringLiteral("id")).setAsFloat(id);
    Q_Aux->open();
    return Q_Aux->fieldByName(QStringLiteral("n")).asFloat() > 0;
}

void TThreadLeitura::ErroEscapou(const QString& mensagem)
{
    Monitoragem(QStringLiteral("ERRO: \"except on E : Exception do\"") + mensagem);
    fim_.erro = true;
    // The record says what went wrong even when no check had named an error yet.
    if (caixa.vERRO.isEmpty())
        caixa.vERRO = errosestacao::ERROR_9999 + QStringLiteral(" - ") + mensagem;
    RegistraErroSozinho();
    platform::Thread::queue([this] { ExecutaBotaoAtualizar(); });
}

// ---- end of the thread

void TThreadLeitura::PassosFinais()
{
    platform::MainThread::synchronize([this] { ligacao_->FecharEndpoints(); });
    Monitoragem(QStringLiteral("Finally do execute \"LiberaQuerys\""));
    Monitoragem(QStringLiteral("Finally do execute \"Terminate\""));
    terminate();
}

void TThreadLeitura::DesconectarThread()
{
    ligacao_->DesconectarThread();
}

// ---- queued window updates

void TThreadLeitura::Aguardando()
{
    emTrabalho_ = false;
    if (avisos_.progresso)
        avisos_.progresso(ligacao_->textoAguardando());
}

void TThreadLeitura::Sincronizar()
{
    emTrabalho_ = true;
    if (avisos_.progresso)
        avisos_.progresso(ligacao_->textoSincronizar());
}

void TThreadLeitura::ExecutaBotaoAtualizar()
{
    if (avisos_.novosRegistros)
        avisos_.novosRegistros();
}
