#pragma once

// The shared query routines every part of the module calls. All of them run on the alias
// "Data_Base" unless they take an alias; database errors pass to the caller unless said otherwise.

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>

// The company's legal name in upper case; "<Todas>" for a code of 0 or below (no query);
// "" when the company does not exist.
QString NomeEmpresa(double codigoEmpresa);

// The current company's logo; a null image when there is none or anything fails.
QImage LogotipoEmpresa();

// The database session's user, as the server reports it (upper case).
QString UsuarioBanco();

// The first column of the first row of "SELECT campo FROM tabela WHERE campoChave = :1", with
// "AND (condicao)" on a second line when a condition is given; null when there is no row. The
// table, columns and condition are the caller's own SQL text, never outside input.
QVariant BuscaCampo(const QString& tabela, const QString& campo, const QString& campoChave,
    const QString& condicao, const QVariant& valorChave);
QStringList BuscaCampoSql(
    const QString& tabela, const QString& campo, const QString& campoChave, const QString& condicao);

// A column of the one-row configuration table; null when the table has no row.
QVariant ValorConfiguracao(const QString& coluna);

// The database session's current company, as an integer variant.
QVariant EmpresaAtual();

// The next value of a sequence; any failure becomes "Sequence <name> não existe!".
double ProximoSequencial(const QString& sequencia);

// The database server's date and time: every "today" of the station comes from here.
QDateTime DataHoraServidor();

// Temporary key lists, private to the database session.
void LimpaClausulaIn(int chave);
// Numbers go to NUMERO, dates to DATA, texts to CARACTER; any other type (bool, null, ...) throws
// "Tipo de dado inválido!" before anything runs.
void InsereClausulaIn(int chave, const QVariant& valor);

// The workstation's name in upper case: the remote-desktop client's name from the environment
// variable "ClientName" when it is usable, otherwise the computer's name.
QString NomeEstacao();
// The rule itself: clientName as read from the environment (untrimmed), nomeComputador as fallback.
QString EscolheNomeEstacao(const QString& clientName, const QString& nomeComputador);
// The computer's name: the host name up to the first ".", at most 15 characters.
QString NomeComputador();
QString NomeComputadorDe(const QString& hostName);

// Stamps the last-use date of a label layout, on the database behind the given alias.
void RegistraUsoLayout(const QString& alias, double idLayout);

// Pairs of hexadecimal digits become bytes, the bytes are read as UTF-16 little-endian.
// Conversion stops at the first pair that is not hexadecimal.
QString HexParaTexto(const QString& hex);
