#pragma once

#include <QStringList>
#include <functional>
#include <vector>

// The module-wide objects (search dialogs, error dialog, data module), each behind one module-wide
// reference. They are created together, in the order they were registered, once the host's
// application object exists, and destroyed in that same order by LibExit.
class TSingletonsModulo
{
public:
    static TSingletonsModulo& instance();

    // criar makes the object and sets its reference; destruir clears the reference, then destroys.
    void registrar(const QString& nome, std::function<void()> criar, std::function<void()> destruir);

    template <class T, class Fabrica>
    void registrarReferencia(const QString& nome, T*& referencia, Fabrica fabrica)
    {
        registrar(
            nome, [&referencia, fabrica] { referencia = fabrica(); },
            [&referencia] {
                T* objeto = referencia;
                referencia = nullptr;
                delete objeto;
            });
    }

    void criarTodos(); // does nothing when they exist
    void destruirTodos();
    bool criados() const { return criados_; }
    QStringList nomes() const;

private:
    struct Entrada {
        QString nome;
        std::function<void()> criar;
        std::function<void()> destruir;
    };
    std::vector<Entrada> entradas_;
    bool criados_ = false;
};
