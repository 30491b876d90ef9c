// The journal of readings kept while the database is away: what a new station start finds in it,
// a full disk, and one process per journal.
#include "station/TDiarioLeituras.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using Entradas = QList<TDiarioLeituras::Entrada>;

QByteArray conteudo(const QString& arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void grava(const QString& arquivo, const QByteArray& texto)
{
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(texto);
}

// Readings, errors and records of the entries, in order, as one comparable text.
QStringList resumo(const Entradas& entradas)
{
    QStringList r;
    for (const auto& e : entradas)
        r << e.leitura + "|" + e.erro + "|" + (e.registro ? QString::number(*e.registro) : QString("-"));
    return r;
}

// The station started again: the journal object let go of, and the file read anew.
void reinicia(std::optional<TDiarioLeituras>& d, const QString& arquivo)
{
    d.reset();
    d.emplace(arquivo);
}

TEST(DiarioLeituras, entriesSurviveARestartInOrderWithTheRecordTheyWereGiven)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("diario.jsonl"));
    std::optional<TDiarioLeituras> d(std::in_place, arquivo);
    EXPECT_TRUE(d->vazio());
    ASSERT_TRUE(d->acrescenta(QStringLiteral("A\"12500g"), QStringLiteral("erro a")));
    ASSERT_TRUE(d->acrescenta(QStringLiteral("B\n12600g"), QStringLiteral("erro b")));
    ASSERT_TRUE(d->acrescenta(QString(), QStringLiteral("ligação perdida")));
    d->marcaPrimeira(41); // the station ends before the record's commit is known
    reinicia(d, arquivo);
    ASSERT_EQ(d->entradas().size(), 3);
    EXPECT_EQ(d->entradas()[0].leitura, QStringLiteral("A\"12500g"));
    EXPECT_EQ(d->entradas()[0].registro, 41);
    EXPECT_EQ(d->entradas()[1].leitura, QStringLiteral("B\n12600g"));
    EXPECT_FALSE(d->entradas()[1].registro);
    EXPECT_EQ(d->entradas()[2].erro, QStringLiteral("ligação perdida"));
    d->retiraPrimeira();
    d->retiraPrimeira();
    reinicia(d, arquivo);
    EXPECT_EQ(d->entradas().size(), 1);
    d->retiraPrimeira();
    EXPECT_FALSE(QFile::exists(arquivo)); // an empty journal leaves no file
}

TEST(DiarioLeituras, aLineThatIsNotAnEntryIsLeftOutAndTheRestCounts)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("diario.jsonl"));
    // An earlier version tore a line on a full disk and appended the next entry to it: that entry
    // is whole at the line's end.
    grava(arquivo,
        "{\"leitura\":\"X\",\"erro\":\"e\"}\n"
        "not json\n"
        "{\"leitura\":7,\"erro\":\"e\"}\n"
        "{\"leitura\":\"Y\",\"erro\":\"e\",\"registro\":\"9\"}\n"
        "{\"leitura\":\"T\",\"er{\"leitura\":\"{V}\",\"erro\":\"e\"}\n"
        "{\"leitura\":\"Z\",\"er");
    std::optional<TDiarioLeituras> d(std::in_place, arquivo);
    EXPECT_EQ(resumo(d->entradas()), (QStringList { "X|e|-", "Y|e|-", "{V}|e|-" }))
        << "a record id that is not a number names none";

    // The torn line a crash left must not swallow the next entry.
    ASSERT_TRUE(d->acrescenta(QStringLiteral("W"), QStringLiteral("e")));
    reinicia(d, arquivo);
    EXPECT_EQ(resumo(d->entradas()), (QStringList { "X|e|-", "Y|e|-", "{V}|e|-", "W|e|-" }));
}

