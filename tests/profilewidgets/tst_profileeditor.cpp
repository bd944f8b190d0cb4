/*
 * Runs the scene list editor against a real profile store on disk and checks that the views and
 * the stored data agree after an operation. A test compares the rows shown, the editor's own
 * records, the manifests, the stored order and the set of scenes the front application monitor
 * watches. Requests leave the editor as signals; WindowsStandIn carries them out on the store and
 * passes the result to the device panel. Answers to message boxes and file dialogs are armed
 * before the call that opens them, because a modal dialog blocks that call until it is closed. The
 * store and the monitor outlive a single test, so init() resets both.
 */
#include "filedialoganswer.h"
#include "panelfixture.h"
#include "../profiles/profilefixture.h"

#include "frontapplicationmonitor/monitordisplayfrontapplicationtool.h"
#include "widgets/custommessagebox.h"
#include "widgets/zrradiobutton.h"
#include "zrprofilewidgets/zrdeviceprofilemanagewidget.h"
#include "zrprofilewidgets/zrprofileeditor.h"
#include "zrprofilewidgets/zrprofilelistwidget.h"

#include <QFileDialog>
#include <QJsonDocument>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace PanelFixture;

namespace {

// Reads the names from the row data, not from the editor's records behind profileOf(), so that a
// test can notice when the two differ.
QStringList rowNames(const ZRProfileEditor &editor)
{
    QStringList names;
    const ZRProfileListWidget *list = editor.listWidget();
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->data(ZRProfileListWidget::ProfileNameRole).toString();
    return names;
}

// The row must exist: QListWidget::item() returns null outside the range, and the result is used
// at once.
QString rowApp(const ZRProfileEditor &editor, int row)
{
    return editor.listWidget()->item(row)->data(ZRProfileListWidget::AppIdentifierRole).toString();
}

// Reads the file from disk on every call, so the answer does not depend on what the store holds in
// memory.
QString manifestValue(const ProfileInformation &profile, const char *key)
{
    QFile file(profile.FolderPath + QStringLiteral("/manifest.json"));
    // A file that cannot be opened gives "<missing>", while an absent or empty key gives an empty
    // string. A check for an empty binding therefore fails when the whole manifest is gone.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(key)).toString();
}

// Folder names stand for the scenes here, because they stay the same when a scene is renamed or
// bound to another application.
QStringList watchedFolders()
{
    return folderNames(MonitorDisplayFrontApplicationTool::instance()->monitorApplications());
}

// Gives the path of a stub program, written on first use. The same name gives the same string
// again, so tests use the call both as input and as the expected value.
QString program(const QString &name)
{
    const QString path = TestEnv::homePath() + QStringLiteral("/programs/") + name;
    if (!QFileInfo::exists(path))
        TestEnv::writeFile(path, "#!/bin/sh\n");
    // canonicalFilePath() returns an empty string for a file that does not exist, so the stub has
    // to be written first. It also resolves symbolic links in the home path.
    return QFileInfo(path).canonicalFilePath();
}

// What the settings window and the main window do with the editor's
// requests: scenes made, renamed and deleted in the store, the device
// panel kept in step.
struct WindowsStandIn
{
    // Wires the signals in both directions. The editor is not owned and has to be built first;
    // tests create this object before they fill the list, so that no request goes unanswered.
    explicit WindowsStandIn(ZRProfileEditor *profileEditor) : editor(profileEditor)
    {
        QObject::connect(editor, &ZRProfileEditor::sigCreateProfile, editor, [this] { create(); });
        QObject::connect(editor, &ZRProfileEditor::sigRemoveProfile, editor,
                         [this](const ProfileInformation &profile) {
                             // The panel drops the scene first, then the manifest name goes and
                             // the folder last. The results go to std::ignore because the tests
                             // check what is left in the store and on disk.
                             panel.onDeleteProfile(profile);
                             std::ignore = store()->removeManifestProfileName(profile);
                             std::ignore = store()->deleteProfile(profile.FolderName);
                         });
        QObject::connect(editor, &ZRProfileEditor::sigRenameProfile, editor,
                         [this](const ProfileInformation &profile) {
                             panel.onRenameProfile(profile);
                             std::ignore = store()->renameManifestProfileName(profile);
                         });
        // A move needs no lambda: the editor's signal goes straight to the panel's slot, and the
        // panel is the receiver here, so the connection ends with it.
        QObject::connect(editor, &ZRProfileEditor::sigProfileItemPositionChanged, &panel,
                         &ZRDeviceProfileManageWidget::onAdjustProfileDisplaySequence);
        // The panel can ask for a scene too, as it does when its last one is removed. Both
        // requests end in create(), so the two views receive the same new entry.
        QObject::connect(&panel, &ZRDeviceProfileManageWidget::sigCreateProfile, editor,
                         [this] { create(); });
    }
    void create()
    {
        // The scene is stored before any view hears of it, and both views get the entry built from
        // that stored result. The false passed to the editor means add; true means remove.
        const ProfileInformation made = entryOf(store()->createProfile(kDevice));
        panel.onAddProfile(made);
        editor->updateProfileListWidget(made, false);
    }
    ZRProfileEditor *editor;
    ZRDeviceProfileManageWidget panel;
};

} // namespace

