/*
 * Checks WinClipboard through the application's one QClipboard, which is shared by the tests and
 * not reset between them, so each test puts its own content there first. The clearing test sets
 * mime data directly and looks at what survives clearClipboard(), which tells a copied action by
 * the data's object name. The last test feeds the paste key list to the keyboard simulator and
 * reads the recorded events.
 */
#include "testmain.h"

#include "hookmac/simulatedkeyboardevent.h"
#include "inputfixture.h"
#include "winclipboard/winclipboard.h"

#include <QClipboard>
#include <QMimeData>

// The clipboard wrapper: text in and out, the key lists, and clearing only a
// copied key action.
class TestWinClipboard : public QObject
{
    Q_OBJECT

private slots:
    void textRoundTripAndKeyLists()
    {
        WinClipboard clipboard;
        clipboard.copy(QStringLiteral("héllo 😀"));
        QCOMPARE(clipboard.paste(), QString::fromUtf8("héllo 😀"));
        // Copying a null string replaces the earlier text instead of leaving it in place.
        clipboard.copy(QString());
        QCOMPARE(clipboard.paste(), QString());
        QCOMPARE(clipboard.getPasteCommand(), (QList<QString>{QString::fromUtf8("⌘"), "V"}));
        QCOMPARE(clipboard.getCopyCommand(), (QList<QString>{QString::fromUtf8("⌘"), "C"}));
    }

    void clearClipboardTakesOnlyACopiedAction()
    {
        QClipboard *system = QGuiApplication::clipboard();
        system->setText(QStringLiteral("user text"));
        WinClipboard::clearClipboard();
        QCOMPARE(system->text(), QStringLiteral("user text"));
        system->clear();
        WinClipboard::clearClipboard(); // an empty clipboard has no mime data to look at

        // setMimeData() takes ownership, so neither mime object is deleted here.
        auto *other = new QMimeData;
        other->setObjectName(QStringLiteral("zrcopyaction")); // case matters
        other->setData(QStringLiteral("application/x-other"), "x");
        system->setMimeData(other);
        WinClipboard::clearClipboard();
        QVERIFY(system->mimeData()->hasFormat(QStringLiteral("application/x-other")));

        auto *action = new QMimeData;
        action->setObjectName(QStringLiteral("zrCopyAction"));
        action->setData(QStringLiteral("application/x-action"), "{}");
        system->setMimeData(action);
        WinClipboard::clearClipboard();
        // Clearing may delete the old object, so the data is fetched again rather than read
        // through "action". A null result also counts as cleared.
        const QMimeData *after = system->mimeData();
        QVERIFY(!after || !after->hasFormat(QStringLiteral("application/x-action")));
        QVERIFY(system->text().isEmpty());
    }

    // The paste of a text action: the text goes on the clipboard, then Command+V.
    void pastePressesCommandV()
    {
        // The fixture must exist before the keys are sent so that their events are recorded.
        RecordingPlatformFixture fixture;
        WinClipboard clipboard;
        clipboard.copy(QStringLiteral("secret"));
        QList<QString> keys = clipboard.getPasteCommand();
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(keys, true);
        // Code 55 is Command and 9 is V: the modifier goes down first and up last, so V is pressed
        // and released while it is held.
        QCOMPARE(fixture.events(), (QStringList{"d55", "d9", "u9", "u55"}));
        QCOMPARE(clipboard.paste(), QStringLiteral("secret"));
    }
};

CORVALINTH_TEST_MAIN(TestWinClipboard)
#include "tst_winclipboard.moc"
