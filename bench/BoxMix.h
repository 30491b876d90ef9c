/*
 * Runs nine SQL statements per box against the plant's tables and adds up the time of each. The
 * constructor gives the kept queries their SQL; boxStatements() then draws two sequence numbers,
 * goes from pre-label to product to order item, counts earlier uses, and inserts the lot entry and
 * its record. Values found by one step are bound into later ones, so the steps cannot be reordered
 * freely. Times gather in spent_ under the step's number until resetSpent(). box() wraps the
 * statements in one transaction, whose commit is outside those times.
 */
#pragma once

#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QDate>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>

// The statements one box costs, as the reading thread issues them: queries kept between boxes,
// parameters set by name, reopened.
class BoxMix
{
public:
    static constexpr qint64 firstPreLabel = 1000100001; // demo line 1, pre-label 1
    // Span over which boxStatements() wraps the pre-labels it reads: n = 2003 reads firstPreLabel
    // + 3, which is 1000100004.
    static constexpr int preLabels = 2000;
    // Size of spent_, which steps 0 to 8 index; a further statement needs this count, its step
    // number and statementNames() changed together.
    static constexpr int statementsPerBox = 9;
    static inline const QDate day { 2026, 12, 15 };

    // The boxes' records name pre-labels from `recordPreLabels` on: apart from another user's of the
    // same database, since a pre-label has one accepted record.
    explicit BoxMix(qint64 recordPreLabels = firstPreLabel)
        : recordPreLabels_(recordPreLabels)
    {
        // Only the texts are set here; parameters are bound per box. next() looks up the alias id
        // in both sequence queries.
        seqEntry_.setSql(QStringLiteral("select nextval('kavro_pcp.sq_lote_entrada') as id"));
        seqRecord_.setSql(QStringLiteral("select nextval('kavro_pcp.sq_producao_automatica') as id"));
        preLabel_.setSql(QStringLiteral("select id_linha_producao, sequencial_produto, amostra "
                                        "from kavro_pcp.pre_etiqueta where id_pre_etiqueta = :id"));
        product_.setSql(QStringLiteral("select codigo_produto, descricao from kavro_ven.produto "
                                       "where sequencial_produto = :produto"));
        item_.setSql(QStringLiteral("select situacao, quantidade_produzir from kavro_pcp.item_tabela_pcp "
                                    "where id_item_tabela_pcp = :item"));
        boxTaken_.setSql(
            QStringLiteral("select count(*) as n from kavro_pcp.lote_entrada where numero_caixa = :caixa"));
        produced_.setSql(QStringLiteral("select count(*) as n from kavro_pcp.producao_automatica "
                                        "where id_pre_etiqueta = :pre and id_lote_entrada is not null"));
        insertEntry_.setSql(QStringLiteral(
            "insert into kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
            "sequencial_produto, peso, id_tabela_pcp, id_item_tabela_pcp, id_linha_producao, "
            "id_pre_etiqueta, "
            "producao, data_etiqueta, usuario_criacao) values (:id, :caixa, :dia, :produto, :peso, 101, "
            ":item, 1, "
            ":pre, 1, sysdate(), db_user())"));
        insertRecord_.setSql(QStringLiteral(
            "insert into kavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
            "id_pre_etiqueta, id_lote_entrada, id_tabela_pcp, data_producao, data_criacao, usuario_criacao, "
            "string_plc, mensagem_erro) values (:id, 1, :pre, :lote, 101, :dia, sysdate(), db_user(), :plc, "
            "'Gerado Lote Entrada')"));
    }

    // One unit per box, as the station commits a box.
    void box(int n)
    {
        platform::db::Transaction unit;
        boxStatements(n);
        unit.commit();
    }

