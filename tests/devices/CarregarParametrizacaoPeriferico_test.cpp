/*
 * Loads peripheral settings through CarregarParametrizacaoPeriferico from real rows and compares
 * the returned record field by field. SetUp rebuilds a small fixed data set and a test may add
 * items to it. The rows hold lower-case text, fractions, nulls and unknown words, so that
 * conversions leave a visible trace. Item values win over the station's, a model row is reached
 * through the item, and a failed lookup gives a default record with Parametrizado false.
 */
#include "devices/Rotinas.h"
#include "tests/devices/EsquemaInstalado.h"
#include "tests/support/TestDatabase.h"

#include <functional>

using testsupport::Backend;

namespace
{

// The three peripheral tables, installed once per backend database and emptied for each test.
class Parametrizacao : public testsupport::BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        instalarEsquema(conn(), isPostgres());
        // Items go first because they carry the ids of the station and model rows deleted after
        // them.
        for (const char* t : { "parametro_balanca_item", "parametro_balanca", "balanca" })
            exec(QStringLiteral("delete from kavro_pcp.%1").arg(QLatin1String(t)));

        // Station EST1 has no item until a test adds one. Its ties such as 2.5 and 0.5, the
        // lower-case port, the null parity and the unknown flow control text each lead to an
        // expected value that differs from the stored one.
        exec(u"insert into kavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, "
             u"balanca,"
             " porta, sleep, caracter_estab, caracter_zerada, utiliza_estabilizacao_balanca,"
             " utiliza_estabilizacao_balancao, bits_segundos, bits_dados, bits_parada, paridade, "
             "controle_fluxo,"
             " variacao_verificacao_peso, posicoes_peso, armazena_buffer, porta_leitor, string_inicio_leitor,"
             " string_fim_leitor, bits_parada_leitor, paridade_leitor, controle_fluxo_leitor, "
             "paridade_leitor_2,"
             " controle_fluxo_leitor_2, equip_clas_bits_parada, equip_clas_paridade, equip_clas_inicio_lombo,"
             " usa_spool_impressao_etiqueta, porta_impressora_1, terminal_sem_porta_serial)"
             " values (10, 1, 'EST1', 'modelo p', 'com1', 2.5, 'SX', 'mz', 0, 0, 9600, 8, 1.5, null, null,"
             " 0.5, 1.5, 1, 'com2', '<', '>', 2, 'ímpar', 'hardware', 'impar', 'lixo', 1.5, 'Marca', 3.5,"
             " 1, 'GENERIC', 0)"_qs);
        exec(u"insert into kavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, porta)"
             " values (20, 1, 'EST2', 'COM9')"_qs);
        exec(u"insert into kavro_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca,"
             " padrao, porta) values (200, 20, 1, 'COM8')"_qs);
        // Only item 101 refers to model 8, so the model's values show up in no other case.
        exec(u"insert into kavro_pcp.balanca (id_balanca, nome_modelo_balanca, rotina, forma_envio_peso)"
             " values (8, 'toledo', 'x', 1)"_qs);
    }

    void addItems()
    {
        // Item 100 is the default and names a model row that does not exist.
        exec(
            u"insert into kavro_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca,"
            " id_balanca, padrao, porta, comunicacao, ip, ip_porta, tamanho_buffer, protocolo_captura_peso,"
            " detectar_porta_serial, bits_parada, paridade, controle_fluxo, variacao_verificacao_peso)"
            " values (100, 10, 7, 1, 'com5', 's', '10.0.0.5', 40001, 22, 1, 1, 2, 'par', 'Software', 1.5)"_qs);
        // Stop bits and parity stay null here, which makes the fallback to the station row
        // visible.
        exec(u"insert into kavro_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca,"
             " id_balanca, padrao, porta) values (101, 10, 8, 0, 'COM6')"_qs);
    }
};

