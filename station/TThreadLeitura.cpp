#include "station/TThreadLeitura.h"

#include "devices/Rotinas.h"
#include "platform/ClientSocket.h"
#include "platform/Format.h"
#include "platform/PacketFramer.h"
#include "platform/SerialPort.h"
#include "platform/ServerSocket.h"
#include "platform/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "station/ErrosEstacao.h"
#include "station/SqlEstacao.h"
#include "station/TClienteOPC.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/TProcessamentoCaixa.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTcpSocket>

using platform::db::Query;

namespace
{
bool linhaDeControlador(const QString& fornecedor)
{
    return fornecedor == QLatin1String("Asuan") || fornecedor == QLatin1String("Torfresma");
}
} // namespace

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
    janela_->mmMonitorar->clear();
    processamento_ = std::make_unique<TProcessamentoCaixa>(caixa, janela_->codigoSIF);
    CriaQuerys();
    try {
        if (vEsteira == QLatin1String("Asuan")) {
            QtdeTagLeitura = 31;
            ConfigurarOPC();
        } else {
            VerificarPerifericos();
        }
    } catch (...) {
        // The endpoints belong to the window and outlive a failed start: a port left open here
        // would be "in use" for the next start.
        FecharEndpoints();
        throw;
    }
}

TThreadLeitura::~TThreadLeitura() = default;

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
    Q_Balanca = criar(sqlestacao::Q_Balanca());
    Q_ListaBalanca = criar(sqlestacao::Q_ListaBalanca());
}

void TThreadLeitura::LiberaReferencias()
{
    ComPortLeitor.clear();
    DataPacketLeitor.clear();
    ComPortBalanca.clear();
    DataPacketBalanca.clear();
    ssClientBalanca.clear();
    ssClientAutomatizacao.clear();
    ssServerAutomatizacao.clear();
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
    FPesoUN.clear();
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
    platform::Thread::queue([this] { Aguardando(); });
    FStringAnterior.clear();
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
    LimparLeitura();
    caixa.FRetorno = LeituraDaLinha();
    if (!caixa.FRetorno.isEmpty()) {
        janela_->Monitoragem(QStringLiteral("Valor Retorno GetValue(PLC) valido: ") + caixa.FRetorno);
        platform::Thread::queue([this] { Sincronizar(); });
        if (linhaDeControlador(vEsteira))
            FStringAnterior = caixa.FRetorno;
        if (caixa.vERRO.isEmpty())
            ProcessaCaixa();
    }
    // A stop while waiting for a reader code is not a box.
    if (caixa.FRetorno.isEmpty() && caixa.vERRO.isEmpty())
        return;
    if (!caixa.vERRO.isEmpty() || caixa.FRetorno.isEmpty())
        CaminhoErro();
}

