#pragma once

#include <QString>
#include <QVariant>

// The box in progress as the reading thread and its box work both see it. The thread owns the one
// instance and the box work refers to it, so a read step, the box work and the error path never
// disagree about which box they are recording.
struct TEstadoCaixa {
    // the box's reading text
    QString FRetorno;

    // reading fields
    QString FCodigoProduto;
    QString FNumeroCaixa;
    QString FTemperatura;
    QString FTipoLinha;
    QString FPecas;
    QString FPeso;
    QString FSequencialProduto;

    // box state
    QString vERRO; // the box's error; empty while the box is good
    qint32 vLinhaProducao = 0;
    qint32 vImprimiEtiquetaErro = 0;
    double vEmpresa = 0;
    double vPesoPadraoReal = 0;
    double vIdProcesso = 0;
    double vIdLoteEntrada = 0;
    QString numero_op;
    bool layout_padrao = true;

    // order and product results
    QVariant data_producao;
    QVariant data_Validade;
    QVariant data_abate;
    QVariant utiliza_rendimento; // company setting, read once while still null
    double idioma = 0;
    double idioma_padrao = 0;
};
