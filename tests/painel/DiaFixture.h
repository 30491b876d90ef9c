#pragma once

#include "platform/db/Connection.h"
#include "schema/SchemaInstaller.h"
#include "tests/support/HostDatabase.h"

#include <QDateTime>
#include <memory>

// A small plant for the plant view's tests: two lines (one whose name is markup), a product with
// order-item limits, a standard-weight product, a product whose name is a script; and the
// records of one day written as the station writes them.
namespace painelteste
{

using platform::db::BoundValue;
using platform::db::Connection;
using platform::db::ParamType;
using platform::db::ParamValues;

inline const QString nomeHostil = QStringLiteral("<img src=x onerror=\"window.__invadido=1\">Corte & <b>Cia</b>");
inline const QString produtoHostil = QStringLiteral("</script><script>window.__invadido=2</script>");
inline const QString mensagemHostil = QStringLiteral("<svg onload=\"window.__invadido=3\"> falha 'x' \"y\"");

class Fabrica
{
public:
    explicit Fabrica(Connection& c)
        : c_(c)
    {
    }

    void cadastrar()
    {
        exec("insert into kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa) "
             "values (1, 1, 'LINHA 01', 1)");
        c_.execute(QStringLiteral("insert into kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, "
                                  "descricao, ativa) values (2, 1, :d, 1)"),
            { { QStringLiteral("D"), BoundValue { ParamType::String, nomeHostil } } });
        exec("insert into kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa) "
             "values (3, 1, 'LINHA 03 DESATIVADA', 0)");
        exec("insert into kavro_ven.produto (sequencial_produto, codigo_produto, descricao, peso_bruto) "
             "values (1, '101', 'PICANHA', 10)");
        exec("insert into kavro_ven.produto (sequencial_produto, codigo_produto, descricao, peso_bruto, "
             "permite_peso_padrao, tipo_peso_padrao, peso_liquido, variacao_peso_padrao_minimo, "
             "variacao_peso_padrao_maximo) values (2, '104', 'ALCATRA PESO PADRAO', 11, 1, 'V', 10, 0.2, 0.3)");
        c_.execute(QStringLiteral("insert into kavro_ven.produto (sequencial_produto, codigo_produto, descricao, "
                                  "peso_bruto) values (3, '999', :d, 5)"),
            { { QStringLiteral("D"), BoundValue { ParamType::String, produtoHostil } } });
        exec("insert into kavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, situacao) values (1, 1, 'A')");
        // Product 1 has its order item's limits, 8 to 12 kg; product 3 none (0.7 and 1.7 × 5 kg).
        exec("insert into kavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, "
             "limite_minimo_peso, limite_maximo_peso) values (11, 1, 1, 8, 12)");
        exec("insert into kavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto) "
             "values (13, 1, 3)");
    }

    struct Caixa {
        qint64 lote = 0;
        qint64 registro = 0;
    };

    // An accepted box: its lot entry (net weight; a standard-weight box at its nominal weight
    // with the measured net weight apart) and its record.
    Caixa aceita(qint64 linha, qint64 produto, const QDateTime& quando, double liquido, double medido = 0)
    {
        const qint64 lote = ++sequencia_;
        ParamValues p;
        p.insert(QStringLiteral("ID"), BoundValue { ParamType::Integer, lote });
        p.insert(QStringLiteral("PRODUTO"), BoundValue { ParamType::Integer, produto });
        p.insert(QStringLiteral("PESO"), BoundValue { ParamType::Float, liquido });
        p.insert(QStringLiteral("REAL"), BoundValue { ParamType::Float, medido > 0 ? QVariant(medido) : QVariant() });
        p.insert(QStringLiteral("ITEM"), BoundValue { ParamType::Integer, produto == 2 ? QVariant() : QVariant(10 + produto) });
        p.insert(QStringLiteral("PRE"), BoundValue { ParamType::Integer, 1000 + lote });
        p.insert(QStringLiteral("CAIXA"), BoundValue { ParamType::String, QStringLiteral("CX%1").arg(lote) });
        c_.execute(QStringLiteral("insert into kavro_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, "
                                  "sequencial_produto) values (:pre, 1, :produto)"),
            p);
        c_.execute(QStringLiteral("insert into kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
                                  "sequencial_produto, peso, peso_padrao_real, id_item_tabela_pcp, id_tabela_pcp) "
                                  "values (:id, :caixa, :produto, :peso, :real, :item, 1)"),
            p);
        return { lote, registro(linha, quando, QStringLiteral("Gerado Lote Entrada"), lote, 1000 + lote) };
    }

    qint64 registro(qint64 linha, const QDateTime& quando, const QString& mensagem, qint64 lote = 0,
        qint64 pre = 0, int origemAutomatica = 1)
    {
        ParamValues p;
        const qint64 id = ++sequencia_;
        p.insert(QStringLiteral("ID"), BoundValue { ParamType::Integer, id });
        p.insert(QStringLiteral("LINHA"), BoundValue { ParamType::Integer, linha });
        p.insert(QStringLiteral("LOTE"), BoundValue { ParamType::Integer, lote > 0 ? QVariant(lote) : QVariant() });
        p.insert(QStringLiteral("PRE"), BoundValue { ParamType::Integer, pre > 0 ? QVariant(pre) : QVariant() });
        p.insert(QStringLiteral("QUANDO"), BoundValue { ParamType::DateTime, quando });
        p.insert(QStringLiteral("MENSAGEM"), BoundValue { ParamType::String, mensagem });
        p.insert(QStringLiteral("ORIGEM"), BoundValue { ParamType::Integer, origemAutomatica });
        c_.execute(QStringLiteral(
                       "insert into kavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                       "id_pre_etiqueta, id_lote_entrada, data_producao, data_criacao, string_plc, mensagem_erro, "
                       "origem_automatica) values (:id, :linha, :pre, :lote, :quando, :quando, 'x', :mensagem, :origem)"),
            p);
        return id;
    }

