/*
 * Tests how a scene is bound to a program. One string carries the binding throughout: empty for
 * none, "*" for the default scene, otherwise the program's path. initAppIdentifier fills the
 * picker, showProfileConfigurator puts a scene's value into picker and check box, and a choice in
 * either is reported through sigAppIdentifierChanged. The menu is never popped up: the tests build
 * it, look up an action by its text and hand it to takeChoice.
 */
#include "filedialoganswer.h"
#include "panelfixture.h"

#include "zrprofilewidgets/appidentifierselectbutton.h"
#include "zrprofilewidgets/zrprofileconfigurator.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace PanelFixture;

namespace {

// The permissions are set only when the file is first made, so a name must not be used both as
// runnable and as not runnable. The file has to exist for the canonical path to be anything but
// empty.
QString program(const QString &name, bool executable = true)
{
    const QString path = TestEnv::homePath() + QStringLiteral("/programs/") + name;
    if (!QFileInfo::exists(path)) {
        TestEnv::writeFile(path, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                        (executable ? QFile::ExeOwner : QFile::Permissions()));
    }
    return QFileInfo(path).canonicalFilePath();
}

// Builds the menu first, so the texts reflect the picker's present entries and not those of an
// earlier look. A separator has no text of its own and is written as "---".
QStringList menuTexts(AppIdentifierSelectButton *picker)
{
    picker->buildMenu();
    QStringList texts;
    for (QAction *action : picker->menu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// Looks for the text shown, which is the bare name for a program that exists and the whole path
// for one that does not. The menu is rebuilt on each call, so an action is fetched right before
// its use and not kept.
QAction *menuAction(AppIdentifierSelectButton *picker, const QString &text)
{
    picker->buildMenu();
    for (QAction *action : picker->menu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// The scene configurator and its application picker.
class TestProfileConfigurator : public QObject
{
    Q_OBJECT

private slots:
    // The tests compare texts such as "None" and "Other...", so the language must be fixed before
    // a widget is made.
    void initTestCase() { useLanguage(QStringLiteral("en")); }

    void pickerOffersRunnablePrograms()
    {
        ZRProfileConfigurator configurator;
        // Of the four files passed in, two are dropped: notes.txt because it cannot be run, and
        // the running application itself. The other two keep their order between the fixed first
        // and last entries.
        const QString own = QCoreApplication::applicationFilePath();
        configurator.initAppIdentifier(
            {program("editor"), program("notes.txt", false), own, program("browser")});
        QCOMPARE(configurator.picker()->entries(),
                 QList<QString>({"None", program("editor"), program("browser"), "Other..."}));
        configurator.showSelectProfileTips();
        // isHidden tells whether the widget itself was hidden. isVisible would be false for
        // everything here, because the configurator is never shown.
        QVERIFY(!configurator.hintLabel()->isHidden());
        QVERIFY(configurator.container()->isHidden());
        QCOMPARE(configurator.hintLabel()->text(), QStringLiteral("Select Scene"));
    }

    void choicesAreReported()
    {
        ZRProfileConfigurator configurator;
        configurator.initAppIdentifier({program("editor"), program("browser")});
        AppIdentifierSelectButton *picker = configurator.picker();
        QSignalSpy reported(&configurator, &ZRProfileConfigurator::sigAppIdentifierChanged);

        configurator.showProfileConfigurator(QString());
        QVERIFY(configurator.hintLabel()->isHidden());
        QCOMPARE(picker->text(), QStringLiteral("None"));
        // Showing a scene reports its value too, without any choice by the user.
        QCOMPARE(reported.last().at(0).toString(), QString());
        QCOMPARE(menuTexts(picker), QStringList({"None", "---", "editor", "browser", "Other..."}));

        // A program from the menu: reported, shown second from now on.
        picker->takeChoice(menuAction(picker, "browser"));
        QCOMPARE(reported.last().at(0).toString(), program("browser"));
        QCOMPARE(picker->text(), QStringLiteral("browser"));
        QCOMPARE(picker->toolTip(), program("browser"));
        QVERIFY(!configurator.defaultSceneCheckBox()->isChecked());
        // The chosen program has moved up above the separator and no longer appears in the list
        // below it.
        QCOMPARE(menuTexts(picker), QStringList({"None", "browser", "---", "editor", "Other..."}));

        // The entry the picker shows already: nothing.
        const qsizetype before = reported.size();
        picker->takeChoice(menuAction(picker, "browser"));
        QCOMPARE(reported.size(), before);

        picker->takeChoice(menuAction(picker, "None"));
        QCOMPARE(reported.last().at(0).toString(), QString());
        QCOMPARE(picker->text(), QStringLiteral("None"));

        // The default-scene box.
        configurator.defaultSceneCheckBox()->setChecked(true);
        // The box and the picker stand for the same value: ticking the box changes the picker's
        // text, just as choosing a program above left the box unticked.
        QCOMPARE(reported.last().at(0).toString(), QStringLiteral("*"));
        QCOMPARE(picker->text(), QStringLiteral("Default Scene"));
        QVERIFY(picker->toolTip().isEmpty());
        configurator.defaultSceneCheckBox()->setChecked(false);
        QCOMPARE(reported.last().at(0).toString(), QString());
        QCOMPARE(picker->text(), QStringLiteral("None"));
    }

    void showingAScene()
    {
        ZRProfileConfigurator configurator;
        configurator.initAppIdentifier({program("editor")});
        AppIdentifierSelectButton *picker = configurator.picker();
        QSignalSpy reported(&configurator, &ZRProfileConfigurator::sigAppIdentifierChanged);

        // In the first round the box goes from unticked to ticked, in the second it is ticked
        // already. If setting it reported a change of its own, the count below would be more than
        // 2.
        for (int i = 0; i < 2; ++i) {
            configurator.showProfileConfigurator(QStringLiteral("*"));
            QCOMPARE(picker->text(), QStringLiteral("Default Scene"));
            QVERIFY(configurator.defaultSceneCheckBox()->isChecked());
        }
        QCOMPARE(reported.size(), 2); // each time the scene's own value, nothing else

        // Bound to a program not in the list: inserted second; gone: raw path.
        const QString gone = TestEnv::homePath() + QStringLiteral("/gone/player");
        configurator.showProfileConfigurator(gone);
        QVERIFY(!configurator.defaultSceneCheckBox()->isChecked());
        QCOMPARE(menuTexts(picker), QStringList({"None", gone, "---", "editor", "Other..."}));
        // Index 1 is the entry just inserted; "None" is at 0.
        QVERIFY(picker->menu()->actions().at(1)->icon().isNull());

        configurator.onConflictDetected(QStringLiteral("taken"));
        QCOMPARE(configurator.warningText()->text(), QStringLiteral("taken"));
        QVERIFY(!configurator.warningText()->isHidden());
        // A warning belongs to the scene it was given for, so showing another value hides it.
        configurator.showProfileConfigurator(QString());
        QVERIFY(configurator.warningText()->isHidden());
    }

    void otherProgramFromAFile()
    {
        ZRProfileConfigurator configurator;
        configurator.initAppIdentifier({program("editor")});
        AppIdentifierSelectButton *picker = configurator.picker();
        configurator.showProfileConfigurator(QString());
        // Connected after the scene is shown, so the value reported by that call is not counted
        // and the checks below start from 0.
        QSignalSpy reported(&configurator, &ZRProfileConfigurator::sigAppIdentifierChanged);

        // The answer is set up before takeChoice, because the modal dialog keeps that call from
        // returning until it is closed. A cancelled dialog must report nothing.
        whenModal<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
        picker->takeChoice(menuAction(picker, "Other..."));
        QCOMPARE(reported.size(), 0);

        const QString entry = TestEnv::homePath() + QStringLiteral("/entries/player.desktop");
        // Exec holds a quoted path followed by the field code %U. Both the quotes and the code
        // have to go, so that what is reported is the plain path of the player.
        TestEnv::writeFile(entry, "[Desktop Entry]\nName=Player\nExec=\"" +
                                      program("player").toUtf8() + "\" %U\nType=Application\n");
        whenModal<QFileDialog>(
            [&](QFileDialog *dialog) { QVERIFY(FileDialogAnswer::typeAndAccept(dialog, entry)); });
        picker->takeChoice(menuAction(picker, "Other..."));
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported.first().at(0).toString(), program("player"));
        QCOMPARE(picker->text(), QStringLiteral("player"));
        // The folder kept for the next dialog is that of the chosen file, "entries", not that of
        // the program it leads to. Both sides are cleaned so that the spelling of the path does
        // not matter.
        QCOMPARE(QDir::cleanPath(Utilities::getOpenFilePath()),
                 QDir::cleanPath(QFileInfo(entry).path()));
    }

    void chosenFiles_data()
    {
        // A row without content holds a full path in "file". With content, "file" is just a name,
        // and the test writes the entry under it. An empty "expected" means that the choice is
        // refused.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // of a desktop entry
        QTest::addColumn<QString>("expected");
        // sh is often a symbolic link, and the picker gives the file behind it, so the expected
        // path is resolved in the same way.
        const QString shell = QFileInfo(QStandardPaths::findExecutable("sh")).canonicalFilePath();
        QTest::newRow("a program") << program("editor") << QByteArray() << program("editor");
        QTest::newRow("not runnable") << program("readme", false) << QByteArray() << QString();
        QTest::newRow("entry, program on PATH")
            << "on-path.desktop" << QByteArray("[Desktop Entry]\nExec=sh -c true\n") << shell;
        // Only the Exec of the [Desktop Entry] group counts. Taking the first Exec in the file
        // would give the shell here and not an empty result.
        QTest::newRow("entry, Exec of another group")
            << "other-group.desktop"
            << QByteArray("[Desktop Action New]\nExec=sh\n[Desktop Entry]\nName=X\n") << QString();
        QTest::newRow("entry, no such program")
            << "missing.desktop" << QByteArray("[Desktop Entry]\nExec=no-such-program-here\n")
            << QString();
    }
    void chosenFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QString path = file;
        // For example, "on-path.desktop" becomes a file in "entries" whose Exec is "sh -c true".
        // Its first word is looked up on PATH and its arguments are dropped, which leaves the path
        // of the shell.
        if (!content.isEmpty()) {
            path = TestEnv::homePath() + QStringLiteral("/entries/") + file;
            QVERIFY(TestEnv::writeFile(path, content));
        }
        QCOMPARE(AppIdentifierSelectButton::resolveChosenApplication(path), expected);
    }
};

CORVALINTH_TEST_MAIN(TestProfileConfigurator)
#include "tst_profileconfigurator.moc"
