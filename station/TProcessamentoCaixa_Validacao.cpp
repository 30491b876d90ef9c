#include "data/ControlePecas.h"
#include "data/U_KAVRO.h"
#include "devices/Rotinas.h"
#include "platform/Format.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "station/CamposQuery.h"
#include "data/ErrosEstacao.h"
#include "station/SqlEstacao.h"
#include "station/TProcessamentoCaixa.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <thread>

using platform::db::Query;
using namespace camposquery;
using namespace errosestacao;

namespace
{

// Digits only: a code, number or piece count with anything else is a misread.
bool soDigitos(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    return true;
}

} // namespace

void TProcessamentoCaixa::ProcessaCaixa()
{
    registroRejeicao.reset();
    try {
        // Nothing of the box stays when its session is lost: once the database is back it is
        // worked again from its reading, and the unique indexes keep it from counting twice. A box
        // whose commit went out before the session was lost or the station died may have been
        // recorded: it is not worked again then (an accepted box would find its own pre-label
        // used, a rejected one would get a second error record), it goes on to its label or its
        // rejection.
        ComReconexao([this] {
            if (!CaixaJaGravada())
                ProcessaCaixaUmaVez();
        });
    } catch (const platform::db::DbError& e) {
        if (e.connectionLost() && emCurso.daLeitura(caixa.FRetorno)) {
            // Only the database can tell what became of a box whose commit went out: no answer
            // now; the box is resolved at the next start and when the controller sends it again.
            caixa.vERRO.clear();
            if (monitora)
                monitora(QStringLiteral("Caixa sem resposta até o banco de dados voltar: ") + caixa.FRetorno);
            return;
        }
        FalhaDaCaixa(e.message(), e.sqlState());
    } catch (const std::exception& e) {
        FalhaDaCaixa(QString::fromUtf8(e.what()), {});
    } catch (...) {
        FalhaDaCaixa(QStringLiteral("falha desconhecida"), {});
    }
    if (caixa.vERRO.isEmpty())
        ConcluiCaixa();
}

// Lost sessions and other stations' work in the way are ridden out, each within its own limit;
// anything else is the unit's own failure.
void TProcessamentoCaixa::ComReconexao(const std::function<void()>& unidade)
{
    std::optional<EsperaBancoOcupado> ocupado;
    for (;;) {
        try {
            unidade();
            if (ocupado)
                BancoLivre();
            return;
        } catch (const platform::db::DbError& e) {
            if (e.connectionLost()) {
                if (!ReconectaBanco())
                    throw;
            } else if (!e.transient()) {
                throw;
            } else {
                if (!ocupado)
                    ocupado.emplace();
                if (!AguardaBancoOcupado(*ocupado, e))
                    throw;
            }
        }
    }
}

// Busy, locked, timed out, deadlocked: the unit was rolled back and is tried again after a pause,
// the window and the log saying why, until database/busy_limit_s has passed since the first
// failure (or the station is asked to stop). False: give the box up.
bool TProcessamentoCaixa::AguardaBancoOcupado(EsperaBancoOcupado& espera, const platform::db::DbError& e)
{
    const int limite
        = platform::Settings::instance().value(QStringLiteral("database/busy_limit_s"), 300).toInt();
    const QString ocupado = QStringLiteral("Banco de dados ocupado - tentando novamente");
    if (monitora)
        monitora(ocupado + QStringLiteral(" (") + e.sqlState() + QStringLiteral("): ") + e.message());
    if (espera.tentativas++ == 0 && estado)
        estado(ocupado);
    if (espera.decorrido.elapsed() >= qint64(limite) * 1000) {
        if (monitora)
            monitora(QStringLiteral("Banco de dados ocupado há mais de %1 s: caixa não registrada").arg(limite));
        if (estado)
            estado(QString());
        return false;
    }
    const auto pausa = espera.pausa;
    espera.pausa = std::min(espera.pausa * 2, std::chrono::milliseconds(2000));
    return aguarda ? aguarda(pausa) : (std::this_thread::sleep_for(pausa), true);
}