// Working through a long journal, with readings still arriving: a restart after any kind of step
// (an entry appended, a record named, an entry done, the file compacted, the last entry done) finds
// exactly the entries not yet done, the first one with the record it was given. (A restart folds
// the file: restarting after every step would never let it grow to a compaction.)
TEST(DiarioLeituras, aRestartAfterEachKindOfStepOfALongJournalFindsWhatIsLeft)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("diario.jsonl"));
    std::optional<TDiarioLeituras> d(std::in_place, arquivo);
    Entradas esperadas;
    int reinicios = 0;
    auto confere = [&](const QString& passo, bool agora) {
        if (!agora)
            return;
        ++reinicios;
        reinicia(d, arquivo);
        ASSERT_EQ(resumo(d->entradas()), resumo(esperadas)) << passo.toStdString();
    };
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(d->acrescenta(QString::number(i), QStringLiteral("e")));
        esperadas.append({ QString::number(i), QStringLiteral("e"), std::nullopt });
    }
    confere(QStringLiteral("filled"), true);
    int proxima = 300;
    int compactacoes = 0;
    for (int feitas = 0; !esperadas.isEmpty(); ++feitas) {
        const bool vez = feitas % 25 == 0;
        d->marcaPrimeira(1000 + feitas);
        esperadas.first().registro = 1000 + feitas;
        confere(QStringLiteral("marked %1").arg(feitas), vez);
        if (feitas % 3 == 0 && proxima < 400) {
            ASSERT_TRUE(d->acrescenta(QString::number(proxima), QStringLiteral("e")));
            esperadas.append({ QString::number(proxima++), QStringLiteral("e"), std::nullopt });
            confere(QStringLiteral("appended after %1").arg(feitas), vez);
        }
        d->retiraPrimeira();
        esperadas.removeFirst();
        // Steps done are folded away: the file stays about the size of what is left.
        const qsizetype linhas = conteudo(arquivo).count('\n');
        ASSERT_LE(linhas, 2 * esperadas.size() + 64) << feitas;
        const bool compactou = linhas == esperadas.size() && !esperadas.isEmpty();
        compactacoes += compactou;
        confere(QStringLiteral("done %1").arg(feitas), vez || compactou);
    }
    EXPECT_FALSE(QFile::exists(arquivo));
    EXPECT_GT(compactacoes, 0);
    reinicia(d, arquivo);
    EXPECT_TRUE(d->vazio());
}

// The disk full, as the file-size limit makes it: a change that does not fit is not made, neither
// in the file nor in the journal, and the next one that fits follows the last good one.
TEST(DiarioLeituras, aChangeThatDoesNotFitOnTheDiskIsNotMadeAndTheNextOneIsWhole)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("diario.jsonl"));
    std::optional<TDiarioLeituras> d(std::in_place, arquivo);
    ASSERT_TRUE(d->acrescenta(QStringLiteral("A"), QStringLiteral("e")));
    ASSERT_TRUE(d->acrescenta(QStringLiteral("B"), QStringLiteral("e")));

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit antes {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &antes), 0);
    rlimit cheio = antes;
    cheio.rlim_cur = 10; // no step fits, nor the file written anew
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cheio), 0);
    const bool guardou = d->acrescenta(QStringLiteral("C"), QStringLiteral("e"));
    bool marcou = true;
    bool retirou = true;
    try {
        d->marcaPrimeira(7);
    } catch (const std::runtime_error&) {
        marcou = false;
    }
    try {
        d->retiraPrimeira();
    } catch (const std::runtime_error&) {
        retirou = false;
    }
    const Entradas cheia = d->entradas();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &antes), 0);
    EXPECT_FALSE(guardou);
    EXPECT_FALSE(marcou);
    EXPECT_FALSE(retirou);
    EXPECT_EQ(resumo(cheia), (QStringList { "A|e|-", "B|e|-" }));

    ASSERT_TRUE(d->acrescenta(QStringLiteral("D"), QStringLiteral("e")));
    d->marcaPrimeira(8);
    EXPECT_EQ(resumo(d->entradas()), (QStringList { "A|e|8", "B|e|-", "D|e|-" }));
    reinicia(d, arquivo);
    EXPECT_EQ(resumo(d->entradas()), (QStringList { "A|e|8", "B|e|-", "D|e|-" }));
}

