/*
 * Drives the form widgets as a user would, with clicks, key presses and menu picks, and checks
 * what they then show and signal. Many tests follow one path: attach a QSignalSpy, call setters
 * that must stay silent, then act as the user and read the arguments of the signal. For a menu,
 * MenuDriver is told the entry before the click, because the result is checked as soon as the
 * click returns. Each test builds its own widgets; what they share is the English language set in
 * initTestCase, on which the expected texts depend.
 */
#include "testmain.h"

#include "menudriver.h"

#include "formwidgets/audiooutputdeviceselectbutton.h"
#include "formwidgets/audioplaytypeselectbutton.h"
#include "formwidgets/customselectbutton.h"
#include "formwidgets/fontfamilyselectbutton.h"
#include "formwidgets/fontstylewidget.h"
#include "formwidgets/hotkeyselectbutton.h"
#include "formwidgets/listenhotkeyinputbutton.h"
#include "formwidgets/mouseeventpluginwidget.h"
#include "formwidgets/multimediaactionselectbutton.h"
#include "widgets/zrspinbox.h"
#include "language/languageutilities.h"
#include "shareddata/mouseactionsettings.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QPushButton>
#include <QSignalSpy>
#include <QValidator>
#include <QWidgetAction>

namespace {

// Puts the top level of a menu into one list, with "|" for a separator, so that a single
// comparison covers texts, order and separators. A submenu counts as one entry under its own
// title.
QStringList entryTexts(const QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

// Every key entry of the hotkey menu, submenus in place, in menu order.
QStringList keyEntries(const QMenu *menu)
{
    QStringList keys;
    for (QAction *action : menu->actions()) {
        // The group titles are widget actions, not keys, and would otherwise spoil the comparison
        // with keyNames().
        if (action->isSeparator() || qobject_cast<QWidgetAction *>(action))
            continue;
        // The keys of a submenu take the place of its opener: an opener between A and B that holds
        // X and Y gives A, X, Y, B. The opener's own title is left out.
        if (action->menu())
            keys << keyEntries(action->menu());
        else
            keys << action->text();
    }
    return keys;
}

// Sends press and release to the middle of the widget. When the click is to open a menu, the pick
// has to be arranged before this call.
void clickLeft(QWidget *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestFormWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Comes before any widget is built, so that entries such as "Play/Stop" read the same
        // whatever language the machine uses.
        LanguageUtilities::initLanguage();
        LanguageUtilities::setLanguageString(QStringLiteral("en"));
    }

    void listButtonKeepsEntriesUniqueAndInStep()
    {
        CustomSelectButton button;
        // Of two equal entries the first keeps its place and the later one is dropped.
        button.setItems({"A", "B", "A", "C"});
        QCOMPARE(button.getItems(), (QList<QString>{"A", "B", "C"}));
        QCOMPARE(entryTexts(button.menu()), (QStringList{"A", "B", "C"}));

        button.insertItem(1, "X");
        QCOMPARE(button.getItems(), (QList<QString>{"A", "X", "B", "C"}));
        QCOMPARE(entryTexts(button.menu()), button.getItems());
        // Position 9 lies beyond the four entries. The new one goes to the end instead of being
        // refused.
        button.insertItem(9, "Y");
        QCOMPARE(entryTexts(button.menu()), (QStringList{"A", "X", "B", "C", "Y"}));
        button.removeItem("X");
        // Removing a text that is not in the list changes neither the list nor the menu.
        button.removeItem("nothing");
        QCOMPARE(entryTexts(button.menu()), (QStringList{"A", "B", "C", "Y"}));
        QCOMPARE(button.getItems(), (QList<QString>{"A", "B", "C", "Y"}));
    }

    void listButtonReportsOnlyAnotherPick()
    {
        CustomSelectButton button;
        button.setItems({"A", "B", "C"});
        QSignalSpy picks(&button, &CustomSelectButton::sigIndexChanged);

        // Setting the item from code, by text or by index, shows it without a signal; only a pick
        // in the menu reports.
        button.setDefaultItem(QStringLiteral("B"));
        QCOMPARE(button.text(), QStringLiteral("B"));
        QCOMPARE(button.getDefaultItemIndex(), 1);
        // An unknown text and the two indexes just outside 0 to 2 are ignored, so B stays
        // selected.
        button.setDefaultItem(QStringLiteral("Z"));
        button.setDefaultItem(-1);
        button.setDefaultItem(3);
        QCOMPARE(button.text(), QStringLiteral("B"));
        QCOMPARE(button.getDefaultItemIndex(), 1);

        // Picking the entry that is already current is no change and stays silent. The menu marks
        // the current entry as its default action.
        MenuDriver::pickNext(button.menu(), "B");
        clickLeft(&button);
        QCOMPARE(button.menu()->defaultAction()->text(), QStringLiteral("B"));
        QCOMPARE(picks.count(), 0);

        MenuDriver::pickNext(button.menu(), "C");
        clickLeft(&button);
        QCOMPARE(picks.count(), 1);
        // The signal carries the position in the list, so C, the third entry, arrives as 2.
        QCOMPARE(picks.at(0).at(0).toInt(), 2);
        QCOMPARE(button.text(), QStringLiteral("C"));

        // A right click neither opens the menu nor changes anything.
        QTest::mouseClick(&button, Qt::RightButton);
        QVERIFY(!button.menu()->isVisible());
        QCOMPARE(picks.count(), 1);
    }

    void listButtonWithoutEntriesPicksNothing()
    {
        CustomSelectButton button;
        QSignalSpy picks(&button, &CustomSelectButton::sigIndexChanged);
        // The menu is empty and the driver is given a text that nothing matches. The click must
        // still return, with no signal and no text on the button.
        MenuDriver::pickNext(button.menu(), "nothing");
        clickLeft(&button);
        QCOMPARE(picks.count(), 0);
        QVERIFY(button.text().isEmpty());
    }

    void multimediaIndexConversions_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QList<int>>("practicalPerPosition");
        // The column lists the practical index for each menu position. Position 0 really is action
        // 0; the zeros at 6 and 10 are separators, and the last one stands for position 12, just
        // past the end. After a separator the two numberings part: position 7 is practical index
        // 6, position 11 is 9.
        QTest::newRow("keypad") << "Keypad" << QList<int>{0, 1, 2, 3, 4, 5, 0, 6, 7, 8, 0, 9, 0};
        // The knob menu has two entries whose practical indexes, 18 and 22, have nothing to do
        // with their positions 0 and 1. The final 0 is again the position past the end.
        QTest::newRow("knob") << "Knob" << QList<int>{18, 22, 0};
    }

