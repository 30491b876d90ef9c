#include "host/ModuloEstacao.h"

#include <QCoreApplication>
#include <QDir>
#include <stdexcept>

namespace
{
template <class Funcao> Funcao resolver(platform::Library& biblioteca, const char* nome)
{
    auto funcao = biblioteca.function<Funcao>(nome);
    if (!funcao)
        throw std::runtime_error(("station module: " + biblioteca.errorString()).toStdString());
    return funcao;
}
} // namespace

QString TModuloEstacao::caminhoPadrao()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("libProducaoAutomatizada.so"));
}

TModuloEstacao::TModuloEstacao(const QString& caminho)
{
    if (!biblioteca_.load(caminho))
        throw std::runtime_error(
            ("cannot load the station module: " + biblioteca_.errorString()).toStdString());
    dbSync_ = resolver<decltype(dbSync_)>(biblioteca_, "DBSync");
    exF_ = resolver<decltype(exF_)>(biblioteca_, "Ex_F_ProducaoAutomatizada");
    libExit_ = resolver<decltype(libExit_)>(biblioteca_, "LibExit");
}

TModuloEstacao::~TModuloEstacao()
{
    try {
        LibExit();
    } catch (...) {
    }
}

void TModuloEstacao::DBSync(platform::db::Connection& conexao)
{
    dbSync_(nullptr, &conexao, nullptr);
}

void TModuloEstacao::Ex_F_ProducaoAutomatizada(bool modal)
{
    exF_(nullptr, modal);
}

void TModuloEstacao::LibExit()
{
    if (encerrado_ || !libExit_)
        return;
    encerrado_ = true;
    libExit_();
}