// An earlier version kept the journal in the temporary folder: the first start moves it in once,
// after what is there already (its steps stay with its own entries); a start that ended half-way
// through the move does not take it twice.
TEST(DiarioLeituras, aJournalLeftInTheOldPlaceIsTakenOverOnce)
{
    const QByteArray velho = "{\"leitura\":\"V1\",\"erro\":\"e\"}\n{\"marca\":5}\n{\"leitura\":\"V2\",\"erro\":\"e\"}\n";
    const QByteArray copiado = "{\"erro\":\"e\",\"leitura\":\"V1\",\"registro\":5}\n{\"erro\":\"e\",\"leitura\":\"V2\"}\n";
    const QByteArray novo = "{\"leitura\":\"N1\",\"erro\":\"e\"}\n";
    const struct {
        const char* caso;
        QByteArray aqui;
        QStringList esperadas;
    } casos[] = {
        { "only the old one", {}, { "V1|e|5", "V2|e|-" } },
        { "copied before a crash", copiado, { "V1|e|5", "V2|e|-" } },
        { "both with entries", novo, { "N1|e|-", "V1|e|5", "V2|e|-" } },
        { "both, copied before a crash", novo + copiado, { "N1|e|-", "V1|e|5", "V2|e|-" } },
    };
    for (const auto& c : casos) {
        QTemporaryDir pasta;
        const QString arquivo = pasta.filePath(QStringLiteral("estado/diario.jsonl"));
        const QString anterior = pasta.filePath(QStringLiteral("diario.jsonl"));
        ASSERT_TRUE(QDir().mkpath(pasta.filePath(QStringLiteral("estado"))));
        grava(anterior, velho);
        if (!c.aqui.isEmpty())
            grava(arquivo, c.aqui);
        {
            const TDiarioLeituras d(arquivo, anterior);
            EXPECT_EQ(resumo(d.entradas()), c.esperadas) << c.caso;
        }
        EXPECT_FALSE(QFile::exists(anterior)) << c.caso;
        EXPECT_EQ(resumo(TDiarioLeituras(arquivo, anterior).entradas()), c.esperadas) << c.caso;
    }
}

// A child process holding a journal until it is told to end or killed.
class Detentor
{
public:
    explicit Detentor(const QString& arquivo)
    {
        int pronto[2];
        int fim[2];
        if (::pipe(pronto) != 0 || ::pipe(fim) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pronto[0]);
            ::close(fim[1]);
            char c = 0;
            try {
                const TDiarioLeituras d(arquivo);
                c = 1;
                [[maybe_unused]] const auto w = ::write(pronto[1], &c, 1);
                [[maybe_unused]] const auto r = ::read(fim[0], &c, 1); // until the parent lets go
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(pronto[1]);
        ::close(fim[0]);
        fim_ = fim[1];
        char c = 0;
        segura_ = ::read(pronto[0], &c, 1) == 1 && c == 1;
        ::close(pronto[0]);
    }
    ~Detentor() { termina(); }

    bool segura() const { return segura_; }
    pid_t pid() const { return pid_; }
    void mata() { ::kill(pid_, SIGKILL); }
    // Ends the child and waits for it; its exit status.
    int termina()
    {
        if (fim_ >= 0)
            ::close(std::exchange(fim_, -1));
        int status = 0;
        if (pid_ > 0 && ::waitpid(std::exchange(pid_, -1), &status, 0) < 0)
            return -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int fim_ = -1;
    bool segura_ = false;
};

// One process per line's journal: a second one is refused while the first holds it, and gets it
// once the first has ended, whether it ended well or was killed.
TEST(DiarioLeituras, aSecondProcessIsRefusedUntilTheHolderEndsEvenKilled)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("diario.jsonl"));
    for (const bool morto : { false, true }) {
        Detentor detentor(arquivo);
        ASSERT_TRUE(detentor.segura());
        try {
            TDiarioLeituras d(arquivo);
            ADD_FAILURE() << "a journal held by another process was opened";
        } catch (const TDiarioLeituras::EmUso& e) {
            EXPECT_EQ(e.holder, detentor.pid());
        }
        if (morto)
            detentor.mata();
        const int status = detentor.termina();
        EXPECT_EQ(morto ? WIFSIGNALED(status) : WIFEXITED(status) && WEXITSTATUS(status) == 0, true) << status;
        TDiarioLeituras d(arquivo);
        ASSERT_TRUE(d.acrescenta(QStringLiteral("L"), QStringLiteral("e")));
        d.retiraPrimeira();
    }
}

// In one process the lock holds against a second object too; the stations of one process share
// the line's journal instead (a start while the previous reading thread still ends), and it is let
// go of with the last of them.
TEST(DiarioLeituras, theStationsOfOneProcessShareTheLinesJournal)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("diario.jsonl"));
    auto primeira = TDiarioLeituras::doProcesso(arquivo);
    auto segunda = TDiarioLeituras::doProcesso(pasta.filePath(QStringLiteral("./diario.jsonl")));
    EXPECT_EQ(primeira, segunda);
    EXPECT_THROW(TDiarioLeituras { arquivo }, TDiarioLeituras::EmUso);
    ASSERT_TRUE(primeira->acrescenta(QStringLiteral("L"), QStringLiteral("e")));
    primeira.reset();
    EXPECT_EQ(segunda->entradas().size(), 1);
    segunda.reset();
    EXPECT_EQ(TDiarioLeituras(arquivo).entradas().size(), 1);
}

} // namespace
