/*
 * Edits the scenes of a pad model in a list with a bar of buttons. m_items maps each row to its
 * record and has to change together with the list; a scene is matched to its row by folder, since
 * name and binding can change. Renames and new bindings go to ZRProfileManager first and reach the
 * row and m_items only when stored. Removal asks, announces and then deletes the row, finding it
 * anew after other code may have run. Imports and exports are started here, and their later
 * outcome arrives through the manager's signals.
 */
#include "zrprofileeditor.h"

#include "frontapplicationmonitor/monitordisplayfrontapplicationtool.h"
#include "language/languageutilities.h"
#include "questionmessagebox.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrprofilebarbutton.h"
#include "zrprofilelistwidget.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Marks the row whose removal is being announced, so that it is found again
// after the listeners ran (positions and pointers may have changed).
const int kRemovingRole = Qt::UserRole + 16;
const char *const kRowIcon = ":/images/menu_icon_24.png";

// Name and binding are left out because both are editable. Native separators make C:/a and C:\a
// equal on Windows.
bool sameProfileRecord(const ProfileInformation &a, const ProfileInformation &b)
{
    return a.FolderName == b.FolderName &&
           QDir::toNativeSeparators(a.FolderPath) == QDir::toNativeSeparators(b.FolderPath);
}

MonitorDisplayFrontApplicationTool *frontMonitor()
{
    return MonitorDisplayFrontApplicationTool::instance();
}

} // namespace

ZRProfileEditor::ZRProfileEditor(QWidget *parent) : QWidget(parent)
{
    m_list = new ZRProfileListWidget(this);
    connectList();

    m_bottomBar = new QWidget(this);
    m_bottomBar->setObjectName(QStringLiteral("profileEditorBar"));
    m_bottomBar->setFixedHeight(32);
    m_bottomBar->setAttribute(Qt::WA_StyledBackground, true);
    m_bottomBar->setStyleSheet(QStringLiteral("#profileEditorBar { background-color: rgb(45, 45, "
                                              "45); border-top: 1px solid rgb(0, 0, 0); }"));
    m_createButton =
        ZRProfileBarButton::make(m_bottomBar,
                                 LanguageUtilities::getTranslation(QStringLiteral("CreateScene"),
                                                                   QStringLiteral("创建场景")),
                                 QStringLiteral(":/images/add_icon_6f6f6f.png"),
                                 QStringLiteral(":/images/add_icon_888888.png"));
    m_removeButton = ZRProfileBarButton::make(
        m_bottomBar,
        LanguageUtilities::getTranslation(QStringLiteral("RemoveSelectedScene"),
                                          QStringLiteral("删除选中的场景")),
        QStringLiteral(":/images/remove_icon_6f6f6f.png"),
        QStringLiteral(":/images/remove_icon_888888.png"));
    m_renameButton = ZRProfileBarButton::make(
        m_bottomBar,
        LanguageUtilities::getTranslation(QStringLiteral("RenameSelectedScene"),
                                          QStringLiteral("重命名选中的场景")),
        QStringLiteral(":/images/edit_icon_6f6f6f.png"),
        QStringLiteral(":/images/edit_icon_888888.png"));
    m_importButton =
        ZRProfileBarButton::make(m_bottomBar,
                                 LanguageUtilities::getTranslation(QStringLiteral("ImportScene"),
                                                                   QStringLiteral("导入场景")),
                                 QStringLiteral(":/images/import_icon_6f6f6f.png"),
                                 QStringLiteral(":/images/import_icon_888888.png"));
    m_exportButton = ZRProfileBarButton::make(
        m_bottomBar,
        LanguageUtilities::getTranslation(QStringLiteral("ExportSelectedScene"),
                                          QStringLiteral("导出选中的场景")),
        QStringLiteral(":/images/export_icon_6f6f6f.png"),
        QStringLiteral(":/images/export_icon_888888.png"));
    // The bar is 32 high with margins of 3, which leaves 26 for buttons of at least 24.
    for (QPushButton *button :
         {m_createButton, m_removeButton, m_renameButton, m_importButton, m_exportButton}) {
        button->setMinimumHeight(24);
        button->setMinimumWidth(24);
    }
    // These three act on the current row, so they stay off until onSelectedProfileItemChanged sees
    // one. Creating and importing need no row.
    m_removeButton->setEnabled(false);
    m_renameButton->setEnabled(false);
    m_exportButton->setEnabled(false);

    auto *barLayout = new QHBoxLayout(m_bottomBar);
    barLayout->setContentsMargins(3, 3, 3, 3);
    barLayout->addWidget(m_createButton);
    barLayout->addWidget(m_removeButton);
    barLayout->addStretch();
    barLayout->addWidget(m_renameButton);
    barLayout->addWidget(m_importButton);
    barLayout->addWidget(m_exportButton);

    connect(m_createButton, &QPushButton::clicked, this, &ZRProfileEditor::sigCreateProfile);
    connect(m_removeButton, &QPushButton::clicked, this, &ZRProfileEditor::onRemoveProfile);
    connect(m_renameButton, &QPushButton::clicked, this, &ZRProfileEditor::onRenameProfile);
    // An empty path makes onImportProfile ask for the file; the lambda also drops the bool that
    // clicked carries.
    connect(m_importButton, &QPushButton::clicked, this, [this] { onImportProfile(QString()); });
    connect(m_exportButton, &QPushButton::clicked, this, &ZRProfileEditor::onExportProfile);
    // An import ends later, on its own: a refused one is told here.
    connect(ZRProfileManager::instance(), &ZRProfileManager::sigImportProfileFailed, this,
            &ZRProfileEditor::onImportProfileFailed);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_bottomBar);
    // Without this attribute a QWidget subclass would not paint the background set below.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("ZRProfileEditor { background-color: rgb(45, 45, 45); }"));
}

