/*
 * Renders the fields of an export layout against a data result, giving one text per field and then
 * whole lines. MontaLinhasLayout walks the rows, linhasDaLinha joins the fields of each record,
 * and both rest on MontaColunaLayout for a single value. No state is kept between calls. Fields
 * must arrive grouped by record, since a line is closed whenever ordemRegistro differs from that
 * of the field before.
 */
#include "labels/MontaColunaLayout.h"

#include "labels/ErroEtiqueta.h"
#include "labels/FormatoOracle.h"
#include "platform/Text.h"

namespace
{

// Blanks only, as the layout's database trims.
QString apara(const QString& s)
{
    qsizetype inicio = 0, fim = s.size();
    while (inicio < fim && s.at(inicio) == QLatin1Char(' '))
        ++inicio;
    while (fim > inicio && s.at(fim - 1) == QLatin1Char(' '))
        --fim;
    return s.mid(inicio, fim - inicio);
}

// Pads or cuts to the exact width: "ABC" at 5 becomes "ABC" plus two blanks, "ABCDEF" at 4 becomes
// "ABCD". The width is checked first, so a null or non-numeric one raises even for empty text;
// empty text then stays empty and is not padded.
QString preenche(const QString& s, const QVariant& tamanho)
{
    bool ok = false;
    const qint64 largura = qRound64(tamanho.toDouble(&ok));
    if (tamanho.isNull() || !ok)
        throw ErroEtiqueta(QStringLiteral("Tamanho inválido no campo de registro fixo"));
    if (s.isEmpty() || largura <= 0)
        return {};
    return s.leftJustified(largura, QLatin1Char(' '), true);
}

int colunaDe(const platform::db::ResultSet& dados, const QString& nome)
{
    for (int i = 0; i < dados.columns.size(); ++i) {
        if (dados.columns[i].name.compare(nome, Qt::CaseInsensitive) == 0
            || dados.columns[i].textName.compare(nome, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw ErroEtiqueta(QStringLiteral("Coluna \"%1\" não existe no comando do layout").arg(nome));
}

} // namespace

std::optional<QString> MontaColunaLayout(
    const TCampoLayout& campo, const platform::db::ResultSet& dados, int linha)
{
    // Anything but V or U is constant text, where trimming takes precedence over the fixed width.
    const bool valor = campo.tipo == QLatin1String("V") || campo.unicode();
    if (!valor) {
        if (campo.eliminaEspacoVazio)
            return apara(campo.conteudo);
        return campo.fixo ? preenche(campo.conteudo, campo.tamanho) : campo.conteudo;
    }
    const int coluna = colunaDe(dados, campo.conteudo);
    // A row outside the result yields a null value instead of failing, so linha -1 runs the column
    // and width checks without data.
    const QVariant v = dados.rows.value(linha).value(coluna);
    QString texto;
    switch (dados.columns[coluna].kind) {
    case platform::db::FieldKind::Number:
        if (!v.isNull())
            texto = campo.formato.isEmpty() ? QString() : FormataNumeroOracle(v.toDouble(), campo.formato);
        // Blanks around a number go before padding: " 12.5" at width 6 becomes "12.5" and two
        // blanks, left-aligned.
        if (campo.fixo || campo.eliminaEspacoVazio)
            texto = apara(texto);
        break;
    case platform::db::FieldKind::DateTime:
        if (!v.isNull())
            texto = campo.formato.isEmpty() ? QString() : FormataDataOracle(v.toDateTime(), campo.formato);
        if (campo.eliminaEspacoVazio)
            texto = apara(texto);
        break;
    case platform::db::FieldKind::Text:
        texto = v.toString();
        if (campo.eliminaEspacoVazio)
            texto = apara(texto);
        break;
    default:
        // No value, unlike an empty text, makes linhasDaLinha skip the field without opening or
        // closing a record.
        return std::nullopt;
    }
    if (campo.fixo && !campo.eliminaEspacoVazio)
        texto = preenche(texto, campo.tamanho);
    return texto;
}

namespace
{

// One line per record of the layout, in record order, each trimmed; one empty line without fields.
QStringList linhasDaLinha(
    const std::vector<TCampoLayout>& campos, const platform::db::ResultSet& dados, int linha)
{
    QStringList linhas;
    QString atual;
    // Points into campos, which stays unchanged during the loop; null until the first field with a
    // value, so no line is closed before it.
    const QString* registro = nullptr;
    for (const TCampoLayout& c : campos) {
        const std::optional<QString> valor = MontaColunaLayout(c, dados, linha);
        if (!valor)
            continue;
        if (registro && *registro != c.ordemRegistro) {
            linhas << platform::Trim(atual);
            atual.clear();
        }
        registro = &c.ordemRegistro;
        atual += *valor;
    }
    linhas << platform::Trim(atual);
    return linhas;
}

} // namespace

QStringList MontaLinhasLayout(const std::vector<TCampoLayout>& campos, const platform::db::ResultSet& dados)
{
    QStringList linhas;
    for (int linha = 0; linha < dados.rows.size(); ++linha)
        linhas += linhasDaLinha(campos, dados, linha);
    return linhas;
}
