/*
 * Wraps an OPC client library loaded at run time and hides its integer handles behind slot
 * numbers. The calls go in order: carregar resolves the entry points, conectar opens the
 * connection and group, adicionarItem ties a slot to an item, and ler and escrever then find the
 * handles through item(). The lock guards the handles but is not held during library calls, so
 * desconectar can take them away while another thread is inside one.
 */
#include "station/TClienteOPC.h"

#include "platform/Format.h"

#include <QFile>
#include <cstring>
#include <stdexcept>

namespace
{
// At most 100 characters, the low 8 bits of each, as the library's buffers take them.
QByteArray texto8Bits(const QString& s)
{
    // Characters up to U+00FF keep their Latin-1 byte, so "ç" (U+00E7) becomes E7; higher ones
    // lose their upper byte, so U+20AC becomes AC.
    QByteArray b;
    for (QChar c : s.left(TClienteOPC::kTamanhoNome))
        b.append(char(c.unicode() & 0xFF));
    return b;
}
} // namespace

TClienteOPC::~TClienteOPC()
{
    // Runs while biblioteca_ is still loaded, since members are destroyed after this body.
    desconectar();
}

void TClienteOPC::carregar(const QString& caminho)
{
    if (!QFile::exists(caminho))
        throw std::runtime_error("Ocorreu uma falha na carga da biblioteca dinâmica \""
            + caminho.section('/', -1).toStdString() + "\"!");
    if (!biblioteca_.load(caminho))
        throw std::runtime_error(biblioteca_.errorString().toStdString());
    // The function type is deduced from the member passed in, so each pointer's declaration in the
    // class must match the library's signature.
    auto resolver = [this](auto& ponteiro, const char* nome) {
        ponteiro = biblioteca_.function<std::remove_reference_t<decltype(ponteiro)>>(nome);
        if (!ponteiro)
            throw std::runtime_error(biblioteca_.errorString().toStdString());
    };
    resolver(AddOPCGroup_, "AddOPCGroup");
    resolver(NumberOfOPCItems_, "NumberOfOPCItems");
    resolver(GetOPCItemName_, "GetOPCItemName");
    resolver(AddOPCItem_, "AddOPCItem");
    resolver(ReadOPCItem_, "ReadOPCItem");
    resolver(ConvertFileTimeToVBDate_, "ConvertFileTimeToVBDate");
    resolver(WriteOPCItem_, "WriteOPCItem");
    resolver(RemoveOPCItem_, "RemoveOPCItem");
    resolver(RemoveOPCGroup_, "RemoveOPCGroup");
    resolver(DisconnectOPC_, "DisconnectOPC");
    resolver(ConnectOPC_, "ConnectOPC"); // last: carregada() means every entry point is there
}

bool TClienteOPC::conectar(const QString& servidor)
{
    if (!carregada())
        return false;
    // The handles are published only when complete: another thread may disconnect meanwhile.
    const qint32 conexao = ConnectOPC_("", texto8Bits(servidor).constData(), -1);
    if (conexao == -1)
        return false;
    // The group's handle is not tested here: true from conectar speaks for the connection alone,
    // and grupoCriado() tells about the group.
    qint32 taxa = 0;
    float banda = 0.0f;
    const qint32 grupo = AddOPCGroup_(conexao, "", &taxa, &banda);
    nomesItens.clear();
    // The name length also caps the list: a server with 250 items has its first 100 asked for. A
    // name that cannot be read is skipped.
    const qint32 total = std::min(NumberOfOPCItems_(conexao), qint32(kTamanhoNome));
    char nome[kTamanhoNome];
    for (qint32 i = 0; i < total; ++i)
        if (GetOPCItemName_(conexao, i, nome, kTamanhoNome) == 0)
            nomesItens << QString::fromLatin1(nome, qsizetype(strnlen(nome, kTamanhoNome)));
    // Both handles change under one lock, so item() cannot pair a new connection with an old
    // group.
    std::lock_guard trava(estado_);
    conexao_ = conexao;
    grupo_ = grupo;
    return true;
}

