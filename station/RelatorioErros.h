#pragma once

#include <QString>

class QDateTime;
class QPrinter;
class QWidget;
namespace platform::db
{
class Query;
}

// The printed table of line-controller error codes (Q_ListError), shown in the report preview.
class RelatorioErros
{
public:
    explicit RelatorioErros(platform::db::Query& lista);

    QString html() const; // the header and the table; the footer is painted on every page
    static QString rodape(int pagina, int paginas, const QDateTime& impressao);
    void imprimir(QPrinter* impressora) const;
    void visualizar(QWidget* dono) const; // modal preview, released afterwards

private:
    platform::db::Query& lista_;
};
