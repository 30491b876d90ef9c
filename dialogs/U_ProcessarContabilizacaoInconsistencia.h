#pragma once

#include "dialogs/C_Form5.h"
#include "platform/db/Query.h"

class QDateTime;
class QLabel;
class QPrinter;
class QTableView;
class TModeloConsulta;

// The accounting-posting inconsistencies of the session, listed and printable.
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);

    QToolButton* B_Imprime;
    QTableView* cxGrid1;
    QLabel* L_Total;
    platform::db::Query Q_Inconsistencia;
    QString sEmpresaContabil;
    QString sPeriodoContabil;

    // Closes and reopens the list; true when it has rows.
    bool reabreInconsistencias();
    QString Relatorio(); // the printed report as rich text; the footer is painted on every page
    static QString rodape(int pagina, const QDateTime& emissao);
    QString textoInconsistencias() const; // one line per row, for a station without windows
    void imprimeRelatorio(QPrinter* impressora);
    void B_ImprimeClick();

protected:
    void retranslateUi() override;

private:
    void mostraTotal();
    TModeloConsulta* modelo_;
};
