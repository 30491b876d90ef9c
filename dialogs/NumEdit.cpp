/*
 * Keeps the number as the text of the line edit: Value() parses that text on every call and
 * setValue() writes it back with fixed decimals. While the field has no focus, painting draws a
 * grouped form and leaves the text alone. A typed key first passes filtraTecla(), then goes to the
 * sign, the separator or the decimal handling. The limits are checked when the focus leaves, not
 * while typing.
 */
#include "dialogs/NumEdit.h"

#include "platform/Format.h"
#include "platform/SoundService.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QTimer>

namespace
{
QChar separadorDecimal()
{
    return platform::Format::instance().decimalSeparator();
}

// The character that a Backspace key press carries as its text.
const QChar teclaApagar(8);

// Fixed notation with the process's separators, grouped in thousands when asked.
QString formata(double valor, int decimais, bool agrupa)
{
    QString texto = QString::number(valor, 'f', decimais);
    // The sign is taken off before grouping, otherwise -123456 would become "-.123.456" with a
    // point as thousand separator.
    const bool negativo = texto.startsWith(QLatin1Char('-'));
    if (negativo)
        texto.remove(0, 1);
    const qsizetype ponto = texto.indexOf(QLatin1Char('.'));
    QString inteiro = ponto < 0 ? texto : texto.left(ponto);
    const QString decimal = ponto < 0 ? QString() : separadorDecimal() + texto.mid(ponto + 1);
    // Works from the right so that earlier insertions do not move later positions: "1234567" gets
    // a separator at 4, then at 1.
    if (agrupa)
        for (qsizetype i = inteiro.size() - 3; i > 0; i -= 3)
            inteiro.insert(i, platform::Format::instance().thousandSeparator());
    return (negativo ? QStringLiteral("-") : QString()) + inteiro + decimal;
}
} // namespace

TNumEdit::TNumEdit(QWidget* parent)
    : QLineEdit(parent)
{
    QLineEdit::setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValue(0);
}

void TNumEdit::setAlignment(TAlignment alinhamento)
{
    FAlignment = alinhamento;
    const Qt::Alignment horizontal = alinhamento == taLeftJustify ? Qt::AlignLeft
        : alinhamento == taCenter                                 ? Qt::AlignHCenter
                                                                  : Qt::AlignRight;
    QLineEdit::setAlignment(horizontal | Qt::AlignVCenter);
}

void TNumEdit::setDecimals(int decimais)
{
    FDecimals = static_cast<quint8>(decimais);
    // Writes the text again with the new number of decimals. Going from 2 to 1 turns 1.26 into 1.3
    // for good, as the text is the only store of the value.
    setValue(Value());
}

void TNumEdit::setShowSeparator(bool mostra)
{
    FShowSeparator = mostra;
    update();
}

double TNumEdit::valorDoTexto(const QString& texto)
{
    // The leading zero lets an empty text, a lone "-" or ",5" still parse, the last as 0.5.
    // Characters other than digits and the first decimal separator are skipped, so with a decimal
    // comma "1.234,56" gives 1234.56.
    QString numero = QStringLiteral("0");
    bool temSeparador = false;
    for (const QChar c : texto) {
        if (c.isDigit()) {
            numero += c;
        } else if (c == separadorDecimal() && !temSeparador) {
            numero += QLatin1Char('.');
            temSeparador = true;
        }
    }
    const double valor = numero.toDouble();
    // The minus counts only as the first character, and a zero is returned without sign so that
    // "-0,00" does not give a negative zero.
    return valor != 0 && texto.startsWith(QLatin1Char('-')) ? -valor : valor;
}

double TNumEdit::Value() const
{
    return valorDoTexto(text());
}

QString TNumEdit::textoFixo(double valor) const
{
    return formata(valor, FDecimals, false);
}

QString TNumEdit::textoExibido() const
{
    return formata(Value(), FDecimals, FShowSeparator);
}

void TNumEdit::setValue(double valor)
{
    setText(textoFixo(valor));
    // With everything selected, the next digit typed replaces the value instead of being added to
    // it.
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Brings the text to the full number of decimals. The selection has to come after it, because
    // setText() clears any selection the base class made.
    setText(textoFixo(Value()));
    selectAll();
}

bool TNumEdit::foraDosLimites() const
{
    // Both limits at 0, their initial state, mean that there is no limit. Otherwise the limits
    // themselves are accepted: with 0 and 100, 100 passes and 100.01 does not.
    if (FMinValue == 0 && FMaxValue == 0)
        return false;
    const double valor = Value();
    return valor < FMinValue || valor > FMaxValue;
}

void TNumEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!foraDosLimites())
        return;
    // The handler replaces only the beep; the focus comes back to the field in both cases.
    if (OnOutOfRange)
        OnOutOfRange(this);
    else
        recusa();
    // Taken back once the focus change in progress has finished.
    QTimer::singleShot(0, this, [this] {
        setFocus(Qt::OtherFocusReason);
        selectAll();
    });
}

void TNumEdit::mousePressEvent(QMouseEvent* event)
{
    // The first click only takes the focus and selects everything. Passing it on to QLineEdit
    // would place the cursor and lose that selection.
    if (hasFocus()) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    selectAll();
}

