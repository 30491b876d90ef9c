#include "painel/ConexoesAbertas.h"

#include <sys/socket.h>

namespace painel
{

ConexoesAbertas::ConexoesAbertas(int limite)
    : limite_(limite)
{
}

void ConexoesAbertas::abriu(const void* chave, int socket)
{
    std::lock_guard lock(mutex_);
    conexoes_.insert(chave, Conexao { socket, false, false, std::chrono::steady_clock::now() });
    abrirEspaco(chave);
}

// The server closes a connection only after it told fechou(), so every socket here is still the
// connection's own.
void ConexoesAbertas::abrirEspaco(const void* nova)
{
    qsizetype vivas = 0;
    for (const Conexao& c : std::as_const(conexoes_))
        vivas += c.fechando ? 0 : 1;
    while (vivas > limite_) {
        Conexao* maisAntiga = nullptr;
        for (auto it = conexoes_.begin(); it != conexoes_.end(); ++it)
            if (it.key() != nova && !it->ocupada && !it->fechando
                && (!maisAntiga || it->desde < maisAntiga->desde))
                maisAntiga = &*it;
        if (!maisAntiga)
            return; // every other one is being answered
        // Its thread sees the end of the stream and closes it.
        ::shutdown(maisAntiga->socket, SHUT_RDWR);
        maisAntiga->fechando = true;
        --vivas;
    }
}

void ConexoesAbertas::fechou(const void* chave)
{
    std::lock_guard lock(mutex_);
    conexoes_.remove(chave);
}

void ConexoesAbertas::ocupada(const void* chave)
{
    std::lock_guard lock(mutex_);
    const auto it = conexoes_.find(chave);
    if (it != conexoes_.end())
        it->ocupada = true;
}

void ConexoesAbertas::ociosa(const void* chave)
{
    std::lock_guard lock(mutex_);
    const auto it = conexoes_.find(chave);
    if (it != conexoes_.end()) {
        it->ocupada = false;
        it->desde = std::chrono::steady_clock::now();
    }
}

int ConexoesAbertas::abertas() const
{
    std::lock_guard lock(mutex_);
    return int(conexoes_.size());
}

} // namespace painel
