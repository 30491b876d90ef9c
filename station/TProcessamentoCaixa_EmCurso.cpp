#include "devices/Rotinas.h"
#include "station/CamposQuery.h"
#include "station/EtiquetaGuardada.h"
#include "station/TProcessamentoCaixa.h"

using platform::db::Query;
using namespace camposquery;

void TProcessamentoCaixa::GuardaEmCurso(TCaixaEmCurso::Etapa etapa, double registro)
{
    TCaixaEmCurso::Caixa c;
    c.etapa = etapa;
    c.leitura = caixa.FRetorno;
    c.preEtiqueta = TextoParaNumero(caixa.FNumeroCaixa, 0);
    c.linha = caixa.vLinhaProducao;
    c.numeroCaixa = numeroCaixa;
    c.registro = registro;
    // An accepted box whose label request could not be built keeps why: it is taken back, also
    // after a restart.
    c.erro = etapa == TCaixaEmCurso::Etapa::Rejeitando ? caixa.vERRO : falhaEtiqueta_;
    if (etiqueta_)
        c.etiqueta = etiquetaguardada::paraBytes(*etiqueta_);
    if (!emCurso.grava(c))
        throw std::runtime_error(
            QStringLiteral("estado da caixa não gravado em %1").arg(emCurso.arquivo()).toStdString());
}

bool TProcessamentoCaixa::ReenvioDeCaixaAceita()
{
    const Query& q = Q_Aux;
    if (!controladorReenvia || nulo(q, "id_aceita") || texto(q, "leitura_aceita") != caixa.FRetorno
        || numero(q, "linha_aceita") != numero(q, "id_linha_producao"))
        return false;
    // Its label was confirmed: a box whose label is not is still the box in course.
    caixa.vLinhaProducao = qint32(numero(q, "linha_aceita"));
    caixa.vIdLoteEntrada = numero(q, "lote_aceita");
    escritas_.idLoteEntrada = caixa.vIdLoteEntrada;
    escritas_.registro = numero(q, "id_aceita");
    reenvio_ = true;
    etiquetaConfirmada_ = true;
    if (monitora)
        monitora(QStringLiteral("Leitura repetida de caixa já aceita (registro %1): respondida sem nova etiqueta")
                     .arg(escritas_.registro, 0, 'f', 0));
    return true;
}

bool TProcessamentoCaixa::CaixaJaGravada()
{
    const TCaixaEmCurso::Caixa* c = emCurso.daLeitura(caixa.FRetorno);
    return c && ResolveRegistro(*c);
}

