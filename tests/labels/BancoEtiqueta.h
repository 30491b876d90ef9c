/*
 * Gives each test its own database with the schema installed, in SQLite memory or in a new
 * PostgreSQL database according to the test parameter. The label fixture builds on it with a
 * recording UI service and a pause of zero. Setup runs from the base outwards and teardown in
 * reverse, so the UI service is gone before the database is.
 */
#pragma once

#include "platform/EndSignal.h"
#include "platform/MainThread.h"
#include "platform/RecordingUiService.h"
#include "platform/Settings.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "schema/SchemaInstaller.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>
#include <memory>

// A fresh host database per test on each backend, registered as "Data_Base".
class BancoEtiquetaTest : public ::testing::TestWithParam<testsupport::Backend>
{
protected:
    void SetUp() override
    {
        conn_ = platform::db::Connection::open(GetParam() == testsupport::Backend::Sqlite
                ? QStringLiteral(":memory:")
                : testsupport::createPgDatabase());
        schema::install(*conn_);
        db_ = std::make_unique<platform::db::Database>(QStringLiteral("Data_Base"));
        db_->setHandle(conn_.get());
    }
    void TearDown() override
    {
        // db_ works on a plain pointer to the connection that conn_ owns, so it has to go first.
        db_.reset();
        conn_.reset();
    }
    platform::db::ResultSet exec(const QString& sql, const platform::db::ParamValues& p = {})
    {
        return conn_->execute(sql, p);
    }
    // First column of the first row; an invalid QVariant when there are no rows.
    QVariant valor(const QString& sql)
    {
        const auto r = exec(sql);
        return r.rows.isEmpty() ? QVariant() : r.rows.first().value(0);
    }

    std::unique_ptr<platform::db::Connection> conn_;
    std::unique_ptr<platform::db::Database> db_;
};

// Label runs against that database: messages recorded, no confirmation pause.
class LoteEtiquetaTest : public BancoEtiquetaTest
{
protected:
    void SetUp() override
    {
        BancoEtiquetaTest::SetUp();
        platform::Settings::instance().setValue(QStringLiteral("station/label_pause_ms"), 0);
        auto ui = std::make_unique<platform::RecordingUiService>();
        // Taken before ownership moves to UiService; usable until TearDown clears the instance.
        mensagens = ui.get();
        platform::UiService::setInstance(std::move(ui));
    }
    void TearDown() override
    {
        platform::UiService::setInstance(nullptr);
        BancoEtiquetaTest::TearDown();
    }
    // Runs the main thread's share of a label run until it has ended.
    static bool espera(const platform::EndSignal& fim)
    {
        return platform::MainThread::runUntil(
            [&] { return fim.isSet(); }, std::chrono::steady_clock::now() + std::chrono::seconds(30));
    }

    platform::RecordingUiService* mensagens = nullptr;
};