// The scene list editor of the settings window on the real profile store.
class TestProfileEditor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row. English is set
    // anew because one test switches to German, and the monitor is emptied because its single
    // instance would otherwise keep bindings from the test before.
    void init()
    {
        useLanguage(QStringLiteral("en"));
        resetStore();
        MonitorDisplayFrontApplicationTool::instance()->setMonitorApplication({});
    }
    // Runs once after the last test, so the monitor and the store manager are kept through the
    // whole class and not rebuilt between tests.
    void cleanupTestCase()
    {
        MonitorDisplayFrontApplicationTool::release();
        ZRProfileManager::release();
    }

    // Covers how the list is built from a stored order that does not match the scenes on disk, and
    // how the buttons and selection signals follow the current row.
    void listsTheStoredOrderAndWatchesBoundScenes()
    {
        QList<ProfileInformation> scenes = makeScenes(3);
        scenes[1].AppIdentifier = program("editor");
        QVERIFY(store()->saveProfileAppIdentifier(scenes[1]));
        scenes[2].AppIdentifier = QStringLiteral("*");
        QVERIFY(store()->saveProfileAppIdentifier(scenes[2]));
        // The stored order names scene 2, a folder that does not exist, and scene 0, and leaves
        // out scene 1. The expected result is 2, 0, 1: the unknown folder is dropped and the
        // unlisted scene goes to the end.
        QVERIFY(Utilities::updateDisplayProfileList(
            kDevice, {scenes[2].FolderName, "GONE.sdProfile", scenes[0].FolderName}));

        ZRProfileEditor editor;
        QSignalSpy deselected(&editor, &ZRProfileEditor::sigDeselectItem);
        editor.initProfileListWidget(kDevice);
        QCOMPARE(rowNames(editor), QStringList({"Scenes 2", "Default Scene", "Scenes 1"}));
        // The repaired order is also written back, so the store no longer mentions the unknown
        // folder.
        QCOMPARE(storedOrder(), folderNames({scenes[2], scenes[0], scenes[1]}));
        QCOMPARE(rowApp(editor, 0), QStringLiteral("*"));
        QCOMPARE(rowApp(editor, 2), program("editor"));
        // Of the two bound scenes just the one with a program path is watched. "*" marks the
        // default scene and names no program to wait for.
        QCOMPARE(watchedFolders(), QStringList({scenes[1].FolderName}));
        // A freshly built list has no current row, and the buttons that act on a row stay disabled
        // until there is one.
        QVERIFY(!editor.getSelectedProfileItem());
        QVERIFY(!editor.removeButton()->isEnabled());

        QSignalSpy selected(&editor, &ZRProfileEditor::sigSelectItem);
        editor.listWidget()->setCurrentRow(2);
        // The selection signal carries the row's application identifier, not its name or its
        // index.
        QCOMPARE(selected.last().at(0).toString(), program("editor"));
        QVERIFY(editor.removeButton()->isEnabled() && editor.renameButton()->isEnabled() &&
                editor.exportButton()->isEnabled());
        editor.listWidget()->setCurrentItem(nullptr);
        QCOMPARE(deselected.size(), 1);
        QVERIFY(!editor.exportButton()->isEnabled());

        // Rebuilding keeps the buttons' state and says nothing.
        editor.listWidget()->setCurrentRow(0);
        editor.initProfileListWidget(kDevice);
        QCOMPARE(deselected.size(), 1);
        QVERIFY(editor.removeButton()->isEnabled());
        // Still three rows after the second call: the old rows were replaced, not added to.
        QCOMPARE(editor.listWidget()->count(), 3);
    }

    void createRenameRemoveWithTheStore()
    {
        const QList<ProfileInformation> scenes = makeScenes(2);
        ZRProfileEditor editor;
        WindowsStandIn windows(&editor);
        editor.initProfileListWidget(kDevice);

        // The signal is handled directly in the same thread, so the store, the panel and the list
        // are up to date when click() returns.
        editor.createButton()->click();
        QCOMPARE(rowNames(editor), QStringList({"Default Scene", "Scenes 1", "Scenes 2"}));
        // The new scene goes to the end and becomes the current row: two rows before, so index 2
        // now.
        QCOMPARE(editor.listWidget()->currentRow(), 2);
        QCOMPARE(storedOrder().size(), 3);

        // Rename in place: the store and the panel follow.
        QSignalSpy renamed(&editor, &ZRProfileEditor::sigRenameProfile);
        // What the row's in-place editor does once confirmed.
        QListWidgetItem *second = editor.listWidget()->item(1);
        second->setData(ZRProfileListWidget::ProfileNameRole, QStringLiteral("Editing"));
        editor.listWidget()->editorTextChanged(second, QStringLiteral("Editing"));
        QCOMPARE(renamed.size(), 1);
        QCOMPARE(manifestValue(scenes[1], "Name"), QStringLiteral("Editing"));
        // The editor keeps its own record beside the row data, and a rename has to change both,
        // since later requests are built from the record.
        QCOMPARE(editor.profileOf(editor.listWidget()->item(1)).Name, QStringLiteral("Editing"));

        // Remove: No keeps everything, Yes removes the scene everywhere.
        QSignalSpy removed(&editor, &ZRProfileEditor::sigRemoveProfile);
        QSignalSpy deselected(&editor, &ZRProfileEditor::sigDeselectItem);
        editor.listWidget()->setCurrentRow(1);
        // Has to come before the click: the question is modal, and click() returns after it has
        // been answered.
        answerNextQuestion(QMessageBox::No);
        editor.removeButton()->click();
        answerNextQuestion(QMessageBox::NoButton); // closed without an answer
        editor.removeButton()->click();
        QCOMPARE(removed.size(), 0);
        QCOMPARE(editor.listWidget()->count(), 3);

        QString title;
        QString text;
        // The box's title and text are copied into the two strings while it is open, since it is
        // gone by the time click() returns.
        answerNextQuestion(QMessageBox::Yes, &title, &text);
        editor.removeButton()->click();
        QCOMPARE(title, QStringLiteral("Scenes"));
        QCOMPARE(text, QStringLiteral("Are You Sure You Want To Delete Scene “Editing”？"));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().at(0).value<ProfileInformation>().FolderName,
                 scenes[1].FolderName);
        QCOMPARE(rowNames(editor), QStringList({"Default Scene", "Scenes 2"}));
        QVERIFY(!editor.getSelectedProfileItem());
        // Selecting row 1 and refusing twice gave no deselection. The single signal comes from the
        // removal, which leaves no current row although two scenes remain.
        QCOMPARE(deselected.size(), 1);
        QVERIFY(!QFileInfo::exists(scenes[1].FolderPath));
        QCOMPARE(storedOrder().size(), 2);
        QVERIFY(!storedOrder().contains(scenes[1].FolderName));
        QCOMPARE(windows.panel.getProfileInformationList().size(), 2);

        // A scene the list does not hold: nothing asked, nothing removed.
        editor.updateProfileListWidget(scenes[1], true);
        QCOMPARE(removed.size(), 1);
    }

    void removingTheLastSceneFromThePanel()
    {
        // The removal comes from the device panel, and the new scene the
        // panel asks for is added to the editor while it removes the row.
        const ProfileInformation only = makeScenes(1).first();
        ZRProfileEditor editor;
        WindowsStandIn windows(&editor);
        editor.initProfileListWidget(kDevice);
        QObject::connect(&windows.panel, &ZRDeviceProfileManageWidget::sigRemoveProfile, &editor,
                         [&](const ProfileInformation &profile) {
                             editor.updateProfileListWidget(profile, true);
                         });
        windows.panel.profileButtons().first()->click();
        // One answer is armed for the whole path from the panel's button to the editor's row, so
        // the editor must not ask a second time.
        answerNextQuestion(QMessageBox::Yes);
        windows.panel.removeButton()->click();

        QCOMPARE(rowNames(editor), QStringList({"Scenes 1"}));
        QCOMPARE(editor.listWidget()->currentRow(), 0); // the new scene stays selected
        QCOMPARE(editor.profileOf(editor.listWidget()->item(0)).Name, QStringLiteral("Scenes 1"));
        QVERIFY(!QFileInfo::exists(only.FolderPath));
        QCOMPARE(storedOrder().size(), 1);
    }

    void reorderingMovesThePanelToo()
    {
        const QList<ProfileInformation> scenes = makeScenes(3);
        ZRProfileEditor editor;
        WindowsStandIn windows(&editor);
        editor.resize(256, 300);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.initProfileListWidget(kDevice);
        ZRProfileListWidget *list = editor.listWidget();
        // visualItemRect() depends on a finished layout, and new rows are laid out later by
        // default, so the layout is forced before positions are taken.
        list->doItemsLayout();

        // Row 0 dragged into the lower half of row 2.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        // Rows are 40 pixels high, so 30 below the top of row 2 is past its middle at 20. The drop
        // therefore means after row 2, and the order 0, 1, 2 becomes 1, 2, 0.
        const QPoint drop = list->visualItemRect(list->item(2)).topLeft() + QPoint(20, 30);
        // The caller owns the object that mimeData() returns, and the events keep a plain pointer
        // to it, so it has to live until the drop has been handled.
        std::unique_ptr<QMimeData> mime(list->model()->mimeData({list->currentIndex()}));
        QDragEnterEvent enter(drop, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        // The events are sent by hand because a real drag runs its own blocking loop. They go to
        // the viewport, which is where a scroll area receives drag and drop events.
        QCoreApplication::sendEvent(list->viewport(), &enter);
        QDropEvent dropEvent(QPointF(drop), Qt::MoveAction, mime.get(), Qt::LeftButton,
                             Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &dropEvent);

        QCOMPARE(rowNames(editor), QStringList({"Scenes 1", "Scenes 2", "Default Scene"}));
        QCOMPARE(folderNames(windows.panel.getProfileInformationList()),
                 folderNames({scenes[1], scenes[2], scenes[0]}));
        QCOMPARE(storedOrder(), folderNames({scenes[1], scenes[2], scenes[0]}));
        // The order holds for the next list.
        editor.initProfileListWidget(kDevice);
        QCOMPARE(rowNames(editor), QStringList({"Scenes 1", "Scenes 2", "Default Scene"}));
    }

    void bindingConflicts_data()
    {
        QTest::addColumn<QString>("value"); // "app" for a program
        QTest::newRow("an application") << "app";
        QTest::newRow("the default scene") << "*";
    }
    // An application, or the default mark, belongs to one scene of the device at a time. Binding
    // it to row 2 takes it away from row 0, and the row, the manifest and the store's list must
    // all agree on that.
    void bindingConflicts()
    {
        QFETCH(QString, value);
        const QString app = value == QLatin1String("app") ? program("editor") : value;
        QList<ProfileInformation> scenes = makeScenes(3);
        scenes[0].AppIdentifier = app; // the first row has it
        // Saved before the editor is built, so that the list starts with the binding already
        // taken.
        QVERIFY(store()->saveProfileAppIdentifier(scenes[0]));
        ZRProfileEditor editor;
        editor.initProfileListWidget(kDevice);
        QSignalSpy conflict(&editor, &ZRProfileEditor::sigConflictReminder);

        editor.listWidget()->setCurrentRow(2);
        editor.onAppIdentifierChanged(app);
        QCOMPARE(rowApp(editor, 0), QString());
        QCOMPARE(rowApp(editor, 2), app);
        QCOMPARE(manifestValue(scenes[0], "AppIdentifier"), QString());
        QCOMPARE(manifestValue(scenes[2], "AppIdentifier"), app);
        QCOMPARE(store()->getManifestProfileNameList().value(kDevice).at(0).AppIdentifier,
                 QString());
        QCOMPARE(conflict.size(), 1);
        // The message counts rows from one: the former owner is in row 0 and so is called "1st",
        // followed by its name.
        QCOMPARE(conflict.first().at(0).toString(),
                 QStringLiteral("1st Scene Detected“Default Scene” The Associated Application "
                                "Conflicts With This Scenario，The Former Has Been Disassociated "
                                "From The Application。"));
        QCOMPARE(watchedFolders(),
                 app == QLatin1String("*") ? QStringList() : QStringList({scenes[2].FolderName}));

        // The same value again: nothing changes, nothing is said.
        editor.onAppIdentifierChanged(app);
        QCOMPARE(conflict.size(), 1);

        // Bound to nothing, or made the default scene: no longer watched.
        editor.onAppIdentifierChanged(QString());
        QVERIFY(watchedFolders().isEmpty());
        QCOMPARE(manifestValue(scenes[2], "AppIdentifier"), QString());
        // A program that no other scene holds: it is watched at once and raises no conflict.
        editor.onAppIdentifierChanged(program("browser"));
        QCOMPARE(watchedFolders(), QStringList({scenes[2].FolderName}));
        editor.onAppIdentifierChanged(QStringLiteral("*"));
        QVERIFY(watchedFolders().isEmpty());
        // Clearing the binding, taking a free program and taking the free default mark have added
        // no notice to the first.
        QCOMPARE(conflict.size(), 1);
    }

    void exportSuggestsASafeFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "Demo"
                               << "Demo.corvalinthProfile";
        // The C++ literal holds one backslash. Both kinds of separator turn into underscores while
        // dots stay, so "../Live/Set\A" becomes ".._Live_Set_A" and the name cannot lead out of
        // the suggested folder.
        QTest::newRow("separators") << "../Live/Set\\A"
                                    << ".._Live_Set_A.corvalinthProfile";
    }
    void exportSuggestsASafeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        const QString suggested = ZRProfileEditor::suggestedExportFilePath(name);
        QCOMPARE(QFileInfo(suggested).fileName(), file);
        // Both sides are cleaned so that a doubled or trailing slash does not count as a
        // difference.
        QCOMPARE(QDir::cleanPath(QFileInfo(suggested).path()), QDir::cleanPath(desktop));
    }

    void exportAndImportDialogs()
    {
        QList<ProfileInformation> scenes = makeScenes(1);
        ZRProfileEditor editor;
        editor.initProfileListWidget(kDevice);
        editor.onExportProfile(); // no current row: no dialog
        editor.listWidget()->setCurrentRow(0);

        const QString target = TestEnv::homePath() + QStringLiteral("/exports");
        QDir().mkpath(target);
        QString suggested;
        QStringList notices;
        // The hook captures a local list by reference, so it is taken out again further down,
        // before that list goes out of scope.
        CustomMessageBox::setNoticeHookForTesting(
            [&notices](const QString &text) { notices << text; });
        whenModal<QFileDialog>([&](QFileDialog *dialog) {
            // The suggestion is read before anything is typed, as typing replaces it. A failed
            // check in this lambda leaves the lambda alone, not the test function.
            suggested = dialog->selectedFiles().value(0);
            QVERIFY(FileDialogAnswer::typeAndAccept(
                dialog, target + QStringLiteral("/Mine.corvalinthProfile")));
        });
        editor.exportButton()->click();
        QCOMPARE(QFileInfo(suggested).fileName(),
                 QStringLiteral("Default Scene.corvalinthProfile"));
        // What is remembered is the folder of the chosen file, without the file name.
        QCOMPARE(QDir::cleanPath(Utilities::getSaveFilePath()), QDir::cleanPath(target));
        // The export says where the scene was written, once it has been written.
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 30000);
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/Mine.corvalinthProfile")));
        QVERIFY2(notices.first().contains(target + QStringLiteral("/Mine.corvalinthProfile")),
                 qPrintable(notices.first()));
        CustomMessageBox::setNoticeHookForTesting(nullptr);

        whenModal<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
        editor.importButton()->click(); // cancelled: nothing stored
        // The folders for saving and opening are remembered separately: the export into this
        // folder has not changed where an import starts.
        QVERIFY(QDir::cleanPath(Utilities::getOpenFilePath()) != QDir::cleanPath(target));
        answerNextQuestion(QMessageBox::Ok); // the file is not there: the user is told
        editor.onImportProfile(target + QStringLiteral("/Other.corvalinthProfile"));
        // The folder is remembered even though the import itself failed.
        QCOMPARE(QDir::cleanPath(Utilities::getOpenFilePath()), QDir::cleanPath(target));
    }

    // An import refused at once or after unpacking is told in a message box,
    // in the user's language.
    void refusedImportIsTold_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        // This row has the package suffix but content that cannot be unpacked; the next one
        // already has the wrong suffix.
        QTest::newRow("damaged package") << "Broken.corvalinthProfile" << QByteArray("not a zip");
        QTest::newRow("not a package") << "Notes.txt" << QByteArray("text");
    }
    void refusedImportIsTold()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        useLanguage(QStringLiteral("de"));
        const QString package = TestEnv::homePath() + QStringLiteral("/in/") + fileName;
        QVERIFY(TestEnv::writeFile(package, bytes));
        ZRProfileEditor editor;
        QString title;
        QString text;
        // Armed before the import starts, because the box may open within the call or later, after
        // unpacking. Both strings must stay alive until then.
        answerNextQuestion(QMessageBox::Ok, &title, &text);
        editor.onImportProfile(package);
        // A filled text shows that the box has appeared. Waiting covers both moments at which an
        // import can be refused.
        QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 60000);
        QCOMPARE(title, QStringLiteral("Szene importieren"));
        QCOMPARE(text, QStringLiteral("Die Szene konnte nicht aus „%1“ importiert werden: Die "
                                      "Datei ist kein Szenenpaket oder beschädigt.")
                           .arg(fileName));
        // init() left the device without scenes, so any entry here would come from the refused
        // package.
        QVERIFY(store()->getManifestProfileNameList().value(kDevice).isEmpty());
    }

    // A binding or a name the store refused is shown nowhere: not in the
    // row, the editor's record, the monitor, nor the device panel.
    void onlyWhatWasStoredIsShown()
    {
        const QList<ProfileInformation> scenes = makeScenes(2);
        ZRProfileEditor editor;
        WindowsStandIn windows(&editor);
        editor.initProfileListWidget(kDevice);
        editor.listWidget()->setCurrentRow(1);
        QListWidgetItem *row = editor.listWidget()->item(1);
        const QString name = rowNames(editor).at(1);
        QSignalSpy renamed(&editor, &ZRProfileEditor::sigRenameProfile);
        // Created after the row was selected, so the one signal counted below comes from the
        // refused binding and not from the selection.
        QSignalSpy selected(&editor, &ZRProfileEditor::sigSelectItem);

        // The editor, the panel and the spies are ready before the folder is locked, so the
        // refusals below concern the new binding and the new name alone.
        LOCK_FOLDER_OR_SKIP(locked, scenes[1].FolderPath);
        editor.onAppIdentifierChanged(program("editor"));
        QCOMPARE(rowApp(editor, 1), QString());
        QCOMPARE(editor.profileOf(row).AppIdentifier, QString());
        QVERIFY(watchedFolders().isEmpty());
        QCOMPARE(selected.size(), 1); // the picker shows the stored binding again
        QCOMPARE(selected.last().at(0).toString(), QString());

        // The row already shows the new name when the editor hears of it, as after a real in-place
        // edit. A refusal therefore has to put the old name back, not just leave things alone.
        row->setData(ZRProfileListWidget::ProfileNameRole, QStringLiteral("Refused"));
        editor.listWidget()->editorTextChanged(row, QStringLiteral("Refused"));
        QCOMPARE(renamed.size(), 0);
        QCOMPARE(rowNames(editor).at(1), name);
        QCOMPARE(editor.profileOf(row).Name, name);
        QStringList panelNames;
        for (const ProfileInformation &shown : windows.panel.getProfileInformationList())
            panelNames << shown.Name;
        QVERIFY(!panelNames.contains(QStringLiteral("Refused")));
        // Reading stays possible while the folder is locked, and the file still holds the name
        // from before.
        QCOMPARE(manifestValue(scenes[1], "Name"), name);
    }
};

// The test class is declared in a .cpp file, so the code that moc generates for its Q_OBJECT macro
// has to be included below it.
CORVALINTH_TEST_MAIN(TestProfileEditor)
#include "tst_profileeditor.moc"
