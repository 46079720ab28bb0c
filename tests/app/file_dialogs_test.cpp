// The toolkit's file dialogs as the certificate window shows them: in Russian
// where the system language is, asking before an existing file is replaced,
// and with columns wide enough for their headings and values.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/translations.h"
#include "platform/frxPrompts.h"

namespace {

// True when any character lies in the Unicode Cyrillic block U+0400 to U+04FF; an empty string
// gives false. The tests use it to tell a translated text from one left in English.
bool hasCyrillic(const QString &s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0x400 && c.unicode() < 0x500; });
}

// Runs `action` on the modal window that is up once the event loop runs.
void whenModal(std::function<void(QWidget *)> action)
{
    // A zero-delay timer fires only when an event loop runs, which for a modal window is its own
    // exec loop. activeModalWidget is then the window just opened. action is copied into the
    // lambda, so the caller's function object may go away first.
    QTimer::singleShot(0, [action] { action(QApplication::activeModalWidget()); });
}

// Runs events in 20 ms slices until done returns true or about 3 seconds pass. It returns silently
// on timeout, so callers must check the condition afterwards.
void waitFor(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

class FileDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default locale is saved so that TearDown can restore it for the tests that follow.
        FSavedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // vodQtTranslator gives null when no catalogue loads; the fixture owns what it returns.
        FTranslator.reset(vodQtTranslator(QLocale(QLocale::Russian, QLocale::Russia), nullptr));
        ASSERT_NE(FTranslator, nullptr) << "Qt's Russian catalogue (qt6-translations-l10n) is missing";
        QApplication::installTranslator(FTranslator.get());
    }
    void TearDown() override
    {
        // The translator is removed before the unique_ptr deletes it, so the application never
        // keeps a freed translator.
        QApplication::removeTranslator(FTranslator.get());
        QLocale::setDefault(FSavedLocale);
    }

    QTemporaryDir Dir;

private:
    std::unique_ptr<QTranslator> FTranslator;
    QLocale FSavedLocale;
};

} // namespace

// Russian with a Ukrainian region loads too, so the choice follows the language, not the country.
TEST(QtTranslations, LoadedOnlyForRussian)
{
    const struct
    {
        QLocale Locale;
        bool Loaded;
    } cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), true},
        {QLocale(QLocale::Russian, QLocale::Ukraine), true},
        {QLocale(QLocale::English, QLocale::UnitedStates), false},
        {QLocale(QLocale::German, QLocale::Germany), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Locale.name().toStdString());
        std::unique_ptr<QTranslator> t(vodQtTranslator(c.Locale, nullptr));
        EXPECT_EQ(t != nullptr, c.Loaded);
        if (t) {
            // Two contexts are checked: the file dialog's own words and the platform theme's
            // button words.
            EXPECT_TRUE(hasCyrillic(t->translate("QFileDialog", "Look in:")));
            EXPECT_TRUE(hasCyrillic(t->translate("QPlatformTheme", "Cancel")));
        }
    }
}

