/*
 * Drives a ZRSetting window through its child widgets, its public calls and hand-made drag events,
 * then checks stored settings, emitted signals and the plugins folder on disk. Slots ending in
 * _data supply the rows for the test of the same name, and QtTest runs that test once per row.
 * Stored settings and the plugins folder outlive a single test, so several tests first set or
 * clear what they depend on. Tests of the pad open a UsbLinkFixture and hand its manager to the
 * window. Import tests watch sigLoadPlugin and, where a question is expected, arrange the answer
 * before calling importPlugin.
 */
#include "testmain.h"

#include "../core/editionguard.h"
#include "../usblink/usblinkfixture.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"
#include "zrsetting/zrsetting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <tuple>

namespace {

// Finds a tab by its exact visible text, so the interface language has to be the one the test
// spells. Hidden buttons are found too, which lets a test ask whether a tab is hidden; null means
// no button has that text.
QToolButton *tab(ZRSetting &window, const QString &text)
{
    for (QToolButton *button : window.findChildren<QToolButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Answers the next modal message box with a button.
void answerNextBox(QMessageBox::StandardButton button)
{
    // A modal box runs its own event loop inside the call that opens it, so the answer must be
    // arranged before that call. The timer keeps firing in the nested loop and clicks from there.
    // It has no parent and deletes itself after the first box, so call this only when a box will
    // follow; otherwise it stays and answers a later one.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button] {
        auto *box = qobject_cast<CustomMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the click, because deleteLater takes effect only once control is back in
        // an event loop and another tick could come first.
        poll->stop();
        poll->deleteLater();
        box->button(button)->click();
    });
    poll->start();
}

// Writes an archive with the given entry names, each holding the two characters {}. Names are
// pasted between single quotes in the script, so they must contain no quote or backslash. The call
// blocks until python3 ends; a missing interpreter gives a negative code and therefore false.
bool makeZip(const QString &zipPath, const QStringList &entries)
{
    QString script = QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n");
    for (const QString &entry : entries)
        script += QStringLiteral("z.writestr('%1','{}')\n").arg(entry);
    script += QStringLiteral("z.close()\n");
    return QProcess::execute(QStringLiteral("python3"), {QStringLiteral("-c"), script, zipPath}) ==
           0;
}

// The caller owns the result. Drag and drop events keep just the pointer, so the data has to
// outlive the events built on it.
QMimeData *urlsData(const QString &path)
{
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

} // namespace

// The settings window: tabs and their pages per model, the language list, the
// device page's conversions and what its controls send, and plugin imports.
class TestSettingWindow : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before each test and each data row. English is needed because the tests
    // look up tabs and compare list texts by their English wording.
    void init()
    {
        LanguageUtilities::initLanguage();
        LanguageUtilities::setLanguageString(QStringLiteral("en"));
    }