    void multimediaIndexConversions()
    {
        QFETCH(QString, controller);
        QFETCH(QList<int>, practicalPerPosition);
        MultimediaActionSelectButton button;
        button.setController(controller);
        for (int position = 0; position < practicalPerPosition.size(); ++position) {
            QCOMPARE(button.getPracticalMultimediaActionIndex(position),
                     practicalPerPosition.at(position));
        }
        QCOMPARE(button.getPracticalMultimediaActionIndex(-1), 0);
        // Every practical index leads back to its own position.
        for (int position = 0; position < practicalPerPosition.size() - 1; ++position) {
            // The loop stops before the last column value, since the position past the end has no
            // way back.
            const int practical = practicalPerPosition.at(position);
            // A practical index of 0 is a real action only at position 0. Anywhere else it would
            // lead back to position 0, so the round trip cannot hold there.
            if (position > 0 && practical == 0)
                continue; // a separator
            QCOMPARE(button.getMultimediaMenuActionIndex(practical), position);
        }
        // Neither menu contains 10 or 99, and an index that is not found falls back to position 0.
        QCOMPARE(button.getMultimediaMenuActionIndex(10), 0);
        QCOMPARE(button.getMultimediaMenuActionIndex(99), 0);
    }

    void multimediaButtonShowsAndReportsPracticalIndexes()
    {
        MultimediaActionSelectButton button;
        QSignalSpy picks(&button, &MultimediaActionSelectButton::multimediaActionChanged);

        button.setController(QStringLiteral("Knob"));
        // The setter takes a practical index, not a position: 22 shows the second of the two knob
        // entries.
        button.setCurrentIndex(22);
        QCOMPARE(button.text(), QStringLiteral("Play"));
        button.setCurrentIndex(18);
        QCOMPARE(button.text(), QStringLiteral("Volume"));
        MenuDriver::pickNext(button.menu(), "Play");
        clickLeft(&button);
        QCOMPARE(picks.count(), 1);
        // The pick reports 22, although the entry is at position 1. takeFirst() also empties the
        // spy, so the later picks can again be read from its front.
        QCOMPARE(picks.takeFirst().at(0).toInt(), 22);

        button.setController(QStringLiteral("Keypad"));
        // Ten actions and two separators; the separators count as menu actions and take up
        // positions.
        QCOMPARE(button.menu()->actions().size(), 12);
        button.setCurrentIndex(9);
        QCOMPARE(button.text(), QStringLiteral("Popup"));
        // A negative index leaves the button as it was.
        button.setCurrentIndex(-1);
        QCOMPARE(button.text(), QStringLiteral("Popup"));
        // An index above the known ones behaves differently from -1: the search finds nothing and
        // gives position 0, so the first entry is shown.
        button.setCurrentIndex(12);
        QCOMPARE(button.text(), QStringLiteral("Previous"));
        MenuDriver::pickNext(button.menu(), "Mute");
        clickLeft(&button);
        // Mute comes after the first separator, so its position 7 has to be turned into 6 before
        // it is reported.
        QCOMPARE(picks.takeFirst().at(0).toInt(), 6);

        // Another controller keeps the menu; every conversion then gives 0.
        button.setController(QStringLiteral("Information"));
        // The entries of the keypad are still there and can be picked, but the conversion knows no
        // such controller. Position 7, which gave 6 a moment ago, now gives 0, and so does the
        // pick of Stop.
        QCOMPARE(button.menu()->actions().size(), 12);
        QCOMPARE(button.getPracticalMultimediaActionIndex(7), 0);
        MenuDriver::pickNext(button.menu(), "Stop");
        clickLeft(&button);
        QCOMPARE(picks.takeFirst().at(0).toInt(), 0);
    }