    // Leaves the transaction to the caller. n fixes the record's pre-label, so on one database
    // each call needs an n not yet used with the same recordPreLabels.
    void boxStatements(int n)
    {
        const double entry = next(seqEntry_, 0);
        const double record = next(seqRecord_, 1);
        // The box reads one of the plant's pre-labels and is accepted under a number of its own: an
        // accepted record's pre-label is unique.
        const double lida = double(firstPreLabel + n % preLabels);
        // Not wrapped, unlike the pre-label read: with the default start, n = 2003 records
        // 1000102004. A double holds whole numbers up to 2^53 exactly, so these ids survive
        // setAsFloat().
        const double pre = double(recordPreLabels_ + n);
        preLabel_.paramByName(QStringLiteral("id")).setAsFloat(lida);
        timed(2, [this] { preLabel_.open(); });
        const double produto = preLabel_.fieldByName(QStringLiteral("sequencial_produto")).asFloat();
        product_.paramByName(QStringLiteral("produto")).setAsFloat(produto);
        timed(3, [this] { product_.open(); });
        // Item ids are the order's number times ten plus the product: product 3 of order 101, the
        // order fixed in the insert, is item 1013.
        item_.paramByName(QStringLiteral("item")).setAsFloat(1010 + produto);
        timed(4, [this] { item_.open(); });
        // The cast prints plain digits, where a double could come out in exponent form.
        const QString caixa = QStringLiteral("B%1").arg(qint64(entry));
        boxTaken_.paramByName(QStringLiteral("caixa")).setAsString(caixa);
        // Neither this count nor the next is read: both run for their time, and the inserts go
        // ahead whatever they find.
        timed(5, [this] { boxTaken_.open(); });
        produced_.paramByName(QStringLiteral("pre")).setAsFloat(pre);
        timed(6, [this] { produced_.open(); });

        insertEntry_.paramByName(QStringLiteral("id")).setAsFloat(entry);
        insertEntry_.paramByName(QStringLiteral("caixa")).setAsString(caixa);
        insertEntry_.paramByName(QStringLiteral("dia")).setAsDate(day);
        insertEntry_.paramByName(QStringLiteral("produto")).setAsFloat(produto);
        insertEntry_.paramByName(QStringLiteral("peso")).setAsFloat(12.345);
        insertEntry_.paramByName(QStringLiteral("item")).setAsFloat(1010 + produto);
        insertEntry_.paramByName(QStringLiteral("pre")).setAsFloat(pre);
        timed(7, [this] { insertEntry_.execSql(); });
        insertRecord_.paramByName(QStringLiteral("id")).setAsFloat(record);
        insertRecord_.paramByName(QStringLiteral("pre")).setAsFloat(pre);
        insertRecord_.paramByName(QStringLiteral("lote")).setAsFloat(entry);
        insertRecord_.paramByName(QStringLiteral("dia")).setAsDate(day);
        insertRecord_.paramByName(QStringLiteral("plc"))
            .setAsString(QStringLiteral("000000101%1 A 01 12345g").arg(qint64(pre)));
        timed(8, [this] { insertRecord_.execSql(); });
    }

    // Seconds spent in each statement of the mix, in the order box() runs them.
    QList<double> spent() const { return spent_; }
    void resetSpent() { spent_.fill(0); }
    static QStringList statementNames()
    {
        return { "nextval lote_entrada", "nextval producao_automatica", "pre_etiqueta by id", "produto by id",
            "item_tabela_pcp by id", "lote_entrada by numero_caixa", "producao_automatica by pre-label",
            "insert lote_entrada", "insert producao_automatica" };
    }

private:
    // The clock runs around f alone, so binding parameters and reading fields are not counted. If
    // f throws, the step's total stays as it was.
    template <typename F> void timed(int step, F&& f)
    {
        QElapsedTimer t;
        t.start();
        f();
        spent_[step] += t.nsecsElapsed() / 1e9;
    }

    double next(platform::db::Query& q, int step)
    {
        timed(step, [&q] { q.open(); });
        return q.fieldByName(QStringLiteral("id")).asFloat();
    }

    qint64 recordPreLabels_;
    QList<double> spent_ = QList<double>(statementsPerBox, 0.0);

    platform::db::Query seqEntry_, seqRecord_, preLabel_, product_, item_, boxTaken_, produced_, insertEntry_,
        insertRecord_;
};
