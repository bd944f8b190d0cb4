/*
 * Tests the device and scene panel through its buttons, slots and signals against a real store
 * that is emptied before each test. Scenes are made in the store first, because the panel reads
 * them, their order and the current scene when it is constructed. Where a test needs the panel's
 * create and remove requests carried out, MainWindowStandIn answers them synchronously, so one
 * click runs the whole chain before the next check. Signal spies count what the panel announces,
 * and the order is compared both on the buttons and in the database. Other tests leave requests
 * unanswered to see what the panel does by itself.
 */
#include "panelfixture.h"

#include "widgets/zrbaseselectbutton.h"
#include "widgets/zrradiobutton.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrprofilewidgets/zrdeviceprofilemanagewidget.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QLabel>

#include <memory>

using namespace PanelFixture;

namespace {

// Reads the text from each button's own label, in display order, so that one comparison covers
// names, number and order of the buttons.
QStringList buttonTexts(const ZRDeviceProfileManageWidget &panel)
{
    QStringList texts;
    for (ZRRadioButton *button : panel.profileButtons())
        texts << button->textLabel()->text();
    return texts;
}

// Position of the first checked button, or -1 when none is checked; the switching rows use the
// same -1.
int checkedIndex(const ZRDeviceProfileManageWidget &panel)
{
    const QList<ZRRadioButton *> buttons = panel.profileButtons();
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons.at(i)->isChecked())
            return i;
    }
    return -1;
}

// Folder name carried by a recorded selection: a negative call means the latest one. The spy must
// hold at least one signal, since last() may not be used on an empty list.
QString selectedFolder(const QSignalSpy &spy, int call = -1)
{
    const QList<QVariant> arguments = call < 0 ? spy.last() : spy.at(call);
    return arguments.value(0).value<ProfileInformation>().FolderName;
}

// What the main window does with the panel's requests: a new scene for
// the current device, and the removal of a scene.
struct MainWindowStandIn
{
    explicit MainWindowStandIn(ZRDeviceProfileManageWidget *widget) : panel(widget)
    {
        QObject::connect(panel, &ZRDeviceProfileManageWidget::sigCreateProfile, panel, [this] {
            const ProfileData made = store()->createProfile(Utilities::getCurrentDevice());
            // entryOf() searches the list of its default device, while the scene is made for the
            // current device. The two must be the same here, or an empty entry would be added to
            // the panel.
            created.append(entryOf(made));
            panel->onAddProfile(created.last());
        });
        QObject::connect(panel, &ZRDeviceProfileManageWidget::sigRemoveProfile, panel,
                         [this](const ProfileInformation &profile) { remove(profile); });
    }
    void remove(const ProfileInformation &profile)
    {
        // The panel goes first, while the store still lists the scene. If it was the last one, the
        // panel asks for a new scene inside this call, and the store makes that one before the old
        // entry is taken out.
        panel->onDeleteProfile(profile);
        std::ignore = store()->removeManifestProfileName(profile);
        std::ignore = store()->deleteProfile(profile.FolderName);
    }
    ZRDeviceProfileManageWidget *panel;
    QList<ProfileInformation> created;
};

} // namespace