void TProcessamentoCaixa::BancoLivre()
{
    if (monitora)
        monitora(QStringLiteral("Banco de dados livre"));
    if (estado)
        estado(QString());
}

void TProcessamentoCaixa::ProcessaCaixaUmaVez()
{
    caixa.vERRO.clear();
    caixa.vIdLoteEntrada = 0;
    escritas_ = {};
    reenvio_ = false;
    etiquetaConfirmada_ = false;
    etiqueta_.reset();
    falhaEtiqueta_.clear();
    posicoesSorteadas_.reset();
    imprimeEmpresa_.reset();
    parametrosLidos_.reset();
    layoutOrdemLido_.reset();
    destinoLido_.reset();
    platform::db::Transaction unidade;
    unidade_ = &unidade;
    const auto fim = qScopeGuard([this] { unidade_ = nullptr; });
    horaCaixa_ = {};
    VerificaEGrava();
    std::optional<double> registro;
    if (!caixa.vERRO.isEmpty() && registraRejeicao)
        registro = registraRejeicao();
    if (unidade.isOpen()) {
        if (registro)
            GuardaEmCurso(TCaixaEmCurso::Etapa::Rejeitando, *registro);
        unidade.commit();
    }
    AdotaPosicoesSorteadas();
    registroRejeicao = registro;
}

// Tries again with growing pauses until the session is back, the station stops or the configured
// time has passed.
bool TProcessamentoCaixa::ReconectaBanco()
{
    const int limite
        = platform::Settings::instance().value(QStringLiteral("database/reconnect_limit_s"), 300).toInt();
    const QString indisponivel = QStringLiteral("Banco de dados indisponível - reconectando");
    if (monitora)
        monitora(indisponivel);
    if (estado)
        estado(indisponivel);
    QElapsedTimer decorrido;
    decorrido.start();
    std::chrono::milliseconds pausa(250);
    while (decorrido.elapsed() < qint64(limite) * 1000) {
        if (aguarda ? !aguarda(pausa) : (std::this_thread::sleep_for(pausa), false))
            return false;
        pausa = std::min(pausa * 2, std::chrono::milliseconds(8000));
        try {
            platform::db::Database* banco = platform::db::Database::find(QStringLiteral("Data_Base"));
            if (!banco)
                return false;
            banco->connection().reconnect();
            banco->connection().execute(QStringLiteral("select 1"));
        } catch (const std::exception& e) {
            if (monitora)
                monitora(indisponivel + QStringLiteral(": ") + QString::fromUtf8(e.what()));
            continue;
        }
        if (monitora)
            monitora(QStringLiteral("Banco de dados disponível"));
        if (estado)
            estado(QString());
        return true;
    }
    const QString perdido = QStringLiteral("Banco de dados indisponível há mais de %1 s").arg(limite);
    if (monitora)
        monitora(perdido);
    if (bancoPerdido)
        bancoPerdido(perdido);
    return false;
}

// Nothing of the box stays: it is a rejected box whose record names no lot entry. A unique
// index refusing the box means another session recorded this pre-label first.
void TProcessamentoCaixa::FalhaDaCaixa(const QString& mensagem, const QString& sqlState)
{
    caixa.vIdLoteEntrada = 0;
    const bool ocupado = platform::db::DbError::transientState(sqlState);
    caixa.vERRO = sqlState == QLatin1String("23505") ? ERROR_0005
        : ocupado ? ERROR_9999 + QStringLiteral(" - Banco de dados ocupado: ") + mensagem
                  : ERROR_9999 + QStringLiteral(" - ") + mensagem;
    if (monitora)
        monitora(QStringLiteral("Caixa desfeita: ") + mensagem);
}

