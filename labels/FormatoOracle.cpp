#include "labels/FormatoOracle.h"

#include "labels/ErroEtiqueta.h"

#include <cmath>

namespace
{

enum class Sinal { Padrao, SInicio, SFim, MI, PR };

struct MascaraNumero {
    bool fm = false;
    Sinal sinal = Sinal::Padrao;
    QString inteira; // 9 0 G , of the integer part
    QString decimal; // 9 0 of the fraction
    QChar separador; // the decimal element as printed, null without one
    int primeiroZero = -1; // first '0' of the integer part: zeros are printed from there on
};

[[noreturn]] void mascaraInvalida(const QString& formato)
{
    throw ErroEtiqueta(QStringLiteral("Formato inválido: %1").arg(formato));
}

MascaraNumero leMascara(const QString& formato)
{
    MascaraNumero m;
    QString f = formato.toUpper();
    if (f.startsWith(QLatin1String("FM"))) {
        m.fm = true;
        f.remove(0, 2);
    }
    if (f.startsWith(QLatin1Char('S'))) {
        m.sinal = Sinal::SInicio;
        f.remove(0, 1);
    } else if (f.endsWith(QLatin1Char('S'))) {
        m.sinal = Sinal::SFim;
        f.chop(1);
    } else if (f.endsWith(QLatin1String("MI"))) {
        m.sinal = Sinal::MI;
        f.chop(2);
    } else if (f.endsWith(QLatin1String("PR"))) {
        m.sinal = Sinal::PR;
        f.chop(2);
    }
    for (QChar c : f) {
        if (c == QLatin1Char('D') || c == QLatin1Char('.')) {
            if (!m.separador.isNull())
                mascaraInvalida(formato);
            m.separador = c == QLatin1Char('D') ? QLatin1Char(',') : QLatin1Char('.');
        } else if (c == QLatin1Char('9') || c == QLatin1Char('0')) {
            if (m.separador.isNull()) {
                if (c == QLatin1Char('0') && m.primeiroZero < 0)
                    m.primeiroZero = int(m.inteira.size());
                m.inteira += c;
            } else {
                m.decimal += c;
            }
        } else if ((c == QLatin1Char('G') || c == QLatin1Char(',')) && m.separador.isNull()) {
            m.inteira += c;
        } else {
            mascaraInvalida(formato);
        }
    }
    return m;
}

QString parteInteira(const MascaraNumero& m, const QString& digitos)
{
    QString saida;
    qsizetype proximo = digitos.size() - 1;
    for (qsizetype i = m.inteira.size() - 1; i >= 0; --i) {
        const QChar c = m.inteira.at(i);
        const bool zeroFixo = m.primeiroZero >= 0 && i >= m.primeiroZero;
        const bool restaDigito = proximo >= 0 || zeroFixo;
        if (c == QLatin1Char('G') || c == QLatin1Char(',')) {
            const QChar sep = c == QLatin1Char('G') ? QLatin1Char('.') : QLatin1Char(',');
            saida.prepend(restaDigito ? sep : QLatin1Char(' '));
        } else if (proximo >= 0) {
            saida.prepend(digitos.at(proximo--));
        } else {
            saida.prepend(zeroFixo ? QLatin1Char('0') : QLatin1Char(' '));
        }
    }
    return saida;
}

} // namespace

QString FormataNumeroOracle(double valor, const QString& formato)
{
    const MascaraNumero m = leMascara(formato);
    const int casas = int(m.decimal.size());
    const double arredondado = std::round(std::fabs(valor) * std::pow(10.0, casas));
    const QString todos = QString::number(arredondado, 'f', 0).rightJustified(casas + 1, QLatin1Char('0'));
    QString inteiros = todos.left(todos.size() - casas);
    QString fracao = todos.right(casas);
    const bool negativo = valor < 0 && arredondado != 0;

    const qsizetype lugares = m.inteira.count(QLatin1Char('9')) + m.inteira.count(QLatin1Char('0'));
    if (inteiros == QLatin1String("0") && (casas > 0 || lugares == 0))
        inteiros.clear(); // a value below one shows no integer digit when the mask has a fraction
    if (inteiros.size() > lugares) {
        const int largura = int(m.inteira.size() + (m.separador.isNull() ? 0 : 1) + casas + 1);
        return QString(largura, QLatin1Char('#'));
    }
    if (inteiros.isEmpty() && casas == 0)
        inteiros = QStringLiteral("0");

    QString texto = parteInteira(m, inteiros);
    if (!m.separador.isNull()) {
        if (m.fm) {
            while (!fracao.isEmpty() && fracao.endsWith(QLatin1Char('0'))
                && m.decimal.at(fracao.size() - 1) == QLatin1Char('9'))
                fracao.chop(1);
        }
        texto += m.separador + fracao;
    }

    // The sign goes right before the first printed character.
    qsizetype primeiro = 0;
    while (primeiro < texto.size() && texto.at(primeiro) == QLatin1Char(' '))
        ++primeiro;
    switch (m.sinal) {
    case Sinal::Padrao:
        texto.insert(primeiro, negativo ? QLatin1Char('-') : QLatin1Char(' '));
        break;
    case Sinal::SInicio:
        texto.insert(primeiro, negativo ? QLatin1Char('-') : QLatin1Char('+'));
        break;
    case Sinal::SFim:
        texto += negativo ? QLatin1Char('-') : QLatin1Char('+');
        break;
    case Sinal::MI:
        texto += negativo ? QLatin1Char('-') : QLatin1Char(' ');
        break;
    case Sinal::PR:
        texto.insert(primeiro, negativo ? QLatin1Char('<') : QLatin1Char(' '));
        texto += negativo ? QLatin1Char('>') : QLatin1Char(' ');
        break;
    }
    if (m.fm)
        texto = texto.trimmed();
    return texto;
}

QString FormataDataOracle(const QDateTime& valor, const QString& formato)
{
    static const struct {
        const char* elemento;
        const char* qt;
    } elementos[] = { { "YYYY", "yyyy" }, { "HH24", "HH" }, { "HH12", "hh AP" }, { "YY", "yy" },
        { "MM", "MM" }, { "MI", "mm" }, { "DD", "dd" }, { "HH", "hh AP" }, { "SS", "ss" } };
    QString saida;
    const QString f = formato.toUpper();
    for (qsizetype i = 0; i < f.size();) {
        bool achou = false;
        for (const auto& e : elementos) {
            const QLatin1String el(e.elemento);
            if (QStringView(f).mid(i).startsWith(el)) {
                QString parte = valor.toString(QLatin1String(e.qt));
                if (el == QLatin1String("HH12") || el == QLatin1String("HH"))
                    parte = parte.left(2);
                saida += parte;
                i += el.size();
                achou = true;
                break;
            }
        }
        if (achou)
            continue;
        const QChar c = formato.at(i);
        if (c == QLatin1Char('"')) {
            const qsizetype fim = formato.indexOf(QLatin1Char('"'), i + 1);
            if (fim < 0)
                throw ErroEtiqueta(QStringLiteral("Formato inválido: %1").arg(formato));
            saida += formato.mid(i + 1, fim - i - 1);
            i = fim + 1;
        } else if (c.isLetterOrNumber()) {
            throw ErroEtiqueta(QStringLiteral("Formato inválido: %1").arg(formato));
        } else {
            saida += c;
            ++i;
        }
    }
    return saida;
}