void TNumEdit::paintEvent(QPaintEvent* event)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // The frame comes from the style, so the field still looks like a line edit while its text is
    // replaced by the formatted value.
    QPainter pintor(this);
    QStyleOptionFrame opcao;
    initStyleOption(&opcao);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opcao, &pintor, this);
    const QRect area
        = style()->subElementRect(QStyle::SE_LineEditContents, &opcao, this).adjusted(2, 0, -2, 0);
    pintor.setPen(isEnabled() ? palette().color(QPalette::Text) : QColor(Qt::gray));
    pintor.drawText(area, QLineEdit::alignment(), textoExibido());
}

void TNumEdit::recusa()
{
    platform::SoundService::instance().beep();
}

// Step 2 of the key filter: what may be typed at all.
bool TNumEdit::filtraTecla(QChar& tecla) const
{
    // Comma and point both stand for the decimal separator. The key is changed through the
    // reference, so keyPressEvent() goes on with the converted one.
    if (tecla == QLatin1Char(',') || tecla == QLatin1Char('.'))
        tecla = separadorDecimal();
    const bool permitida = tecla.isDigit() || tecla == teclaApagar || tecla == QLatin1Char('-')
        || tecla == QLatin1Char(',') || tecla == QLatin1Char('.');
    if (!permitida)
        return false;
    // Keeps characters from being put before the minus, as in "5-12". With a selection the key is
    // let through, since it replaces the selected text.
    if (Value() < 0 && tecla != QLatin1Char('-') && cursorPosition() == 0 && !hasSelectedText())
        return false;
    return !(tecla == separadorDecimal() && FDecimals == 0);
}

void TNumEdit::alternaSinal()
{
    // The sign changes wherever the cursor stands. setText() sends the cursor to the end, so its
    // place is kept and moved by the one character added or removed.
    const int posicao = cursorPosition();
    if (text().startsWith(QLatin1Char('-'))) {
        setText(text().mid(1));
        setCursorPosition(qMax(0, posicao - 1));
    } else {
        setText(QLatin1Char('-') + text());
        setCursorPosition(posicao + 1);
    }
}

void TNumEdit::digitaSeparador(QChar separador)
{
    // A second separator is not inserted: the cursor jumps behind the existing one. When the whole
    // text is selected the key replaces it instead, giving a new number.
    const qsizetype existente = text().indexOf(separador);
    if (existente >= 0 && selectedText() != text()) {
        setCursorPosition(static_cast<int>(existente + 1));
        return;
    }
    const int posicao = cursorPosition();
    // The digits behind the cursor become decimals, so those beyond FDecimals are cut first: with
    // 2 decimals and the cursor after the 1 of "12345", the text becomes "123" and then "1,23".
    if (!hasSelectedText() && text().size() - posicao > FDecimals) {
        setText(text().left(posicao + FDecimals));
        setCursorPosition(posicao);
    }
    insert(separador);
}

// Step 5: a full decimal part keeps its length; false when the key must be dropped.
bool TNumEdit::abreEspacoDecimal(QChar tecla)
{
    // There is nothing to make room for on a Backspace, with a selection, in the integer part, or
    // while decimals are still missing.
    const qsizetype separador = text().indexOf(separadorDecimal());
    if (tecla == teclaApagar || separador < 0 || hasSelectedText() || cursorPosition() <= separador
        || text().size() - separador - 1 < FDecimals)
        return true;
    if (cursorPosition() >= text().size())
        return false;
    // Drops the last decimal so that the new digit can push the others right: typing 9 just after
    // the comma of "12,34" leaves "12,3" and then gives "12,93". At the very end of the text there
    // is nothing to push, so the key was refused above.
    const int posicao = cursorPosition();
    setText(text().chopped(1));
    setCursorPosition(posicao);
    return true;
}

void TNumEdit::keyPressEvent(QKeyEvent* event)
{
    const QString digitado = event->text();
    const bool edicao = event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Paste)
        || event->matches(QKeySequence::Cut);
    const bool comando = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->key() == Qt::Key_Escape || event->key() == Qt::Key_Tab;
    if (digitado.isEmpty() || edicao || comando) {
        QLineEdit::keyPressEvent(event); // navigation, command and clipboard keys type nothing
        return;
    }
    QChar tecla = digitado.at(0);
    if (!filtraTecla(tecla)) {
        recusa();
        return;
    }
    // With everything selected, "-" does not toggle the sign but reaches insert() below and starts
    // a new negative number.
    const bool tudoSelecionado = !text().isEmpty() && selectedText() == text();
    if (tecla == QLatin1Char('-') && !tudoSelecionado) {
        alternaSinal();
    } else if (tecla == separadorDecimal()) {
        digitaSeparador(tecla);
    } else if (!abreEspacoDecimal(tecla)) {
        recusa();
    } else if (tecla == teclaApagar) {
        QLineEdit::keyPressEvent(event);
    } else {
        // The converted character is inserted, not the event's own text, and it replaces any
        // selection.
        insert(tecla);
    }
}
