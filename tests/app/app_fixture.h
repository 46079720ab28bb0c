#pragma once

// A certificate window shown headless, with scripted prompts, the Russian
// regional settings the program's users have, and a settings store of its
// own (a fresh folder: the user's real configuration is never touched) and a
// home folder of its own (the file dialogs start in the user's documents).

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/main.h"
#include "platform/frxSettings.h"
#include "tests/support/frxTestPrompts.h"

class CertificateWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FSavedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        frxSetSettingsRoot(SettingsDir.path());
        FSavedHome = qgetenv("HOME");
        FSavedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", HomeDir.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        Window = std::make_unique<TfmMain>();
        Window->show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        FSafety.reset();
        Window.reset();
        frxSetSettingsRoot(QString());
        qputenv("HOME", FSavedHome);
        if (FSavedConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", FSavedConfigHome);
        QLocale::setDefault(FSavedLocale);
    }

    std::array<QLineEdit *, 6> Edits() const
    {
        return {Window->Edit_1, Window->Edit_2, Window->Edit_3,
                Window->Edit_4, Window->Edit_5, Window->Edit_6};
    }

    void Fill(const std::array<QString, 6> &texts)
    {
        for (int i = 0; i < 6; ++i)
            Edits()[i]->setText(texts[i]);
    }

    std::array<QString, 6> Texts() const
    {
        std::array<QString, 6> result;
        for (int i = 0; i < 6; ++i)
            result[i] = Edits()[i]->text();
        return result;
    }

    QString Path(const QString &name) const { return Dir.filePath(name); }

    // Runs `action` once the next modal window is up; closes any modal window
    // left open after a while so that a failing test cannot hang.
    void WhenModal(std::function<void(QWidget *)> action)
    {
        QTimer::singleShot(0, Window.get(), [action] { action(QApplication::activeModalWidget()); });
        FSafety = std::make_unique<QTimer>();
        FSafety->setSingleShot(true);
        QObject::connect(FSafety.get(), &QTimer::timeout, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        FSafety->start(3000);
    }

    TfrxTestPrompts Prompts;
    QTemporaryDir Dir;
    QTemporaryDir SettingsDir;
    QTemporaryDir HomeDir;
    std::unique_ptr<TfmMain> Window;

private:
    QLocale FSavedLocale;
    QByteArray FSavedHome;
    QByteArray FSavedConfigHome;
    std::unique_ptr<QTimer> FSafety;
};
