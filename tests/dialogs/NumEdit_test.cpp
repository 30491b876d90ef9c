/*
 * Exercises the numeric edit: how text becomes a value, how the value is shown, which keys are
 * accepted and when the focus may leave. The fixture fixes the separators to a comma and a dot,
 * puts the edit beside a plain one that can take the focus, and counts beeps through a recording
 * sound service. The window has to be active before a test runs, because the focus rules depend on
 * it. TearDown restores the separators, which are shared by the whole process.
 */
#include "dialogs/NumEdit.h"
#include "platform/Format.h"
#include "platform/RecordingSoundService.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

class NumEditTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before they are changed, so that TearDown can put back what was there.
        antigo_ = platform::Format::instance().decimalSeparator();
        antigoMilhar_ = platform::Format::instance().thousandSeparator();
        platform::Format::instance().setDecimalSeparator(',');
        platform::Format::instance().setThousandSeparator('.');
        auto sons = std::make_unique<platform::RecordingSoundService>();
        sons_ = sons.get();
        platform::SoundService::setInstance(std::move(sons));
        janela_.resize(300, 100);
        edit_ = new TNumEdit(&janela_);
        outro_ = new QLineEdit(&janela_);
        // Moved down so that the two fields do not lie on top of each other.
        outro_->move(0, 50);
        janela_.show();
        janela_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&janela_));
    }
    void TearDown() override
    {
        platform::Format::instance().setDecimalSeparator(antigo_);
        platform::Format::instance().setThousandSeparator(antigoMilhar_);
        platform::SoundService::setInstance(nullptr);
    }
    // Counts every recorded sound; with no sound file played in these tests, that is the number of
    // beeps.
    int bipes() const { return static_cast<int>(sons_->sounds().size()); }

    // Parent of both edits, which Qt deletes along with it; the pointers below own nothing.
    QWidget janela_;
    TNumEdit* edit_ = nullptr;
    QLineEdit* outro_ = nullptr;
    platform::RecordingSoundService* sons_ = nullptr;
    QChar antigo_, antigoMilhar_;
};

TEST_F(NumEditTest, ValueTakesTheDigitsAndTheFirstDecimalSeparator)
{
    // Dots are skipped and the first comma starts the decimals: "1,2,3" drops its second comma and
    // gives 1.23. Other characters are ignored, so "R$ 7x" is 7, and a text without digits is 0.
    const std::vector<std::pair<QString, double>> casos = { { "1.234,56", 1234.56 }, { "-12,5", -12.5 },
        { "1,2,3", 1.23 }, { "R$ 7x", 7 }, { "", 0 }, { "-", 0 } };
    for (const auto& [texto, valor] : casos)
        EXPECT_DOUBLE_EQ(TNumEdit::valorDoTexto(texto), valor) << texto.toStdString();
    // Needs signbit, because a comparison treats 0 and -0 as equal.
    EXPECT_FALSE(std::signbit(TNumEdit::valorDoTexto("-0,00"))); // never a negative zero
}

TEST_F(NumEditTest, ShowsTheValueFormattedOnlyWhileUnfocused)
{
    edit_->setValue(1234567.891);
    // text() holds the editable form without thousand separators, cut to two decimals;
    // textoExibido() is the grouped form.
    EXPECT_EQ(edit_->text(), "1234567,89");
    EXPECT_EQ(edit_->textoExibido(), "1.234.567,89");
    edit_->setShowSeparator(false);
    EXPECT_EQ(edit_->textoExibido(), "1234567,89");
    edit_->setValue(-5);
    // Changing the decimals rewrites the current text at once: -5 loses its two decimal places.
    edit_->setDecimals(0);
    EXPECT_EQ(edit_->text(), "-5");

    edit_->setFocus();
    EXPECT_EQ(edit_->selectedText(), "-5"); // focus selects the whole text
}

// The key filter: starting text, caret, key typed, then the text, caret and beeps that follow.
struct Tecla {
    const char* nome;
    QString texto;
    int decimais;
    int cursor; // -1: the whole text selected
    Qt::Key tecla;
    char caractere;
    QString depois;
    int cursorDepois;
    int bipes;
};

