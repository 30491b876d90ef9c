#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;
class QTcpServer;

namespace sim
{

// Command lines for a simulator, from stdin and, when a control port is given, from TCP clients
// on 127.0.0.1 (one command per line). End of stdin is not an end: a simulator started in the
// background keeps running until "quit" or a signal.
class CommandInput : public QObject
{
    Q_OBJECT
public:
    explicit CommandInput(QObject* parent = nullptr);
    ~CommandInput() override;
    // 0 picks a free port; returns the port listened on.
    quint16 listen(quint16 port);

Q_SIGNALS:
    void command(const QString& verb, const QString& argument);

private:
    void feed(QByteArray& pending, const QByteArray& bytes);

    QSocketNotifier* stdin_ = nullptr;
    QByteArray stdinPending_;
    std::unique_ptr<QTcpServer> server_;
};

} // namespace sim