bool TClienteOPC::adicionarItem(const QString& nome, int slot)
{
    if (!carregada())
        return false;
    // Copied out so the lock is free during the library call and a disconnect need not wait for
    // it.
    qint32 conexao = -1;
    qint32 grupo = -1;
    {
        std::lock_guard trava(estado_);
        conexao = conexao_;
        grupo = grupo_;
    }
    if (conexao == -1)
        return false;
    ++quantidadeItens;
    const qint32 item = AddOPCItem_(conexao, grupo, texto8Bits(nome).constData());
    if (item == -1)
        return false;
    // True means the library accepted the item; if the connection changed meanwhile, the slot
    // stays unregistered and item() finds nothing for it.
    std::lock_guard trava(estado_);
    // Disconnected meanwhile: the item went with its connection.
    if (conexao_ == conexao)
        itens_.insert(slot, item);
    return true;
}

std::optional<TClienteOPC::Item> TClienteOPC::item(int slot) const
{
    std::lock_guard trava(estado_);
    // The contains test matters: value() gives 0 for an unknown slot, which would pass for a
    // handle.
    if (!carregada() || conexao_ == -1 || !itens_.contains(slot))
        return std::nullopt;
    return Item { conexao_, grupo_, itens_.value(slot) };
}

std::optional<QString> TClienteOPC::ler(int slot)
{
    const auto i = item(slot);
    if (!i)
        return std::nullopt;
    WtValue valor {};
    // Zero is success. Time and quality are written straight into the public members, so they
    // belong to the latest read, whichever slot it was.
    if (ReadOPCItem_(i->conexao, i->grupo, i->item, &valor, &horaUltimaLeitura, &qualidadeUltimaLeitura) != 0)
        return std::nullopt;
    double data = 0;
    (void)ConvertFileTimeToVBDate_(&horaUltimaLeitura, &data);
    // The kind picks the field to read: an integer 7 gives "7". Text is measured within its array,
    // so it may fill it without a terminator.
    switch (valor.kind) {
    case WT_INTEGER:
        return QString::number(valor.integer);
    case WT_REAL:
        return platform::Format::instance().floatToStr(valor.real);
    case WT_TEXT:
        return QString::fromUtf8(valor.text, qsizetype(strnlen(valor.text, sizeof valor.text)));
    default:
        return QStringLiteral("0");
    }
}

bool TClienteOPC::escrever(int slot, const QString& valor)
{
    const auto i = item(slot);
    if (!i)
        return false;
    WtValue v {};
    v.kind = WT_TEXT;
    // The limit counts UTF-8 bytes, not characters ("ç" takes two); the byte held back stays zero
    // from the initialisation and ends the text.
    const QByteArray texto = valor.toUtf8().left(sizeof v.text - 1);
    std::memcpy(v.text, texto.constData(), size_t(texto.size()));
    return WriteOPCItem_(i->conexao, i->grupo, i->item, &v, 0) == 0;
}

void TClienteOPC::desconectar()
{
    // Handles are moved out under the lock and released after it, so a second call finds -1 and
    // returns without removing anything twice.
    QMap<int, qint32> itens;
    qint32 grupo = -1;
    qint32 conexao = -1;
    {
        std::lock_guard trava(estado_);
        conexao = conexao_.exchange(-1);
        itens.swap(itens_);
        std::swap(grupo, grupo_);
    }
    if (conexao == -1 || !carregada())
        return;
    // Goes from the inside out: removing items needs the group's handle, and removing the group
    // needs the connection still open.
    for (const qint32 item : std::as_const(itens))
        RemoveOPCItem_(conexao, grupo, item);
    RemoveOPCGroup_(conexao, grupo);
    DisconnectOPC_(conexao);
    quantidadeItens = 0;
}
