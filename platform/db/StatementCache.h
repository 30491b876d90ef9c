#pragma once

#include "platform/db/ParameterParser.h"

#include <QHash>

namespace platform::db
{

// Parsed statements by their original text; the station repeats the same few statements per box.
class ParsedSqlCache
{
public:
    explicit ParsedSqlCache(ParameterParser::Style style)
        : style_(style)
    {
    }

    // By value: a reconnect inside a statement replays other statements, which may grow the cache.
    ParsedSql get(const QString& sql)
    {
        auto it = cache_.constFind(sql);
        if (it != cache_.constEnd())
            return *it;
        if (cache_.size() >= limit)
            cache_.clear();
        return *cache_.insert(sql, ParameterParser::parse(sql, style_));
    }

private:
    static constexpr qsizetype limit = 512;
    ParameterParser::Style style_;
    QHash<QString, ParsedSql> cache_;
};

} // namespace platform::db