    void multimediaButtonWithoutControllerOpensAnEmptyMenu()
    {
        MultimediaActionSelectButton button;
        QSignalSpy picks(&button, &MultimediaActionSelectButton::multimediaActionChanged);
        // setController() fills the menu, and it is not called here. The click must return without
        // a pick and without a signal.
        MenuDriver::pickNext(button.menu(), "Previous");
        clickLeft(&button);
        QCOMPARE(picks.count(), 0);
    }

    void playTypeButton()
    {
        AudioPlayTypeSelectButton button;
        QSignalSpy picks(&button, &AudioPlayTypeSelectButton::audioPlayTypeChanged);
        QCOMPARE(entryTexts(button.menu()),
                 (QStringList{"Play/Stop", "Play/Overlap", "Play/Replay", "Loop/Stop"}));
        // Here the index is simply the menu position. Only 0 to 3 are taken, so 4 and -1 leave the
        // third entry current, and none of these calls signals.
        button.setCurrentIndex(2);
        QCOMPARE(button.text(), QStringLiteral("Play/Replay"));
        button.setCurrentIndex(4);
        button.setCurrentIndex(-1);
        QCOMPARE(button.text(), QStringLiteral("Play/Replay"));
        QCOMPARE(button.currentIndex(), 2);
        QCOMPARE(picks.count(), 0);

        // Moves the selection away from the last entry, so that the pick that follows is a real
        // change and is reported as 3.
        button.setCurrentIndex(0);
        MenuDriver::pickNext(button.menu(), "Loop/Stop");
        clickLeft(&button);
        QCOMPARE(picks.count(), 1);
        QCOMPARE(picks.at(0).at(0).toInt(), 3);
        // The second pick of the same entry adds no signal, and the count stays at 1.
        MenuDriver::pickNext(button.menu(), "Loop/Stop");
        clickLeft(&button);
        QCOMPARE(picks.count(), 1);
        QCOMPARE(button.menu()->defaultAction()->text(), QStringLiteral("Loop/Stop"));

        button.resize(150, 24);
        // The press alone fits the menu to the button's width, so the width can be read without
        // opening the menu. Releasing another mouse button must not open it.
        QTest::mousePress(&button, Qt::LeftButton);
        QCOMPARE(button.menu()->minimumWidth(), 150);
        QTest::mouseRelease(&button, Qt::RightButton);
        QVERIFY(!button.menu()->isVisible());
    }

    void outputButtonLoadingNeverRewritesTheChoice()
    {
        AudioOutputDeviceSelectButton button;
        QSignalSpy changes(&button, &AudioOutputDeviceSelectButton::audioOutputDeviceChanged);
        // Asked of the button class itself, so the test does not depend on which outputs the
        // machine has.
        const QString defaultName = AudioOutputDeviceSelectButton::getDefaultAudioOutputDevice();

        // An output that is not plugged in: the default output is shown, and
        // the stored choice is left for the user to change.
        button.setCurrentDevice(QStringLiteral("An output that was unplugged"));
        QCOMPARE(button.text(), defaultName);
        button.setCurrentDevice(defaultName);
        QCOMPARE(button.text(), defaultName);
        QCOMPARE(changes.count(), 0);
        QVERIFY(!AudioOutputDeviceSelectButton::hasAudioOutputDevice(
            QStringLiteral("An output that was unplugged")));
        QVERIFY(AudioOutputDeviceSelectButton::hasAudioOutputDevice(defaultName));

        button.resize(120, 24);
        QTest::mousePress(&button, Qt::LeftButton);
        // The menu is kept 64 pixels wider than the button, so a button of 120 gives a menu of
        // 184.
        QCOMPARE(button.menu()->minimumWidth(), 120 + 64);
    }

    void outputMenuListsEachDescriptionOnce()
    {
        AudioOutputDeviceSelectButton button;
        button.updateMenu();
        const QStringList texts = entryTexts(button.menu());
        // The default output and the separator below it are there even when the machine has no
        // second output.
        QVERIFY(texts.size() >= 2);
        QCOMPARE(texts.at(1), QStringLiteral("|"));
        QCOMPARE(texts.at(0), QMediaDevices::defaultAudioOutput().description());
        QStringList descriptions = texts;
        // Takes out the separator, so that the default entry and the ones below it form one list.
        // The check for duplicates then also shows that the default is not repeated further down.
        descriptions.removeAt(1);
        QStringList unique = descriptions;
        unique.removeDuplicates();
        QCOMPARE(descriptions, unique);
        // The check goes by description, so two devices with the same description share one entry.
        for (const QAudioDevice &output : QMediaDevices::audioOutputs())
            QVERIFY(descriptions.contains(output.description()));
    }

