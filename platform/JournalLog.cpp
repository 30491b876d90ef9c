/*
 * Puts a syslog level in front of Qt's log lines when standard error goes to the journal. The
 * install call compares JOURNAL_STREAM with the device and inode of standard error and, only on a
 * match, replaces Qt's message handler for the whole process. From then on the handler formats the
 * messages itself and writes them to stderr.
 */
#include "platform/JournalLog.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

int nivelSyslog(QtMsgType tipo)
{
    switch (tipo) {
    case QtDebugMsg:
        return 7;
    case QtInfoMsg:
        return 6;
    case QtWarningMsg:
        return 4;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 2;
    }
    return 6;
}

void escreverComNivel(QtMsgType tipo, const QMessageLogContext& contexto, const QString& mensagem)
{
    QByteArray linha = '<' + QByteArray::number(nivelSyslog(tipo)) + '>';
    if (contexto.category && qstrcmp(contexto.category, "default") != 0)
        linha += QByteArray(contexto.category) + ": ";
    // The journal ends an entry at a newline and reads the level only at the start of a line, so a
    // multi-line message is joined into one.
    linha += mensagem.toUtf8().replace('\n', ' ') + '\n';
    std::fwrite(linha.constData(), 1, size_t(linha.size()), stderr);
    std::fflush(stderr);
    if (tipo == QtFatalMsg)
        std::abort();
}

} // namespace

// systemd names the stream it connected ("device:inode"); a child whose standard error was
// redirected elsewhere inherits the variable but not the stream.
static bool erroPadraoNoJournal()
{
    const QByteArray fluxo = qgetenv("JOURNAL_STREAM");
    const int doisPontos = fluxo.indexOf(':');
    struct stat st {
    };
    // indexOf gives -1 for an unset variable and 0 for a missing device number.
    if (doisPontos <= 0 || ::fstat(STDERR_FILENO, &st) != 0)
        return false;
    return fluxo.left(doisPontos).toULongLong() == quint64(st.st_dev)
        && fluxo.mid(doisPontos + 1).toULongLong() == quint64(st.st_ino);
}

void installJournalLevelsIfJournal()
{
    if (erroPadraoNoJournal())
        qInstallMessageHandler(escreverComNivel);
}

} // namespace platform