// By the pre-label and the whole reading (the accepted record of the box's line), or by the
// error record a rejected box named: the box number is not unique on every line.
bool TProcessamentoCaixa::ResolveRegistro(const TCaixaEmCurso::Caixa& emCursoLido)
{
    const TCaixaEmCurso::Caixa c = emCursoLido;
    Query q;
    q.setSql(QStringLiteral(
        "select aceita.id_producao_automatica, aceita.id_lote_entrada, aceita.id_item_tabela_pcp,\n"
        "       aceita.situacao_item,\n"
        "       case when exists (select 1 from kavro_pcp.producao_automatica r\n"
        "                          where r.id_producao_automatica = :registro) then 1 else 0 end as registro_gravado\n"
        "  from (select 1 as um) x\n"
        "  left join (select pa.id_producao_automatica, pa.id_lote_entrada, le.id_item_tabela_pcp,\n"
        "                    i.situacao as situacao_item\n"
        "               from kavro_pcp.producao_automatica pa\n"
        "               left join kavro_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
        "               left join kavro_pcp.item_tabela_pcp i on i.id_item_tabela_pcp = le.id_item_tabela_pcp\n"
        "              where pa.id_pre_etiqueta = :id_pre_etiqueta and pa.id_lote_entrada is not null\n"
        "                and pa.mensagem_erro = 'Gerado Lote Entrada' and pa.id_linha_producao = :linha\n"
        "                and pa.string_plc = :leitura) aceita on 1 = 1"));
    q.paramByName(QStringLiteral("registro")).setAsFloat(c.registro);
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(c.preEtiqueta);
    q.paramByName(QStringLiteral("linha")).setAsFloat(c.linha);
    q.paramByName(QStringLiteral("leitura")).setAsString(c.leitura);
    q.open();
    caixa.vLinhaProducao = qint32(c.linha);
    numeroCaixa = c.numeroCaixa;
    if (!nulo(q, "id_producao_automatica")) {
        caixa.vERRO.clear();
        caixa.vIdLoteEntrada = numero(q, "id_lote_entrada");
        escritas_.idLoteEntrada = caixa.vIdLoteEntrada;
        escritas_.registro = numero(q, "id_producao_automatica");
        // The item's closing check went with the commit; an item closed now was open for the box,
        // when this session read the item for it (after a restart, the situation before is unknown).
        const bool itemLido = Q_DetalhesProduto.active() && Q_DetalhesProduto.fieldExists(QStringLiteral("id_item_tabela_pcp"))
            && numero(Q_DetalhesProduto, "id_item_tabela_pcp") == numero(q, "id_item_tabela_pcp");
        if (itemLido)
            FechamentoItem(texto(q, "situacao_item") == QLatin1String("C") ? 1 : 0);
        etiquetaConfirmada_ = c.etapa == TCaixaEmCurso::Etapa::EtiquetaConfirmada;
        etiqueta_.reset();
        falhaEtiqueta_.clear();
        if (!etiquetaConfirmada_ && !c.etiqueta.isEmpty()) {
            etiqueta_ = etiquetaguardada::deBytes(c.etiqueta);
            if (!etiqueta_)
                falhaEtiqueta_ = QStringLiteral("pedido de etiqueta ilegível no estado da estação");
        } else if (!etiquetaConfirmada_ && c.etapa == TCaixaEmCurso::Etapa::Gravando) {
            falhaEtiqueta_ = c.erro;
        }
    } else if (c.etapa == TCaixaEmCurso::Etapa::Rejeitando && numero(q, "registro_gravado") == 1) {
        caixa.vERRO = c.erro;
        caixa.vIdLoteEntrada = 0;
        registroRejeicao = c.registro;
    } else {
        return false;
    }
    // The unit committed: what it drew for a lot it opened is the thread's now.
    AdotaPosicoesSorteadas();
    if (monitora)
        monitora(QStringLiteral("Caixa gravada antes de a estação saber: registro %1")
                     .arg(caixa.vERRO.isEmpty() ? escritas_.registro : c.registro, 0, 'f', 0));
    return true;
}

// A box whose wanted label did not go out is not an accepted box: it is taken back and goes the
// rejected boxes' way (error record, "400", error label).
void TProcessamentoCaixa::ConcluiCaixa()
{
    if (!ConfirmaEtiqueta())
        return;
    if (respondeLinha)
        respondeLinha();
    emCurso.esquece(caixa.FRetorno);
    if (aposCaixa)
        aposCaixa();
}

// The label is printed before it is marked confirmed: a station dying in between prints it again
// rather than leave an accepted box without one.
bool TProcessamentoCaixa::ConfirmaEtiqueta()
{
    if (etiquetaConfirmada_)
        return true;
    const QString falha = etiqueta_ ? SolicitaEtiqueta(*etiqueta_) : falhaEtiqueta_;
    if (!falha.isEmpty()) {
        DesfazCaixa(falha);
        // Its "400" is still to go out.
        if (registroRejeicao) {
            TCaixaEmCurso::Caixa c = emCurso.caixa().value_or(TCaixaEmCurso::Caixa {});
            c.etapa = TCaixaEmCurso::Etapa::Rejeitando;
            c.leitura = caixa.FRetorno;
            c.registro = *registroRejeicao;
            c.erro = caixa.vERRO;
            emCurso.grava(c);
        }
        return false;
    }
    etiquetaConfirmada_ = true;
    emCurso.avanca(TCaixaEmCurso::Etapa::EtiquetaConfirmada);
    return true;
}

void TProcessamentoCaixa::ResolveCaixaEmCurso()
{
    if (!emCurso.caixa())
        return;
    const TCaixaEmCurso::Caixa c = *emCurso.caixa();
    caixa.FRetorno = c.leitura;
    caixa.FNumeroCaixa = QString::number(qint64(c.preEtiqueta));
    registroRejeicao.reset();
    escritas_ = {};
    try {
        if (!ResolveRegistro(c)) {
            if (monitora)
                monitora(QStringLiteral("Caixa em curso não gravada; trabalhada quando lida de novo: ") + c.leitura);
            emCurso.esquece();
            return;
        }
        if (caixa.vERRO.isEmpty())
            ConfirmaEtiqueta();
    } catch (const std::exception& e) {
        if (monitora)
            monitora(QStringLiteral("Caixa em curso resolvida quando lida de novo (%1): %2")
                         .arg(QString::fromUtf8(e.what()), c.leitura));
    }
}

void TProcessamentoCaixa::CaixaRespondida()
{
    emCurso.esquece(caixa.FRetorno);
}
