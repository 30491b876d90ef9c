/*
 * Checks that an exception reaching the application's handler is shown through the module's error
 * dialog while the module is synchronised, and no longer after LibExit. The user sees a translated
 * text, while the dialog object keeps the original database message.
 */
#include "dialogs/U_Erro.h"
#include "module/Modulo.h"
#include "platform/Application.h"
#include "platform/RecordingUiService.h"
#include "platform/db/DbError.h"
#include "tests/support/HostDatabase.h"

#include <gtest/gtest.h>

namespace
{

using testsupport::Backend;

class ModuleErrorDialog : public testing::TestWithParam<Backend>
{
};

TEST_P(ModuleErrorDialog, DBSyncRoutesEscapingErrorsToTheErrorDialogAndLibExitTakesThemBack)
{
    auto conn = testsupport::openHostDatabase(GetParam(), false);
    auto recording = std::make_unique<platform::RecordingUiService>();
    // Taken before the move, because the service owns the recorder from then on.
    platform::RecordingUiService* ui = recording.get();
    platform::UiService::setInstance(std::move(recording));

    modulo::InicializarModulo();
    modulo::DBSync(nullptr, conn.get(), nullptr);
    ASSERT_NE(F_Erro, nullptr);
    platform::Application::handleException(
        std::make_exception_ptr(platform::db::DbError("duplicate key value violates unique constraint")));
    EXPECT_EQ(ui->texts(), QStringList { "Registro já cadastrado." });
    EXPECT_EQ(F_Erro->sMensagemTecnica, "duplicate key value violates unique constraint");

    modulo::LibExit();
    EXPECT_EQ(F_Erro, nullptr);
    platform::Application::handleException(std::make_exception_ptr(std::runtime_error("logged only")));
    // The recorder is still installed here, so a count that stays at one shows that the second
    // exception produced no message.
    EXPECT_EQ(ui->messages().size(), 1);
    platform::UiService::setInstance(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, ModuleErrorDialog, testing::Values(Backend::Sqlite, Backend::Postgres),
    testsupport::backendName);

} // namespace
