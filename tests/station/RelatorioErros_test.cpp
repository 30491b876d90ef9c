#include "dialogs/U_Preview.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "station/RelatorioErros.h"
#include "station/SqlEstacao.h"
#include "tests/support/HostDatabase.h"

#include <QApplication>
#include <QPrintPreviewWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

TEST(RelatorioErros, TheErrorTableOpensInTheReportPreview)
{
    auto conn = testsupport::openHostDatabase(testsupport::Backend::Sqlite, false);
    platform::db::Database database;
    database.setHandle(conn.get());
    platform::db::Query lista;
    lista.setSql(sqlestacao::Q_ListError());
    lista.open();

    int paginas = 0;
    QString titulo;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* previa = qobject_cast<TF_Preview*>(w); previa && previa->isVisible()) {
                    EXPECT_TRUE(QTest::qWaitForWindowActive(previa));
                    paginas = previa->ppViewer1->pageCount();
                    titulo = previa->windowTitle();
                    previa->B_Sair->click();
                }
        },
        Qt::QueuedConnection);
    RelatorioErros(lista).visualizar(nullptr);
    EXPECT_EQ(titulo, "Visualização");
    EXPECT_GE(paginas, 1);
    EXPECT_TRUE(RelatorioErros(lista).html().contains("ERROR_9999"));
}

} // namespace
