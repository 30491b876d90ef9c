#pragma once

#include <QString>
#include <stdexcept>

namespace platform::db
{

// A database failure; message() carries the server's own text.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString& message, const QString& sqlState = {});
    QString message() const { return message_; }
    QString sqlState() const { return sqlState_; }

    // The session, not the statement, failed: the server went away or ended it. The unit is gone
    // with it; it may be worked again on a new session.
    bool connectionLost() const;
    // The statement met other sessions' work (busy or locked database, statement or lock timeout,
    // deadlock, serialization failure): its unit was rolled back, and the same unit tried again
    // once the others are done may well succeed.
    bool transient() const { return transientState(sqlState_); }
    static bool transientState(const QString& sqlState);
    // A failure of the unit a step runs in, not of the step: its session went or others' work made
    // the server end it. A step that may fail on its own must still let these through.
    static bool endsUnit(const std::exception& e);

private:
    QString message_;
    QString sqlState_;
};

} // namespace platform::db
