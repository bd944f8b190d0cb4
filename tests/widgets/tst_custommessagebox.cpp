/*
 * Drives the message box the way a user would and checks its default button, its captions, its
 * static functions, its layout and its result code. The static functions return only after the box
 * has closed, so a polling timer is armed before such a call and acts on the box from inside its
 * event loop, copying results into locals that are checked afterwards. The loaded language table
 * is shared by the whole process and makes the order of the slots matter. The icon and text labels
 * are found by searching the box's children.
 */
#include "testmain.h"

#include "language/languageutilities.h"
#include "widgets/custommessagebox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

using Buttons = QMessageBox::StandardButtons;
using Button = QMessageBox::StandardButton;

namespace {

// Runs job on the modal box as soon as it is up.
void whenBoxIsShown(std::function<void(CustomMessageBox *)> job)
{
    // Repeats because no box exists yet when this function returns: the ticks are delivered by the
    // event loop that the later modal call runs. The timer has no parent and is released by the
    // job's tick.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, job] {
        // The cast gives null both when no modal widget is active and when it is of another class;
        // either way the next tick tries again.
        auto *box = qobject_cast<CustomMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before the job, which may itself process events; another tick would otherwise
        // run it twice. deleteLater is needed because this code runs inside the timer's own
        // signal.
        poll->stop();
        poll->deleteLater();
        job(box);
    });
    poll->start();
}

// Recognises the icon by its fixed size: minimum and maximum must both be 35 by 35, so a label
// that merely happens to have that size at the moment does not match. Null if there is none.
QLabel *iconLabel(CustomMessageBox *box)
{
    for (QLabel *label : box->findChildren<QLabel *>()) {
        if (label->minimumSize() == QSize(35, 35) && label->maximumSize() == QSize(35, 35))
            return label;
    }
    return nullptr;
}

// Takes the first label that is not the icon, so it finds the message text only as long as the box
// has no further labels.
QLabel *textLabel(CustomMessageBox *box)
{
    for (QLabel *label : box->findChildren<QLabel *>()) {
        if (label != iconLabel(box))
            return label;
    }
    return nullptr;
}

// Goes through QPixmap so that the expected image takes the same conversion as the pixmap read
// back from the label, and the two can be compared directly.
QImage imageOf(const QString &resource)
{
    return QPixmap(resource).toImage();
}

} // namespace