    void hotkeyMenuOffersTheKeysInOrder()
    {
        const QStringList names = HotkeySelectButton::keyNames();
        // The total and a few fixed positions hold the order in place: a name inserted or removed
        // before one of them moves it and fails the check.
        QCOMPARE(names.size(), 108);
        QCOMPARE(names.first(), QStringLiteral("0"));
        QCOMPARE(names.at(36), QStringLiteral("←"));
        QCOMPARE(names.at(40), QStringLiteral("Tap"));
        QCOMPARE(names.at(51), QStringLiteral("NumPad 0"));
        QCOMPARE(names.at(67), QStringLiteral("NumPad Enter"));
        QCOMPARE(names.at(68), QStringLiteral("F1"));
        QCOMPARE(names.at(93), QStringLiteral("\\"));
        QCOMPARE(names.last(), QStringLiteral("Fn"));

        HotkeySelectButton button;
        // Building the menu a second time must replace the entries, not add to them; otherwise the
        // second comparison would see each key twice.
        button.resetMenu();
        QCOMPARE(keyEntries(button.menu()), names);
        button.resetMenu();
        QCOMPARE(keyEntries(button.menu()), names);

        // The two group titles are disabled and cannot be picked.
        int titles = 0;
        for (QAction *action : button.menu()->actions()) {
            // The titles are the only widget actions at the top level of this menu, which is how
            // they are told from the keys.
            if (qobject_cast<QWidgetAction *>(action)) {
                ++titles;
                QVERIFY(!action->isEnabled());
            }
        }
        QCOMPARE(titles, 2);
        for (QAction *opener : button.menu()->actions()) {
            if (opener->menu()) {
                // The first entry of each submenu must carry an icon. constFirst() needs a list
                // with at least one entry, so an empty submenu is not allowed here.
                QCOMPARE(opener->menu()->actions().constFirst()->icon().isNull(), false);
            }
        }
    }

    void hotkeyPicksEmitTheKeyName_data()
    {
        // An empty submenu means that the key is at the top level. The row "escape" names a key
        // that is not in the menu, so the menu has to close without a pick.
        QTest::addColumn<QString>("submenu");
        QTest::addColumn<QString>("key");
        QTest::newRow("numpad enter") << "NumPad"
                                      << "NumPad Enter";
        QTest::newRow("backslash") << "Other"
                                   << "\\";
        QTest::newRow("top level") << ""
                                   << "Return";
        QTest::newRow("escape") << ""
                                << "no such key";
    }

    void hotkeyPicksEmitTheKeyName()
    {
        QFETCH(QString, submenu);
        QFETCH(QString, key);
        // The test does not call resetMenu(): the menu gets its entries when the click opens it.
        HotkeySelectButton button;
        QSignalSpy picks(&button, &HotkeySelectButton::selectHotKey);
        if (submenu.isEmpty())
            MenuDriver::pickNext(button.menu(), key);
        else
            MenuDriver::pickInSubmenu(button.menu(), submenu, key);
        clickLeft(&button);
        // This row ends early, as there is no signal whose argument could be read.
        if (key == QStringLiteral("no such key")) {
            QCOMPARE(picks.count(), 0);
            return;
        }
        QCOMPARE(picks.count(), 1);
        QCOMPARE(picks.at(0).at(0).toString(), key);
    }

    void hotkeyMenuOpensOnLeftReleaseOnly()
    {
        HotkeySelectButton button;
        QSignalSpy picks(&button, &HotkeySelectButton::selectHotKey);
        QTest::mouseClick(&button, Qt::RightButton);
        // Opening fills the menu, so a menu that is still empty shows that the right click did not
        // start to open it.
        QVERIFY(button.menu()->actions().isEmpty());
        QCOMPARE(picks.count(), 0);
    }

    void captureButtonElidesAndReportsFocusLoss()
    {
        QWidget window;
        // The window owns both children, so they are deleted with it at the end of the test.
        auto *capture = new ListenHotKeyInputButton(&window);
        auto *other = new QPushButton(&window);
        // At 60 pixels the long text below cannot fit, which forces the button to shorten it.
        capture->resize(60, 24);
        other->move(0, 40);
        window.show();
        // Focus changes only reach the widgets once their window is on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QString longText = QStringLiteral("Command + Option + Shift + Control + F12");
        capture->setDisplayText(longText);
        // The tooltip keeps the full text when the button itself can show only a part of it.
        QCOMPARE(capture->toolTip(), longText);
        QVERIFY(capture->text() != longText);
        // 0x2026 is the ellipsis character. With it chopped off, the rest must be the beginning of
        // the full text, so the text is cut at its end and not in the middle.
        QVERIFY(capture->text().endsWith(QChar(0x2026)));
        QVERIFY(longText.startsWith(capture->text().chopped(1)));
        // Clearing the text must clear the tooltip as well, or the old combination would still pop
        // up.
        capture->setDisplayText(QString());
        QVERIFY(capture->text().isEmpty());
        QVERIFY(capture->toolTip().isEmpty());

        QSignalSpy focusOut(capture, &ListenHotKeyInputButton::listenHotKeyFocusOut);
        window.activateWindow();
        // Two rounds show that the signal comes once for each loss of focus and still works after
        // the button has had the focus again. The waits are needed because the window system may
        // hand over the focus late.
        for (int round = 1; round <= 2; ++round) {
            capture->setFocus();
            QTRY_VERIFY(capture->hasFocus());
            other->setFocus();
            QTRY_COMPARE(focusOut.count(), round);
        }
    }

