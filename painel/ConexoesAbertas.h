#pragma once

#include <QHash>
#include <chrono>
#include <mutex>

namespace painel
{

// The open HTTP connections, to keep them under a limit without locking anyone out: a connection
// over the limit closes the one idle the longest (a supervisor opening the page wins over a
// socket left open), never one whose request is being answered.
class ConexoesAbertas
{
public:
    explicit ConexoesAbertas(int limite);

    // A new connection on `socket`; `chave` names it until fechou().
    void abriu(const void* chave, int socket);
    void fechou(const void* chave);
    // A request is being answered / was answered.
    void ocupada(const void* chave);
    void ociosa(const void* chave);
    int abertas() const;

private:
    struct Conexao {
        int socket = -1;
        bool ocupada = false;
        bool fechando = false;
        std::chrono::steady_clock::time_point desde; // idle since
    };
    void abrirEspaco(const void* nova);

    const int limite_;
    mutable std::mutex mutex_;
    QHash<const void*, Conexao> conexoes_;
};

} // namespace painel
