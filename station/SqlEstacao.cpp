/*
 * Builds the text of the station's queries; nothing is executed here and no state is kept, so the
 * functions can be called in any order. Values mostly stay as named parameters for the caller to
 * bind, while a few texts are spliced in directly. Fragments such as the user's lines, the
 * station's scale items and the day's records are shared between queries, so a change to one
 * reaches each query built from it. The error list comes from a constant table in the code, not
 * from the database.
 */
#include "station/SqlEstacao.h"

#include <QStringList>

namespace sqlestacao
{
namespace
{
// Lines the session's user may drive: active, automated, of a permitted company, assigned to him.
const QString kLinhasDoUsuario = QStringLiteral(
    "  from kavro_pcp.linha_producao l\n"
    "  join kavro_fis.empresa e on e.codigo_empresa = l.codigo_empresa\n"
    "  join kavro.empresas_permitidas ep on ep.codigo_empresa = e.codigo_empresa\n"
    " where l.ativa = 1\n"
    "   and l.utiliza_esteira_automatizada = 1\n"
    "   and exists (select 1 from kavro_pcp.usuario_linha_producao u\n"
    "                where u.id_linha_producao = l.id_linha_producao and u.usuario = trim(db_user()))\n");

// Both halves of Q_Empresa's union are built from this list, which keeps their columns equal in
// number and order. A name added here must exist in linha_producao, and gets null in the TODAS row
// unless valorTodas gives it a value.
const char* const kColunasLinha[]
    = { "id_linha_producao", "codigo_empresa", "descricao", "codigo_almoxarifado_producao",
          "fornecedor_esteira_automat", "utiliza_esteira_automatizada", "id_layout_pre_etq_produto",
          "layout_pre_etq_quantidade", "tipo_processo", "codigo_fabrica", "desativar_controle_pc_produz",
          "permite_selecionar_op", "lote_abate_etiqueta_op_destino", "informar_qtde_pecas",
          "possui_etapas_producao", "localiza_op_said_prod_codbarra", "identifica_produto_produzir",
          "permite_alt_dt_impres_sd_prd", "id_layout_etq_entrada_desossa", "id_layout_pre_etq_erro",
          "imprime_etiqueta_erro", "timeout_pesagem", "host_automatizacao", "port_automatizacao" };

// The SQL expression a column has in the TODAS row, which stands for no single line. The result
// goes into the query as it is, so a text value must bring its own quotes, as 'TODAS' does.
QString valorTodas(const QString& coluna)
{
    // Zero is the id that the filter in registrosDoDia takes as every line.
    if (coluna == QLatin1String("id_linha_producao"))
        return QStringLiteral("0");
    if (coluna == QLatin1String("codigo_empresa") || coluna == QLatin1String("utiliza_esteira_automatizada")
        || coluna == QLatin1String("imprime_etiqueta_erro"))
        return QStringLiteral("1");
    if (coluna == QLatin1String("descricao"))
        return QStringLiteral("'TODAS'");
    if (coluna == QLatin1String("timeout_pesagem"))
        return QStringLiteral("7000");
    // A bare null fits a column of any type: the union takes the type from the lines' half.
    return QStringLiteral("null");
}

// Makes an SQL string literal by doubling the quotes inside the text. The "tag's" of ERROR_9993
// becomes "tag''s"; left single, its quote would end the literal early and break the whole
// statement.
QString literal(const QString& texto)
{
    return QLatin1Char('\'') + QString(texto).replace(QLatin1Char('\''), QLatin1String("''"))
        + QLatin1Char('\'');
}

// One row of the error list. pesoExemplo and label2 are read only when codigoExemplo is set, so a
// row with an example code needs its weight too.
struct ErroPlc {
    const char* codigo;
    // Has accented letters and is read as UTF-8; the codes are plain ASCII and are read as
    // Latin-1.
    const char* descricao;
    const char* codigoExemplo; // nullptr: no example strings
    const char* pesoExemplo;
    const char* label2; // nullptr: code + "%" + weight + "g"
};

const char* const kCodigo = "CCCCCCCCCSSSSSSSSSSTPP";

// The order here is the order of the printed list, since Q_ListError numbers the rows as it meets
// them and does not sort by code. label2 is filled in only where the text differs from code, "%"
// and weight: ERROR_0006 shows the code alone, and ERROR_0010 has "00" in place of the code's last
// two letters.
const ErroPlc kErrosPlc[] = {
    { "ERROR_0001", "Não leitura de pré-etiqueta na balança", "0000000000000000000000", "12345", nullptr },
    { "ERROR_0002", "Não leitura de peso na balança", kCodigo, "00000", nullptr },
    { "ERROR_0003", "Peso fora do range ou diferente com o primário", kCodigo, "12345", nullptr },
    { "ERROR_0004", "Código não gerado no encaixotamento (Caixa não existe)", kCodigo, "12345", nullptr },
    { "ERROR_0005", "Código com etiqueta de caixa gerada (Caixa já utilizada)", kCodigo, "12345", nullptr },
    { "ERROR_0006", "Código sem ordem de produção", kCodigo, "12345", kCodigo },
    { "ERROR_0007", "Peso médio não coincide com pesagem", kCodigo, "12345", nullptr },
    { "ERROR_0008", "Peso abaixo do permitido", kCodigo, "12345", nullptr },
    { "ERROR_0009", "Peso acima do permitido", kCodigo, "12345", nullptr },
    { "ERROR_0010", "ERROR_0010: Não leitura de quantidade de peças", kCodigo, "12345",
        "CCCCCCCCCSSSSSSSSSST00%12345g" },
    { "ERROR_0011", "Quantidade de peças abaixo do permitido", nullptr, nullptr, nullptr },
    { "ERROR_0012", "Quantidade de peças acima do permitido", nullptr, nullptr, nullptr },
    { "ERROR_0013", "Quantidade de OP acima do permitido", nullptr, nullptr, nullptr },
    { "ERROR_0014", "Linha de produção não está ativa ou não pertence a linha automática", nullptr, nullptr,
        nullptr },
    { "ERROR_0015", "Utilização de peso padrão fora do limite mínimo e máximo permitidos", nullptr, nullptr,
        nullptr },
    { "ERROR_0016", "Item já concluído!", nullptr, nullptr, nullptr },
    { "ERROR_0017",
        "Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria prima "
        "que entrou na produção!",
        nullptr, nullptr, nullptr },
    { "ERROR_0018", "Coleta de amostra não realizada!", nullptr, nullptr, nullptr },
    { "ERROR_0019", "Layout de etiqueta com diferença no tamanho de caracteres permitidos.", nullptr, nullptr,
        nullptr },
    { "ERROR_0020", "Caixa selecionada para Coleta de Amostra.", nullptr, nullptr, nullptr },
    { "ERROR_0021", "O.P já atingiu a quantidade de peso programada para este produto.", nullptr, nullptr,
        nullptr },
    { "ERROR_0022", "Falta pesar o restante da O.P", nullptr, nullptr, nullptr },
    { "ERROR_9992", "Erro na impressão da etiqueta testeira", nullptr, nullptr, nullptr },
    { "ERROR_9993", "Erro ao montar estrutura de leitura: Quantidade de tag's divergente", nullptr, nullptr,
        nullptr },
    { "ERROR_9994", "Erro ao buscar nomes da tag's na tabela de parâmetros", nullptr, nullptr, nullptr },
    { "ERROR_9995", "Tag referente ao servidor divergente ou não parametrizada", nullptr, nullptr, nullptr },
    { "ERROR_9996", "Tag referente ao identificador de leitura divergente ou não parametrizada", nullptr,
        nullptr, nullptr },
    { "ERROR_9997", "Tag referente aos dados da balança divergente ou não parametrizada", nullptr, nullptr,
        nullptr },
    { "ERROR_9998", "Tag referente a confirmação de leitura divergente ou não parametrizada", nullptr,
        nullptr, nullptr },
    { "ERROR_9999", "Erro geral", nullptr, nullptr, nullptr },
};
} // namespace

// One literal row for all lines, joined by union to the lines the user may drive. The order by
// covers the whole union, so TODAS is sorted by its description among the lines and is not sure to
// come first.
QString Q_Empresa()
{
    QStringList todas;
    QStringList linhas;
    for (const char* c : kColunasLinha) {
        const QString coluna = QLatin1String(c);
        // The first select of a union names the result's columns, so the literals need these
        // aliases. In the other half the "l." prefix is needed because codigo_empresa also exists
        // in the joined tables.
        todas << valorTodas(coluna) + QStringLiteral(" as ") + coluna;
        linhas << QStringLiteral("l.") + coluna;
    }
    return QStringLiteral("select ") + todas.join(QStringLiteral(", ")) + QStringLiteral("\nunion\nselect ")
        + linhas.join(QStringLiteral(", ")) + QLatin1Char('\n') + kLinhasDoUsuario
        + QStringLiteral("order by descricao");
}

// The user's lines of one supplier, without the TODAS row. The shared fragment ends inside its
// where clause, so the supplier is added as one more "and" condition; anything appended to that
// fragment after the where would break this.
QString Q_ValidaTodasLinhas(const QString& fornecedor)
{
    return QStringLiteral("select l.id_linha_producao, l.codigo_empresa, l.descricao, l.timeout_pesagem,\n"
                          "       l.host_automatizacao, l.port_automatizacao\n")
        + kLinhasDoUsuario + QStringLiteral("   and l.fornecedor_esteira_automat = ") + literal(fornecedor)
        + QStringLiteral("\n order by l.id_linha_producao");
}

// General parameters of a company. The left joins keep the row when the company has no
// label-numbering or fiscal record, and sif and habilitado_ue then read 0 instead of null. The
// habilitado_ue subquery must find at most one row per company, or the statement fails.
QString Q_Parametros()
{
    // hora_transacao is the database's clock, not the station's. Date and space take the first 11
    // characters, so 5 characters from the 12th give hours and minutes: 14:07:09 becomes 14:07.
    return QStringLiteral(
        "select t.producao, t.reprocessamento, t.reclassificacao, t.miudos, t.desossa, t.hora_inicio_dia,\n"
        "       substr(to_char(sysdate(), 'DD/MM/YYYY HH24:MI:SS'), 12, 5) as hora_transacao,\n"
        "       t.atualiza_tara_embalagem, t.informar_layout_reprocesso, t.imprime_automatico_producao,\n"
        "       t.imprime_automatico_desossa, t.imprime_automatico_miudos, t.sql_carne_com_osso,\n"
        "       t.armazena_automatico, t.armazena_por_pallet, t.tipo_mov_industrializado, "
        "t.tara_carretilha,\n"
        "       t.tara_gancheira, t.desmontar_pallet_ler_etq_exp,\n"
        "       COALESCE((select pp.habilitado_ue from kavro_pec.parametros pp\n"
        "                  where pp.codigo_empresa = t.codigo_empresa), 0) as habilitado_ue,\n"
        "       t.imprime_lote_abate_testeira, t.utiliza_controle_paradas, t.id_motivo_estorno,\n"
        "       p.imprime_empresa, COALESCE(e.sif, 0) as sif\n"
        "  from kavro_pcp.parametros t\n"
        "  left join kavro_pcp.parametro_numero_etiqueta p on p.codigo_empresa = t.codigo_empresa\n"
        "  left join kavro_fis.empresa e on e.codigo_empresa = t.codigo_empresa\n"
        " where t.codigo_empresa = :codigo_empresa");
}

// The row of this station within the company. Both parameters are needed, because a station name
// alone could match another company's row. Q_ParametrosPLC reads its tag columns from the same
// row.
QString Q_ParametrosProducao()
{
    return QStringLiteral("select p.* from kavro_pcp.parametro_balanca p\n"
                          " where p.codigo_empresa = :codigo_empresa and p.estacao = :NOME_ESTACAO");
}

// The line's processes whose pesagem_saida is 'M', by sequence, so the first row is the earliest
// of them. A line without such a process gives no rows.
QString Q_Processo()
{
    return QStringLiteral(
        "select lp.id_processo, p.descricao, lp.sequencia, lp.agrupar, lp.codigo_almoxarifado\n"
        "  from kavro_pcp.linha_producao_processo lp\n"
        "  join kavro_pcp.processo p on p.id_processo = lp.id_processo\n"
        " where lp.id_linha_producao = :ID_LINHA_PRODUCAO and lp.pesagem_saida = 'M'\n"
        " order by lp.sequencia");
}

QString Q_ParametrosPLC()
{
    return QStringLiteral(
        "select p.plc_comunicacao, p.plc_tag_server, p.plc_tag_identificador, p.plc_tag_read_item1,\n"
        "       p.plc_tag_write_item1\n"
        "  from kavro_pcp.parametro_balanca p\n"
        " where p.codigo_empresa = :codigo_empresa and p.estacao = :NOME_ESTACAO");
}

namespace
{
// The day's records of a line (0: every line) read from `origem`, newest first.
QString registrosDoDia(const QString& origem)
{
    // The tare term: the product's production tare when it has one, else the box's total tare.
    const QString tara = QStringLiteral(
        "CASE WHEN COALESCE(pr.tara_producao, 0) <> 0 THEN pr.tara_producao ELSE le.tara_total END");
    // Used in both halves of the union, so they cover the same day and line. The end of the day is
    // exclusive: a record created exactly at data_seguinte belongs to the next day and is not
    // shown twice. With id 0 the second condition holds for each line.
    const QString filtro = QStringLiteral(
        " where pa.data_criacao >= :data_criacao and pa.data_criacao < :data_seguinte\n"
        "   and (pa.id_linha_producao = :id_linha_producao or CAST(:id_linha_producao AS numeric) = 0)\n");
    // The first half has the records with a pre-label, the second those without one, with nulls in
    // the nine box columns; no record fits both, so union all repeats none. Both halves must keep
    // the same 13 columns in the same order. The shown weight is net plus tare: 10 net with a tare
    // of 0.5 gives peso 10.5 and peso_liquido 10. Without an entry lot, peso is null while
    // peso_liquido, qtd_pecas and op fall back to the pre-label or the record itself.
    return QStringLiteral("select pa.id_producao_automatica, pa.id_linha_producao, pa.data_criacao,\n"
                          "       pa.id_pre_etiqueta, pr.codigo_produto, pr.descricao as descproduto,\n"
                          "       le.peso + ")
        + tara + QStringLiteral(" as peso,\n       ") + tara
        + QStringLiteral(" as tara,\n"
                         "       COALESCE(le.peso, pe.peso_liquido) as peso_liquido,\n"
                         "       COALESCE(le.quantidade, pe.pecas) as qtd_pecas,\n"
                         "       COALESCE(le.id_tabela_pcp, pa.id_tabela_pcp) as op, le.numero_caixa,\n"
                         "       pa.mensagem_erro as mensagem\n"
                         "  from ")
        + origem
        + QStringLiteral(" pa\n"
                         "  join kavro_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta\n"
                         "  join kavro_ven.produto pr on pr.sequencial_produto = pe.sequencial_produto\n"
                         "  left join kavro_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n")
        + filtro
        + QStringLiteral("   and pa.origem_automatica = 1\n"
                         "union all\n"
                         "select pa.id_producao_automatica, pa.id_linha_producao, pa.data_criacao,\n"
                         "       null, null, null, null, null, null, null, null, null, pa.mensagem_erro\n"
                         "  from ")
        + origem + QStringLiteral(" pa\n") + filtro
        + QStringLiteral("   and pa.id_pre_etiqueta is null\n order by id_producao_automatica desc");
}
} // namespace

// Reads straight from the table. The caller binds data_criacao, data_seguinte and
// id_linha_producao.
QString MainTable()
{
    return registrosDoDia(QStringLiteral("kavro_pcp.producao_automatica"));
}

// Gives the same columns as MainTable, because the same builder runs over the "novos" subset. Day
// and line still apply, so their parameters must be bound together with id_desde.
QString MainTableNovos()
{
    // Materialised first, so both backends take the few records through the key instead of the
    // day's through the date index.
    return QStringLiteral("with novos as materialized (\n"
                          "  select * from kavro_pcp.producao_automatica\n"
                          "   where id_producao_automatica > :id_desde)\n")
        + registrosDoDia(QStringLiteral("novos"));
}

// An aggregate without grouping returns one row even when the table is empty, with a null id.
QString UltimoIdProducaoAutomatica()
{
    return QStringLiteral(
        "select max(id_producao_automatica) as id_producao_automatica from kavro_pcp.producao_automatica");
}

// Renders the constant error table as one select per row, joined by union all, so the list can be
// opened like any other query.
QString Q_ListError()
{
    QStringList linhas;
    int ordem = 0;
    for (const ErroPlc& e : kErrosPlc) {
        QString label1;
        QString label2;
        // Rows without an example keep both labels empty.
        if (e.codigoExemplo) {
            const QString codigo = QLatin1String(e.codigoExemplo);
            const QString peso = QLatin1String(e.pesoExemplo) + QLatin1Char('g');
            label1 = QStringLiteral("CB1_Balanza = ") + codigo + QStringLiteral(" Peso = ") + peso;
            // For ERROR_0002 the derived text is CCCCCCCCCSSSSSSSSSSTPP%00000g.
            label2 = e.label2 ? QString::fromUtf8(e.label2) : codigo + QLatin1Char('%') + peso;
        }
        // The four texts must go in through a single arg call. A label such as "...TPP%12345g"
        // contains "%12", which a further chained arg would take for a place marker and overwrite.
        linhas << QStringLiteral(
            "select %1 as ordem, %2 as codigo, %3 as descricao, %4 as label1, %5 as label2")
                      .arg(++ordem)
                      .arg(literal(QLatin1String(e.codigo)), literal(QString::fromUtf8(e.descricao)),
                          literal(label1), literal(label2));
    }
    // A union all promises no order, so the running number sorts the rows here and is left out of
    // the result.
    return QStringLiteral("select x.codigo, x.descricao, x.label1, x.label2 from (\n")
        + linhas.join(QStringLiteral("\nunion all\n")) + QStringLiteral("\n) x order by x.ordem");
}

// The full row of one line, or no row when the line is inactive, not automated or of a company
// that is not permitted. The company is tested with "in" rather than a join, so the line cannot
// come back more than once.
QString Q_LinhaProducao()
{
    return QStringLiteral(
        "select l.* from kavro_pcp.linha_producao l\n"
        " where l.id_linha_producao = :id_linha_producao\n"
        "   and l.ativa = 1 and l.utiliza_esteira_automatizada = 1\n"
        "   and l.codigo_empresa in (select ep.codigo_empresa from kavro.empresas_permitidas ep)\n"
        "   and exists (select 1 from kavro_pcp.usuario_linha_producao u where u.usuario = trim(db_user()))");
}

namespace
{
// The from and where clauses shared by the two scale queries. Q_Balanca cuts the text at its first
// " where" to put a join in between, so that word must stay in this form and must not appear
// earlier in the fragment.
const QString kItensEstacao = QStringLiteral(
    "  from kavro_pcp.parametro_balanca_item i\n"
    "  join kavro_pcp.parametro_balanca p on p.id_parametro_balanca = i.id_parametro_balanca\n"
    " where p.codigo_empresa = :CODIGO_EMPRESA and p.estacao = :NOME_ESTACAO\n");
}

// The station's default scale items. The index is computed in the inner select, before the padrao
// filter, so a default item keeps its rank among all the station's items: with one item on COM1
// and the default on COM2, the default has index 1. An item without a port of its own uses the
// station's, and the left join keeps an item whose scale is not registered.
QString Q_Balanca()
{
    // INDICE: rank of the item's port among the station's distinct ports, as Q_ListaBalanca numbers them.
    return QStringLiteral(
               "select x.* from (\n"
               "select b.descricao as descricao_balanca, i.id_balanca, i.id_parametro_balanca_item,\n"
               "       COALESCE(i.porta, p.porta) as porta, i.id_parametro_balanca,\n"
               "       dense_rank() over (order by COALESCE(i.porta, p.porta) NULLS FIRST,\n"
               "                          i.ip_porta NULLS FIRST, i.ip NULLS FIRST) - 1 as indice,\n"
               "       i.padrao, p.codigo_empresa, b.nome_modelo_balanca\n")
        + kItensEstacao.left(kItensEstacao.indexOf(QLatin1String(" where")))
        + QStringLiteral("  left join kavro_pcp.balanca b on b.id_balanca = i.id_balanca\n")
        + kItensEstacao.mid(kItensEstacao.indexOf(QLatin1String(" where")))
        + QStringLiteral(") x where x.padrao = 1\n order by x.padrao desc, x.id_parametro_balanca_item");
}

// One row per distinct port, numbered from 0 with a null port first, each with the lowest item id
// on that port. Items 4 and 5 on COM1 and item 7 without any port give index 0 for the null port
// with item 7, and index 1 for COM1 with item 4.
QString Q_ListaBalanca()
{
    return QStringLiteral("select row_number() over (order by x.porta NULLS FIRST) - 1 as indice, x.porta,\n"
                          "       x.id_parametro_balanca_item\n"
                          "  from (select COALESCE(i.porta, p.porta) as porta,\n"
                          "               min(i.id_parametro_balanca_item) as id_parametro_balanca_item\n")
        + kItensEstacao
        + QStringLiteral("         group by COALESCE(i.porta, p.porta)) x\n order by x.porta NULLS FIRST");
}

// Both arguments are pasted in as SQL expressions, neither quoted nor escaped, so they must be
// parameter names or expressions written in code, not data. When an expression replaces a default,
// its parameter is no longer in the text and must not be expected there. Creation time and user
// come from the database session.
QString Q_InsereProducao_Automatica(const QString& id, const QString& loteEntrada)
{
    return QStringLiteral(
        "insert into kavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao,\n"
        "    id_pre_etiqueta, id_lote_entrada, data_producao, data_criacao, usuario_criacao, string_plc,\n"
        "    mensagem_erro, id_tabela_pcp)\n"
        "values (%1, :id_linha_producao, :id_pre_etiqueta, %2,\n"
        "    :data_producao, sysdate(), db_user(), :string_plc, :mensagem_erro, :id_tabela_pcp)")
        .arg(id, loteEntrada);
}
} // namespace sqlestacao