class TestCustomMessageBox : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix a priority: Ok if the box has it, then Yes, then the given kind if the box has
    // such a button. Yes, No and Ok with No given yields Ok; No and Cancel with Yes given yields
    // no default at all.
    void defaultButton_data()
    {
        // clang-format off
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<Button>("given");
        QTest::addColumn<Button>("expected");
        QTest::newRow("Yes wins over a given No") << Buttons(QMessageBox::Yes | QMessageBox::No) << QMessageBox::No
                                                  << QMessageBox::Yes;
        QTest::newRow("Ok wins over a given Cancel")
            << Buttons(QMessageBox::Ok | QMessageBox::Cancel) << QMessageBox::Cancel << QMessageBox::Ok;
        QTest::newRow("Ok without a given default")
            << Buttons(QMessageBox::Ok | QMessageBox::Cancel) << QMessageBox::NoButton << QMessageBox::Ok;
        QTest::newRow("Ok wins over Yes") << Buttons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok)
                                          << QMessageBox::No << QMessageBox::Ok;
        QTest::newRow("Cancel alone") << Buttons(QMessageBox::Cancel) << QMessageBox::Cancel << QMessageBox::Cancel;
        QTest::newRow("given kind among No and Cancel")
            << Buttons(QMessageBox::No | QMessageBox::Cancel) << QMessageBox::Cancel << QMessageBox::Cancel;
        QTest::newRow("foreign kind is ignored")
            << Buttons(QMessageBox::No | QMessageBox::Cancel) << QMessageBox::Yes << QMessageBox::NoButton;
        // clang-format on
    }

    void defaultButton()
    {
        QFETCH(Buttons, buttons);
        QFETCH(Button, given);
        QFETCH(Button, expected);

        CustomMessageBox box(nullptr, QStringLiteral("t"), QStringLiteral("text"), buttons, given);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // May be null in the row that expects NoButton; the comparison then demands that the box
        // has no default, and the checks on single buttons are skipped.
        QPushButton *expectedButton = box.button(expected);
        QCOMPARE(box.defaultButton(), expectedButton);
        // Without a default of the box's own, Qt's dialog picks one when shown.
        if (expectedButton) {
            // Asks each button for its own flag, so that a second button marked as default would
            // be noticed too.
            for (QAbstractButton *button : box.findChild<QDialogButtonBox *>()->buttons())
                QCOMPARE(static_cast<QPushButton *>(button)->isDefault(), button == expectedButton);
            // The box's focusWidget is the child that would get the focus, so this does not depend
            // on the window being active.
            QCOMPARE(box.focusWidget(), expectedButton);
        }

        // A button of another box is not taken.
        QPushButton stranger;
        box.setDefaultButton(&stranger);
        QCOMPARE(box.defaultButton(), expectedButton);
    }

    // Runs before any table is loaded, then with the English one.
    void captionsAndSizes()
    {
        const Buttons all =
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel;
        // This list and the caption lists run in parallel: index i in each belongs to the same
        // button.
        const QList<Button> kinds{QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok,
                                  QMessageBox::Cancel};
        const QStringList chinese{QString::fromUtf8("是"), QString::fromUtf8("否"),
                                  QString::fromUtf8("确定"), QString::fromUtf8("取消")};
        const QStringList english{"Yes", "No", "Ok", "Cancel"};

        // Qt Test runs slots in declaration order, so a slot that loads a table must come after
        // this one. With the table empty, the box has to fall back on its built-in Chinese
        // captions.
        QVERIFY(LanguageUtilities::languageHash.isEmpty());
        {
            CustomMessageBox box(nullptr, QStringLiteral("t"), QString(), all);
            QCOMPARE(box.windowTitle(), QStringLiteral("t"));
            for (int i = 0; i < kinds.size(); ++i)
                QCOMPARE(box.button(kinds[i])->text(), chinese[i]);
            QCOMPARE(CustomMessageBox().windowTitle(), QString::fromUtf8("提示"));
        }

        // A new box is built after each switch of language; nothing here expects a box that
        // already exists to change its captions.
        LanguageUtilities::initLanguage();
        LanguageUtilities::setLanguageString(QStringLiteral("en"));
        CustomMessageBox box(nullptr, QStringLiteral("t"),
                             QStringLiteral("A rather long text that wraps."), all);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        for (int i = 0; i < kinds.size(); ++i) {
            QPushButton *button = box.button(kinds[i]);
            QCOMPARE(button->text(), english[i]);
            // The width has only a lower bound and may grow with the caption, while the height is
            // exact. Both are read after exposure, when the layout has been applied.
            QVERIFY(button->width() >= 40);
            QCOMPARE(button->height(), 24);
        }
        QCOMPARE(CustomMessageBox().windowTitle(), QStringLiteral("Tips"));

        // Every language has its own captions, not the Chinese defaults.
        LanguageUtilities::setLanguageString(QStringLiteral("de"));
        CustomMessageBox german(nullptr, QStringLiteral("t"), QString(), all);
        const QStringList germanCaptions{"Ja", "Nein", "OK", "Abbrechen"};
        for (int i = 0; i < kinds.size(); ++i)
            QCOMPARE(german.button(kinds[i])->text(), germanCaptions[i]);
        QCOMPARE(CustomMessageBox().windowTitle(), QStringLiteral("Hinweis"));
        // Put back because the setting outlives this slot and would otherwise apply to the later
        // ones.
        LanguageUtilities::setLanguageString(QStringLiteral("en"));
    }

    // The function column is an index into the pointer table of the test: 0 error, 1 information,
    // 2 warning, 3 question. Closing the window or pressing Escape must give NoButton, even where
    // the box has a Cancel button.
    void staticFunctions_data()
    {
        // clang-format off
        QTest::addColumn<int>("function");
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<Button>("given");
        QTest::addColumn<QString>("action");
        QTest::addColumn<Button>("result");
        QTest::addColumn<QString>("icon");

        const Buttons yesNo = QMessageBox::Yes | QMessageBox::No;
        const Buttons okCancel = QMessageBox::Ok | QMessageBox::Cancel;
        QTest::newRow("question, No clicked")
            << 3 << yesNo << QMessageBox::NoButton << "click No" << QMessageBox::No << ":/images/question";
        QTest::newRow("warning, Ok clicked")
            << 2 << okCancel << QMessageBox::NoButton << "click Ok" << QMessageBox::Ok << ":/images/warning";
        QTest::newRow("error, closed by its window")
            << 0 << Buttons(QMessageBox::Ok) << QMessageBox::NoButton << "close" << QMessageBox::NoButton
            << ":/images/error";
        QTest::newRow("information, Escape")
            << 1 << okCancel << QMessageBox::NoButton << "escape" << QMessageBox::NoButton << ":/images/information";
        QTest::newRow("question, Return takes Yes") << 3 << yesNo << QMessageBox::No << "return" << QMessageBox::Yes
                                                    << ":/images/question";
        QTest::newRow("warning, Return takes Ok over a given Cancel")
            << 2 << okCancel << QMessageBox::Cancel << "return" << QMessageBox::Ok << ":/images/warning";
        QTest::newRow("Cancel clicked") << 2 << okCancel << QMessageBox::NoButton << "click Cancel"
                                        << QMessageBox::Cancel << ":/images/warning";
        // clang-format on
    }

    void staticFunctions()
    {
        QFETCH(int, function);
        QFETCH(Buttons, buttons);
        QFETCH(Button, given);
        QFETCH(QString, action);
        QFETCH(Button, result);
        QFETCH(QString, icon);

        QImage shownIcon;
        whenBoxIsShown([&](CustomMessageBox *box) {
            // Must be read before the action, which closes the box; the static function hands back
            // only the answer.
            shownIcon = iconLabel(box)->pixmap().toImage();
            if (action == QLatin1String("close"))
                box->close();
            else if (action == QLatin1String("escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else if (action == QLatin1String("return"))
                QTest::keyClick(box, Qt::Key_Return);
            else if (action == QLatin1String("click No"))
                QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
            else if (action == QLatin1String("click Ok"))
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            else if (action == QLatin1String("click Cancel"))
                QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
        });

        using Show = Button (*)(QWidget *, const QString &, const QString &, Buttons, Button,
                                Qt::TextFormat);
        // The order is tied to the function column. Calls through these pointers cannot use
        // default arguments, so all six are passed.
        const Show functions[] = {&CustomMessageBox::error, &CustomMessageBox::information,
                                  &CustomMessageBox::warning,
                                  &CustomMessageBox::showQuestionMessageBox};
        const Button answer = functions[function](
            nullptr, QStringLiteral("title"), QStringLiteral("text"), buttons, given, Qt::AutoText);
        QCOMPARE(answer, result);
        // Checked first because a missing resource loads as a null image, which would equal an
        // equally missing icon.
        QVERIFY(!imageOf(icon).isNull());
        QCOMPARE(shownIcon, imageOf(icon));
    }

    // Text from a web page: shown as it stands, no markup, no links to follow.
    void plainTextShowsNoLinks()
    {
        const QString pageText =
            QStringLiteral("<a href=\"https://evil.example/\">Update now</a> & <b>go</b>");
        // Starts false, so a job that never ran fails as well. The job only records its finding: a
        // failing QVERIFY inside it would return before close() and leave the modal call waiting.
        bool plainShown = false;
        whenBoxIsShown([&](CustomMessageBox *box) {
            QLabel *label = textLabel(box);
            plainShown = label->textFormat() == Qt::PlainText && !label->openExternalLinks() &&
                         !(label->textInteractionFlags() & Qt::LinksAccessibleByMouse) &&
                         label->text() == pageText;
            box->close();
        });
        CustomMessageBox::error(nullptr, QStringLiteral("Javascript Alert"), pageText,
                                QMessageBox::Ok, QMessageBox::NoButton, Qt::PlainText);
        QVERIFY(plainShown);

        // The application's own texts may still carry links.
        CustomMessageBox box(nullptr, QStringLiteral("t"),
                             QStringLiteral("<a href=\"https://x.example/\">x</a>"));
        QVERIFY(textLabel(&box)->openExternalLinks());
        QVERIFY(textLabel(&box)->wordWrap());
    }

    void addWidgetTakesTheTextsPlace()
    {
        CustomMessageBox box(nullptr, QStringLiteral("t"), QStringLiteral("hidden text"),
                             QMessageBox::Ok | QMessageBox::Cancel);
        auto *edit = new QLineEdit;
        box.addWidget(edit);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(edit->isVisible());
        // The label still exists, since textLabel finds it, but it is hidden.
        QVERIFY(!textLabel(&box)->isVisible());
        QVERIFY(iconLabel(&box)->isVisible());
        QVERIFY(box.button(QMessageBox::Ok)->isVisible());
        // Beside the icon, above the buttons.
        QVERIFY(edit->geometry().left() > iconLabel(&box)->geometry().right());
        // The button's own position is relative to its parent, so it is mapped to the box before
        // the comparison.
        QVERIFY(edit->geometry().bottom() <
                box.button(QMessageBox::Ok)->mapTo(&box, QPoint(0, 0)).y());
    }

    void clickedButtonAndResultCode()
    {
        CustomMessageBox box(nullptr, QStringLiteral("t"), QString(),
                             QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.clickedButton(), nullptr);
        QCOMPARE(box.standardButton(nullptr), QMessageBox::NoButton);
        QPushButton stranger;
        QCOMPARE(box.standardButton(&stranger), QMessageBox::NoButton);

        // The spy must be connected before the click, which is handled synchronously and emits the
        // signal at once.
        QSignalSpy finished(&box, &QDialog::finished);
        box.show();
        QTest::mouseClick(box.button(QMessageBox::No), Qt::LeftButton);
        QCOMPARE(box.clickedButton(), box.button(QMessageBox::No));
        QCOMPARE(finished.size(), 1);
        // The result code is the button's enum value, not QDialog::Accepted or Rejected.
        QCOMPARE(finished.first().first().toInt(), int(QMessageBox::No));
        QCOMPARE(box.execReturnCode(box.clickedButton()), QMessageBox::No);
    }
};

// The class is declared in a .cpp file, so moc's output has to be included after it for the
// meta-object to be defined.
CORVALINTH_TEST_MAIN(TestCustomMessageBox)
#include "tst_custommessagebox.moc"
