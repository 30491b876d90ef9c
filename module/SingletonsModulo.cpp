/*
 * Keeps an ordered list of creation and destruction calls and runs them as one group, with a
 * single flag for whether the group exists. Destruction keeps the entries, so the group can be
 * created again.
 */
#include "module/SingletonsModulo.h"

#include <QLoggingCategory>

namespace
{
Q_LOGGING_CATEGORY(lcSingletons, "kavro.module")
}

TSingletonsModulo& TSingletonsModulo::instance()
{
    static TSingletonsModulo singletons;
    return singletons;
}

void TSingletonsModulo::registrar(
    const QString& nome, std::function<void()> criar, std::function<void()> destruir)
{
    entradas_.push_back({ nome, std::move(criar), std::move(destruir) });
}

void TSingletonsModulo::criarTodos()
{
    if (criados_)
        return;
    // Set before the loop, so a constructor that calls back into criarTodos returns at once.
    criados_ = true;
    for (const Entrada& entrada : entradas_) {
        qCDebug(lcSingletons) << "creating" << entrada.nome;
        entrada.criar();
    }
}

void TSingletonsModulo::destruirTodos()
{
    if (!criados_)
        return;
    criados_ = false;
    for (const Entrada& entrada : entradas_) {
        qCDebug(lcSingletons) << "destroying" << entrada.nome;
        entrada.destruir();
    }
}

QStringList TSingletonsModulo::nomes() const
{
    QStringList nomes;
    for (const Entrada& entrada : entradas_)
        nomes << entrada.nome;
    return nomes;
}