void TProcessamentoCaixa::VerificaEGrava()
{
    caixa.numero_op.clear();
    caixa.vIdProcesso = 0;
    caixa.vEmpresa = 0;
    caixa.data_producao = caixa.data_Validade = caixa.data_abate = QVariant();
    caixa.layout_padrao = true;
    DecodificaCaixa();
    VerificaPreEtiqueta();
    if (reenvio_)
        return;
    VerificaPesoPecas();
    ResolveOrdem();
    VerificaPesoLiquido();
    if (caixa.vERRO.isEmpty())
        SeparacaoLote();
    if (caixa.vERRO.isEmpty())
        GravaCaixa();
}

// Steps 1 and 2: product code and pre-label number. A reading whose code or number is not a
// number is a rejected box, not the end of the station.
void TProcessamentoCaixa::DecodificaCaixa()
{
    if (!caixa.vERRO.isEmpty())
        return;
    const QString codigo = caixa.FRetorno.mid(0, 9);
    caixa.FCodigoProduto = soDigitos(codigo) ? QString::number(codigo.toLongLong()) : QString();
    if (caixa.FCodigoProduto.isEmpty() || caixa.FCodigoProduto == QLatin1String("0")) {
        caixa.vERRO = ERROR_0001;
        return;
    }
    caixa.FNumeroCaixa = caixa.FRetorno.mid(9, 10);
    if (caixa.FNumeroCaixa.isEmpty() || caixa.FNumeroCaixa == QLatin1String("0000000000")
        || !soDigitos(caixa.FNumeroCaixa))
        caixa.vERRO = ERROR_0001;
}

// Steps 3 to 7: the box not used yet, its pre-label and line, a pending sample, the company's SIF.
void TProcessamentoCaixa::VerificaPreEtiqueta()
{
    if (!caixa.vERRO.isEmpty())
        return;
    const double idPreEtiqueta = TextoParaNumero(caixa.FNumeroCaixa, 0);
    // The box not used yet, its pre-label with its line, and the line company's SIF: one round trip.
    Q_Aux.close();
    Q_Aux.setSql(QStringLiteral(
        "select case when exists (select 1 from kavro_pcp.producao_automatica pa\n"
        "                          where pa.id_pre_etiqueta = :id_pre_etiqueta\n"
        "                            and pa.id_lote_entrada is not null) then 1 else 0 end as usada,\n"
        "       pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra,\n"
        "       pe.codigo_empresa, e.sif,\n"
        "       pe.peso_liquido, pe.tara, pe.pecas, pe.id_lote_separacao, pe.data_criacao, pe.sequencia_etiqueta,\n"
        "       pe.amostra_automatica, pe.user_separacao_amostra, pe.data_separacao_amostra,\n"
        "       pe.ultima_etiqueta_lote, pe.id_tabela_pcp,\n"
        "       aceita.id_aceita, aceita.lote_aceita, aceita.linha_aceita, aceita.leitura_aceita\n"
        "  from (select 1 as um) x\n"
        "  left join (select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra,\n"
        "                    l.codigo_empresa, pe.peso_liquido, pe.tara, pe.pecas, pe.id_lote_separacao,\n"
        "                    pe.data_criacao, pe.sequencia_etiqueta, pe.amostra_automatica,\n"
        "                    pe.user_separacao_amostra, pe.data_separacao_amostra, pe.ultima_etiqueta_lote,\n"
        "                    pe.id_tabela_pcp\n"
        "               from kavro_pcp.pre_Etiqueta pe\n"
        "               join kavro_pcp.linha_producao l on l.id_linha_producao = pe.id_linha_producao\n"
        "              where pe.id_pre_etiqueta = :id_pre_etiqueta) pe on 1 = 1\n"
        "  left join kavro_fis.empresa e on e.codigo_empresa = pe.codigo_empresa\n"
        "  left join (select pa.id_producao_automatica as id_aceita, pa.id_lote_entrada as lote_aceita,\n"
        "                    pa.id_linha_producao as linha_aceita, pa.string_plc as leitura_aceita\n"
        "               from kavro_pcp.producao_automatica pa\n"
        "              where pa.id_pre_etiqueta = :id_pre_etiqueta and pa.id_lote_entrada is not null\n"
        "                and pa.mensagem_erro = 'Gerado Lote Entrada') aceita on 1 = 1"));
    Q_Aux.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(idPreEtiqueta);
    // The line of the last box, and its company's parameters, come along: a line's boxes share them.
    const auto provavel = linhaProvavel_;
    if (provavel) {
        PreparaLinhaProducao(provavel->first, provavel->second);
        Query::openTogether({ &Q_Aux, &Q_LinhaProducao, &Q_Parametros });
    } else {
        Q_Aux.open();
    }
    if (numero(Q_Aux, "usada") == 1) {
        if (ReenvioDeCaixaAceita())
            return;
        caixa.vERRO = ERROR_0005;
        return;
    }
    if (nulo(Q_Aux, "id_pre_etiqueta")) {
        caixa.vERRO = ERROR_0004;
        return;
    }
    GuardaPreEtiqueta(Q_Aux);
    caixa.vLinhaProducao = qint32(numero(Q_Aux, "id_linha_producao"));
    caixa.vEmpresa = numero(Q_Aux, "codigo_empresa");
    const bool amostraPendente
        = texto(Q_Aux, "amostra") == QLatin1String("S") && nulo(Q_Aux, "data_coleta_amostra");
    const qint32 sif = qint32(numero(Q_Aux, "sif"));
    const bool linhaLida = provavel == std::pair { caixa.vLinhaProducao, caixa.vEmpresa }
        ? LinhaProducaoLida()
        : AbreLinhaProducao(caixa.vLinhaProducao);
    if (linhaLida)
        caixa.vImprimiEtiquetaErro = qint32(numero(Q_LinhaProducao, "imprime_etiqueta_erro"));
    else
        caixa.vERRO = ERROR_0014;
    if (amostraPendente)
        caixa.vERRO = ERROR_0018;
    if (caixa.vERRO.isEmpty())
        codigoSIF = sif;
}

