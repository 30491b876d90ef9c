#pragma once

#include "data/Traduzivel.h"

#include <QDialog>
#include <QPrinter>
#include <functional>

class QAction;
class QComboBox;
class QGraphicsView;
class QLabel;
class QMenu;
class QPrintPreviewWidget;
class QToolButton;
class TNumEdit;

// The report preview: a report painted page by page, with page navigation, zoom and printing.
class TF_Preview : public Traduzivel<QDialog>
{
    Q_OBJECT
public:
    using Relatorio = std::function<void(QPrinter*)>; // paints the whole report on the printer

    explicit TF_Preview(QWidget* parent = nullptr);

    QPrintPreviewWidget* ppViewer1;
    QLabel* L_Status;
    QToolButton* B_Sair;
    QToolButton* B_Imprime;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton4;
    QToolButton* SpeedButton5;
    QToolButton* SpeedButton6;
    TNumEdit* NumEdit1;
    QComboBox* AdrockComboBox1;
    QMenu* PopupMenu1;
    QAction* Imprime1;
    QAction* Irparapgina1;
    QAction* Zoom1;
    QAction* Sair1;
    bool Executed = false;

    QPrinter* impressora() { return &impressora_; } // the platform's current printer
    void Execute(Relatorio relatorio); // modal; returns when the window closes

    void B_ImprimeClick();
    void AdrockComboBox1Change();
    void irParaPagina(int pagina);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void retranslateUi() override;

private:
    QToolButton* botao(const QString& nome, const QString& simbolo = {});
    void mostraStatus();
    void NumEdit1Enter();
    bool NumEdit1KeyDown(int tecla, bool ctrl);
    void ppViewer1PageChange();
    QGraphicsView* vista() const;
    QRect paginaNaVista(int pagina) const; // the page's rectangle in the view's viewport
    void rola(int passos);
    void mostraBorda(int pagina, bool fundo);

    QLabel* lblPaginacao_;
    QLabel* lblZoom_;
    QPrinter impressora_;
    Relatorio relatorio_;
};
