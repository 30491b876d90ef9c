#include "station/TSondagemOPC.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// A failure is reported when it starts; while it lasts the polls space out, up to a ceiling; the
// poll that works again ends it and brings the short pace back.
TEST(TSondagemOPC, aLastingFailureIsReportedOnceAndBacksOff)
{
    TSondagemOPC s;
    EXPECT_EQ(s.intervalo(), TSondagemOPC::kIntervalo);
    EXPECT_TRUE(s.falhou("ERROR_9996"));
    EXPECT_EQ(s.intervalo(), 500ms);
    const std::chrono::milliseconds esperadas[] = { 1000ms, 2000ms, 4000ms, 8000ms, 8000ms, 8000ms };
    for (const auto esperada : esperadas) {
        EXPECT_FALSE(s.falhou("ERROR_9996"));
        EXPECT_EQ(s.intervalo(), esperada);
    }
    EXPECT_TRUE(s.falhou("ERROR_9997")) << "another failure is news";
    EXPECT_EQ(s.intervalo(), 500ms);
    EXPECT_EQ(s.recuperou(), "ERROR_9997");
    EXPECT_EQ(s.recuperou(), "");
    EXPECT_EQ(s.intervalo(), TSondagemOPC::kIntervalo);
    EXPECT_TRUE(s.falhou("ERROR_9996")) << "the same failure after a recovery is news again";
}

TEST(TSondagemOPC, theWaitAndEachDataReadyValueAreLoggedOncePerBox)
{
    TSondagemOPC s;
    EXPECT_TRUE(s.inicioEspera());
    EXPECT_FALSE(s.inicioEspera());
    EXPECT_TRUE(s.dtrMudou("0"));
    EXPECT_FALSE(s.dtrMudou("0"));
    EXPECT_TRUE(s.dtrMudou("1"));
    s.caixaLida();
    EXPECT_TRUE(s.inicioEspera());
    EXPECT_TRUE(s.dtrMudou("1"));
}