// Steps 8 and 9: weight in grams and the piece count.
void TProcessamentoCaixa::VerificaPesoPecas()
{
    if (!caixa.vERRO.isEmpty())
        return;
    caixa.FTemperatura = caixa.FRetorno.mid(19, 1);
    caixa.FTipoLinha = caixa.FRetorno.mid(20, 1);
    caixa.FPeso = caixa.FRetorno.mid(25);
    const int g = caixa.FPeso.indexOf(u'g');
    if (g >= 0)
        caixa.FPeso.remove(g, 1);
    const auto gramas = platform::Format::instance().tryStrToFloat(caixa.FPeso);
    Peso_Gravar = gramas ? *gramas / 1000 : 0;
    if (Peso_Gravar <= 0) {
        caixa.vERRO = ERROR_0002;
        return;
    }
    caixa.FPecas = caixa.FRetorno.mid(22, 2);
    const bool asuan = texto(Q_LinhaProducao, "fornecedor_esteira_automat") == QLatin1String("Asuan");
    if (!soDigitos(caixa.FPecas) || (asuan && caixa.FPecas == QLatin1String("00")))
        caixa.vERRO = ERROR_0010;
}

// Steps 10 to 14: origin, warehouse, settings, order and product, piece limits.
void TProcessamentoCaixa::ResolveOrdem()
{
    if (!caixa.vERRO.isEmpty())
        return;
    DefineOrigem();
    const bool almoxarifadoDaPropriaOrdem = !DefineAlmoxarifado();
    producao = reprocessa = reimpressao = 0;
    if (caixa.utiliza_rendimento.isNull() || caixa.utiliza_rendimento.toString().isEmpty()) {
        const QVariant v = ValorConfiguracao(QStringLiteral("utiliza_rendimento"));
        caixa.utiliza_rendimento = v.isNull() ? QVariant(0) : v;
    }
    CarregaDetalhesProduto(caixa.FCodigoProduto);
    if (!caixa.vERRO.isEmpty())
        return;
    if (almoxarifadoDaPropriaOrdem)
        codigo_almoxarifado = numero(Q_OrdemProducao, "codigo_almoxarifado");
    const int pecas = caixa.FPecas.toInt();
    if (pecas < peca_minima)
        caixa.vERRO = ERROR_0011;
    else if (pecas > peca_maxima)
        caixa.vERRO = ERROR_0012;
}