TEST_F(NumEditTest, KeyFilter)
{
    // Traces of the less obvious rows: a comma at caret 1 of "1234" makes "1,234", cut to "1,23"
    // with the caret at 2. A 9 at caret 3 of "12,34" goes in before the 3 and pushes the 4 out,
    // giving "12,93". A sign added or removed shifts the caret by one, so it stays beside the same
    // digit.
    const std::vector<Tecla> casos = {
        { "separator with no decimals", "12", 0, 2, Qt::Key_Comma, ',', "12", 2, 1 },
        { "letter", "12", 2, 2, Qt::Key_A, 'a', "12", 2, 1 },
        { "dot is the decimal separator", "12", 2, 2, Qt::Key_Period, '.', "12,", 3, 0 },
        { "second separator moves the caret", "12,50", 2, 1, Qt::Key_Comma, ',', "12,50", 3, 0 },
        { "separator cuts what exceeds the decimals", "1234", 2, 1, Qt::Key_Comma, ',', "1,23", 2, 0 },
        { "full decimals at the end", "12,34", 2, 5, Qt::Key_5, '5', "12,34", 5, 1 },
        { "full decimals inside keep their length", "12,34", 2, 3, Qt::Key_9, '9', "12,93", 4, 0 },
        { "minus adds the sign", "12", 2, 1, Qt::Key_Minus, '-', "-12", 2, 0 },
        { "minus removes the sign", "-12", 2, 2, Qt::Key_Minus, '-', "12", 1, 0 },
        { "nothing before a negative sign", "-12", 2, 0, Qt::Key_5, '5', "-12", 0, 1 },
        { "minus over the whole text is typed", "12,34", 2, -1, Qt::Key_Minus, '-', "-", 1, 0 },
        { "digit over the whole text replaces it", "12,34", 2, -1, Qt::Key_7, '7', "7", 1, 0 },
        { "backspace with full decimals", "12,34", 2, 5, Qt::Key_Backspace, '\b', "12,3", 4, 0 },
    };
    for (const Tecla& c : casos) {
        // The order matters: setDecimals rewrites the text, and taking the focus selects it, so
        // the text and then the caret are set last.
        edit_->setDecimals(c.decimais);
        edit_->setFocus();
        edit_->setText(c.texto);
        if (c.cursor < 0)
            edit_->selectAll();
        else
            edit_->setCursorPosition(c.cursor);
        // Forgets the sounds of earlier rows, so that just this key's beeps are counted.
        sons_->clear();
        QTest::keyClick(edit_, c.tecla, Qt::NoModifier);
        EXPECT_EQ(edit_->text(), c.depois) << c.nome;
        EXPECT_EQ(edit_->cursorPosition(), c.cursorDepois) << c.nome;
        EXPECT_EQ(bipes(), c.bipes) << c.nome;
    }
}

TEST_F(NumEditTest, LeavingOutsideTheBoundsKeepsTheFocus)
{
    // With bounds 1 and 10, the value 12 is too large, so the attempt to leave must beep and bring
    // the focus back.
    edit_->setMinValue(1);
    edit_->setMaxValue(10);
    edit_->setValue(12);
    edit_->setFocus();
    outro_->setFocus();
    // The event loop has to turn for the focus to come back to the edit.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(bipes(), 1);
    EXPECT_TRUE(edit_->hasFocus());
    EXPECT_EQ(edit_->selectedText(), "12,00");

    // A handler replaces the beep; a value inside the bounds lets the focus go.
    int chamadas = 0;
    // Counts a call just when the sender passed in is this edit.
    edit_->OnOutOfRange = [&](QObject* s) { chamadas += s == edit_; };
    outro_->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(chamadas, 1);
    // Still the one beep from before: with a handler set, the second refusal makes no sound.
    EXPECT_EQ(bipes(), 1);
    // Exactly the upper bound, which counts as inside.
    edit_->setValue(10);
    outro_->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(outro_->hasFocus());

    // No bounds at all when both are zero.
    edit_->setMinValue(0);
    edit_->setMaxValue(0);
    // Would be far below a lower bound of 0, so leaving freely shows that 0 and 0 switch the check
    // off.
    edit_->setValue(-1e6);
    edit_->setFocus();
    outro_->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(outro_->hasFocus());
}

} // namespace