    void languageFallbacks_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("items");
        // Eight items have the indexes 0 to 7, so a saved 8 is out of range and falls back to 1.
        // With the nine items of the next row, 8 is the last valid index and is kept.
        QTest::newRow("eight languages, index 8") << "gorlax_Pivot_Reva" << 8 << 1 << 8;
        QTest::newRow("VOXIL keeps Russian") << "CORVALINTH_VOXIL" << 8 << 8 << 9;
        QTest::newRow("VELDRIN_REVA above 1") << "VELDRIN_REVA" << 5 << 0 << 2;
        QTest::newRow("VOXIL_zh_CN always 0") << "CORVALINTH_VOXIL_zh_CN" << 1 << 0 << 1;
    }
    void languageFallbacks()
    {
        QFETCH(QString, edition);
        QFETCH(int, saved);
        QFETCH(int, chosen);
        QFETCH(int, items);
        // The edition and the saved index are set before the window is built, since its
        // constructor has to settle the list and the choice. The guard is declared first and so
        // outlives the window.
        EditionGuard guard(edition);
        Utilities::saveLanguage(saved);
        ZRSetting window;
        QSignalSpy restart(&window, &ZRSetting::sigRestartApplication);
        auto *combo = window.findChild<QComboBox *>(QStringLiteral("languageComboBox"));
        QCOMPARE(combo->count(), items);
        QCOMPARE(combo->currentIndex(), chosen);
        // A fallback must also be written back to the settings: in the first row the stored 8 has
        // become 1.
        QCOMPARE(Utilities::getLanguage(), chosen);
        QCOMPARE(restart.count(), 0);
    }

    void conversions()
    {
        // Index and angle differ by a factor of 90: 270 is index 3 and index 2 is 180. An angle
        // between the steps, 45, and an index past the end, 7, both give 0.
        QCOMPARE(ZRSetting::getRotateIndex(45), 0);
        QCOMPARE(ZRSetting::getRotateIndex(270), 3);
        QCOMPARE(ZRSetting::getRotateAngle(2), 180);
        QCOMPARE(ZRSetting::getRotateAngle(7), 0);
        QCOMPARE(ZRSetting::getDefaultScreenOffTimeIndex(0), 6);
        QCOMPARE(ZRSetting::getDefaultScreenOffTimeIndex(120000), 7);
        // Times are in milliseconds, so entry 1 with 300000 is five minutes.
        QCOMPARE(ZRSetting::getScreenOffTime(1), qint64(300000));
        QCOMPARE(ZRSetting::getScreenOffTime(9), qint64(-10087));
    }

    void tabsPerModel()
    {
        ZRSetting window;
        Utilities::saveCurrentDevice(QStringLiteral("Corvalinth[K17]"));
        window.updateDisplay();
        QToolButton *address = tab(window, QStringLiteral("Device address"));
        // The window has not been shown yet, so isVisible would be false for all its children.
        // isHidden tells whether the tab itself was hidden.
        QVERIFY(address && !address->isHidden());
        address->click();
        QVERIFY(address->isChecked());
        // The checked tab disappears with this model, so the selection has to move to a tab that
        // is still there, General.
        window.updateDisplay(QStringLiteral("Corvalinth[J05]"));
        QVERIFY(address->isHidden());
        QVERIFY(tab(window, QStringLiteral("General"))->isChecked());
        QVERIFY(tab(window, QStringLiteral("Plugins"))->isHidden());
        window.updateDisplay(QStringLiteral("Q3"));
        QVERIFY(!tab(window, QStringLiteral("Plugins"))->isHidden());
        QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("bootLogoButton"))->isHidden());

        window.openEditProfileWidget();
        QVERIFY(window.isVisible());
        QVERIFY(tab(window, QStringLiteral("Scenes"))->isChecked());
    }

    // A stored time the list does not hold is shown as it is; choosing an
    // entry stores that entry's time.
    void screenOffTimeOutsideTheList()
    {
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("Q3")));
        // The time is set before the window exists, because the window picks its displayed entry
        // up from the stored value: 120000 ms reads as "2 min".
        f.manager->resetScreenOffTimer(120000);
        ZRSetting window(nullptr, f.manager);
        auto *combo = window.findChild<QComboBox *>(QStringLiteral("screenOffComboBox"));
        QCOMPARE(combo->currentText(), QStringLiteral("2 min"));
        combo->setCurrentIndex(1);
        QCOMPARE(Utilities::getScreenOffTime(), qint64(300000));
    }

    // Arrow keys and Home/End reach the pad like drags; a closed pad gets nothing.
    void brightnessByKeys()
    {
        Utilities::saveCurrentDevice(QStringLiteral("Q3"));
        UsbLinkFixture f;
        QVERIFY(f.open(QStringLiteral("Q3")));
        ZRSetting window(nullptr, f.manager);
        window.updateDisplay(QStringLiteral("Q3"));
        auto *slider = window.findChild<QSlider *>(QStringLiteral("brightnessSlider"));
        // Connected before setValue(50), so the count of 2 further down also proves that a value
        // set from code is not taken for a user's change. triggerAction acts as a key press does:
        // one step from 50 gives 51, then the maximum gives 100.
        QSignalSpy redraw(&window, &ZRSetting::sigUpdateDeviceBrightnessDisplay);
        slider->setValue(50);
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(Utilities::getDeviceBrightness(QStringLiteral("Q3")), 51);
        slider->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(Utilities::getDeviceBrightness(QStringLiteral("Q3")), 100);
        QCOMPARE(redraw.count(), 2);

        window.updateDeviceBrightnessDisplay(60); // a report from the pad: nothing sent
        QCOMPARE(Utilities::getDeviceBrightness(QStringLiteral("Q3")), 100);
        QCOMPARE(slider->value(), 60);

        // With the pad closed the slider may move, but the value must not be stored. It returns to
        // the stored 100, not to the 60 it displayed just before; the return may come through the
        // event loop, hence the retrying compare.
        f.manager->closeHidDevice();
        slider->triggerAction(QAbstractSlider::SliderToMinimum);
        QTRY_COMPARE(slider->value(), 100); // back to what the pad has
        QCOMPARE(Utilities::getDeviceBrightness(QStringLiteral("Q3")), 100);
    }

    void pluginDrops()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("com.test.drop.sdPlugin"));
        QVERIFY(TestEnv::writeFile(folder + QStringLiteral("/manifest.json"), "{}"));
        ZRSetting window;
        // The page is reached as the parent of a checkbox lying on it; the events are sent
        // straight to that page.
        auto *page = window.findChild<QCheckBox *>(QStringLiteral("enableOBSPluginCheckBox"))
                         ->parentWidget();
        QSignalSpy loaded(&window, &ZRSetting::sigLoadPlugin);

        std::unique_ptr<QMimeData> data(urlsData(folder));
        QDragEnterEvent refused(QPoint(1, 1), Qt::CopyAction, data.get(), Qt::LeftButton,
                                Qt::NoModifier);
        // Starts out accepted, so a refusal seen afterwards comes from delivering the event and
        // not from its initial state.
        refused.setAccepted(true);
        QApplication::sendEvent(page, &refused);
        QVERIFY(!refused.isAccepted()); // the drop switch is off

        window.setPluginDropEnabled(true);
        QDragEnterEvent accepted(QPoint(1, 1), Qt::CopyAction, data.get(), Qt::LeftButton,
                                 Qt::NoModifier);
        QApplication::sendEvent(page, &accepted);
        QVERIFY(accepted.isAccepted());
        // QApplication passes a drop on to the widget that accepted the preceding enter event, so
        // this one has to come after the accepted enter.
        QDropEvent drop(QPointF(1, 1), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &drop);
        // No waiting is needed: a folder import has finished and emitted its signal by the time
        // sendEvent returns.
        QCOMPARE(loaded.count(), 1);
        QVERIFY(QFile::exists(Utilities::getCorvalinthPluginsPath() +
                              QStringLiteral("/com.test.drop.sdPlugin/manifest.json")));

        const QString plainZip = dir.filePath(QStringLiteral("plain.zip"));
        QVERIFY(makeZip(plainZip, {QStringLiteral("a.txt")}));
        std::unique_ptr<QMimeData> zipData(urlsData(plainZip));
        QDragEnterEvent notAPlugin(QPoint(1, 1), Qt::CopyAction, zipData.get(), Qt::LeftButton,
                                   Qt::NoModifier);
        QApplication::sendEvent(page, &notAPlugin);
        QVERIFY(!notAPlugin.isAccepted());
    }

    void archiveImports_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("installed");
        QTest::newRow("one plugin folder")
            << QStringList{"com.test.zip.sdPlugin/manifest.json", "com.test.zip.sdPlugin/x.js"}
            << true;
        QTest::newRow("no manifest") << QStringList{"com.test.zip.sdPlugin/x.js"} << false;
        QTest::newRow("a second folder")
            << QStringList{"com.test.zip.sdPlugin/manifest.json", "other/manifest.json"} << false;
    }
    void archiveImports()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, installed);
        const QString target =
            Utilities::getCorvalinthPluginsPath() + QStringLiteral("/com.test.zip.sdPlugin");
        // An earlier row or run may have installed this plugin. Left in place, it would bring up
        // the replace question, which nobody answers here, and would spoil the check that a
        // refused archive installs nothing.
        QDir(target).removeRecursively();
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("com.test.zip.sdPlugin.zip"));
        QVERIFY(makeZip(archive, entries));
        ZRSetting window;
        QSignalSpy loaded(&window, &ZRSetting::sigLoadPlugin);
        // True for the bad archives as well: for an archive it says that the import began, and the
        // outcome shows later through sigLoadPlugin. The failing rows therefore wait the full
        // three seconds for a signal that must not come.
        QVERIFY(window.importPlugin(archive));
        if (installed) {
            QVERIFY(loaded.wait(20000));
            QCOMPARE(loaded.first().value(0).toString(), QStringLiteral("com.test.zip.sdPlugin"));
            QVERIFY(QFile::exists(target + QStringLiteral("/manifest.json")));
        } else {
            QVERIFY(!loaded.wait(3000));
            QVERIFY(!QFileInfo::exists(target));
        }
        // No staging folder is left behind.
        QCOMPARE(QDir(Utilities::getCorvalinthPluginsPath())
                     .entryList({QStringLiteral(".import-*")}, QDir::Dirs | QDir::Hidden)
                     .size(),
                 0);
    }

    void existingPluginIsReplacedOnlyOnYes()
    {
        const QString target =
            Utilities::getCorvalinthPluginsPath() + QStringLiteral("/com.test.ask.sdPlugin");
        QVERIFY(TestEnv::writeFile(target + QStringLiteral("/manifest.json"), "old"));
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("com.test.ask.sdPlugin"));
        QVERIFY(TestEnv::writeFile(folder + QStringLiteral("/manifest.json"), "new"));
        ZRSetting window;
        // Answering No must make importPlugin return false and leave the old manifest untouched.
        // The second round starts from that same state, so "new" can only come from the Yes.
        answerNextBox(QMessageBox::No);
        QVERIFY(!window.importPlugin(folder));
        QCOMPARE(TestEnv::readFile(target + QStringLiteral("/manifest.json")), QByteArray("old"));
        answerNextBox(QMessageBox::Yes);
        QVERIFY(window.importPlugin(folder));
        QCOMPARE(TestEnv::readFile(target + QStringLiteral("/manifest.json")), QByteArray("new"));
    }

    // A folder import is checked like an archive import: what fails the
    // checks, or fails half-way, installs nothing and leaves no staging folder.
    void folderImports_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("installed");
        QTest::newRow("complete") << "complete" << true;
        QTest::newRow("no manifest") << "no manifest" << false;
        QTest::newRow("manifest is a folder") << "manifest folder" << false;
        QTest::newRow("fails half-way") << "link inside" << false;
    }
    void folderImports()
    {
        QFETCH(QString, shape);
        QFETCH(bool, installed);
        const QString pluginsFolder = Utilities::getCorvalinthPluginsPath();
        const QString target = pluginsFolder + QStringLiteral("/com.test.folder.sdPlugin");
        // The "complete" row leaves an installed plugin behind, and the rows after it expect the
        // target to be absent.
        QDir(target).removeRecursively();
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("com.test.folder.sdPlugin"));
        QVERIFY(TestEnv::writeFile(folder + QStringLiteral("/a/code.js"), "code"));
        if (shape == QLatin1String("manifest folder"))
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/manifest.json")));
        else if (shape != QLatin1String("no manifest"))
            QVERIFY(TestEnv::writeFile(folder + QStringLiteral("/manifest.json"), "{}"));
        // The link points at the folder's own parent, so following it would lead round in a
        // circle. Its name sorts after the others, so a copy made in name order has already
        // written files when it meets the link.
        if (shape == QLatin1String("link inside"))
            QVERIFY(QFile::link(dir.path(), folder + QStringLiteral("/z-link")));

        ZRSetting window;
        QSignalSpy loaded(&window, &ZRSetting::sigLoadPlugin);
        // Unlike an archive, a folder gives its final result in the return value, and the signal
        // count can be compared at once.
        QCOMPARE(window.importPlugin(folder), installed);
        QCOMPARE(loaded.count(), installed ? 1 : 0);
        QCOMPARE(QFileInfo::exists(target), installed);
        if (installed)
            QCOMPARE(TestEnv::readFile(target + QStringLiteral("/a/code.js")), QByteArray("code"));
        // The staging names begin with a dot, so without QDir::Hidden the list would be empty even
        // if a folder had been left.
        QCOMPARE(QDir(pluginsFolder)
                     .entryList({QStringLiteral(".import-*")}, QDir::Dirs | QDir::Hidden)
                     .size(),
                 0);
    }

    // An installed plugin folder that is a link to a working copy elsewhere is
    // replaced as a link: the working copy keeps every file.
    void linkedPluginIsReplacedAsALink_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::newRow("folder") << false;
        QTest::newRow("archive") << true;
    }
    void linkedPluginIsReplacedAsALink()
    {
        QFETCH(bool, archive);
        const QString name = QStringLiteral("com.test.linked.sdPlugin");
        const QString target = Utilities::getCorvalinthPluginsPath() + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(Utilities::getCorvalinthPluginsPath()));
        // QFile::link fails when the target name is taken, and the first row leaves a real folder
        // there. The result is dropped because there may be nothing to delete.
        std::ignore = Utilities::deleteFileOrFolder(target);
        QTemporaryDir workingCopy;
        const QString linked = workingCopy.filePath(name);
        QVERIFY(TestEnv::writeFile(linked + QStringLiteral("/manifest.json"), "working"));
        QVERIFY(TestEnv::writeFile(linked + QStringLiteral("/src/code.js"), "working code"));
        QVERIFY(QFile::link(linked, target));

        QTemporaryDir dir;
        QString source = dir.filePath(name);
        if (archive) {
            source += QStringLiteral(".zip");
            QVERIFY(makeZip(source, {name + QStringLiteral("/manifest.json")}));
        } else {
            QVERIFY(TestEnv::writeFile(source + QStringLiteral("/manifest.json"), "{}"));
        }
        ZRSetting window;
        QSignalSpy loaded(&window, &ZRSetting::sigLoadPlugin);
        answerNextBox(QMessageBox::Yes);
        QVERIFY(window.importPlugin(source));
        // QSignalSpy::wait sees only signals that arrive while it waits. A folder import has
        // emitted before this line, so the count is tested first; an archive import may still be
        // running.
        QVERIFY(loaded.count() == 1 || loaded.wait(20000));

        // Read through the working copy's own path, since the target is now a separate folder. Its
        // manifest holds {} from the source, while the working copy still says "working".
        QCOMPARE(TestEnv::readFile(linked + QStringLiteral("/manifest.json")),
                 QByteArray("working"));
        QCOMPARE(TestEnv::readFile(linked + QStringLiteral("/src/code.js")),
                 QByteArray("working code"));
        QVERIFY(!QFileInfo(target).isSymLink());
        QCOMPARE(TestEnv::readFile(target + QStringLiteral("/manifest.json")), QByteArray("{}"));
    }
};

CORVALINTH_TEST_MAIN(TestSettingWindow)
#include "tst_settingwindow.moc"