// The stability flags default to 1 while EST1 stores 0, and the item id is an Int zero where a
// loaded one is a Double, so a record filled from EST1 fails these checks.
void expectDefaults(const TParametrizacaoPeriferico& r)
{
    EXPECT_FALSE(r.Parametrizado);
    EXPECT_EQ(r.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(r.UtilizaEstabilizacaoBalancao, 1);
    EXPECT_EQ(r.PortaComunicacao, "");
    EXPECT_EQ(r.Paridade, TParidadePeriferico::ppNenhum);
    EXPECT_EQ(r.id_parametro_balanca_item.typeId(), QMetaType::Int);
    EXPECT_EQ(r.id_parametro_balanca_item.toInt(), 0);
}

} // namespace

// Item 0 asks for the station's default item, while a number such as 101 asks for that very item,
// which must belong to the given company and station. A mismatch yields the default record, not
// the default item: 999 does not fall back to item 100.
TEST_P(Parametrizacao, missingStationOrForeignItemGivesTheDefaults)
{
    addItems();
    expectDefaults(CarregarParametrizacaoPeriferico(2, "EST1", 0)); // other company
    expectDefaults(CarregarParametrizacaoPeriferico(1, "EST3", 0));
    expectDefaults(CarregarParametrizacaoPeriferico(1, "EST1", 200)); // item of EST2
    expectDefaults(CarregarParametrizacaoPeriferico(1, "EST1", 999));
}

TEST_P(Parametrizacao, stationWithoutItemsReadsEverythingFromTheStationRow)
{
    const TParametrizacaoPeriferico r = CarregarParametrizacaoPeriferico(1, "EST1", 0);
    EXPECT_TRUE(r.Parametrizado);
    EXPECT_TRUE(r.ArmazenaBuffer);
    EXPECT_EQ(r.Balanca, "MODELO P");
    // No model row is reached here, so the routine becomes G. The same fallback applies when an
    // item names a model that has no row.
    EXPECT_EQ(r.TipoRotinaBalanca, "G");
    EXPECT_EQ(r.PortaComunicacao, "COM1");
    EXPECT_EQ(r.TempoEspera, 2); // 2.5 rounds to even
    EXPECT_EQ(r.PosicoesInicioPeso, 2); // 1.5 rounds to even
    EXPECT_EQ(r.CaracterEstab, "S"); // first character only
    EXPECT_EQ(r.CaracterOsc, "m"); // not upper-cased
    EXPECT_EQ(r.UtilizaEstabilizacaoBalanca, 0);
    EXPECT_EQ(r.UtilizaEstabilizacaoBalancao, 0);
    EXPECT_EQ(r.BitsSegundos, 9600);
    EXPECT_DOUBLE_EQ(r.BitsParada, 1.5); // real
    EXPECT_DOUBLE_EQ(r.VariacaoVerificacaoPeso, 0.0); // 0.5 rounds to even
    EXPECT_DOUBLE_EQ(r.EquipClasBitsParada, 2.0); // whole, unlike the other stop bits
    EXPECT_EQ(r.Paridade, TParidadePeriferico::ppEspaco); // null parity is space, not none
    EXPECT_EQ(r.ControleFluxo, TControleFluxo::cfNenhum);
    EXPECT_EQ(r.PortaComunicacaoLeitor, "COM2");
    EXPECT_EQ(r.StringInicioLeitor, "<");
    EXPECT_EQ(r.StringFimLeitor, ">");
    EXPECT_DOUBLE_EQ(r.BitsParadaLeitor, 2.0);
    EXPECT_EQ(r.ParidadeLeitor, TParidadePeriferico::ppImpar); // accented small letters upper-cased
    // Unrecognised text is treated like null: 'impar' gives space, just as 'lixo' gives no flow
    // control below.
    EXPECT_EQ(r.ParidadeLeitor2, TParidadePeriferico::ppEspaco); // without the accent
    EXPECT_EQ(r.ControleFluxoLeitor, TControleFluxo::cfHardware);
    EXPECT_EQ(r.ControleFluxoLeitor2, TControleFluxo::cfNenhum);
    EXPECT_EQ(r.EquipClasParidade, TParidadePeriferico::ppMarca);
    // 3.5 goes to 4 while 2.5 above goes to 2: ties take the even neighbour, so neither truncation
    // nor rounding half up would satisfy both.
    EXPECT_EQ(r.PosicaoInicialLombo, 4);
    EXPECT_TRUE(r.UsaSpoolImpressaoEtiqueta);
    EXPECT_EQ(r.portaImpressora1, "GENERIC");
    // From here to FormaEnvioPeso the values come from an item or a model, and without either they
    // stay zero or empty.
    EXPECT_EQ(r.TamanhoBuffer, 0);
    EXPECT_EQ(r.balancaComunicacao, "");
    EXPECT_EQ(r.balancaIP, "");
    EXPECT_EQ(r.balancaIpPorta, 0);
    EXPECT_EQ(r.detectar_porta_serial, 0);
    EXPECT_EQ(r.protocoloBalancaPrix, 0);
    EXPECT_EQ(r.FormaEnvioPeso, 0);
    EXPECT_DOUBLE_EQ(r.id_parametro_balanca.toDouble(), 10);
    EXPECT_EQ(r.id_parametro_balanca.typeId(), QMetaType::Double);
}