// The process's warehouse, else the line's, else that of the order row the order query still
// holds from the previous box. False when there is no such row yet (the station's first box, or
// a previous box without order): the box then takes its own order's instead of none.
bool TProcessamentoCaixa::DefineAlmoxarifado()
{
    if (janela.codigoAlmoxarifadoProcesso > 0)
        codigo_almoxarifado = janela.codigoAlmoxarifadoProcesso;
    else if (!nulo(Q_LinhaProducao, "codigo_almoxarifado_producao"))
        codigo_almoxarifado = numero(Q_LinhaProducao, "codigo_almoxarifado_producao");
    else if (!Q_OrdemProducao.isEmpty())
        codigo_almoxarifado = numero(Q_OrdemProducao, "codigo_almoxarifado");
    else
        return false;
    return true;
}

// Steps 15 to 18: net weight, standard weight or limits, piece control.
void TProcessamentoCaixa::VerificaPesoLiquido()
{
    if (!caixa.vERRO.isEmpty())
        return;
    if (p_tara < 0) {
        caixa.vERRO = ERROR_0028;
        return;
    }
    Peso_Gravar = PesoAoGrama(Peso_Gravar - p_tara);
    const Query& d = Q_DetalhesProduto;
    if (numero(d, "permite_peso_padrao") == 1 && texto(d, "tipo_peso_padrao") == QLatin1String("V")) {
        caixa.vPesoPadraoReal = Peso_Gravar;
        const double minimo = numero(d, "peso_liquido") - numero(d, "variacao_peso_padrao_minimo");
        const double maximo = numero(d, "peso_liquido") + numero(d, "variacao_peso_padrao_maximo");
        if (Peso_Gravar < minimo || Peso_Gravar > maximo)
            caixa.vERRO = ERROR_0015;
        else
            Peso_Gravar = numero(d, "peso_liquido");
    } else if (Peso_Gravar < peso_minimo) {
        caixa.vERRO = ERROR_0008;
    } else if (Peso_Gravar > peso_maximo) {
        caixa.vERRO = ERROR_0009;
    }
    const QString codigo = platform::Trim(caixa.FCodigoProduto);
    if (caixa.vERRO.isEmpty() && !codigo.isEmpty() && utilizaControlePC
        && caixa.FPecas.toDouble() > QuantidadePcRestante(numero(d, "id_item_tabela_pcp"), codigo))
        caixa.vERRO = ERROR_0017;
}

// The records of an accepted box; its label and answer follow once they are committed.
void TProcessamentoCaixa::GravaCaixa()
{
    v_especieMovimento = texto(Q_Parametros, "especie_producao");
    if (monitora)
        monitora(QStringLiteral("Gerando Numero Caixa"));
    numeroCaixa = GeraNumeroCaixa();
    if (monitora)
        monitora(QStringLiteral("Gerado Numero Caixa:") + numeroCaixa);
    // The lot entry, the item's closing check, the box's record and the box's commit, in one
    // round trip.
    PreparaLoteEntrada();
    PreparaFechamentoItem();
    PreparaRegistro(QStringLiteral("Gerado Lote Entrada"));
    const QList<Query*> ultimas { &Q_InsereLoteEntrada, &Q_Aux, &Q_InsereProducao_Automatica };
    // What resolves the box should the station not hear its commit's answer, written before it.
    PreparaEtiqueta();
    GuardaEmCurso(TCaixaEmCurso::Etapa::Gravando, 0);
    if (unidade_)
        Query::openAndCommit(ultimas, *unidade_);
    else
        Query::openTogether(ultimas);
    Q_Aux.close();
    // Named only once written: a record naming a lot entry marks its pre-label as used.
    caixa.vIdLoteEntrada = numero(Q_InsereLoteEntrada, "id_lote_entrada");
    escritas_.idLoteEntrada = caixa.vIdLoteEntrada;
    FechamentoItem(Q_Aux.rowsAffected());
    escritas_.registro = numero(Q_InsereProducao_Automatica, "id_producao_automatica");
}

