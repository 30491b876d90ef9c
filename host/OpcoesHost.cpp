#include "host/OpcoesHost.h"

#include <QCommandLineParser>
#include <cstring>
#include <stdexcept>

namespace
{
[[noreturn]] void invalido(const QString& mensagem)
{
    throw std::invalid_argument(mensagem.toStdString());
}

QDate lerData(const QString& texto)
{
    for (const char* formato : { "yyyy-MM-dd", "dd/MM/yyyy" }) {
        const QDate data = QDate::fromString(texto, QLatin1String(formato));
        if (data.isValid())
            return data;
    }
    invalido(QStringLiteral("--date: invalid date \"%1\" (dd/mm/yyyy or yyyy-mm-dd)").arg(texto));
}

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption db { QStringLiteral("db"), QStringLiteral("SQLite data folder or postgresql:// URI"),
        QStringLiteral("target") };
    QCommandLineOption config { QStringLiteral("config"), QStringLiteral("settings file (INI)"),
        QStringLiteral("file") };
    QCommandLineOption line { QStringLiteral("line"), QStringLiteral("production line id to select"),
        QStringLiteral("id") };
    QCommandLineOption date { QStringLiteral("date"), QStringLiteral("production date (dd/mm/yyyy)"),
        QStringLiteral("date") };
    QCommandLineOption start { QStringLiteral("start"), QStringLiteral("press \"Iniciar\" at once") };
    QCommandLineOption headless { QStringLiteral("headless"),
        QStringLiteral("no window: run as a service, log every record") };
    QCommandLineOption language { QStringLiteral("language"),
        QStringLiteral("1 Portuguese, 2 Spanish, 3 English"), QStringLiteral("n"), QStringLiteral("1") };
    Parser()
    {
        parser.setApplicationDescription(QStringLiteral("Automated production station host program"));
        parser.addHelpOption();
        parser.addOptions({ db, config, line, date, start, headless, language });
    }
};
} // namespace

TOpcoesHost TOpcoesHost::analisar(const QStringList& argumentos)
{
    Parser p;
    if (!p.parser.parse(argumentos))
        invalido(p.parser.errorText());
    if (!p.parser.positionalArguments().isEmpty())
        invalido(QStringLiteral("unexpected argument: ") + p.parser.positionalArguments().first());
    TOpcoesHost opcoes;
    opcoes.banco = p.parser.value(p.db);
    if (opcoes.banco.isEmpty())
        invalido(QStringLiteral("--db is required"));
    opcoes.configuracao = p.parser.value(p.config);
    bool ok = false;
    opcoes.idioma = p.parser.value(p.language).toInt(&ok);
    if (!ok || opcoes.idioma < 1 || opcoes.idioma > 3)
        invalido(QStringLiteral("--language: 1, 2 or 3"));
    if (p.parser.isSet(p.line)) {
        opcoes.linha = p.parser.value(p.line).toDouble(&ok);
        if (!ok)
            invalido(QStringLiteral("--line: a line id"));
    }
    if (p.parser.isSet(p.date))
        opcoes.data = lerData(p.parser.value(p.date));
    opcoes.iniciar = p.parser.isSet(p.start);
    opcoes.headless = p.parser.isSet(p.headless);
    return opcoes;
}

QString TOpcoesHost::uso()
{
    return Parser().parser.helpText();
}

TOpcoesEstacao TOpcoesHost::opcoesEstacao(TOpcoesEstacao base) const
{
    if (linha)
        base.linha = linha;
    if (data.isValid())
        base.data = data;
    base.iniciar = base.iniciar || iniciar;
    base.headless = headless; // decided before the application object exists: command line only
    return base;
}

bool pedeHeadless(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0 || std::strcmp(argv[i], "-headless") == 0)
            return true;
    return false;
}
