#pragma once

#include <QLineEdit>
#include <functional>

// A single-line number field: it keeps a value, shows it formatted while another control has the
// focus, and lets only what makes a number be typed.
class TNumEdit : public QLineEdit
{
    Q_OBJECT
public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };

    explicit TNumEdit(QWidget* parent = nullptr);

    TAlignment Alignment() const { return FAlignment; }
    void setAlignment(TAlignment alinhamento);
    int Decimals() const { return FDecimals; }
    void setDecimals(int decimais);
    bool ShowSeparator() const { return FShowSeparator; }
    void setShowSeparator(bool mostra);
    double MaxValue() const { return FMaxValue; }
    void setMaxValue(double valor) { FMaxValue = valor; }
    double MinValue() const { return FMinValue; }
    void setMinValue(double valor) { FMinValue = valor; }
    std::function<void(QObject*)> OnOutOfRange; // a beep when not set

    double Value() const;
    void setValue(double valor);

    static double valorDoTexto(const QString& texto);
    QString textoFixo(double valor) const;
    QString textoExibido() const; // what the field shows while unfocused

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool foraDosLimites() const;
    bool filtraTecla(QChar& tecla) const;
    void alternaSinal();
    void digitaSeparador(QChar separador);
    bool abreEspacoDecimal(QChar tecla);
    static void recusa();

    TAlignment FAlignment = taRightJustify;
    quint8 FDecimals = 2;
    double FMaxValue = 0;
    double FMinValue = 0;
    bool FShowSeparator = true;
};
