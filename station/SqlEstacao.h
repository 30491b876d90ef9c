#pragma once

#include <QString>

// SQL of the station's design-time queries, one text for both backends.
namespace sqlestacao
{
QString Q_Empresa();
QString Q_ValidaTodasLinhas(const QString& fornecedor); // 'Aplipack' or 'Torfresma'
QString Q_Parametros();
QString Q_ParametrosProducao();
QString Q_Processo();
QString Q_ParametrosPLC();
QString MainTable();
// MainTable's rows whose id is above :id_desde.
QString MainTableNovos();
QString UltimoIdProducaoAutomatica();
QString Q_ListError();
QString Q_LinhaProducao();
QString Q_Balanca();
QString Q_ListaBalanca();
// id: the record's id, a parameter by default; nextval(...) takes it from the sequence in the insert.
QString Q_InsereProducao_Automatica(const QString& id = QStringLiteral(":id_producao_automatica"),
    const QString& loteEntrada = QStringLiteral(":id_lote_entrada"));
} // namespace sqlestacao