    void titleEditorLoadsWithoutReporting_data()
    {
        // The state is the number of a Qt::CheckState, where 0 is unchecked and 2 is checked.
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("size");
        QTest::newRow("unchanged") << 0 << 16;
        QTest::newRow("title hidden") << 2 << 16;
        QTest::newRow("other size") << 0 << 30;
        QTest::newRow("size past the range") << 2 << 100;
    }

    void titleEditorLoadsWithoutReporting()
    {
        QFETCH(int, state);
        QFETCH(int, size);
        FontStyleWidget editor;
        // One spy for each of the eight values that a load sets, so a signal from any of these
        // controls is noticed.
        QList<QSignalSpy *> spies = {
            new QSignalSpy(&editor, &FontStyleWidget::sendIsShowTitle),
            new QSignalSpy(&editor, &FontStyleWidget::sendFontPosition),
            new QSignalSpy(&editor, &FontStyleWidget::sendFontFamily),
            new QSignalSpy(&editor, &FontStyleWidget::sendFontSize),
            new QSignalSpy(&editor, &FontStyleWidget::sendFontBoldState),
            new QSignalSpy(&editor, &FontStyleWidget::sendFontItalicState),
            new QSignalSpy(&editor, &FontStyleWidget::sendFontUnderLineState),
            new QSignalSpy(&editor, &FontStyleWidget::sendFontColor)};

        // A new editor starts with the bottom position and white. The top position and a dark
        // colour make the controls really change during the load, so a signal that was not held
        // back would be counted.
        editor.initControlState(Qt::CheckState(state), FontStyleWidget::PositionTop,
                                QStringLiteral("Some Family"), size, true, false, true,
                                QColor(10, 20, 30));
        for (QSignalSpy *spy : spies)
            QCOMPARE(spy->count(), 0);
        qDeleteAll(spies);

        QCOMPARE(int(editor.showTitleState()), state);
        QCOMPARE(editor.highlightedPosition(), int(FontStyleWidget::PositionTop));
        QCOMPARE(editor.family(), QStringLiteral("Some Family"));
        // The size box ends at 42: a size of 30 is kept, while 100 is shown as 42, and even that
        // correction must not be reported.
        QCOMPARE(editor.fontSize(), qMin(size, 42));
        QVERIFY(editor.isBold());
        QVERIFY(!editor.isItalic());
        QVERIFY(editor.isUnderline());
        QCOMPARE(editor.color(), QColor(10, 20, 30));
        QVERIFY(editor.colorButton()->styleSheet().contains("rgb(10, 20, 30)"));
    }

    void titleEditorKeepsWhatALoadDoesNotName()
    {
        FontStyleWidget editor;
        editor.initControlState(Qt::Unchecked, FontStyleWidget::PositionCenter, "F", 16, false,
                                false, false, QColor(1, 2, 3));
        // 99 is no position and QColor() is not a valid colour. Both count as not given, so the
        // centre position and the colour of the first load remain.
        editor.initControlState(Qt::Unchecked, 99, "F", 16, false, false, false, QColor());
        QCOMPARE(editor.highlightedPosition(), int(FontStyleWidget::PositionCenter));
        QCOMPARE(editor.color(), QColor(1, 2, 3));
    }

