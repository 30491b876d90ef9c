#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT as a Qt signal: the handler only writes a byte to a pipe, and the event loop
// reads it, so nothing of Qt runs inside the handler. One instance per process.
class SinalEncerramento : public QObject
{
    Q_OBJECT
public:
    explicit SinalEncerramento(QObject* parent = nullptr);
    ~SinalEncerramento() override;

Q_SIGNALS:
    void pedido(int sinal);

private:
    void ler();
    QSocketNotifier* notificador_ = nullptr;
};