    // A box whose label did not print, taken back as the station does: its record becomes its
    // error record and its lot entry is deleted, filed as not printed.
    void desfazer(const Caixa& caixa)
    {
        const ParamValues p { { QStringLiteral("ID"), BoundValue { ParamType::Integer, caixa.registro } },
            { QStringLiteral("LOTE"), BoundValue { ParamType::Integer, caixa.lote } } };
        c_.execute(QStringLiteral("update kavro_pcp.producao_automatica set mensagem_erro = "
                                  "'ERROR_9992 - Impressora sem papel', id_lote_entrada = null "
                                  "where id_producao_automatica = :id"),
            p);
        exec("select set_cancelando_impressao(1)");
        c_.execute(QStringLiteral("delete from kavro_pcp.lote_entrada where id_lote_entrada = :lote"), p);
        exec("select set_cancelando_impressao(0)");
    }

    // The fixture day: line 1 with 4 boxes of product 1, 3 standard-weight boxes and 5 rejects;
    // line 2 with one box and one reject; records just outside the day and a label run's record.
    void dia(const QDate& d)
    {
        const auto as = [&](int h, int m, int s) { return QDateTime(d, QTime(h, m, s)); };
        aceita(1, 1, as(0, 0, 0), 9.02);
        aceita(1, 1, as(8, 1, 10), 9.51);
        aceita(1, 1, as(8, 3, 0), 10.26);
        aceita(1, 1, as(8, 7, 30), 12.34); // above the limits, as a box accepted before they changed
        aceita(1, 2, as(8, 8, 0), 10, 10.12);
        aceita(1, 2, as(8, 9, 0), 10, 10.27);
        aceita(1, 2, as(8, 9, 30), 10, 9.93);
        registro(1, as(8, 2, 0), QStringLiteral("ERROR_0015: Utilização de peso padrão fora do limite"));
        registro(1, as(8, 2, 5), QStringLiteral("ERROR_0015: Utilização de peso padrão fora do limite"));
        registro(1, as(8, 4, 0), QStringLiteral("ERROR_0008: Peso abaixo do permitido"));
        registro(1, as(8, 11, 0), QStringLiteral("ERROR_0019: Layout de etiqueta...: \x01garbage"));
        registro(1, as(8, 12, 0), mensagemHostil);
        aceita(2, 3, as(23, 59, 59), 5.55);
        registro(2, as(10, 0, 0), QStringLiteral("ERROR_0023: Não leitura de pré-etiqueta na Aplipack"));
        // Not the day's station boxes.
        aceita(1, 1, d.addDays(-1).startOfDay().addSecs(86399), 9.9);
        aceita(1, 1, d.addDays(1).startOfDay(), 9.9);
        registro(1, as(9, 0, 0), QStringLiteral("Gerado Lote Entrada (Saída de Produção)"), 0, 0, 0);
    }

    void exec(const char* sql) { c_.execute(QString::fromUtf8(sql)); }

private:
    Connection& c_;
    qint64 sequencia_ = 5000;
};

// The installer's read-only role, taken by a login of the tests (roles are the server's, shared
// by every database on it).
inline QString uriLeitura(const QString& uriBanco)
{
    static const bool criado = [] {
        auto servidor = Connection::open(testsupport::pgServerUri());
        servidor->execute(QStringLiteral(
            "do $$ begin\n"
            "  if not exists (select 1 from pg_roles where rolname = 'painel_teste') then\n"
            "    create role painel_teste login in role kavro_leitura;\n"
            "  end if;\n"
            "exception when duplicate_object or unique_violation then null;\n"
            "end $$"));
        return true;
    }();
    (void)criado;
    const qsizetype inicio = uriBanco.indexOf(QLatin1String("://")) + 3;
    const qsizetype arroba = uriBanco.indexOf(u'@', inicio);
    const QString resto = arroba < 0 ? u'@' + uriBanco.mid(inicio) : uriBanco.mid(arroba);
    return uriBanco.left(inicio) + QStringLiteral("painel_teste") + resto;
}

// A writer's session on a new, empty host database and a read-only session of the plant view on it.
struct Bancos {
    std::unique_ptr<Connection> escrita;
    std::unique_ptr<Connection> leitura;
};

inline Bancos abrirBancos(testsupport::Backend backend)
{
    Bancos b;
    b.escrita = testsupport::openHostDatabase(backend, false, true);
    const QString alvo = b.escrita->target();
    b.leitura = Connection::open(
        backend == testsupport::Backend::Postgres ? uriLeitura(alvo) : alvo, Connection::Access::ReadOnly);
    return b;
}

} // namespace painelteste