ZRProfileEditor::~ZRProfileEditor() = default;

// The handles are kept so that disconnectList can drop exactly these connections and leave others
// on the list alone. A new connection to m_list belongs here, or clearProfileCache will not
// silence it.
void ZRProfileEditor::connectList()
{
    m_listConnections = {
        connect(m_list, &ZRProfileListWidget::sigProfileItemPositionChanged, this,
                &ZRProfileEditor::sigProfileItemPositionChanged),
        connect(m_list, &QListWidget::currentItemChanged, this,
                &ZRProfileEditor::onSelectedProfileItemChanged),
        connect(m_list, &ZRProfileListWidget::sigProfileNameChanged, this,
                &ZRProfileEditor::onProfileNameChanged),
        connect(m_list, &ZRProfileListWidget::sigRemoveProfile, this,
                &ZRProfileEditor::onRemoveProfile),
        connect(m_list, &ZRProfileListWidget::sigExportProfile, this,
                &ZRProfileEditor::onExportProfile),
    };
}

// The handles are cleared as well; connectList fills the list afresh.
void ZRProfileEditor::disconnectList()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_listConnections))
        disconnect(connection);
    m_listConnections.clear();
}

// Replaces all rows. The list overload of addProfile is used, so scenes bound to an application
// also reach the front application monitor.
void ZRProfileEditor::initProfileListWidget(const QString &device)
{
    clearProfileCache();
    // The display order reconciled with the list and stored again.
    addProfile(ZRProfileManager::instance()->getDisplayProfileInformationList(device));
}

void ZRProfileEditor::updateProfileListWidget(const ProfileInformation &profileInformation,
                                              bool isRemove)
{
    if (isRemove) {
        // Removal by this route asks the user the same question as the remove button.
        removeProfile(profileInformation);
        return;
    }
    // addProfile has already put the record into m_items, so the selection signal set off here
    // finds the new row's binding.
    m_list->setCurrentItem(addProfile(profileInformation));
}

void ZRProfileEditor::addProfile(const QList<ProfileInformation> &profiles)
{
    for (const ProfileInformation &profile : profiles) {
        addProfile(profile);
        // An empty binding and the default mark "*" name no program to watch.
        if (!profile.AppIdentifier.isEmpty() && profile.AppIdentifier != QLatin1String("*"))
            frontMonitor()->addMonitorApplication(profile);
    }
}

QListWidgetItem *ZRProfileEditor::addProfile(const ProfileInformation &profile)
{
    QListWidgetItem *item =
        m_list->addCustomItem(QString::fromLatin1(kRowIcon), profile.Name, profile.AppIdentifier);
    // The slots and searches skip rows without an entry here, so each new row has to be entered.
    m_items.insert(item, profile);
    return item;
}

void ZRProfileEditor::clearProfileCache()
{
    // Clearing the list can change the current row while m_items still holds pointers to deleted
    // rows. With the list disconnected, no slot of the editor runs in that state.
    disconnectList();
    m_list->clear();
    m_items.clear();
    connectList();
}

QListWidgetItem *ZRProfileEditor::getSelectedProfileItem() const
{
    return m_list->currentItem();
}

