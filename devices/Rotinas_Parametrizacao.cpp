/*
 * Loads a station's device settings with one joined query and copies the row into a parameter
 * record, and writes a detected scale port back through a server function. The column-name arrays
 * generate the select list, and the copying step reads the columns back by the same names, so a
 * new setting needs an entry in both places. Precedence between scale item, station and model is
 * settled in the SQL, which leaves the copying step unaware of a value's source. When no row
 * matches, the record is returned as constructed, without the copying step.
 */
#include "devices/Rotinas.h"
#include "platform/Text.h"
#include "platform/db/Query.h"

#include <cmath>

using platform::db::Field;
using platform::db::Query;

namespace
{

// Columns that exist on the item and the station: the item's value wins.
const char* const kItemOuEstacao[] = { "armazena_buffer", "bits_dados", "bits_parada", "bits_segundos",
    "caracter_estab", "caracter_zerada", "casas_decimais_arredonda_peso", "controle_fluxo", "fim_string",
    "inicio_string", "intervalo_peso", "mascara_string_peso", "numero_decimais", "paridade", "porta",
    "posicoes_estab", "posicoes_peso", "quantidade_verificacao_peso", "sleep", "tamanho_string",
    "utiliza_estabilizacao_balanca", "variacao_verificacao_peso" };

// Columns that exist on the item and the model: the item's value wins.
const char* const kItemOuModelo[]
    = { "forma_envio_peso", "posicao_inicio_seq_pesagem", "tamanho_seq_pesagem" };

// Read from the station row alone, so a scale item cannot override these; the reader settings
// therefore stay the same whichever scale item is loaded.
const char* const kEstacao[] = { "utiliza_estabilizacao_balancao", "porta_leitor", "tipo_leitor",
    "string_inicio_leitor", "string_fim_leitor", "bits_segundos_leitor", "bits_dados_leitor",
    "bits_parada_leitor", "paridade_leitor", "controle_fluxo_leitor", "enviar_feedback_leitor_serial",
    "ativa_leitor_2", "porta_leitor_2", "tipo_leitor_2", "string_inicio_leitor_2", "string_fim_leitor_2",
    "bits_segundos_leitor_2", "bits_dados_leitor_2", "bits_parada_leitor_2", "paridade_leitor_2",
    "controle_fluxo_leitor_2", "env_feedback_leitor_serial_2", "tamanho_string_leitor_2", "porta_leitor_ph",
    "tipo_leitor_ph", "bits_segundos_leitor_ph", "bits_dados_leitor_ph", "bits_parada_leitor_ph",
    "paridade_leitor_ph", "controle_fluxo_leitor_ph", "utiliza_leitor_ph", "string_inicio_leitor_ph",
    "string_fim_leitor_ph", "tamanho_medicao_ph", "posicao_inicio_medicao_ph", "numero_decimais_medicao_ph",
    "tamanho_string_leitor_ph", "usa_spool_impressao_etiqueta", "terminal_sem_porta_serial", "utiliza_rfid",
    "equip_clas_utiliza", "equip_clas_confirmacao_auto", "equip_clas_carc_ini_str", "equip_clas_carc_fim_str",
    "equip_clas_porta", "equip_clas_bits_segundos", "equip_clas_bits_dados", "equip_clas_bits_parada",
    "equip_clas_paridade", "equip_clas_controle_fluxo", "equip_clas_inicio_toucinho",
    "equip_clas_tamanho_toucinho", "equip_clas_inicio_lombo", "equip_clas_tamanho_lombo",
    "equip_clas_inicio_pcm", "equip_clas_tamanho_pcm", "trocar_prod_balanca_zerada", "porta_impressora_1",
    "porta_impressora_2", "terminal_dif", "id_parametro_balanca" };

// These have no fallback: with no item joined, the columns come back null.
const char* const kItem[] = { "tamanho_buffer", "comando_leitura_balanca", "protocolo_captura_peso",
    "comunicacao", "ip", "ip_porta", "detectar_porta_serial", "id_parametro_balanca_item" };

QString consulta(qint32 itemBalanca)
{
    // Each merged column is given its bare name as alias, so Linha can ask for it without knowing
    // the table: "porta" becomes "COALESCE(PBI.porta, P.porta) AS porta". Only null falls through
    // to the second table; an item value of 0 still wins.
    QStringList colunas;
    for (const char* c : kItemOuEstacao)
        colunas << QStringLiteral("COALESCE(PBI.%1, P.%1) AS %1").arg(QLatin1String(c));
    // The model row is reached through the item, so a station without an item has null in these
    // columns from both sides.
    for (const char* c : kItemOuModelo)
        colunas << QStringLiteral("COALESCE(PBI.%1, B.%1) AS %1").arg(QLatin1String(c));
    // Written out by hand because they fit neither pattern: the model's name falls back to a
    // station column with another name, and the routine falls back to a constant.
    colunas << QStringLiteral("COALESCE(B.nome_modelo_balanca, P.balanca) AS nome_modelo_balanca")
            << QStringLiteral("COALESCE(B.rotina, 'G') AS rotina");
    for (const char* c : kEstacao)
        colunas << QStringLiteral("P.") + QLatin1String(c);
    for (const char* c : kItem)
        colunas << QStringLiteral("PBI.") + QLatin1String(c);
    colunas << QStringLiteral("PBI.id_parametro_balanca_item AS id_parametro_balanca_item_2");

    // The left joins keep a station that has no items. With a given item the filter on PBI undoes
    // that, so an item of another station yields no row. With item 0, COALESCE(PBI.padrao, 1) = 1
    // accepts a missing item and also an item whose padrao is null; a station whose items all have
    // padrao 0 yields no row. Comparing the parameter with itself is true for a bound number and
    // filters nothing.
    QString sql = QStringLiteral("/*ROTINASBALANCA*/ SELECT ") + colunas.join(QStringLiteral(",\n  "))
        + QStringLiteral("\nFROM kavro_pcp.parametro_balanca P\n"
                         "LEFT JOIN kavro_pcp.parametro_balanca_item PBI"
                         " ON PBI.id_parametro_balanca = P.id_parametro_balanca\n"
                         "LEFT JOIN kavro_pcp.balanca B ON B.id_balanca = PBI.id_balanca\n"
                         "WHERE P.estacao = :NOME_ESTACAO AND P.codigo_empresa = :CODIGO_EMPRESA\n");
    // A given item must belong to this station; item 0 takes the default item, or the station row
    // alone when it has no items. Both forms carry the parameter.
    if (itemBalanca != 0)
        sql += QStringLiteral("  AND PBI.id_parametro_balanca_item = :ITEM_BALANCA");
    else
        sql += QStringLiteral("  AND COALESCE(PBI.padrao, 1) = 1"
                              " AND CAST(:ITEM_BALANCA AS integer) = CAST(:ITEM_BALANCA AS integer)");
    return sql;
}

TParidadePeriferico paridade(const QString& texto)
{
    // Upper-casing makes "Nenhum" and "NENHUM" equal.
    const QString t = texto.toUpper();
    if (t == QLatin1String("NENHUM"))
        return TParidadePeriferico::ppNenhum;
    if (t == QLatin1String("PAR"))
        return TParidadePeriferico::ppPar;
    // QStringLiteral rather than QLatin1String, which would read the UTF-8 bytes of the accented
    // letter as two characters and never match. The accent counts in the comparison.
    if (t == QStringLiteral("ÍMPAR"))
        return TParidadePeriferico::ppImpar;
    if (t == QLatin1String("MARCA"))
        return TParidadePeriferico::ppMarca;
    return TParidadePeriferico::ppEspaco; // unknown and null texts alike
}

TControleFluxo controleFluxo(const QString& texto)
{
    // Unlike parity, an unknown or missing text here means no flow control.
    const QString t = texto.toUpper();
    if (t == QLatin1String("HARDWARE"))
        return TControleFluxo::cfHardware;
    if (t == QLatin1String("SOFTWARE"))
        return TControleFluxo::cfSoftware;
    return TControleFluxo::cfNenhum;
}

// Reads the first row's columns the ways the record needs them.
class Linha
{
public:
    // Taking the Query by reference avoids a copy; the row read is the one the query stands on, so
    // it must be open and not empty.
    explicit Linha(const Query& q)
        : q_(q)
    {
    }
    // The other accessors go through here. The name must be one of the select list's aliases,
    // since the text is not checked when compiling.
    Field campo(const char* nome) const { return q_.fieldByName(QLatin1String(nome)); }
    QString texto(const char* nome) const { return campo(nome).asString(); }
    QString maiusculo(const char* nome) const { return texto(nome).toUpper(); }
    // An empty text stays empty, so the result has zero or one character.
    QString primeiro(const char* nome) const { return texto(nome).left(1); }
    // Only exactly 1 is true: null, 0 and 2 all give false. The null test comes first so that the
    // result does not depend on how a null converts.
    bool igualUm(const char* nome) const { return !campo(nome).isNull() && campo(nome).asFloat() == 1; }
    qint32 inteiro(const char* nome) const { return static_cast<qint32>(campo(nome).asInteger()); }
    // For the 16-bit fields of the record; a column value outside -32768 to 32767 does not survive
    // the cast.
    qint16 curto(const char* nome) const { return static_cast<qint16>(campo(nome).asInteger()); }
    // For fields declared double but read as whole numbers: the value passes through an integer,
    // so a fraction in the column does not reach the record.
    double inteiroReal(const char* nome) const { return static_cast<double>(campo(nome).asInteger()); }
    double real(const char* nome) const { return campo(nome).asFloat(); }
    TParidadePeriferico par(const char* nome) const { return paridade(texto(nome)); }
    TControleFluxo fluxo(const char* nome) const { return controleFluxo(texto(nome)); }

private:
    // A reference, not a copy: the Query must outlive this object, which holds in
    // CarregarParametrizacaoPeriferico, where both end inside the same call.
    const Query& q_;
};

void preencher(TParametrizacaoPeriferico& r, const Linha& l)
{
    // Marks the record as filled from the database. The port routines test it to choose between
    // these values and the settings file, so it must be set even when the row is a station without
    // items.
    r.Parametrizado = true;
    r.ArmazenaBuffer = l.igualUm("armazena_buffer");
    r.Balanca = l.maiusculo("nome_modelo_balanca");
    r.TipoRotinaBalanca = l.maiusculo("rotina");
    // Upper case matters here: DetectarPortaBalanca compares this text with names it builds as
    // "COM1", "COM2" and so on, and "com1" would look like a changed port.
    r.PortaComunicacao = l.maiusculo("porta");
    r.TempoEspera = l.inteiro("sleep");
    r.CaracterEstab = l.primeiro("caracter_estab");
    // Field and column names differ here: the column caracter_zerada feeds CaracterOsc.
    r.CaracterOsc = l.primeiro("caracter_zerada");
    r.MascaraStringPeso = l.texto("mascara_string_peso");
    r.UtilizaEstabilizacaoBalanca = l.inteiro("utiliza_estabilizacao_balanca");
    r.UtilizaEstabilizacaoBalancao = l.inteiro("utiliza_estabilizacao_balancao");
    r.TamanhoBuffer = l.inteiro("tamanho_buffer");
    r.TamanhoString = l.inteiro("tamanho_string");
    r.NumeroDecimais = l.inteiro("numero_decimais");
    // The scale's start and end marks are numbers, while the readers' marks further down are
    // texts. The two kinds are not interchangeable.
    r.CaracterInicio = l.inteiro("inicio_string");
    r.CaracterFim = l.inteiro("fim_string");
    r.PosicoesInicioPeso = l.inteiro("posicoes_peso");
    r.PosicoesInicioEstab = l.inteiro("posicoes_estab");
    r.QuantidadeVerificacaoPeso = l.inteiro("quantidade_verificacao_peso");
    r.VariacaoVerificacaoPeso = l.inteiroReal("variacao_verificacao_peso");
    r.BitsSegundos = l.inteiro("bits_segundos");
    r.BitsDados = l.inteiro("bits_dados");
    // Read as a real number because 1.5 is a valid count of stop bits and the serial setup tells
    // it apart from 1 and 2.
    r.BitsParada = l.real("bits_parada");
    r.Paridade = l.par("paridade");
    r.ControleFluxo = l.fluxo("controle_fluxo");
    r.IntervaloPeso = l.inteiro("intervalo_peso");
    r.PortaComunicacaoLeitor = l.maiusculo("porta_leitor");
    r.TipoLeitor = l.texto("tipo_leitor");
    // Copied without a change of case: ConfigurarPortaLeitor hands both texts to the packet framer
    // as the delimiters to look for in the data.
    r.StringInicioLeitor = l.texto("string_inicio_leitor");
    r.StringFimLeitor = l.texto("string_fim_leitor");
    r.BitsSegundosLeitor = l.inteiro("bits_segundos_leitor");
    r.BitsDadosLeitor = l.inteiro("bits_dados_leitor");
    r.BitsParadaLeitor = l.real("bits_parada_leitor");
    r.ParidadeLeitor = l.par("paridade_leitor");
    r.ControleFluxoLeitor = l.fluxo("controle_fluxo_leitor");
    r.EnviarFeedBackLeitorSerial = l.inteiro("enviar_feedback_leitor_serial");
    // Together with the next two, one of the values that may come from the model, when the item
    // leaves it null.
    r.FormaEnvioPeso = l.inteiro("forma_envio_peso");
    r.PosicaoInicioIndicadorPesagem = l.inteiro("posicao_inicio_seq_pesagem");
    r.TamanhoIndicadorPesagem = l.inteiro("tamanho_seq_pesagem");
    r.AtivaLeitor2 = l.inteiro("ativa_leitor_2");
    r.PortaComunicacaoLeitor2 = l.maiusculo("porta_leitor_2");
    r.TipoLeitor2 = l.texto("tipo_leitor_2");
    r.StringInicioLeitor2 = l.texto("string_inicio_leitor_2");
    r.StringFimLeitor2 = l.texto("string_fim_leitor_2");
    r.BitsSegundosLeitor2 = l.inteiro("bits_segundos_leitor_2");
    r.BitsDadosLeitor2 = l.inteiro("bits_dados_leitor_2");
    r.BitsParadaLeitor2 = l.real("bits_parada_leitor_2");
    r.ParidadeLeitor2 = l.par("paridade_leitor_2");
    r.ControleFluxoLeitor2 = l.fluxo("controle_fluxo_leitor_2");
    // The column name is shortened compared with that of the first reader, so it cannot be formed
    // by adding "_2".
    r.EnviarFeedBackLeitorSerial2 = l.inteiro("env_feedback_leitor_serial_2");
    r.PortaComunicacaoLeitorPH = l.maiusculo("porta_leitor_ph");
    r.TipoLeitorPH = l.texto("tipo_leitor_ph");
    r.BitsSegundosLeitorPH = l.inteiro("bits_segundos_leitor_ph");
    r.BitsDadosLeitorPH = l.inteiro("bits_dados_leitor_ph");
    r.BitsParadaLeitorPH = l.real("bits_parada_leitor_ph");
    r.ParidadeLeitorPH = l.par("paridade_leitor_ph");
    r.ControleFluxoLeitorPH = l.fluxo("controle_fluxo_leitor_ph");
    r.TerminalPossuiLeitorPH = l.inteiro("utiliza_leitor_ph");
    r.StringInicioLeitorPH = l.texto("string_inicio_leitor_ph");
    r.StringFimLeitorPH = l.texto("string_fim_leitor_ph");
    r.TamanhoMedicaoPH = l.inteiro("tamanho_medicao_ph");
    r.PosicaoInicioMedicaoPH = l.inteiro("posicao_inicio_medicao_ph");
    r.NumeroDecimaisMedicaoPH = l.inteiro("numero_decimais_medicao_ph");
    r.UsaSpoolImpressaoEtiqueta = l.igualUm("usa_spool_impressao_etiqueta");
    r.TerminalSemPortaSerial = l.inteiro("terminal_sem_porta_serial");
    r.utilizaRFID = l.inteiro("utiliza_rfid");
    r.EquipClasConfirmacaoAuto = l.igualUm("equip_clas_confirmacao_auto");
    r.EquipClasCarcIniStr = l.texto("equip_clas_carc_ini_str");
    r.EquipClasCarcFimStr = l.texto("equip_clas_carc_fim_str");
    r.EquipClasPortaComunicacao = l.maiusculo("equip_clas_porta");
    r.EquipClasBitsSegundos = l.inteiro("equip_clas_bits_segundos");
    r.EquipClasBitsDados = l.inteiro("equip_clas_bits_dados");
    r.EquipClasBitsParada = l.inteiroReal("equip_clas_bits_parada");
    r.EquipClasParidade = l.par("equip_clas_paridade");
    r.EquipClasControleFluxo = l.fluxo("equip_clas_controle_fluxo");
    r.PosicaoInicialToucinho = l.curto("equip_clas_inicio_toucinho");
    r.TamanhoToucinho = l.curto("equip_clas_tamanho_toucinho");
    r.PosicaoInicialLombo = l.curto("equip_clas_inicio_lombo");
    r.TamanhoLombo = l.curto("equip_clas_tamanho_lombo");
    r.PosicaoCarneMagra = l.curto("equip_clas_inicio_pcm");
    r.TamanhoCarneMagra = l.curto("equip_clas_tamanho_pcm");
    r.ComandoLeituraPrix = l.curto("comando_leitura_balanca");
    r.protocoloBalancaPrix = l.curto("protocolo_captura_peso");
    r.trocarProdBalancaZerada = l.curto("trocar_prod_balanca_zerada");
    // One column feeds two fields. Copying the value already read keeps them equal, so a change to
    // how protocoloBalancaPrix is read applies to both.
    r.protocoloCapturaPeso = r.protocoloBalancaPrix;
    r.portaImpressora1 = l.texto("porta_impressora_1");
    r.portaImpressora2 = l.texto("porta_impressora_2");
    r.balancaComunicacao = l.texto("comunicacao");
    r.balancaIP = l.texto("ip");
    // Kept in 32 bits so that a number beyond the TCP range arrives intact and
    // configurarSocketBalanca can refuse it.
    r.balancaIpPorta = l.inteiro("ip_porta");
    r.terminalDIF = l.curto("terminal_dif");
    // Only the value 1 makes DetectarPortaBalanca search for the scale.
    r.detectar_porta_serial = l.curto("detectar_porta_serial");
    // Identifies the row for GravarPortaSerialBalanca when a detected port is stored, so it must
    // stay with the record.
    r.id_parametro_balanca_item = l.real("id_parametro_balanca_item");
    r.id_parametro_balanca = l.real("id_parametro_balanca");
}

} // namespace