TEST_F(FileDialogsTest, SaveDialogSpeaksRussianShowsWholeColumnsAndAsksBeforeReplacing)
{
    // The file exists before the dialog opens, so choosing this name has to raise the overwrite
    // question.
    const QString existing = Dir.filePath("старый.vod");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[x]\n");
    }
    TfrxFileDialogOptions options;
    options.Title = "Сохранить как";
    options.InitialDir = Dir.path();
    // The filter is a description and a pattern separated by a bar; DefaultExt adds ".vod" to a
    // bare name.
    options.Filter = "файл свидетельства о профессии водителя|*.vod";
    options.DefaultExt = "vod";
    options.OverwritePrompt = true;

    QStringList questions;
    bool dialogStayedAfterNo = false;
    // All dialog checks run inside this callback because SaveFileDialog below blocks in the
    // dialog's own loop. It is scheduled first, so it fires once that dialog is up.
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        auto *view = dialog->findChild<QTreeView *>("treeView");
        ASSERT_NE(view, nullptr);
        // Detail mode makes the tree view show its columns, which the width checks below measure.
        dialog->setViewMode(QFileDialog::Detail);
        // The file system model fills its rows asynchronously. Row 0 can be read only once a row
        // exists, and the only file in the directory is the one written above.
        waitFor([&] { return view->model()->rowCount(view->rootIndex()) > 0; });
        // One more event pass lets the view settle its column widths after the rows arrive.
        QApplication::processEvents();

        // The toolkit's own words are Russian.
        for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            auto *label = dialog->findChild<QLabel *>(name);
            ASSERT_NE(label, nullptr) << name;
            EXPECT_TRUE(hasCyrillic(label->text())) << label->text().toStdString();
        }
        auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
        ASSERT_NE(buttons, nullptr);
        for (QAbstractButton *b : buttons->buttons())
            EXPECT_TRUE(hasCyrillic(b->text())) << b->text().toStdString();

        // No heading and no value of the file's row is cut (the type of a
        // text file reads "Текстовый документ" in Russian).
        QHeaderView *header = view->header();
        const QFontMetrics fm = view->fontMetrics();
        const QModelIndex row = view->model()->index(0, 0, view->rootIndex());
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            const QString heading = view->model()->headerData(column, Qt::Horizontal).toString();
            SCOPED_TRACE(heading.toStdString());
            EXPECT_TRUE(hasCyrillic(heading));
            // sectionSizeHint is the width the heading needs, so this checks that the heading
            // itself is not cut.
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
            const QString value = row.sibling(row.row(), column).data().toString();
            // The view leaves a margin on each side of a value (and the icon
            // before a name) before it elides it.
            const int room = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) +
                             (column == 0 ? view->iconSize().width() + 4 : 0);
            // For example, with a focus margin of 2 and 16-pixel icons, the name column needs the
            // text width plus 24 pixels, and every other column needs the text width plus 4.
            EXPECT_GE(header->sectionSize(column), fm.horizontalAdvance(value) + room) << value.toStdString();
        }

        // Choosing the existing file asks first, in Russian; No keeps the
        // dialog open, Yes takes the file.
        auto *nameEdit = dialog->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(nameEdit, nullptr);
        // No comes first, so the dialog is still open for the second attempt, where Yes ends it.
        for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            // The name is set again on each pass, so both attempts submit the same existing file.
            nameEdit->setText("старый.vod");
            // This is scheduled before the click, because the click opens the question modally and
            // does not return until it is answered. answer is captured by value because the loop
            // variable changes.
            whenModal([&, answer](QWidget *m) {
                auto *box = qobject_cast<QMessageBox *>(m);
                ASSERT_NE(box, nullptr);
                questions << box->text();
                for (QAbstractButton *b : box->buttons())
                    EXPECT_TRUE(hasCyrillic(b->text())) << b->text().toStdString();
                box->button(answer)->click();
            });
            buttons->button(QDialogButtonBox::Save)->click();
            // Checked after click returns, that is, after No has closed the question.
            if (answer == QMessageBox::No)
                dialogStayedAfterNo = dialog->isVisible();
        }
        if (dialog->isVisible())
            dialog->reject(); // a failed step above: do not hang
    });

    TfrxQtPrompts qt;
    QString chosen;
    // This returns only when the callback above accepts or rejects the dialog.
    EXPECT_TRUE(qt.SaveFileDialog(nullptr, options, chosen));
    EXPECT_EQ(QFileInfo(chosen).fileName(), QString("старый.vod"));
    EXPECT_TRUE(dialogStayedAfterNo);
    ASSERT_EQ(questions.size(), 2);
    for (const QString &q : questions) {
        EXPECT_TRUE(q.contains("старый.vod")) << q.toStdString();
        // section takes the text after the file name, so the Cyrillic check covers the question's
        // wording and not just the Cyrillic file name.
        EXPECT_TRUE(hasCyrillic(q.section("старый.vod", 1))) << q.toStdString();
    }
}