    void titleEditorReportsUserChanges()
    {
        FontStyleWidget editor;
        QSignalSpy positions(&editor, &FontStyleWidget::sendFontPosition);
        QSignalSpy bold(&editor, &FontStyleWidget::sendFontBoldState);
        QSignalSpy shown(&editor, &FontStyleWidget::sendIsShowTitle);
        QSignalSpy sizes(&editor, &FontStyleWidget::sendFontSize);

        QCOMPARE(editor.highlightedPosition(), int(FontStyleWidget::PositionBottom));
        editor.positionButton(FontStyleWidget::PositionTop)->click();
        // Unlike the list buttons, a position button reports again when it is already the
        // highlighted one.
        editor.positionButton(FontStyleWidget::PositionTop)->click();
        QCOMPARE(positions.count(), 2);
        // The numbers are written out instead of being taken from the enum, so a change of the
        // reported values is noticed.
        QCOMPARE(positions.at(0).at(0).toInt(), 36);
        QCOMPARE(positions.at(1).at(0).toInt(), 36);
        editor.positionButton(FontStyleWidget::PositionCenter)->click();
        QCOMPARE(positions.at(2).at(0).toInt(), 132);

        // The button toggles: the first click turns bold on, the second turns it off, and both are
        // reported.
        editor.boldButton()->click();
        editor.boldButton()->click();
        QCOMPARE(bold.count(), 2);
        QCOMPARE(bold.at(0).at(0).toBool(), true);
        QCOMPARE(bold.at(1).at(0).toBool(), false);

        editor.showTitleBox()->click();
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0).value<Qt::CheckState>(), Qt::Checked);

        // A new editor starts at size 16, so one step reports 17.
        editor.sizeBox()->stepUp();
        QCOMPARE(sizes.count(), 1);
        QCOMPARE(sizes.at(0).at(0).toInt(), 17);
    }

    void titleEditorColourDialog()
    {
        FontStyleWidget editor;
        QSignalSpy colours(&editor, &FontStyleWidget::sendFontColor);
        QList<QColor> initials;
        QColor answer;
        // Replaces the colour dialog, so that no modal window waits for a user. The answer is
        // captured by reference and read when the button is clicked, so it has to be set before
        // each click.
        editor.setColorPickerForTesting([&](const QColor &initial, const QString &title) {
            initials << initial;
            // QCOMPARE leaves its function with a plain return, which a lambda returning a QColor
            // cannot contain. The inner lambda returns nothing; a wrong title is still recorded as
            // a failure, and the picker goes on to answer.
            [&] { QCOMPARE(title, QStringLiteral("Select Color")); }();
            return answer;
        });

        // An invalid colour is also what QColorDialog gives on cancel. It must neither be reported
        // nor replace the white the editor starts with.
        answer = QColor(); // cancelled
        editor.colorButton()->click();
        QCOMPARE(colours.count(), 0);
        QCOMPARE(editor.color(), QColor(255, 255, 255));
        // The test itself never calls show(), yet the editor is visible at this point. It is
        // hidden again at the end.
        QVERIFY(editor.isVisible());

        answer = QColor(200, 100, 50);
        editor.colorButton()->click();
        QCOMPARE(colours.count(), 1);
        QCOMPARE(colours.at(0).at(0).value<QColor>(), QColor(200, 100, 50));
        QCOMPARE(editor.colorButton()->styleSheet(),
                 QStringLiteral("background-color: rgb(200, 100, 50);"));
        // Both openings started from white, so the cancelled one left nothing behind that the next
        // would start from.
        QCOMPARE(initials, (QList<QColor>{QColor(255, 255, 255), QColor(255, 255, 255)}));
        editor.hide();
    }

    void familyChooserReportsOnlyAnotherFamily()
    {
        FontStyleWidget editor;
        FontFamilySelectButton *chooser = editor.familyButton();
        const QStringList families = chooser->familyList();
        // The test needs one family as the loaded value and another to change to, and takes them
        // at indexes 1 and 2.
        if (families.size() < 3)
            QSKIP("fewer than three font families on this machine");
        QSignalSpy chooserPicks(chooser, &FontFamilySelectButton::selectFontFamily);
        QSignalSpy editorPicks(&editor, &FontStyleWidget::sendFontFamily);

        editor.initControlState(Qt::Unchecked, 68, families.at(1), 16, false, false, false,
                                QColor());
        // The loaded family is already current, so picking it is silent, as with the other list
        // buttons.
        MenuDriver::pickNext(chooser->menu(), families.at(1));
        clickLeft(chooser);
        QCOMPARE(chooserPicks.count(), 0);
        QCOMPARE(chooser->menu()->defaultAction()->text(), families.at(1));

        MenuDriver::pickNext(chooser->menu(), families.at(2));
        clickLeft(chooser);
        // One pick gives one signal from the chooser, and the editor passes it on exactly once
        // under its own signal.
        QCOMPARE(chooserPicks.count(), 1);
        QCOMPARE(editorPicks.count(), 1);
        QCOMPARE(editorPicks.at(0).at(0).toString(), families.at(2));
        QCOMPARE(chooser->text(), families.at(2));

        QTest::mouseClick(chooser, Qt::RightButton);
        QCOMPARE(chooserPicks.count(), 1);
    }

    // Without a built-in font the chooser lists every family of the system,
    // the title families the application names first: never an empty menu on
    // a desktop without Chinese fonts.
    void familyChooserListsTheSystemFamilies()
    {
        if (!FontFamilySelectButton::registeredFonts().isEmpty())
            QSKIP("built-in fonts are registered");
        FontFamilySelectButton chooser;
        const QStringList listed = chooser.familyList();
        QStringList usable;
        for (const QString &family : QFontDatabase::families()) {
            // Private families are meant for the system's own interface, so the chooser is not
            // expected to offer them.
            if (!QFontDatabase::isPrivateFamily(family))
                usable << family;
        }
        QVERIFY(!usable.isEmpty());
        // The order is left aside here, hence the sets. A set would hide a family listed twice, so
        // the sizes are compared as well.
        QCOMPARE(QSet<QString>(listed.cbegin(), listed.cend()),
                 QSet<QString>(usable.cbegin(), usable.cend()));
        QCOMPARE(listed.size(), usable.size());
        QStringList named;
        for (const QString &family : FontFamilySelectButton::builtInFontFamilies()) {
            if (usable.contains(family))
                named << family;
        }
        // The named families that this machine has must lead the list, in the order in which the
        // application names them. When it has none of them, both sides are empty and the check
        // passes.
        QCOMPARE(listed.mid(0, named.size()), named);
    }

    void defaultFamilyFallsBackToTheApplicationFont()
    {
        if (FontFamilySelectButton::getDefaultFontID() > 0)
            QSKIP("a default font is registered");
        QCOMPARE(FontFamilySelectButton::getDefaultFontFamilyName(), QApplication::font().family());
    }

    void coordinateFieldsAcceptScreenPositions_data()
    {
        // The first state applies to the x and y fields, the second to the wheel field, which
        // takes three digits at most where the others take five.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("coordinateState");
        QTest::addColumn<int>("wheelState");
        const int ok = QValidator::Acceptable;
        const int partial = QValidator::Intermediate;
        const int refused = QValidator::Invalid;
        QTest::newRow("zero") << "0" << ok << ok;
        QTest::newRow("one digit") << "7" << ok << ok;
        QTest::newRow("five digits") << "99999" << ok << refused;
        QTest::newRow("six digits") << "123456" << refused << refused;
        // A zero may only stand alone. Further digits after it, or a minus before it, are refused,
        // so each number has a single spelling.
        QTest::newRow("leading zero") << "00" << refused << refused;
        QTest::newRow("zero then digit") << "07" << refused << refused;
        QTest::newRow("negative") << "-1920" << ok << refused;
        QTest::newRow("negative wheel") << "-12" << ok << ok;
        QTest::newRow("wheel fourth digit") << "1000" << ok << refused;
        // A lone minus has to be partial and not refused: a line edit drops a key that makes its
        // text invalid, so no negative number could ever be typed.
        QTest::newRow("lone minus") << "-" << partial << partial;
        QTest::newRow("minus zero") << "-0" << refused << refused;
        QTest::newRow("letters") << "1a" << refused << refused;
    }

    void coordinateFieldsAcceptScreenPositions()
    {
        QFETCH(QString, text);
        QFETCH(int, coordinateState);
        QFETCH(int, wheelState);
        MouseEventPluginWidget editor;
        int position = 0;
        // validate() takes its text by reference and may change it, so each field gets a fresh
        // copy.
        QString input = text;
        QCOMPARE(int(editor.xField()->validator()->validate(input, position)), coordinateState);
        input = text;
        QCOMPARE(int(editor.yField()->validator()->validate(input, position)), coordinateState);
        input = text;
        QCOMPARE(int(editor.wheelField()->validator()->validate(input, position)), wheelState);
    }

    void mouseEditorReportsEdits()
    {
        MouseEventPluginWidget editor;
        QSignalSpy coordinates(&editor, &MouseEventPluginWidget::sigCoordinateChanged);
        QSignalSpy wheel(&editor, &MouseEventPluginWidget::sigAmountOfWheelMovementChanged);

        // Values set from code fill the fields without a report; the counts below are zero before
        // the first key press.
        editor.setXCoordinate(5);
        editor.setYCoordinate(300);
        editor.setAmountOfWheelMovement(3);
        QCOMPARE(coordinates.count(), 0);
        QCOMPARE(wheel.count(), 0);

        editor.xField()->selectAll();
        QTest::keyClick(editor.xField(), Qt::Key_Backspace);
        QCOMPARE(coordinates.count(), 1);
        // The signal always carries both coordinates. The emptied x field arrives as the value for
        // "no coordinate", while y keeps its 300.
        QCOMPARE(coordinates.at(0).at(0).toInt(), kMouseActionEmptyCoordinate);
        QCOMPARE(coordinates.at(0).at(1).toInt(), 300);
        // A screen left of the primary one: -1 is a position, not an empty field.
        QTest::keyClicks(editor.xField(), QStringLiteral("-1"));
        QCOMPARE(coordinates.last().at(0).toInt(), -1);
        // The same value works in the other direction and empties the field instead of being shown
        // as a number.
        editor.setXCoordinate(kMouseActionEmptyCoordinate);
        QVERIFY(editor.xField()->text().isEmpty());
        editor.setXCoordinate(-1280);
        QCOMPARE(editor.xField()->text(), QStringLiteral("-1280"));
        editor.xField()->clear();
        QTest::keyClicks(editor.xField(), QStringLiteral("7"));
        QCOMPARE(coordinates.last().at(0).toInt(), 7);
        // 7 grows to 70 and then to 70000. The last zero would be a sixth digit, so the key is
        // dropped and the text stays.
        QTest::keyClicks(editor.xField(), QStringLiteral("0"));
        QTest::keyClicks(editor.xField(), QStringLiteral("000"));
        QTest::keyClicks(editor.xField(), QStringLiteral("0"));
        QCOMPARE(editor.xField()->text(), QStringLiteral("70000"));

        editor.wheelField()->clear();
        QTest::keyClicks(editor.wheelField(), QStringLiteral("-"));
        // A lone minus is not a number yet and is reported as a movement of 0.
        QCOMPARE(wheel.last().at(0).toInt(), 0);
        QTest::keyClicks(editor.wheelField(), QStringLiteral("128"));
        QCOMPARE(editor.wheelField()->text(), QStringLiteral("-128"));
        // A fourth digit is refused, so the text and the last reported value both stay at -128.
        QTest::keyClicks(editor.wheelField(), QStringLiteral("9"));
        QCOMPARE(editor.wheelField()->text(), QStringLiteral("-128"));
        QCOMPARE(wheel.last().at(0).toInt(), -128);
    }

    void mouseEditorRowsFollowTheKind()
    {
        MouseEventPluginWidget editor;
        QSignalSpy buttons(&editor, &MouseEventPluginWidget::sigButtonChanged);
        QSignalSpy kinds(&editor, &MouseEventPluginWidget::sigEventChanged);

        // A plain move needs a target but no button, so only the coordinate rows are shown.
        editor.showMouseMoveWidget();
        QVERIFY(!editor.isButtonRowShown());
        QVERIFY(editor.isCoordinateRowsShown());
        QVERIFY(!editor.isWheelRowShown());

        editor.showMouseWheelRollWidget(0);
        QVERIFY(editor.isButtonRowShown());
        QVERIFY(!editor.isCoordinateRowsShown());
        QVERIFY(editor.isWheelRowShown());
        // The button list is used again for the direction of the wheel: its entries are replaced,
        // and its signal then reports 0 for vertical or 1 for horizontal.
        QCOMPARE(editor.buttonSelector()->getItems(),
                 (QList<QString>{"Mouse Vertical Wheel", "Mouse Horizontal Wheel"}));
        QCOMPARE(editor.buttonSelector()->text(), QStringLiteral("Mouse Vertical Wheel"));
        MenuDriver::pickNext(editor.buttonSelector()->menu(), "Mouse Horizontal Wheel");
        clickLeft(editor.buttonSelector());
        QCOMPARE(buttons.count(), 1);
        QCOMPARE(buttons.at(0).at(0).toInt(), 1);

        editor.showMouseClickWidget(5);
        // The list now holds the six mouse buttons in place of the wheel directions, with 5 as the
        // last valid index.
        QCOMPARE(editor.buttonSelector()->getItems().size(), 6);
        QCOMPARE(editor.buttonSelector()->text(), QStringLiteral("Mouse Side Button2"));
        QVERIFY(editor.isCoordinateRowsShown());
        QVERIFY(!editor.isWheelRowShown());
        // Index 6 is out of range, and the button that was shown before stays selected.
        editor.showMouseClickWidget(6);
        QCOMPARE(editor.buttonSelector()->text(), QStringLiteral("Mouse Side Button2"));

        // The kind can be set by index or by text, and neither reports; only the pick in between
        // raises the count.
        editor.setDefaultMouseEvent(0);
        MenuDriver::pickNext(editor.eventSelector()->menu(), "Mouse Move");
        clickLeft(editor.eventSelector());
        QCOMPARE(kinds.count(), 1);
        QCOMPARE(kinds.at(0).at(0).toInt(), 2);
        editor.setDefaultMouseEvent(QStringLiteral("Mouse Wheel Scroll"));
        QCOMPARE(editor.eventSelector()->getDefaultItemIndex(), 3);
        QCOMPARE(kinds.count(), 1);

        editor.updateCurrentCoordinateDisplay(100, 200);
        QCOMPARE(editor.pointerDisplay()->text(),
                 QStringLiteral("Current mouse position: X: 100 Y: 200"));
    }

    void spinBoxKeepsItsTextUnselected()
    {
        ZRSpinBox box;
        box.setValue(42);
        // The spin box has no public access to its text field, so the test looks for it among the
        // children.
        auto *edit = box.findChild<QLineEdit *>();
        box.enableDeselect(true);
        // With the option on, a selection is dropped as soon as it is made. The second half makes
        // the same selection with the option off and shows that it then stays.
        edit->setSelection(0, 1);
        QVERIFY(!edit->hasSelectedText());
        box.enableDeselect(false);
        edit->setSelection(0, 1);
        QVERIFY(edit->hasSelectedText());
    }
};

CORVALINTH_TEST_MAIN(TestFormWidgets)
#include "tst_formwidgets.moc"