// The device and scene panel on the real profile store: its buttons follow
// the store's list and the display order in "DataCache.db".
class TestDeviceProfilePanel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The scene names compared in the tests are English, so the language is set before any
        // scene is made.
        useLanguage(QStringLiteral("en"));
        resetStore();
    }
    void cleanupTestCase() { ZRProfileManager::release(); }

    void buildsTheStoredOrder()
    {
        const QList<ProfileInformation> scenes = makeScenes(4);
        // Stored: 2, a deleted scene, 0, 1; scene 3 is missing from the table.
        QVERIFY(Utilities::updateDisplayProfileList(
            kDevice, {scenes[2].FolderName, QStringLiteral("GONE.sdProfile"), scenes[0].FolderName,
                      scenes[1].FolderName}));

        // The constructor merges the two sources: the deleted folder drops out, the stored order
        // 2, 0, 1 is kept, and scene 3, known only to the store's list, goes to the end.
        ZRDeviceProfileManageWidget panel;
        const QList<ProfileInformation> shown = panel.getProfileInformationList();
        QCOMPARE(folderNames(shown), QStringList({scenes[2].FolderName, scenes[0].FolderName,
                                                  scenes[1].FolderName, scenes[3].FolderName}));
        QCOMPARE(buttonTexts(panel),
                 QStringList({"Scenes 2", "Default Scene", "Scenes 1", "Scenes 3"}));
        // The merged order is also written back, so the deleted folder has left the table and
        // scene 3 has entered it.
        QCOMPARE(storedOrder(), folderNames(shown));
        QCOMPARE(checkedIndex(panel), 1); // the current scene
        QCOMPARE(panel.profileButtons().first()->height(), 36);
        QCOMPARE(panel.width(), 200);
    }

    void createRenameMoveAndRemove()
    {
        const QList<ProfileInformation> scenes = makeScenes(2);
        ZRDeviceProfileManageWidget panel;
        MainWindowStandIn mainWindow(&panel);
        QSignalSpy selected(&panel, &ZRDeviceProfileManageWidget::sigSelectProfile);
        QSignalSpy removeAsked(&panel, &ZRDeviceProfileManageWidget::sigRemoveProfile);

        panel.createButton()->click();
        QCOMPARE(mainWindow.created.size(), 1);
        const ProfileInformation added = mainWindow.created.first();
        QCOMPARE(buttonTexts(panel), QStringList({"Default Scene", "Scenes 1", "Scenes 2"}));
        QCOMPARE(checkedIndex(panel), 2); // checked at once, without a signal
        QCOMPARE(selected.size(), 0);
        QCOMPARE(storedOrder(), folderNames({scenes[0], scenes[1], added}));

        ProfileInformation renamed = scenes[1];
        renamed.Name = QStringLiteral("Streaming");
        // The panel and the store are renamed separately. Only the name changes; the folder name
        // stays the key in the stored order, which is why scenes[1] can still be used below.
        panel.onRenameProfile(renamed);
        QVERIFY(store()->renameManifestProfileName(renamed));
        QCOMPARE(buttonTexts(panel), QStringList({"Default Scene", "Streaming", "Scenes 2"}));

        // The second argument is a gap between buttons, counted before the move: with three
        // buttons, gap 3 lies behind the last one.
        panel.onAdjustProfileDisplaySequence(0, 3); // to the end
        QCOMPARE(buttonTexts(panel), QStringList({"Streaming", "Scenes 2", "Default Scene"}));
        QCOMPARE(storedOrder(), folderNames({scenes[1], added, scenes[0]}));
        // None of these may move anything: gap 4 and button 3 do not exist with three buttons, -1
        // is no button, and gap 1 is the place where button 1 already is. A wrong move would show
        // in the lists compared after the next one.
        for (const QPair<int, int> &ignored :
             {qMakePair(0, 4), qMakePair(3, 0), qMakePair(-1, 1), qMakePair(1, 1)})
            panel.onAdjustProfileDisplaySequence(ignored.first, ignored.second);
        // Button 2 goes into gap 1, in front of "Scenes 2", which moves from position 1 to 2.
        panel.onAdjustProfileDisplaySequence(2, 1);
        QCOMPARE(buttonTexts(panel), QStringList({"Streaming", "Default Scene", "Scenes 2"}));
        QCOMPARE(storedOrder(), folderNames({scenes[1], scenes[0], added}));

        // Removing the checked scene checks the first one left.
        panel.removeButton()->click();
        QCOMPARE(removeAsked.size(), 1);
        // The check stayed with its scene through the moves: the added scene went from position 2
        // to 1 and back to 2, and it is the one the request names.
        QCOMPARE(removeAsked.first().at(0).value<ProfileInformation>().FolderName,
                 added.FolderName);
        QCOMPARE(buttonTexts(panel), QStringList({"Streaming", "Default Scene"}));
        QCOMPARE(checkedIndex(panel), 0);
        // Unlike adding a scene, this change of the checked scene is announced, and exactly once.
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selectedFolder(selected), scenes[1].FolderName);
        QCOMPARE(storedOrder(), folderNames({scenes[1], scenes[0]}));

        // Removing an unchecked scene leaves the check where it was.
        mainWindow.remove(scenes[0]);
        QCOMPARE(buttonTexts(panel), QStringList({"Streaming"}));
        QCOMPARE(checkedIndex(panel), 0);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(storedOrder(), folderNames({scenes[1]}));

        // A second panel built from the store shows the same.
        ZRDeviceProfileManageWidget again;
        // This panel can only know the new name from the store, so it confirms that the rename and
        // both removals arrived there.
        QCOMPARE(buttonTexts(again), QStringList({"Streaming"}));
    }

    void removingTheLastSceneAsksForANewOne()
    {
        const QList<ProfileInformation> scenes = makeScenes(1);
        ZRDeviceProfileManageWidget panel;
        MainWindowStandIn mainWindow(&panel);
        QSignalSpy selected(&panel, &ZRDeviceProfileManageWidget::sigSelectProfile);

        // The scene is already checked, so this click must not announce a selection; the count of
        // 0 below covers it.
        panel.profileButtons().first()->click();
        panel.removeButton()->click();
        // The new scene was made (and its button added) from within the
        // removal, while the removed scene was still listed.
        QCOMPARE(mainWindow.created.size(), 1);
        // The number shows the order of events: the old scene still counted when the name was
        // chosen, otherwise the new one would be called "Default Scene".
        QCOMPARE(mainWindow.created.first().Name, QStringLiteral("Scenes 1"));
        QCOMPARE(buttonTexts(panel), QStringList({"Scenes 1"}));
        QCOMPARE(checkedIndex(panel), 0);
        QCOMPARE(panel.getProfileInformationList().size(), 1);
        QCOMPARE(storedOrder(), folderNames(mainWindow.created));
        QCOMPARE(selected.size(), 0);
        // The test runs no event loop here, so buttons released with deleteLater() would remain
        // children of the panel and be counted below. Sending the deferred deletes by hand removes
        // them first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(panel.findChildren<ZRRadioButton *>().size(), 1);
        QVERIFY(!QFileInfo::exists(scenes[0].FolderPath));
    }

    void rebuildingFromWithinASelection()
    {
        // A listener that rebuilds the panel while the clicked button's
        // signal is still being handled.
        const QList<ProfileInformation> scenes = makeScenes(3);
        ZRDeviceProfileManageWidget panel;
        int rebuilds = 0;
        // The chosen scene has to be saved before the rebuild, because the rebuild checks the
        // device's saved scene. Without that, scene 0 would be checked again each time and the
        // second switch would not reach scene 2.
        connect(&panel, &ZRDeviceProfileManageWidget::sigSelectProfile, &panel,
                [&](const ProfileInformation &profile) {
                    Utilities::saveDeviceConfig(kDevice, profile.FolderName, profile.FolderPath);
                    panel.initProfileWidgetDisplay(kDevice);
                    ++rebuilds;
                });
        panel.onSwitchToNextProfile();
        panel.onSwitchToNextProfile();
        QCOMPARE(rebuilds, 2);
        // Two switches from scene 0: 0 to 1, then 1 to 2, each followed by a full rebuild.
        QCOMPARE(checkedIndex(panel), 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(panel.findChildren<ZRRadioButton *>().size(), 3);
    }

    // Each row starts with four scenes, so next from 3 gives 0 and previous from 0 gives 3. An
    // expected -1 means that no selection may be announced.
    void switching_data()
    {
        QTest::addColumn<QString>("request");  // "next", "previous", "default" or a key's text
        QTest::addColumn<int>("checked");      // the scene checked before
        QTest::addColumn<int>("defaultScene"); // the scene bound to "*", -1 for none
        QTest::addColumn<int>("expected");     // the scene selected, -1 for no signal

        // Folder names are those of scenes 0..3 in display order; "F2" stands
        // for scene 2's folder name, "F2-" for it without ".sdProfile".
        // clang-format off
        QTest::newRow("folder name")              << "F2" << 0 << -1 << 2;
        QTest::newRow("without .sdProfile")       << "F2-" << 0 << -1 << 2;
        // Part of a folder name is no match. The key counts as unknown, which means the next
        // scene: from 0 to 1, not to 2.
        QTest::newRow("a prefix only: next")      << "F2-prefix" << 0 << -1 << 1;
        QTest::newRow("the checked one")          << "F1" << 1 << -1 << -1;
        QTest::newRow("PreviousScene")            << "PreviousScene" << 1 << -1 << 0;
        QTest::newRow("PreviousScene wraps")      << "PreviousScene" << 0 << -1 << 3;
        QTest::newRow("empty: next")              << "" << 1 << -1 << 2;
        QTest::newRow("unknown: next, wraps")     << "Nowhere" << 3 << -1 << 0;
        QTest::newRow("next wraps")               << "next" << 3 << -1 << 0;
        QTest::newRow("previous wraps")           << "previous" << 0 << -1 << 3;
        QTest::newRow("default scene")            << "default" << 0 << 2 << 2;
        QTest::newRow("no default: the first")    << "default" << 3 << -1 << 0;
        QTest::newRow("default already checked")  << "default" << 2 << 2 << -1;
        // Next and previous need a checked scene to count from and do nothing without one; the
        // default scene can be found without it, as the last row shows.
        QTest::newRow("none checked: next")       << "next" << -1 << -1 << -1;
        QTest::newRow("none checked: previous")   << "previous" << -1 << -1 << -1;
        QTest::newRow("none checked: default")    << "default" << -1 << 3 << 3;
        // clang-format on
    }
    void switching()
    {
        QFETCH(QString, request);
        QFETCH(int, checked);
        QFETCH(int, defaultScene);
        QFETCH(int, expected);

        QList<ProfileInformation> scenes = makeScenes(4);
        if (defaultScene >= 0) {
            // The identifier "*" marks the default scene. It is saved before the panel is
            // constructed, so the panel finds it when it reads the store.
            scenes[defaultScene].AppIdentifier = QStringLiteral("*");
            QVERIFY(store()->saveProfileAppIdentifier(scenes[defaultScene]));
        }
        // The checked scene is the device's current one (none: a folder
        // that is not among them).
        if (checked >= 0)
            Utilities::saveDeviceConfig(kDevice, scenes[checked].FolderName,
                                        scenes[checked].FolderPath);
        else
            Utilities::saveDeviceConfig(kDevice, QStringLiteral("OTHER.sdProfile"),
                                        TestEnv::homePath() + QStringLiteral("/OTHER.sdProfile"));
        ZRDeviceProfileManageWidget panel;
        // Makes sure of the starting point, including -1 for the foreign folder, before the spy
        // begins to count.
        QCOMPARE(checkedIndex(panel), checked);
        QSignalSpy selected(&panel, &ZRDeviceProfileManageWidget::sigSelectProfile);

        if (request == QLatin1String("next")) {
            panel.onSwitchToNextProfile();
        } else if (request == QLatin1String("previous")) {
            panel.onSwitchToPreviousProfile();
        } else if (request == QLatin1String("default")) {
            panel.onSwitchToDefaultProfile();
        } else {
            // Translates the short form: in "F2-prefix" the digit picks scene 2 and the rest,
            // "-prefix", picks the variant. An empty rest gives the full folder name, "-" the name
            // without its ending, and anything else that name short of its last four characters.
            // No other request in the rows begins with F.
            QString key = request;
            if (request.startsWith(QLatin1Char('F'))) {
                const QString folder = scenes[request.mid(1, 1).toInt()].FolderName;
                const QString bare = folder.chopped(int(QStringLiteral(".sdProfile").size()));
                const QString variant = request.mid(2);
                key = variant.isEmpty()               ? folder
                      : variant == QLatin1String("-") ? bare
                                                      : bare.left(bare.size() - 4);
            }
            panel.onSwitchProfile(key);
        }

        if (expected < 0) {
            QCOMPARE(selected.size(), 0);
        } else {
            QCOMPARE(selected.size(), 1);
            QCOMPARE(selectedFolder(selected), scenes[expected].FolderName);
            QCOMPARE(checkedIndex(panel), expected);
        }
    }

    void singleSceneNeverSwitches()
    {
        makeScenes(1);
        Utilities::saveDeviceConfig(kDevice, QString(), QString()); // not even checked
        ZRDeviceProfileManageWidget panel;
        QSignalSpy selected(&panel, &ZRDeviceProfileManageWidget::sigSelectProfile);
        // With four scenes and none checked, the default request does select one; with a single
        // scene even that has to stay silent.
        panel.onSwitchToDefaultProfile();
        panel.onSwitchToNextProfile();
        panel.onSwitchToPreviousProfile();
        QCOMPARE(selected.size(), 0);
    }

    void deviceSection()
    {
        // The one model this build's edition supports.
        const QString model = ZRCoreConfiguration::getSupportDevice().value(0);
        QVERIFY(!model.isEmpty());
        // The store works with device names and the panel shows info names, so the model is
        // translated before the store is set up for it.
        resetStore(Utilities::getDeviceByDeviceInfoName(model));
        makeScenes(1, Utilities::getDeviceByDeviceInfoName(model));
        ZRDeviceProfileManageWidget panel;
        QSignalSpy changed(&panel, &ZRDeviceProfileManageWidget::sigUsbDeviceChanged);
        const QString shown = Utilities::getDeviceInfoName(QString());
        QCOMPARE(shown, model);
        QCOMPARE(panel.deviceSelector()->getDefaultItem(), shown);
        // The panel is never shown here, so isVisible() would be false for every child. isHidden()
        // tells whether the button itself was hidden.
        QVERIFY(panel.saveButton()->isHidden());

        panel.setUsbDevice(shown); // shown already: nothing
        QCOMPARE(changed.size(), 0);
        const QString other = Utilities::getDeviceInfoName(QStringLiteral("Corvalinth[K17]"));
        panel.setUsbDevice(other);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toString(), other);
        QCOMPARE(panel.deviceSelector()->getDefaultItem(), other);
        QVERIFY(panel.deviceSelector()->getItems().contains(other));
        QVERIFY(!panel.saveButton()->isHidden()); // the one model with Save

        const QList<QString> devices = Utilities::getDisplayDeviceList();
        // The slot takes a position in the display device list, not a name.
        panel.onDeviceChanged(int(devices.indexOf(shown)));
        QCOMPARE(changed.last().at(0).toString(), shown);
        QVERIFY(panel.saveButton()->isHidden());
        // The size is one past the last position. The count stays at 2: one change from
        // setUsbDevice() and one from the valid position.
        panel.onDeviceChanged(int(devices.size())); // outside the list
        QCOMPARE(changed.size(), 2);
    }

    void removeRequestNeedsASelection()
    {
        const QList<ProfileInformation> scenes = makeScenes(2);
        ZRDeviceProfileManageWidget panel;
        QSignalSpy removeAsked(&panel, &ZRDeviceProfileManageWidget::sigRemoveProfile);
        // The first request concerns scene 0, selected since construction. Nobody answers it, so
        // the button stays, but the request uses up the selection and the second click finds none.
        panel.removeButton()->click();
        panel.removeButton()->click(); // nothing selected in between: one request
        QCOMPARE(removeAsked.size(), 1);
        QCOMPARE(removeAsked.first().at(0).value<ProfileInformation>().FolderName,
                 scenes[0].FolderName);
        // Clicking a scene gives the remove button a selection again.
        panel.profileButtons().at(1)->click();
        panel.removeButton()->click();
        QCOMPARE(removeAsked.size(), 2);
        QCOMPARE(removeAsked.last().at(0).value<ProfileInformation>().FolderName,
                 scenes[1].FolderName);
    }

    void themeModelHasNoButtons()
    {
        resetStore(QStringLiteral("Corvalinth[K18]"));
        makeScenes(2, QStringLiteral("Corvalinth[K18]"));
        ZRDeviceProfileManageWidget panel;
        QSignalSpy removeAsked(&panel, &ZRDeviceProfileManageWidget::sigRemoveProfile);
        QVERIFY(panel.profileButtons().isEmpty());
        // The order is still kept in the database for this model, although the panel shows no
        // scene buttons.
        QCOMPARE(storedOrder(QStringLiteral("Corvalinth[K18]")).size(), 2);
        panel.removeButton()->click();
        QCOMPARE(removeAsked.size(), 1);
        // Here the request is sent without a selection and carries an empty entry, whereas a panel
        // with scene buttons sends none in that case.
        QVERIFY(removeAsked.first().at(0).value<ProfileInformation>().FolderName.isEmpty());
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its generated moc code has to be included at
// the end, after the definition.
CORVALINTH_TEST_MAIN(TestDeviceProfilePanel)
#include "tst_deviceprofilepanel.moc"
