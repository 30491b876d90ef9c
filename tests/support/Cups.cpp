/*
 * Runs a throwaway CUPS scheduler as a child process. Construction writes two configuration files,
 * points this process's CUPS clients at the private socket, spawns cupsd and waits until its log
 * says it is listening. A reader thread drains that log through a pipe and shares log_, listening_
 * and ended_ with the waiting constructor under mutex_. The queue and administration methods then
 * run command-line tools, which find the scheduler through the inherited CUPS_SERVER. Destruction
 * stops the child first, because its end is what lets the reader finish.
 */
#include "tests/support/Cups.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <cups/cups.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport
{

namespace
{

constexpr int kStartTimeoutMs = 20000;

bool writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

} // namespace

PrivateCups::PrivateCups()
{
    // Called from the body, not an initializer: the reader thread started inside uses the mutex,
    // the condition variable and the flags, which must all be constructed by then.
    ready_ = start();
}

PrivateCups::~PrivateCups()
{
    // pid_ stays -1 when nothing was spawned, and kill with -1 would signal every process this
    // user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // Joined after the child is gone: the reader returns only once the pipe's write end is closed
    // everywhere.
    if (logReader_.joinable())
        logReader_.join();
}

QString PrivateCups::socketPath() const
{
    return dir_.filePath(QStringLiteral("cups.sock"));
}

bool PrivateCups::writeConfig()
{
    const QString root = dir_.path();
    for (const char* sub : { "spool", "tmp", "cache", "state" })
        QDir(root).mkpath(QString::fromLatin1(sub));
    // The scheduler drops to lp for its helpers; they must reach the folder.
    QFile::setPermissions(root,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // Requests need no authentication, administrative ones included, so lpadmin works without a
    // password prompt.
    const QString cupsd
        = QStringLiteral("Listen %1\n"
                         "LogLevel info\n"
                         "Browsing No\n"
                         "WebInterface No\n"
                         "DefaultAuthType None\n"
                         "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                         "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n")
              .arg(socketPath());
    // ErrorLog must stay on stderr: start() learns from that stream that the scheduler is
    // listening.
    const QString files = QStringLiteral("ServerRoot %1\n"
                                         "RequestRoot %1/spool\n"
                                         "TempDir %1/tmp\n"
                                         "CacheDir %1/cache\n"
                                         "StateDir %1/state\n"
                                         "Printcap %1/printcap\n"
                                         "ErrorLog stderr\n"
                                         "AccessLog /dev/null\n"
                                         "PageLog /dev/null\n"
                                         "DataDir /usr/share/cups\n"
                                         "ServerBin /usr/lib/cups\n"
                                         "User lp\nGroup lp\n"
                                         "SystemGroup root lpadmin\n"
                                         "FileDevice Yes\n")
                              .arg(root);
    return writeFile(dir_.filePath(QStringLiteral("cupsd.conf")), cupsd)
        && writeFile(dir_.filePath(QStringLiteral("cups-files.conf")), files);
}

bool PrivateCups::start()
{
    if (!dir_.isValid() || !writeConfig()) {
        error_ = QStringLiteral("cannot write the scheduler's configuration");
        return false;
    }
    // Set before the spawn and before any tool runs, because child processes take their copy of
    // the environment when they start.
    qputenv("CUPS_SERVER", socketPath().toUtf8());
    cupsSetServer(socketPath().toUtf8().constData()); // this thread may have asked another scheduler before

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("pipe failed");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates lose close-on-exec, so the child holds the pipe only as its stdout and
    // stderr. The parent closes its own write end after the spawn; otherwise the reader would
    // never see end of file.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const QByteArray conf = dir_.filePath(QStringLiteral("cupsd.conf")).toUtf8();
    const QByteArray filesConf = dir_.filePath(QStringLiteral("cups-files.conf")).toUtf8();
    // With -f the scheduler stays in the foreground. If it detached itself, pid_ would name a
    // process that had already exited, and the destructor could not stop the real one.
    const char* argv[] = { "cupsd", "-f", "-c", conf.constData(), "-s", filesConf.constData(), nullptr };
    const int rc
        = posix_spawn(&pid_, "/usr/sbin/cupsd", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        pid_ = -1;
        ::close(pipeFds[0]);
        error_ = QStringLiteral("cupsd cannot be started");
        return false;
    }
    logReader_ = std::thread([this, fd = pipeFds[0]] { drainLog(fd); });

    std::unique_lock lock(mutex_);
    // ended_ cuts the wait short when cupsd exits early, for instance over a rejected
    // configuration, so such a failure shows at once with its log instead of after 20 seconds.
    changed_.wait_for(lock, std::chrono::milliseconds(kStartTimeoutMs), [&] { return listening_ || ended_; });
    if (!listening_)
        error_ = QStringLiteral("cupsd did not start: ") + log_;
    return listening_;
}

// Reads the scheduler's log for as long as it runs, so it never blocks on a full pipe.
void PrivateCups::drainLog(int fd)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        std::lock_guard lock(mutex_);
        if (n <= 0) {
            ended_ = true;
            changed_.notify_all();
            break;
        }
        // The search runs over the whole text so far, since one read may end in the middle of the
        // phrase: "Listen" and then "ing to" still match. Once it is found, later output is read
        // and dropped, so log_ stops growing.
        if (!listening_) {
            log_ += QString::fromUtf8(buffer, int(n));
            listening_ = log_.contains(QLatin1String("Listening to"));
            changed_.notify_all();
        }
    }
    ::close(fd);
}

bool PrivateCups::admin(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot be started also lands here, because waitForFinished then returns
    // false; the text after the colon may be empty in that case.
    if (!p.waitForFinished(kStartTimeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = program + QStringLiteral(": ") + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    return true;
}

bool PrivateCups::addRawQueue(const QString& name, quint16 port, bool makeDefault)
{
    QProcess lpadmin;
    // The place of -E matters: after -p it enables the queue and lets it accept jobs, while before
    // it the option would ask for encryption.
    QStringList args { QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
        QStringLiteral("socket://127.0.0.1:%1").arg(port), QStringLiteral("-m"), QStringLiteral("raw") };
    lpadmin.start(QStringLiteral("lpadmin"), args);
    if (!lpadmin.waitForFinished(kStartTimeoutMs) || lpadmin.exitCode() != 0) {
        error_ = QString::fromUtf8(lpadmin.readAllStandardError());
        return false;
    }
    if (!makeDefault)
        return true;
    // The default is set by a second run, once the queue exists. The same QProcess can be started
    // again because the first run has finished.
    lpadmin.start(QStringLiteral("lpadmin"), { QStringLiteral("-d"), name });
    return lpadmin.waitForFinished(kStartTimeoutMs) && lpadmin.exitCode() == 0;
}

} // namespace testsupport