void TProcessamentoCaixa::PreparaLoteEntrada()
{
    Query& q = Q_InsereLoteEntrada;
    const Query& d = Q_DetalhesProduto;
    auto p = [&q](const char* nome) -> platform::db::Param& { return q.paramByName(QLatin1String(nome)); };
    auto nuloSeZero = [](double v) { return v == 0 ? QVariant() : QVariant(v); };
    p("numero_caixa").setAsString(numeroCaixa);
    p("data_producao").setValue(caixa.data_producao);
    p("sequencial_produto").setAsFloat(caixa.FSequencialProduto.toDouble());
    p("peso").setAsFloat(Peso_Gravar);
    p("tipo_movimento").setAsFloat(numero(Q_Parametros, "producao"));
    p("especie_movimento").setAsString(v_especieMovimento);
    p("data_validade").setValue(caixa.data_Validade);
    p("quantidade").setAsFloat(caixa.FPecas.toDouble());
    p("tipo_embalagem").setAsString(QStringLiteral("1"));
    p("tara_total").setAsFloat(p_tara);
    p("reprocessamento").setAsFloat(reprocessa);
    p("reimpressao").setAsFloat(reimpressao);
    p("codigo_almoxarifado").setAsFloat(codigo_almoxarifado);
    p("tara_embalagem").setAsFloat(tara_embalagem);
    p("tara_caixa").setAsFloat(peso_embalagem_externa);
    p("data_etiqueta").setAsDateTime(agora());
    p("id_idioma").setAsFloat(caixa.idioma != 0 ? caixa.idioma : caixa.idioma_padrao);
    p("data_impressa").setValue(data_impressa);
    p("sexo").setAsString(sexo);
    p("origem").setAsString(Origem);
    p("nome_terminal").setAsString(janela.nomeTerminal);
    p("id_tabela_pcp").setValue(OrdemDaCaixa());
    p("id_item_tabela_pcp")
        .setValue(const_cast<Query&>(d).paramByName(QStringLiteral("id_item_tabela_pcp")).bound().value);
    p("id_parametro_lote").setAsFloat(parametro_lote);
    p("id_linha_producao").setAsFloat(caixa.vLinhaProducao);
    p("codigo_sif").setAsFloat(codigoSIF);
    p("id_ordem_venda").setValue(d.fieldByName(QStringLiteral("id_ordem_venda")).value());
    p("data_abate")
        .setValue(caixa.data_abate.isNull() ? QVariant()
                                            : QVariant(QDateTime(caixa.data_abate.toDateTime().date(), {})));
    p("peso_padrao_real").setValue(nuloSeZero(caixa.vPesoPadraoReal));
    p("id_processo").setValue(nuloSeZero(caixa.vIdProcesso));
    q.close();
}

void TProcessamentoCaixa::PreparaRegistro(const QString& mensagem)
{
    Query& q = Q_InsereProducao_Automatica;
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(TextoParaNumero(caixa.FNumeroCaixa, 0));
    q.paramByName(QStringLiteral("data_producao")).setValue(caixa.data_producao);
    q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(caixa.vLinhaProducao);
    q.paramByName(QStringLiteral("string_plc")).setAsString(caixa.FRetorno);
    q.paramByName(QStringLiteral("mensagem_erro")).setAsString(mensagem);
    q.paramByName(QStringLiteral("id_tabela_pcp")).setAsString(caixa.numero_op);
    q.close();
}

