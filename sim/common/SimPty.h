#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace sim
{

// The device end of a pseudo-terminal: the station opens slavePath() as its serial port. The
// slave stays open here (raw), so the master never sees a hang-up while the station reopens the
// port; what the station has not read yet it throws away on open. A link path, when given, is a
// symbolic link to the slave that a settings file can name.
class SimPty : public QObject
{
    Q_OBJECT
public:
    explicit SimPty(const QString& linkPath = {}, QObject* parent = nullptr);
    ~SimPty() override;

    QString slavePath() const { return slavePath_; }
    // Non-blocking: what does not fit into the terminal's queue is dropped, as on a line.
    void send(const QByteArray& bytes);

Q_SIGNALS:
    void received(const QByteArray& bytes);

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
    QString linkPath_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace sim
