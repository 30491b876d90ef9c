/*
 * Passes termination signals from the handler to the event loop through a process-wide pipe. The
 * constructor opens the pipe and watches it before it installs the handlers, so the handler has a
 * pipe to write to; the destructor restores the default action and leaves the pipe open for a
 * later instance.
 */
#include "station/SinalEncerramento.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
int g_pipe[2] = { -1, -1 };

extern "C" void aoReceberSinal(int sinal)
{
    const unsigned char byte = static_cast<unsigned char>(sinal);
    // write may change errno under the code that was interrupted.
    const int salvo = errno;
    (void)!::write(g_pipe[1], &byte, 1);
    errno = salvo;
}

void instalar(void (*tratador)(int))
{
    struct sigaction acao {
    };
    acao.sa_handler = tratador;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &acao, nullptr);
    ::sigaction(SIGINT, &acao, nullptr);
}
} // namespace

SinalEncerramento::SinalEncerramento(QObject* parent)
    : QObject(parent)
{
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notificador_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notificador_, &QSocketNotifier::activated, this, &SinalEncerramento::ler);
    instalar(aoReceberSinal);
}

SinalEncerramento::~SinalEncerramento()
{
    instalar(SIG_DFL);
}

void SinalEncerramento::ler()
{
    unsigned char byte = 0;
    // The pipe does not block, so this ends once the waiting bytes are read.
    while (::read(g_pipe[0], &byte, 1) == 1)
        Q_EMIT pedido(byte);
}
