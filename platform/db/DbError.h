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

private:
    QString message_;
    QString sqlState_;
};

} // namespace platform::db
