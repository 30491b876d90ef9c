#include "station/TThreadLeitura.h"

#include "devices/Rotinas.h"
#include "platform/Format.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "station/ErrosEstacao.h"
#include "station/SqlEstacao.h"
#include "station/TClienteAplipack.h"
#include "station/TDiarioLeituras.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/TLigacaoAplipack.h"
#include "station/TLigacaoAsuan.h"
#include "station/TLigacaoLeitorBalanca.h"
#include "station/TLigacaoTorfresma.h"
#include "station/TProcessamentoCaixa.h"
#include "station/TServidorTorfresma.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

using platform::db::Query;

TThreadLeitura::TThreadLeitura(TF_ProducaoAutomatizada* janela, QLineEdit* AEdit)
    : janela_(janela)
{
    setFreeOnTerminate(true);
    setOnTerminate([janela, this] { janela->ExecutarDepoisThread(this); });
    caixa.FRetorno.clear();
    FEdit = AEdit;
    vEsteira = campoLinhaSelecionada(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT"));
    imprimeEtiquetaErroDaSelecao_
        = qint32(janela_->Q_Empresa.fieldByName(QStringLiteral("imprime_etiqueta_erro")).asInteger());
    caixa.vImprimiEtiquetaErro = imprimeEtiquetaErroDaSelecao_;
    etiquetaErro_ = janela_->DadosEtiquetaErro();
    janela_->mmMonitorar->clear();
    processamento_ = std::make_unique<TProcessamentoCaixa>(caixa, janela_->codigoSIF);
    // One journal per line: stations of several lines may share a working folder.
    diario_ = std::make_unique<TDiarioLeituras>(PastaTemporaria()
        + QStringLiteral("leituras_sem_banco_linha%1.jsonl").arg(qint64(linhaSelecionada())));
    CriaQuerys();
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
    Q_LinhaProducao->paramByName(QStringLiteral("id_linha_producao")).setAsFloat(linhaSelecionada());
    Q_LinhaProducao->open();
    if (selecaoTodas() && !janela_->Q_ValidaTodasLinhasAplipack.isEmpty())
        vEsteira = QStringLiteral("Aplipack");
    else if (selecaoTodas() && !janela_->Q_ValidaTodasLinhasTorfresma.isEmpty())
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
    if (vEsteira == QLatin1String("Asuan"))
        return std::make_unique<TLigacaoAsuan>(ambiente, *janela_);
    const bool aplipack = vEsteira == QLatin1String("Aplipack");
    const bool torfresma = vEsteira == QLatin1String("Torfresma");
    if (!aplipack && !torfresma)
        return std::make_unique<TLigacaoLeitorBalanca>(ambiente, *janela_);
    // A "TODAS" selection reaches the controller of the first of the user's lines of that kind.
    const Query& linha = !selecaoTodas() ? *Q_LinhaProducao
        : aplipack                       ? janela_->Q_ValidaTodasLinhasAplipack
                                         : janela_->Q_ValidaTodasLinhasTorfresma;
    const QString host = linha.fieldByName(QStringLiteral("host_automatizacao")).asString();
    const auto porta = quint16(linha.fieldByName(QStringLiteral("port_automatizacao")).asInteger());
    if (aplipack)
        return std::make_unique<TLigacaoAplipack>(
            ambiente, std::make_unique<TClienteAplipack>(host, porta), janela_->vControleValor);
    return std::make_unique<TLigacaoTorfresma>(ambiente,
        std::make_unique<TServidorTorfresma>(enderecoTorfresma(host), porta, host), janela_->vControleValor);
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

double TThreadLeitura::linhaSelecionada() const
{
    return janela_->Q_Empresa.fieldByName(QStringLiteral("id_linha_producao")).asFloat();
}

QString TThreadLeitura::campoLinhaSelecionada(const QString& campo) const
{
    return janela_->Q_Empresa.fieldByName(campo).asString();
}

bool TThreadLeitura::selecaoTodas() const
{
    return campoLinhaSelecionada(QStringLiteral("descricao")) == QLatin1String("TODAS");
}

void TThreadLeitura::emJanela(std::function<void()> chamada)
{
    platform::Thread::synchronize(std::move(chamada));
}

void TThreadLeitura::Monitoragem(const QString& linha)
{
    janela_->Monitoragem(linha);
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
    // Also while the thread is being built, and perhaps never runs: the window may close first.
    platform::Thread::queue([janela = QPointer<TF_ProducaoAutomatizada>(janela_)] {
        if (janela)
            janela->btnatualizarClick();
    });
}

void TThreadLeitura::LimparLeitura()
{
    janela_->vRetornoComPortLeitor.clear();
    janela_->vRetornoComPortBalanca.clear();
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
    caixa.vImprimiEtiquetaErro = imprimeEtiquetaErroDaSelecao_;
}

// ---- main loop

void TThreadLeitura::execute()
{
    aguardarCaixa();
    try {
        while (!terminated())
            CicloLeitura();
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
        janela_->Monitoragem(QStringLiteral("Valor Retorno GetValue(PLC) valido: ") + caixa.FRetorno);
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
    TProcessamentoCaixa& p = *processamento_;
    emJanela([this, &p] {
        const Query& processo = janela_->Q_Processo;
        p.janela.idProcesso = processo.fieldByName(QStringLiteral("ID_PROCESSO")).asFloat();
        p.janela.codigoAlmoxarifadoProcesso
            = processo.fieldByName(QStringLiteral("CODIGO_ALMOXARIFADO")).asFloat();
        p.janela.agruparProcesso = processo.fieldByName(QStringLiteral("AGRUPAR")).asString();
        p.janela.possuiProcessoIrmao = processo.fieldExists(QStringLiteral("POSSUI_PROCESSO_IRMAO"))
            ? processo.fieldByName(QStringLiteral("POSSUI_PROCESSO_IRMAO")).asFloat()
            : 0;
        p.janela.empresaSelecionada
            = janela_->Q_Empresa.fieldByName(QStringLiteral("codigo_empresa")).asFloat();
        p.janela.nomeTerminal = janela_->edtestacao->text();
        // The window's dataset: the peripheral record is loaded only on reader-and-scale lines.
        p.janela.portaImpressora1 = platform::Trim(
            janela_->Q_ParametrosProducao.fieldByName(QStringLiteral("PORTA_IMPRESSORA_1")).asString());
    });
    p.monitora = [this](const QString& linha) { janela_->Monitoragem(linha); };
    p.respondeLinha = [this] { ligacao_->Responder({}); };
    p.aposCaixa = [this] {
        aguardarCaixa();
        platform::Thread::queue([this] { ExecutaBotaoAtualizar(); });
    };
    p.registraRejeicao = [this] { return RegistraErro(); };
    p.aguarda = [this](std::chrono::milliseconds pausa) {
        return ligacao_->AguardaSemBanco(pausa, errosestacao::ERROR_9999 + QStringLiteral(" - Banco de dados indisponível"), *diario_);
    };
    p.parada = stopToken();
    p.bancoPerdido = [this](const QString& motivo) { janela_->FalhaFatal(motivo); };
    p.estado = [this](const QString& texto) {
        platform::Thread::queue([this, texto] {
            if (texto.isEmpty())
                Sincronizar();
            else
                FEdit->setText(texto);
        });
    };
    p.ProcessaCaixa();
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
    const double linha = caixa.vLinhaProducao != 0 ? double(caixa.vLinhaProducao) : linhaSelecionada();
    InsereProducaoAutomatica(id, linha);
    return id;
}

double TThreadLeitura::RegistraErroSozinho()
{
    platform::db::Transaction unidade;
    const double id = RegistraErro();
    unidade.commit();
    return id;
}

void TThreadLeitura::CaminhoErro()
{
    ligacao_->LeituraTomada(caixa.FRetorno);
    // The box work may have written it with the box already.
    std::optional<double> registrado;
    std::swap(registrado, processamento_->registroRejeicao);
    const double id = registrado ? *registrado : RegistraErroSozinho();
    const QString numeroRegistro = platform::Format::instance().floatToStr(id);
    janela_->Monitoragem(
        QStringLiteral("Registro de erro ") + numeroRegistro + QStringLiteral(": ") + caixa.vERRO);
    if (caixa.vImprimiEtiquetaErro == 1) {
        etiquetaErro_.idLayout
            = Q_LinhaProducao->fieldByName(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO")).asFloat();
        TF_ProducaoAutomatizada::ImpressaoErro(etiquetaErro_, 1, numeroRegistro, caixa.idioma_padrao);
    }
    ligacao_->Responder(caixa.vERRO);
    aguardarCaixa();
    platform::Thread::queue([this] { ExecutaBotaoAtualizar(); });
}

// An entry names its record before the record is written: found already, it is not written again.
void TThreadLeitura::RegistraLeiturasAdiadas()
{
    try {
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
            InsereProducaoAutomatica(id, linhaSelecionada());
            unidade.commit();
            janela_->Monitoragem(QStringLiteral("Registro de erro %1 (leitura recebida sem banco de dados): %2")
                                     .arg(platform::Format::instance().floatToStr(id), e.erro));
            diario_->retiraPrimeira();
        }
    } catch (const std::exception& e) {
        // Kept for the next cycle: the database may be away again.
        janela_->Monitoragem(QStringLiteral("Leituras sem banco de dados ainda não registradas: ")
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
    janela_->Monitoragem(QStringLiteral("ERRO: \"except on E : Exception do\"") + mensagem);
    janela_->vErroThread = true;
    bool reiniciar = false;
    emJanela([&] { reiniciar = janela_->cbReiniciaThread->isChecked(); });
    janela_->vReiniciaThread = reiniciar;
    // The record says what went wrong even when no check had named an error yet.
    if (caixa.vERRO.isEmpty())
        caixa.vERRO = errosestacao::ERROR_9999 + QStringLiteral(" - ") + mensagem;
    try {
        InsereProducaoAutomatica(ProximoIdProducaoAutomatica(), double(caixa.vLinhaProducao));
    } catch (const platform::db::DbError& e) {
        janela_->Monitoragem(QStringLiteral("ERRO: ") + e.message());
    } catch (const std::exception& e) {
        janela_->Monitoragem(QStringLiteral("ERRO: ") + QString::fromUtf8(e.what()));
    }
    platform::Thread::queue([this] { ExecutaBotaoAtualizar(); });
}

// ---- end of the thread

void TThreadLeitura::PassosFinais()
{
    emJanela([this] { ligacao_->FecharEndpoints(); });
    janela_->Monitoragem(QStringLiteral("Finally do execute \"LiberaQuerys\""));
    janela_->Monitoragem(QStringLiteral("Finally do execute \"Terminate\""));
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
    FEdit->setText(ligacao_->textoAguardando());
}

void TThreadLeitura::Sincronizar()
{
    emTrabalho_ = true;
    FEdit->setText(ligacao_->textoSincronizar());
}

void TThreadLeitura::ExecutaBotaoAtualizar()
{
    // Only the new records: re-reading the whole day after every box would slow the line as the
    // day fills.
    janela_->AcrescentarNovosRegistros();
}
