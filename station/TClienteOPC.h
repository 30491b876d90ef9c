#pragma once

#include "opc/WTClient.h"
#include "platform/Library.h"
#include "station/TSondagemOPC.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <optional>

// The OPC client library as the reading thread uses it: loaded at run time, its entry points
// resolved, one connection with one group and one item per slot. The reading thread connects,
// registers the tags and reads; the main thread may write and disconnect meanwhile. The library
// serialises the calls on the connection.
class TClienteOPC
{
public:
    static constexpr int kTamanhoNome = 100; // the library's name buffers
    // The slots of the line's tags: the station-ready tag, the data-ready tag, and the data tags
    // 0 to kUltimoSlotDados, one character each.
    static constexpr int kSlotPronto = 98;
    static constexpr int kSlotDadosProntos = 99;
    static constexpr int kUltimoSlotDados = 31;

    TClienteOPC() = default;
    ~TClienteOPC(); // disconnects
    TClienteOPC(const TClienteOPC&) = delete;
    TClienteOPC& operator=(const TClienteOPC&) = delete;

    // Throws std::runtime_error when the file is missing, cannot be loaded or lacks an entry point.
    void carregar(const QString& caminho);
    bool carregada() const { return ConnectOPC_ != nullptr; }

    // Connects, adds the group and lists the server's item names; false when there is no connection.
    bool conectar(const QString& servidor);
    bool grupoCriado() const
    {
        std::lock_guard trava(estado_);
        return grupo_ != -1;
    }
    bool conectado() const { return conexao_ != -1; }
    bool adicionarItem(const QString& nome, int slot);
    // The slot's value as text ("0" for an empty value); nothing when the read fails.
    std::optional<QString> ler(int slot);
    bool escrever(int slot, const QString& valor);
    // Removes the items, the group and the connection.
    void desconectar();

    TSondagemOPC sondagem; // the reading thread's, between polls
    QStringList nomesItens;
    qint16 quantidadeItens = 0;
    int64_t horaUltimaLeitura = 0; // file time of the last read, kept and not used further
    int32_t qualidadeUltimaLeitura = 0;

private:
    platform::Library biblioteca_;
    ConnectOPC_t ConnectOPC_ = nullptr;
    AddOPCGroup_t AddOPCGroup_ = nullptr;
    NumberOfOPCItems_t NumberOfOPCItems_ = nullptr;
    GetOPCItemName_t GetOPCItemName_ = nullptr;
    AddOPCItem_t AddOPCItem_ = nullptr;
    ReadOPCItem_t ReadOPCItem_ = nullptr;
    ConvertFileTimeToVBDate_t ConvertFileTimeToVBDate_ = nullptr;
    WriteOPCItem_t WriteOPCItem_ = nullptr;
    RemoveOPCItem_t RemoveOPCItem_ = nullptr;
    RemoveOPCGroup_t RemoveOPCGroup_ = nullptr;
    DisconnectOPC_t DisconnectOPC_ = nullptr;

    struct Item {
        qint32 conexao = -1;
        qint32 grupo = -1;
        qint32 item = -1;
    };
    // The handles of a slot, or nothing once disconnected.
    std::optional<Item> item(int slot) const;

    std::atomic<qint32> conexao_ { -1 };
    mutable std::mutex estado_; // handles: the main thread disconnects while the reading thread works
    qint32 grupo_ = -1;
    QMap<int, qint32> itens_; // slot -> item handle
};
