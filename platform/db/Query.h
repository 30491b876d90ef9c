#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Types.h"

#include <QDateTime>
#include <QStringList>
#include <memory>

namespace platform::db
{

class Database;
class Transaction;

// A field of the current row. Reads on an empty result give null, 0 or "".
class Field
{
public:
    Field() = default;
    Field(Column column, QVariant value)
        : column_(std::move(column))
        , value_(std::move(value))
    {
    }
    QString name() const { return column_.textName; }
    FieldKind kind() const { return column_.kind; }
    bool isNull() const { return value_.isNull(); }
    QVariant value() const { return value_; } // null kept
    QString asString() const; // numbers in the process's general form
    double asFloat() const;
    qint64 asInteger() const; // rounded half to even, as the host converts
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

private:
    Column column_;
    QVariant value_;
};

// A parameter of a query: keeps its value across reopens until it is set again.
class Param
{
public:
    void setAsFloat(double v) { set(ParamType::Float, v); }
    void setAsInteger(qint64 v) { set(ParamType::Integer, v); }
    void setAsString(const QString& v) { set(ParamType::String, v); }
    void setAsDate(const QDate& v) { set(ParamType::Date, v); }
    void setAsDateTime(const QDateTime& v) { set(ParamType::DateTime, v); }
    void setAsBlob(const QByteArray& v) { set(ParamType::Blob, v); }
    void setValue(const QVariant& v) { set(ParamType::Unknown, v); }
    void clear() { set(value_.type, QVariant()); }
    const BoundValue& bound() const { return value_; }

private:
    void set(ParamType t, QVariant v)
    {
        value_.type = t;
        value_.value = std::move(v);
    }
    BoundValue value_;
};

// The dataset the host's code works with: SQL text, named parameters, open/close, a cursor over
// the eagerly fetched rows, fields by name. The last result stays readable after close().
class Query
{
public:
    explicit Query(const QString& databaseName = QStringLiteral("Data_Base"));
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void setDatabaseName(const QString& name);
    QString databaseName() const;

    // The SQL is kept as lines joined with "\n". Changing it keeps the values of parameters whose
    // names still occur.
    QStringList sql() const;
    void setSql(const QString& text);
    void setSql(const QStringList& lines);
    void addSql(const QString& line);
    void clearSql();

    // Case-insensitive; throws DbError "Parameter 'X' not found" for a name the SQL lacks.
    Param& paramByName(const QString& name);
    bool hasParam(const QString& name) const;
    QStringList paramNames() const; // upper case, in order of first occurrence

    void open(); // throws DbError; a statement without rows leaves an empty result
    // Opens queries of one database whose parameters are all set, in one round trip where the
    // backend can. A failure leaves every one of them as it was and throws.
    static void openTogether(const QList<Query*>& queries);
    // The same as the last statements of `unit`, which then commits: in one round trip where the
    // backend can. A failure rolls the unit back and throws.
    static void openAndCommit(const QList<Query*>& queries, Transaction& unit);
    void close(); // the last rows stay readable
    bool active() const;
    qint64 execSql(); // rows affected
    qint64 rowsAffected() const; // by the last statement run

    bool isEmpty() const;
    bool eof() const;
    bool bof() const;
    void first();
    void next();
    void prior();
    void last();
    int recordCount() const;
    int recNo() const; // 1-based; 0 when empty

    bool fieldExists(const QString& name) const;
    Field fieldByName(const QString& name) const; // throws DbError "Field 'X' not found"
    Field field(int index) const;
    int fieldCount() const;
    QStringList fieldNames() const; // text-facing names
    const ResultSet& result() const;

private:
    static Database& databaseOf(const QList<Query*>& queries);
    static QVector<Connection::Statement> statementsOf(const QList<Query*>& queries);
    static void takeResults(const QList<Query*>& queries, Database& db, QVector<ResultSet> results);
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform::db