QString TThreadLeitura::LeituraDaLinha()
{
    if (vEsteira == QLatin1String("Torfresma"))
        return LeituraTorfresma();
    if (vEsteira == QLatin1String("Aplipack"))
        return LeituraAplipack();
    if (vEsteira == QLatin1String("Asuan"))
        return LeituraAsuan();
    return LeituraLeitorBalanca();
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
    p.respondeLinha = [this] {
        if (vEsteira != QLatin1String("Torfresma"))
            return;
        emJanela([this] {
            if (ssServerAutomatizacao && !ssServerAutomatizacao->connections().isEmpty())
                ssServerAutomatizacao->sendText(
                    QStringLiteral("200: Transação OK"), ssServerAutomatizacao->connections().first());
        });
    };
    p.aposCaixa = [this] {
        platform::Thread::queue([this] { Aguardando(); });
        platform::Thread::queue([this] { ExecutaBotaoAtualizar(); });
    };
    p.registraRejeicao = [this] { return RegistraErro(); };
    p.aguarda = [this](std::chrono::milliseconds pausa) { return !sleepUnlessTerminated(pausa); };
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
    if (linhaDeControlador(vEsteira))
        FStringAnterior = caixa.FRetorno;
    // The box work may have written it with the box already.
    std::optional<double> registrado;
    std::swap(registrado, processamento_->registroRejeicao);
    const double id = registrado ? *registrado : RegistraErroSozinho();
    const QString numeroRegistro = platform::Format::instance().floatToStr(id);
    janela_->Monitoragem(
        QStringLiteral("Registro de erro ") + numeroRegistro + QStringLiteral(": ") + caixa.vERRO);
    if (caixa.vImprimiEtiquetaErro == 1)
        janela_->ImpressaoErro(1, numeroRegistro, caixa.idioma_padrao);
    if (vEsteira == QLatin1String("Torfresma")) {
        const QString resposta = QStringLiteral("400: ") + caixa.vERRO;
        emJanela([this, resposta] {
            if (ssServerAutomatizacao && !ssServerAutomatizacao->connections().isEmpty())
                ssServerAutomatizacao->sendText(resposta, ssServerAutomatizacao->connections().first());
        });
    }
    platform::Thread::queue([this] { Aguardando(); });
    platform::Thread::queue([this] { ExecutaBotaoAtualizar(); });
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
    pesagemAtiva = false;
    emJanela([this] { FecharEndpoints(); });
    janela_->Monitoragem(QStringLiteral("Finally do execute \"LiberaQuerys\""));
    LiberaReferencias();
    janela_->Monitoragem(QStringLiteral("Finally do execute \"Terminate\""));
    terminate();
}

void TThreadLeitura::FecharEndpoints()
{
    FecharPorta(ComPortLeitor);
    FecharPorta(ComPortBalanca);
    FecharPorta(ssClientBalanca);
    FecharPorta(ssClientAutomatizacao);
    FecharPorta(ssServerAutomatizacao);
}

void TThreadLeitura::DesconectarThread()
{
    if (vEsteira == QLatin1String("Aplipack")) {
        FecharPorta(ssClientAutomatizacao);
    } else if (vEsteira == QLatin1String("Torfresma")) {
        FecharPorta(ssServerAutomatizacao);
    } else if (vEsteira == QLatin1String("Asuan")) {
        if (ClienteOPC)
            ClienteOPC->desconectar();
    } else {
        pesagemAtiva = false;
        FecharPorta(ComPortLeitor);
        FecharPorta(ComPortBalanca);
        FecharPorta(ssClientBalanca);
    }
}

// ---- queued window updates

void TThreadLeitura::Aguardando()
{
    if (vEsteira == QLatin1String("Aplipack")) {
        FEdit->setText(QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."));
    } else if (vEsteira == QLatin1String("Asuan")) {
        EscreverItemOPC(TagWrite, 98, QStringLiteral("1"));
        FEdit->setText(QStringLiteral("ERP Disponível - Aguardando Retorno..."));
        janela_->Monitoragem(QStringLiteral("DSR: ") + TagWrite + QStringLiteral(" = 1"));
    } else {
        FEdit->setText(QStringLiteral("ERP Disponível - Aguardando..."));
    }
}

void TThreadLeitura::Sincronizar()
{
    if (vEsteira == QLatin1String("Aplipack")) {
        FEdit->setText(QStringLiteral("Executando Processo..."));
    } else if (vEsteira == QLatin1String("Asuan")) {
        EscreverItemOPC(TagWrite, 98, QStringLiteral("0"));
        FEdit->setText(QStringLiteral("Processando Retorno..."));
        janela_->Monitoragem(QStringLiteral("DSR: ") + TagWrite + QStringLiteral(" = 0"));
        EscreverItemOPC(TagIdent, 99, QStringLiteral("0"));
        janela_->Monitoragem(QStringLiteral("DTR: ") + TagRead + QStringLiteral(" = 0"));
    } else {
        FEdit->setText(QStringLiteral("Lendo Peso..."));
    }
}

void TThreadLeitura::ExecutaBotaoAtualizar()
{
    // Only the new records: re-reading the whole day after every box would slow the line as the
    // day fills.
    janela_->AcrescentarNovosRegistros();
}
