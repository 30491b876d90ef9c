/*
 * Builds the surroundings a station window needs and takes them down again after each test. SetUp
 * opens the parameterised backend, installs a recording message service and maps the two serial
 * ports to pseudo-terminals; a test then adjusts rows through exec() and opens the window with
 * abrirJanela(). The window's reading thread uses what SetUp made, so TearDown stops it before
 * anything else is released.
 */
#pragma once

#include "platform/RecordingUiService.h"
#include "platform/Settings.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/TThreadLeitura.h"
#include "tests/support/HostDatabase.h"
#include "tests/support/Pty.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// The demo plant on a backend, seen from the demo station "ESTACAODEMO": reader and scale ports
// are pseudo-terminals (or a simulator's), messages to the operator are recorded.
class EstacaoTeste : public ::testing::TestWithParam<testsupport::Backend>
{
protected:
    void SetUp() override
    {
        qputenv("ClientName", "ESTACAODEMO");
        // The Database only borrows the raw handle, so conn_ has to outlive database_; TearDown
        // resets them in that order.
        conn_ = testsupport::openHostDatabase(GetParam());
        database_ = std::make_unique<platform::db::Database>();
        database_->setHandle(conn_.get());
        auto ui = std::make_unique<platform::RecordingUiService>();
        // Ownership moves to UiService on the next line; ui_ is a borrowed pointer, not to be used
        // once TearDown has replaced the instance.
        ui_ = ui.get();
        platform::UiService::setInstance(std::move(ui));
        mapearPortas(leitor_.slavePath(), balanca_.slavePath());
        // Error labels are the concern of their own tests.
        exec(QStringLiteral("update kavro_pcp.linha_producao set imprime_etiqueta_erro = 0"));
    }

    void TearDown() override
    {
        fecharJanela();
        database_.reset();
        conn_.reset();
        platform::UiService::setInstance(nullptr);
    }

    static void mapearPortas(const QString& leitor, const QString& balanca)
    {
        platform::Settings::instance().setValue(QStringLiteral("serial/COM2"), leitor);
        platform::Settings::instance().setValue(QStringLiteral("serial/COM3"), balanca);
    }

    void exec(const QString& sql)
    {
        platform::db::Query q;
        q.setSql(sql);
        q.execSql();
    }

    QVariant escalar(const QString& sql)
    {
        platform::db::Query q;
        q.setSql(sql);
        q.open();
        return q.isEmpty() ? QVariant() : q.field(0).value();
    }

    TF_ProducaoAutomatizada& abrirJanela()
    {
        // The new window is built before the old one is released, so call fecharJanela() first
        // when a test opens several in turn.
        janela_ = std::make_unique<TF_ProducaoAutomatizada>();
        janela_->FormShow();
        return *janela_;
    }

    // Stops a running station and waits until its thread has released itself.
    void pararEAguardar()
    {
        if (!janela_)
            return;
        if (janela_->emExecucao())
            janela_->btnInicio->click();
        // qWaitFor keeps processing events while it waits, up to 15 seconds. A timeout fails the
        // test but does not stop the teardown.
        EXPECT_TRUE(QTest::qWaitFor([this] { return janela_->ThreadLeitura == nullptr; }, 15000));
    }

    void fecharJanela()
    {
        pararEAguardar();
        janela_.reset();
    }

    std::unique_ptr<platform::db::Connection> conn_;
    std::unique_ptr<platform::db::Database> database_;
    platform::RecordingUiService* ui_ = nullptr;
    Pty leitor_;
    Pty balanca_;
    std::unique_ptr<TF_ProducaoAutomatizada> janela_;
};
