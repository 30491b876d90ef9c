/*
 * Defines the station's error texts and turns a stored text back into its number. The texts share
 * one fixed layout, which CodigoErroMensagem relies on to cut the number out by position, without
 * searching the catalogue. For callers that need the whole list, catalogo hands out a static table
 * of pointers to the same constants, so no text is kept twice.
 */
#include "data/ErrosEstacao.h"

#include "platform/Text.h"

namespace errosestacao
{
// Each text starts with "ERROR_" and exactly four digits, zero-padded; a shorter number would pull
// the colon into the four characters read and come back as 0. A const at namespace scope is
// private to its source file unless declared extern first, so a new entry also needs its line in
// the header.
const QString ERROR_0001 = QStringLiteral("ERROR_0001: Não leitura de pré-etiqueta na balança");
const QString ERROR_0002 = QStringLiteral("ERROR_0002: Não leitura de peso na balança");
const QString ERROR_0003 = QStringLiteral("ERROR_0003: Peso fora do range ou diferente com o primário");
const QString ERROR_0004
    = QStringLiteral("ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");
const QString ERROR_0005
    = QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
const QString ERROR_0006 = QStringLiteral("ERROR_0006: Código sem ordem de produção");
const QString ERROR_0007 = QStringLiteral("ERROR_0007: Peso médio não coincide com pesagem");
const QString ERROR_0008 = QStringLiteral("ERROR_0008: Peso abaixo do permitido");
const QString ERROR_0009 = QStringLiteral("ERROR_0009: Peso acima do permitido");
const QString ERROR_0010 = QStringLiteral("ERROR_0010: Não leitura de quantidade de peças");
const QString ERROR_0011 = QStringLiteral("ERROR_0011: Quantidade de peças abaixo do permitido");
const QString ERROR_0012 = QStringLiteral("ERROR_0012: Quantidade de peças acima do permitido");
const QString ERROR_0013 = QStringLiteral("ERROR_0013: Quantidade de OP acima do permitido");
const QString ERROR_0014
    = QStringLiteral("ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática");
const QString ERROR_0015
    = QStringLiteral("ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos");
const QString ERROR_0016 = QStringLiteral("ERROR_0016: Item já concluído!");
const QString ERROR_0017 = QStringLiteral(
    "ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em relação a "
    "matéria prima que entrou na produção!");
const QString ERROR_0018 = QStringLiteral("ERROR_0018: Coleta de amostra não realizada!");
const QString ERROR_0019
    = QStringLiteral("ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.");
const QString ERROR_0020 = QStringLiteral("ERROR_0020: Caixa selecionada para amostra.");
const QString ERROR_0021
    = QStringLiteral("ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!");
const QString ERROR_0022 = QStringLiteral("ERROR_0022: Falta pesar o restante da O.P");
const QString ERROR_0023 = QStringLiteral("ERROR_0023: Não leitura de pré-etiqueta na Aplipack");
// The ERRO1 to ERRO4 in this and the next three texts are wording only: CodigoErroMensagem gives
// 24 to 27 for them, not 1 to 4.
const QString ERROR_0024 = QStringLiteral("ERROR_0024: Timeout do leitor (ERRO1) Torfresma");
const QString ERROR_0025 = QStringLiteral("ERROR_0025: Falha na leitura (ERRO2) Torfresma");
const QString ERROR_0026 = QStringLiteral("ERROR_0026: Falha comunicaçõa balança (ERRO3) Torfresma");
const QString ERROR_0027 = QStringLiteral("ERROR_0027: Falha balança (ERRO4) Torfresma");
const QString ERROR_0028 = QStringLiteral("ERROR_0028: Tara negativa (peso líquido acima do peso bruto)");
const QString ERROR_0029 = QStringLiteral("ERROR_0029: Produto sem detalhes para a origem da linha");
const QString ERROR_9992 = QStringLiteral("ERROR_9992: Erro na impressão da etiqueta testeira");
const QString ERROR_9993
    = QStringLiteral("ERROR_9993: Erro ao montar estrutura de leitura: Quantidade de tag's divergente");
const QString ERROR_9994
    = QStringLiteral("ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros");
const QString ERROR_9995
    = QStringLiteral("ERROR_9995: Tag referente ao servidor divergente ou não parametrizada");
const QString ERROR_9996
    = QStringLiteral("ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada");
const QString ERROR_9997
    = QStringLiteral("ERROR_9997: Tag referente aos dados da balança divergente ou não parametrizada");
const QString ERROR_9998
    = QStringLiteral("ERROR_9998: Tag referente a confirmação de leitura divergente ou não parametrizada");
const QString ERROR_9999 = QStringLiteral("ERROR_9999: Erro geral");

// The caller gets a view of static storage and must not free it; quantidade is overwritten with
// the number of entries.
const QString* const* catalogo(int& quantidade)
{
    // Kept by hand, so a new constant is missing from the list until it is added here, at its
    // place in code order. Position and code part ways after the gap in the numbering: index 28
    // holds ERROR_0029 and index 29 holds ERROR_9992.
    static const QString* const todos[] = { &ERROR_0001, &ERROR_0002, &ERROR_0003, &ERROR_0004, &ERROR_0005,
        &ERROR_0006, &ERROR_0007, &ERROR_0008, &ERROR_0009, &ERROR_0010, &ERROR_0011, &ERROR_0012,
        &ERROR_0013, &ERROR_0014, &ERROR_0015, &ERROR_0016, &ERROR_0017, &ERROR_0018, &ERROR_0019,
        &ERROR_0020, &ERROR_0021, &ERROR_0022, &ERROR_0023, &ERROR_0024, &ERROR_0025, &ERROR_0026,
        &ERROR_0027, &ERROR_0028, &ERROR_0029, &ERROR_9992, &ERROR_9993, &ERROR_9994, &ERROR_9995,
        &ERROR_9996, &ERROR_9997, &ERROR_9998, &ERROR_9999 };
    // The count follows from the array itself, so adding an entry needs no change here.
    quantidade = int(std::size(todos));
    return todos;
}

int CodigoErroMensagem(const QString& mensagem)
{
    // The number is read by position, so leading blanks matter: with one space left in front of
    // "ERROR_0017" the four characters would be "_001", which is no number.
    const QString texto = platform::Trim(mensagem);
    // Without this test an ordinary text could pass for an error: "Caixa 1234" has digits in the
    // same four places. The comparison is case-sensitive.
    if (!texto.contains(QLatin1String("ERROR")))
        return 0;
    bool ok = false;
    // "ERROR_0017: ..." gives "0017" and so 17. When the text ends too early, as a bare "ERROR"
    // does, mid() returns an empty string, the conversion fails and the result is 0.
    const int codigo = texto.mid(6, 4).toInt(&ok);
    return ok ? codigo : 0;
}
} // namespace errosestacao