TParametrizacaoPeriferico CarregarParametrizacaoPeriferico(
    qint32 codigoEmpresa, const QString& nomeEstacao, qint32 itemBalanca)
{
    TParametrizacaoPeriferico resultado;
    Query q;
    q.setSql(consulta(itemBalanca));
    q.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(nomeEstacao);
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(codigoEmpresa);
    // Both forms of the SQL name this parameter, so it is bound even for item 0. A null here would
    // make the self-comparison null and drop every row.
    q.paramByName(QStringLiteral("ITEM_BALANCA")).setAsInteger(itemBalanca);
    // Nothing is caught, so a database error reaches the caller and is not confused with a station
    // that has no settings.
    q.open();
    if (!q.isEmpty()) // the first row wins when several default items match
        preencher(resultado, Linha(q));
    return resultado;
}

void GravarPortaSerialBalanca(const TParametrizacaoPeriferico& parametro, const QString& porta)
{
    // A blank name is ignored, so it cannot replace the stored port. The trimmed text serves only
    // this test; the name is sent as given.
    if (platform::Trim(porta).isEmpty())
        return;
    platform::db::Query q;
    q.setSql(
        QStringLiteral("select setar_porta_serial_balanca(:p_id_parametro_balanca_item, :p_porta) as ok"));
    q.paramByName(QStringLiteral("p_id_parametro_balanca_item"))
        .setAsFloat(parametro.id_parametro_balanca_item.toDouble());
    q.paramByName(QStringLiteral("p_porta")).setAsString(porta);
    // Selecting the function is what runs it, so the query is opened and closed again without
    // reading the answer.
    q.open();
    q.close();
}