// Walks the list and not the hash, so a result is a row that is in the list now. Rows without a
// record, such as one being removed, are passed over.
QListWidgetItem *ZRProfileEditor::findRow(const ProfileInformation &profile) const
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        const auto found = m_items.constFind(item);
        if (found != m_items.cend() && sameProfileRecord(*found, profile))
            return item;
    }
    return nullptr;
}

// A row being removed has lost its entry in m_items, so findRow cannot see it and the mark is what
// identifies it. Rows without the mark read as false.
QListWidgetItem *ZRProfileEditor::findMarkedRow() const
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        if (item->data(kRemovingRole).toBool())
            return item;
    }
    return nullptr;
}

void ZRProfileEditor::onSelectedProfileItemChanged(QListWidgetItem *current,
                                                   QListWidgetItem *previous)
{
    Q_UNUSED(previous)
    const bool selected = current != nullptr;
    m_removeButton->setEnabled(selected);
    m_renameButton->setEnabled(selected);
    m_exportButton->setEnabled(selected);
    if (!selected) {
        // No current row is announced by its own signal, because an empty string in sigSelectItem
        // means a scene without a binding.
        emit sigDeselectItem();
        return;
    }
    // value() yields a default record for a row not yet entered in m_items, so such a row reports
    // an empty binding.
    emit sigSelectItem(m_items.value(current).AppIdentifier);
}

void ZRProfileEditor::onProfileNameChanged(QListWidgetItem *item, const QString &newName)
{
    if (!item || !m_items.contains(item))
        return;
    ProfileInformation record = m_items.value(item);
    const QString storedName = record.Name;
    // Only the copy changes here; m_items keeps the old name until the store has accepted the new
    // one.
    record.Name = newName;
    // The row and the listeners show the new name only once it is stored.
    if (!ZRProfileManager::instance()->renameManifestProfileName(record)) {
        qWarning().noquote() << "The new name of the scene was not stored, it keeps its name:"
                             << record.FolderPath << storedName;
        // The list reported the new name before it was stored, so the row's data is set back to
        // match the record.
        item->setData(ZRProfileListWidget::ProfileNameRole, storedName);
        m_list->viewport()->update();
        return;
    }
    m_items.insert(item, record);
    emit sigRenameProfile(record);
}

void ZRProfileEditor::onRenameProfile()
{
    // Only hands over to the list; a new name is stored when the list reports it to
    // onProfileNameChanged.
    m_list->onTriggeredRenameProfile();
}

void ZRProfileEditor::onRemoveProfile()
{
    // Without a current row nothing happens.
    if (QListWidgetItem *item = m_list->currentItem())
        removeRow(item);
}

void ZRProfileEditor::removeProfile(const ProfileInformation &profile)
{
    // A scene that has no row is ignored, without a question.
    if (QListWidgetItem *item = findRow(profile))
        removeRow(item);
}