void TProcessamentoCaixa::CriaQuerysCaixa()
{
    Q_InsereLoteEntrada.setSql(QStringLiteral(
        "insert into kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
        "sequencial_produto, peso,\n"
        "       tipo_movimento, especie_movimento, data_validade, quantidade, tipo_embalagem, tara_total, "
        "estorno,\n"
        "       segunda_via, reprocessamento, reimpressao, producao, liberado, codigo_almoxarifado, "
        "tara_embalagem,\n"
        "       tara_caixa, data_etiqueta, usuario_criacao, id_idioma, data_impressa, sexo, origem, "
        "nome_terminal,\n"
        "       id_tabela_pcp, id_item_tabela_pcp, id_parametro_lote, id_linha_producao, codigo_sif,\n"
        "       utiliza_processo_producao, peso_recipiente, qtde_vara, tara_total_vara, id_ordem_venda, "
        "data_abate,\n"
        "       peso_padrao_real, id_processo)\n"
        "values (nextval('kavro_pcp.sq_lote_entrada'), :numero_caixa, :data_producao, :sequencial_produto, :peso,\n"
        "       :tipo_movimento, :especie_movimento, :data_validade, :quantidade, :tipo_embalagem, "
        ":tara_total, 0,\n"
        "       0, :reprocessamento, :reimpressao, 1, 0, :codigo_almoxarifado, :tara_embalagem,\n"
        "       :tara_caixa, :data_etiqueta, db_user(), :id_idioma, :data_impressa, :sexo, :origem, "
        ":nome_terminal,\n"
        "       :id_tabela_pcp, :id_item_tabela_pcp, :id_parametro_lote, :id_linha_producao, :codigo_sif,\n"
        "       0, 0, 0, 0, :id_ordem_venda, :data_abate,\n"
        "       :peso_padrao_real, :id_processo)\n"
        "returning id_lote_entrada"));
    // The session's last lot entry id is the box's: the lot entry's insert goes just before.
    Q_InsereProducao_Automatica.setSql(
        sqlestacao::Q_InsereProducao_Automatica(QStringLiteral("nextval('kavro_pcp.sq_producao_automatica')"),
            QStringLiteral("currval('kavro_pcp.sq_lote_entrada')"))
        + QStringLiteral("\nreturning id_producao_automatica"));
}

void TProcessamentoCaixa::CriaQuerysEtiqueta()
{
    Q_Layout_Ordem.setSql(QStringLiteral(
        "select case when :layout_reprocesso = 'S' then i.id_layout_exp_reprocesso else i.id_layout_exp end\n"
        "         as id_layout_exp, i.id_idioma, i.id_layout_exp_reprocesso, lx.ativo\n"
        "  from kavro_pcp.item_tabela_pcp i\n"
        "  join kavro_ven.produto p on p.sequencial_produto = i.sequencial_produto\n"
        "  left join kavro_ven.layout_exp lx on lx.id_layout_exp = case when :layout_reprocesso = 'S'\n"
        "       then i.id_layout_exp_reprocesso else i.id_layout_exp end\n"
        " where i.id_tabela_pcp = :id_tabela_pcp and p.codigo_produto = CAST(:codigo_produto AS "
        "varchar(20))"));
    Q_Layout.setSql(
        QStringLiteral("select m.id_layout_exp, lx.id_idioma, lx.ativo\n"
                       "  from kavro_ven.produto p\n"
                       "  join kavro_mat.material m on m.codigo_material = p.codigo_material\n"
                       "  left join kavro_ven.layout_exp lx on lx.id_layout_exp = m.id_layout_exp\n"
                       " where p.codigo_produto = CAST(:CODIGO_PRODUTO AS varchar(20))"));
    Q_ValidarEtiqueta.setSql(SqlQuantidadePcRestante());
}

double TProcessamentoCaixa::QuantidadePcRestante(double idItemTabelaPcp, const QString& codigoProduto)
{
    Q_ValidarEtiqueta.close();
    Q_ValidarEtiqueta.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).setAsFloat(idItemTabelaPcp);
    Q_ValidarEtiqueta.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(codigoProduto);
    Q_ValidarEtiqueta.open();
    return numero(Q_ValidarEtiqueta, "quantidade_pc_restante");
}