TEST_P(Parametrizacao, itemValuesWinOverStationAndModel)
{
    addItems();
    struct Case {
        qint32 item;
        std::function<void(const TParametrizacaoPeriferico&)> check;
    } cases[] = {
        { 0, // the default item; its model row is missing
            [](const TParametrizacaoPeriferico& r) {
                // A request for item 0 still returns the id of the item found, so later code can
                // address that row.
                EXPECT_DOUBLE_EQ(r.id_parametro_balanca_item.toDouble(), 100);
                EXPECT_EQ(r.PortaComunicacao, "COM5");
                // Model 7 has no row, so the name falls back to the station's text, upper-cased.
                EXPECT_EQ(r.Balanca, "MODELO P");
                EXPECT_EQ(r.TipoRotinaBalanca, "G");
                EXPECT_EQ(r.balancaComunicacao, "s");
                EXPECT_EQ(r.balancaIP, "10.0.0.5");
                EXPECT_EQ(r.balancaIpPorta, 40001);
                EXPECT_EQ(r.TamanhoBuffer, 22);
                EXPECT_EQ(r.detectar_porta_serial, 1);
                EXPECT_EQ(r.protocoloBalancaPrix, 1);
                EXPECT_EQ(r.protocoloCapturaPeso, 1);
                EXPECT_DOUBLE_EQ(r.BitsParada, 2.0);
                EXPECT_EQ(r.Paridade, TParidadePeriferico::ppPar);
                EXPECT_EQ(r.ControleFluxo, TControleFluxo::cfSoftware);
                EXPECT_DOUBLE_EQ(r.VariacaoVerificacaoPeso, 2.0);
                EXPECT_EQ(r.BitsSegundos, 9600); // from the station
            } },
        { 101,
            [](const TParametrizacaoPeriferico& r) {
                EXPECT_EQ(r.PortaComunicacao, "COM6");
                EXPECT_EQ(r.Balanca, "TOLEDO");
                EXPECT_EQ(r.TipoRotinaBalanca, "X");
                EXPECT_EQ(r.FormaEnvioPeso, 1); // from the model
                // Item 101 has no stop bits, so the station's 1.5 shows through; parity is null in
                // both rows and ends as space.
                EXPECT_DOUBLE_EQ(r.BitsParada, 1.5);
                EXPECT_EQ(r.Paridade, TParidadePeriferico::ppEspaco);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const TParametrizacaoPeriferico r = CarregarParametrizacaoPeriferico(1, "EST1", c.item);
        ASSERT_TRUE(r.Parametrizado);
        c.check(r);
    }
}

// The bare station row is enough only while the station has no items at all. Once it has one, item
// 0 needs an item with padrao 1, and item 102 with padrao 0 is reached only by its own number.
TEST_P(Parametrizacao, stationWhoseItemsAreNoDefaultHasNoRecordForItemZero)
{
    exec(u"insert into kavro_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca,"
         " padrao) values (102, 10, 0)"_qs);
    EXPECT_FALSE(CarregarParametrizacaoPeriferico(1, "EST1", 0).Parametrizado);
    EXPECT_TRUE(CarregarParametrizacaoPeriferico(1, "EST1", 102).Parametrizado);
}

INSTANTIATE_BACKENDS(Parametrizacao);