void ZRProfileEditor::removeRow(QListWidgetItem *item)
{
    // A row whose removal is under way has no entry any more, so a second request for it made by a
    // listener ends here.
    if (!m_items.contains(item))
        return;
    // Copied, because the row may be gone by the time the question is answered.
    const ProfileInformation asked = m_items.value(item);
    const QString shownName = item->data(ZRProfileListWidget::ProfileNameRole).toString();
    const QMessageBox::StandardButton answer = showQuestionMessageBox(
        nullptr, LanguageUtilities::getTranslation(QStringLiteral("Scene"), QStringLiteral("场景")),
        LanguageUtilities::getTranslation(QStringLiteral("RemoveSceneToolTips"),
                                          QStringLiteral("确定要删除场景“%1”吗？"))
            .arg(shownName),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    // Closing the box without an answer keeps the scene too.
    if (answer != QMessageBox::Yes)
        return;

    // The question ran an event loop: the row is looked up again.
    QListWidgetItem *row = findRow(asked);
    if (!row)
        return;
    // The entry goes before the signal: while listeners run, the row counts as no scene, and a
    // listener that calls removeProfile for the same record finds nothing and asks no second
    // question.
    const ProfileInformation record = m_items.take(row);
    row->setData(kRemovingRole, true);
    frontMonitor()->removeMonitorApplication(record);
    emit sigRemoveProfile(record);

    // The listeners may have rebuilt or extended the list meanwhile.
    QListWidgetItem *marked = findMarkedRow();
    if (!marked)
        return;
    m_items.remove(marked);
    // Deleting the current row would make Qt move on to a neighbour and select a scene nobody
    // chose. Clearing the current row first leads to sigDeselectItem instead. If a listener has
    // already selected another row, that selection stays.
    if (m_list->currentItem() == marked || !m_list->currentItem())
        m_list->setCurrentItem(nullptr);
    // Deleting a QListWidgetItem also takes it out of its list.
    delete marked;
}

// Used for both the dialogs' filter and the suggested file name, so exported packages match what
// the import dialog lists.
QString ZRProfileEditor::packageSuffix()
{
    return ZRCoreConfiguration::getSoftwareUUID() == QLatin1String("VELDRIN_REVA")
               ? QStringLiteral(".veldrindeckProfile")
               : QStringLiteral(".corvalinthProfile");
}

QString ZRProfileEditor::packageFilter()
{
    // Qt expects the pattern in parentheses after the text; the dialogs show only files that match
    // it.
    return ZRCoreConfiguration::getSoftwareName() +
           QStringLiteral(" %1 (*%2)")
               .arg(LanguageUtilities::getTranslation(QStringLiteral("Scene"),
                                                      QStringLiteral("场景")),
                    packageSuffix());
}

QString ZRProfileEditor::suggestedExportFilePath(const QString &profileName)
{
    // A name is no path: separators in it would put the file elsewhere.
    QString fileName = profileName;
    // A scene named A/B\C is suggested as A_B_C plus the suffix.
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    fileName.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return Utilities::getSaveFilePath() + fileName + packageSuffix();
}

void ZRProfileEditor::onImportProfile(const QString &path)
{
    // A caller that already has a path skips the dialog; cancelling the dialog ends the import
    // without a message.
    QString package = path;
    if (package.isEmpty()) {
        package = QFileDialog::getOpenFileName(
            nullptr,
            LanguageUtilities::getTranslation(QStringLiteral("ImportScene"),
                                              QStringLiteral("导入场景")),
            Utilities::getOpenFilePath(), packageFilter());
        if (package.isEmpty())
            return;
    }
    // Remembered before the import is tried, so the folder is kept even when the package is
    // refused.
    Utilities::saveOpenFilePath(QFileInfo(package).path());
    // False means the package was refused at once. A failure found later comes through
    // sigImportProfileFailed, and both end in the same message. No row is added here.
    if (!ZRProfileManager::instance()->importProfile(package)) {
        qWarning().noquote() << "The scene package could not be imported:" << package;
        onImportProfileFailed(package);
    }
}

void ZRProfileEditor::onImportProfileFailed(const QString &packagePath)
{
    // Shows the file name without its folder. As plain text, characters in the name that look like
    // markup appear as they are.
    CustomMessageBox::error(this,
                            LanguageUtilities::getTranslation(QStringLiteral("ImportScene"),
                                                              QStringLiteral("导入场景")),
                            LanguageUtilities::getTranslation(
                                QStringLiteral("ImportSceneFailed"),
                                QStringLiteral("无法导入场景“%1”：该文件不是场景包或已损坏。"))
                                .arg(QFileInfo(packagePath).fileName()),
                            QMessageBox::Ok, QMessageBox::NoButton, Qt::PlainText);
}

void ZRProfileEditor::onExportProfile()
{
    QListWidgetItem *item = m_list->currentItem();
    if (!item || !m_items.contains(item))
        return;
    // A copy, because the file dialog runs an event loop in which the row can change or go.
    const ProfileInformation record = m_items.value(item);
    const QString file =
        QFileDialog::getSaveFileName(nullptr,
                                     LanguageUtilities::getTranslation(
                                         QStringLiteral("ExportScene"), QStringLiteral("导出场景")),
                                     suggestedExportFilePath(record.Name), packageFilter());
    if (file.isEmpty())
        return;
    Utilities::saveSaveFilePath(QFileInfo(file).path());
    // The package is written in the background: the user hears where it went
    // (or that it failed) once it has been written.
    ZRProfileManager *manager = ZRProfileManager::instance();
    // The handler has to disconnect itself, but its handle exists only once connect has returned.
    // The shared holder is captured first and filled afterwards. Connecting before exportProfile
    // is called means an outcome sent during that call is not missed.
    auto finished = std::make_shared<QMetaObject::Connection>();
    *finished = connect(manager, &ZRProfileManager::sigExportProfileFinished, this,
                        [finished, file](const QString &target, bool success) {
                            // The signal reports every export of the manager, so outcomes for
                            // other files are passed over. The target has to come back spelled
                            // exactly as it was handed to exportProfile.
                            if (target != file)
                                return;
                            // One answer per export: if the handler stayed, a later export to the
                            // same file would be told twice.
                            QObject::disconnect(*finished);
                            tellExportOutcome(file, success);
                        });
    // An export refused at the start is told here, and the handler is dropped so it does not wait
    // for an outcome.
    if (!manager->exportProfile(record.FolderPath, file)) {
        QObject::disconnect(*finished);
        qWarning().noquote() << "The scene could not be exported:" << record.FolderPath << file;
        tellExportOutcome(file, false);
    }
}

// The export handler calls this without capturing the editor, so it has to stay static and use no
// member.
void ZRProfileEditor::tellExportOutcome(const QString &file, bool success)
{
    const QString shown = QDir::toNativeSeparators(file);
    if (success)
        CustomMessageBox::showNotice(
            LanguageUtilities::getTranslation(QStringLiteral("SceneExportedTo"),
                                              QStringLiteral("场景已导出到 %1"))
                .arg(shown));
    else
        CustomMessageBox::showNotice(
            LanguageUtilities::getTranslation(QStringLiteral("SceneExportFailed"),
                                              QStringLiteral("场景无法导出到 %1"))
                .arg(shown));
}

// Applies to the current row. The value is empty for no binding, "*" for the default scene,
// otherwise an application.
void ZRProfileEditor::onAppIdentifierChanged(const QString &appIdentifier)
{
    QListWidgetItem *current = m_list->currentItem();
    if (!current || !m_items.contains(current))
        return;
    ProfileInformation record = m_items.value(current);
    // Showing a scene in the configurator also emits its binding; an unchanged value stops here
    // and writes nothing.
    if (record.AppIdentifier == appIdentifier)
        return;

    // The row, the list and the monitor take the binding only once it is
    // stored; the picker then shows the stored one again.
    const QString storedApp = record.AppIdentifier;
    record.AppIdentifier = appIdentifier;
    ZRProfileManager *store = ZRProfileManager::instance();
    if (!store->saveProfileAppIdentifier(record)) {
        qWarning().noquote() << "The bound application of the scene was not stored:"
                             << record.FolderPath;
        emit sigSelectItem(storedApp);
        return;
    }
    m_list->setAppIdentifier(current, appIdentifier);
    m_items.insert(current, record);

    // One scene per application, and one default scene: an earlier binding
    // to the same value is cleared.
    if (!appIdentifier.isEmpty()) {
        // If scene A holds "*" and scene B is given "*", A is found here and its binding becomes
        // empty, which leaves B as the default. An empty value is no clash, as many scenes may
        // have no binding.
        for (int i = 0; i < m_list->count(); ++i) {
            QListWidgetItem *row = m_list->item(i);
            // The current row already carries the new value and would otherwise match itself.
            if (row == current || !m_items.contains(row))
                continue;
            ProfileInformation other = m_items.value(row);
            if (other.AppIdentifier != appIdentifier)
                continue;
            // Keeps the old binding for the monitor, since other loses it on the next line.
            const ProfileInformation bound = other;
            other.AppIdentifier.clear();
            if (!store->saveProfileAppIdentifier(other)) {
                qWarning().noquote()
                    << "The cleared binding of the scene was not stored:" << other.FolderPath;
                // Without a stored change the other row and its record stay as they are, so they
                // still show what the store holds.
                break;
            }
            m_list->setAppIdentifier(row, QString());
            m_items.insert(row, other);
            // The other scene gives up the application before the current scene is handed to the
            // monitor below.
            frontMonitor()->removeMonitorApplication(bound);
            const QString shownName = row->data(ZRProfileListWidget::ProfileNameRole).toString();
            // Rows are counted from 1 for the user, so i = 0 reads as scene 1. Both values go into
            // one arg() call, so a %1 or %2 inside the scene's name stays as it is.
            emit sigConflictReminder(
                LanguageUtilities::getTranslation(
                    QStringLiteral("DefaultSceneClashToolTips"),
                    QStringLiteral("检测到第%1个场景“%2”关联的应用程序与此场景冲突，已取消前者与"
                                   "应用程序的关联。"))
                    .arg(QString::number(i + 1), shownName));
            break;
        }
    }

    // The default mark names no program, so it is not added to the monitor, just as addProfile
    // holds "*" back when the list is filled.
    if (appIdentifier == QLatin1String("*"))
        frontMonitor()->removeMonitorApplication(record);
    else
        frontMonitor()->addMonitorApplication(record);
}
