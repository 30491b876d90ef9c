#pragma once

#include <QStringList>

namespace platform::db
{
class Connection;
}

// What the host leaves in its database session before handing the connection to the module.

// The connection's parameters as name=value lines. The password is not among them: the module
// adopts the open connection and never needs it, and a password has no place in a table.
QStringList parametrosConexao(platform::db::Connection& conexao, int idioma, double empresaPadrao);

// The target with any password removed (postgresql://user:secret@host/db?password=...).
QString alvoSemSenha(const QString& alvo);

// Replaces the session's "*BDE*" rows by one row per line, numbered in order.
void gravarParametrosSessao(platform::db::Connection& conexao, const QStringList& linhas);

// Makes the company the current one of the database session.
void definirEmpresaSessao(platform::db::Connection& conexao, double empresa);
