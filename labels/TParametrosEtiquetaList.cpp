/*
 * Prints labels from a layout stored in the database. ImprimirEtiqueta takes the layout row, read
 * by AbreLayout or handed in by the caller, and lets leLayout pick its statement and the template
 * for the printer resolution. VinculaParametros then binds the list's entries to the statement,
 * and each row found fills the template and goes to the printer. Problems with the layout, a
 * parameter or an empty result raise ErroEtiqueta before the first label is sent.
 */
#include "labels/TParametrosEtiquetaList.h"

#include "data/U_KAVRO.h"
#include "labels/ErroEtiqueta.h"
#include "labels/U_EtiquetaZPL.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/db/Query.h"

#include <optional>

using platform::db::Field;
using platform::db::Param;
using platform::db::Query;

namespace
{

const QString kDataBase = QStringLiteral("Data_Base");

// Wraps the value in a nameless Field, so the text follows the same conversion as a database
// column.
QString textoDe(const QVariant& valor)
{
    return Field({}, valor).asString();
}

// Text goes through the platform's number format, other types through Qt's own conversion. No
// result means that the value is not a number, which vincula reports as false.
std::optional<double> comoNumero(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return platform::Format::instance().tryStrToFloat(v.toString());
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// A plain date becomes the start of its day. Text is read as a date only, and other types, numbers
// included, give no result.
std::optional<QDateTime> comoDataHora(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    case QMetaType::QString:
        if (auto d = platform::Format::instance().tryStrToDate(v.toString()))
            return d->startOfDay();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Binds the value with the entry's type; false when the value cannot take that type.
bool vincula(Param& p, const QVariant& valor, quint8 tipo)
{
    // Null is bound before the type is looked at, so an empty parameter is accepted for every type
    // code.
    if (valor.isNull()) {
        p.setValue(QVariant());
        return true;
    }
    switch (tipo) {
    case ftString:
        p.setAsString(textoDe(valor));
        return true;
    case ftInteger:
        if (auto n = comoNumero(valor)) {
            // Fractions are rounded, not cut off: 2.6 is bound as 3.
            p.setAsInteger(qRound64(*n));
            return true;
        }
        return false;
    case ftFloat:
        if (auto n = comoNumero(valor)) {
            p.setAsFloat(*n);
            return true;
        }
        return false;
    case ftDate:
        if (auto d = comoDataHora(valor)) {
            p.setAsDate(d->date());
            return true;
        }
        return false;
    case ftDateTime:
        if (auto d = comoDataHora(valor)) {
            p.setAsDateTime(*d);
            return true;
        }
        return false;
    // A type code outside TTipoCampo is not an error; the value is bound as it is.
    default:
        p.setValue(valor);
        return true;
    }
}

struct LayoutNovo {
    QString sql;
    QString modelo;
};

// The layout's row as TParametrosEtiquetaList::AbreLayout reads it: its statement and the template
// of the request's resolution, or of the station's printer resolution ("1" when the station has no
// parameter row).
LayoutNovo leLayout(const Query& q, double idLayout, const QString& resolucaoPedida)
{
    const QString id = platform::Format::instance().floatToStr(idLayout);
    // A missing row and a layout not marked NOVO_LAYOUT = 1 give the same error, because neither
    // can be printed here.
    if (q.isEmpty() || q.fieldByName(QStringLiteral("NOVO_LAYOUT")).asInteger() != 1)
        throw ErroEtiqueta(
            QStringLiteral("Layout Etiqueta (%1) não localizado. Por favor verifique.").arg(id));
    // The request's resolution wins. TEM_RESOLUCAO tells a station without a parameter row, which
    // falls back to "1", from one whose row has a blank resolution, which ends in the error at the
    // bottom.
    QString resolucao = resolucaoPedida;
    if (resolucao.isEmpty())
        resolucao = q.fieldByName(QStringLiteral("TEM_RESOLUCAO")).asInteger() == 1
            ? q.fieldByName(QStringLiteral("RESOLUCAO_IMPRESSORA_ZEBRA")).asString()
            : QStringLiteral("1");
    LayoutNovo layout;
    layout.sql = q.fieldByName(QStringLiteral("SQL")).asString();
    if (platform::Trim(layout.sql).isEmpty())
        throw ErroEtiqueta(
            QStringLiteral("O campo Comando SQL do Layout Etiqueta (%1) está vazio. Por favor verifique.")
                .arg(id));

    // Pairs each resolution code with its template column; dpi serves only the error text. Code
    // "2", for example, reads LAYOUT_ETIQUETA_300DPI. A new column must also be added to the
    // SELECT in AbreLayout.
    static const struct {
        const char* codigo;
        const char* coluna;
        const char* dpi;
    } modelos[] = { { "1", "LAYOUT_ETIQUETA", "203" }, { "2", "LAYOUT_ETIQUETA_300DPI", "300" },
        { "3", "LAYOUT_ETIQUETA_600DPI", "600" } };
    for (const auto& m : modelos) {
        if (resolucao != QLatin1String(m.codigo))
            continue;
        layout.modelo = q.fieldByName(QLatin1String(m.coluna)).asString();
        if (platform::Trim(layout.modelo).isEmpty())
            throw ErroEtiqueta(QStringLiteral("O campo Código ZPL %1 dpi do Layout Etiqueta (%2) está vazio. "
                                              "Por favor verifique.")
                                   .arg(QLatin1String(m.dpi), id));
        return layout;
    }
    // Without a template every row would be "printed" as nothing and the box left unlabelled.
    throw ErroEtiqueta(
        QStringLiteral("Resolução da impressora (%1) não prevista para o Layout Etiqueta (%2). "
                       "Por favor verifique.")
            .arg(resolucao, id));
}

} // namespace

void TParametrosEtiquetaList::AbreLayout(Query& q, double idLayout)
{
    // The left join on 1 = 1 returns the layout even when the station has no parameter row, and
    // LIMIT 1 keeps several such rows from multiplying it.
    q.setSql(QStringLiteral(
        "SELECT L.ID_LAYOUT_EXP, L.DESCRICAO, L.PREFIXO, L.EXTENSAO, L.TIPO, L.ID_IDIOMA, L.SQL, L.ATIVO,\n"
        "       COALESCE(L.NOVO_LAYOUT, 0) AS NOVO_LAYOUT, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300DPI,\n"
        "       L.LAYOUT_ETIQUETA_600DPI, B.TEM_RESOLUCAO, B.RESOLUCAO_IMPRESSORA_ZEBRA\n"
        "FROM KAVRO_VEN.LAYOUT_EXP L\n"
        "LEFT JOIN (SELECT 1 AS TEM_RESOLUCAO, P.RESOLUCAO_IMPRESSORA_ZEBRA FROM KAVRO_PCP.PARAMETRO_BALANCA P\n"
        "            WHERE P.CODIGO_EMPRESA = CAST(get_empresa() AS integer) AND P.ESTACAO = :ESTACAO\n"
        "            LIMIT 1) B ON 1 = 1\n"
        "WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT_EXP"));
    q.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(idLayout);
    q.paramByName(QStringLiteral("ESTACAO")).setAsString(NomeEstacao());
    q.open();
}

int TParametrosEtiquetaList::Add(TParametrosEtiqueta* parametro)
{
    itens_.emplace_back(parametro);
    return Count() - 1;
}

int TParametrosEtiquetaList::Add(const QString& nome, const QVariant& valor, quint8 tipoDados)
{
    return Add(new TParametrosEtiqueta { nome, valor, tipoDados });
}

TParametrosEtiqueta* TParametrosEtiquetaList::Get(int indice) const
{
    // at() throws for an index out of range; a negative one turns into a huge size_t and is caught
    // the same way.
    return itens_.at(size_t(indice)).get();
}

TParametrosEtiqueta* TParametrosEtiquetaList::GetParam(const QString& nome) const
{
    const QString procurado = nome.toUpper();
    // With duplicate names the earliest entry wins, so adding a name again does not override its
    // value. The pointer returned still belongs to the list.
    for (const auto& item : itens_) {
        if (item->nome.toUpper() == procurado)
            return item.get();
    }
    return nullptr;
}

void TParametrosEtiquetaList::VinculaParametros(Query& comando, double idLayout, bool exigeTodos) const
{
    const QStringList nomes = comando.paramNames();
    if (exigeTodos) {
        // All names are checked before the first is bound, so a missing parameter leaves the
        // statement untouched. Without exigeTodos, names the list lacks are skipped in the loop
        // below and stay unbound.
        for (const QString& nome : nomes) {
            if (!GetParam(nome))
                throw ErroEtiqueta(
                    QStringLiteral("Parâmetro (%1) informado no SQL do Layout de Etiqueta (%2) não "
                                   "previsto na Rotina de Impressão")
                        .arg(nome, platform::Format::instance().floatToStr(idLayout)));
        }
    }
    for (const QString& nome : nomes) {
        const TParametrosEtiqueta* p = GetParam(nome);
        if (p && !vincula(comando.paramByName(nome), p->valor, p->tipoDados))
            throw ErroEtiqueta(
                QStringLiteral("Atenção Problemas no parâmetro %1 com valor %2 e tipo de dados %3")
                    .arg(nome, textoDe(p->valor))
                    .arg(int(p->tipoDados)));
    }
}

bool TParametrosEtiquetaList::ImprimirEtiqueta(const QString& porta, const QString& sqlFixo,
    const QString& resolucao, double idLayout, const Query* layoutLido,
    const platform::PrintRun& impressao) const
{
    Query proprio(kDataBase);
    if (!layoutLido)
        AbreLayout(proprio, idLayout);
    // The layout is checked even when sqlFixo replaces its statement, so a layout with a blank SQL
    // field is refused in that case too.
    const LayoutNovo layout = leLayout(layoutLido ? *layoutLido : proprio, idLayout, resolucao);

    Query dados(kDataBase);
    dados.setSql(sqlFixo.isEmpty() ? layout.sql : sqlFixo);
    VinculaParametros(dados, idLayout, true);
    dados.open();
    const auto& resultado = dados.result();
    // A statement that finds nothing would leave the box without its label while reporting it printed.
    if (resultado.rows.empty())
        throw ErroEtiqueta(
            QStringLiteral("O Comando SQL do Layout Etiqueta (%1) não retornou dados. Por favor verifique.")
                .arg(platform::Format::instance().floatToStr(idLayout)));
    // Use is registered after each label is handed over. If the third of five rows fails, two
    // labels have already been sent and counted, and the exception ends the run.
    for (const auto& linha : resultado.rows) {
        EnviaDadosImpressora(
            PreencheModeloEtiqueta(layout.modelo, resultado.columns, linha), porta, impressao);
        RegistraUsoLayout(kDataBase, idLayout);
    }
    return true;
}
