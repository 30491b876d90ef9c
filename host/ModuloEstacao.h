#pragma once

#include "platform/Library.h"

#include <QString>

namespace platform::db
{
class Connection;
}

// The station module as the host sees it: a loaded library and its three entry points. LibExit
// runs once, explicitly or at the latest when this object goes away.
class TModuloEstacao
{
public:
    static QString caminhoPadrao(); // next to the host program

    explicit TModuloEstacao(const QString& caminho); // throws std::runtime_error
    ~TModuloEstacao();
    TModuloEstacao(const TModuloEstacao&) = delete;
    TModuloEstacao& operator=(const TModuloEstacao&) = delete;

    void DBSync(platform::db::Connection& conexao);
    void Ex_F_ProducaoAutomatizada(bool modal);
    void LibExit();

private:
    platform::Library biblioteca_;
    void (*dbSync_)(void*, void*, void*) = nullptr;
    void (*exF_)(void*, bool) = nullptr;
    void (*libExit_)() = nullptr;
    bool encerrado_ = false;
};
