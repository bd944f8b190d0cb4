// Redrawing the pad, the display modes, folders, pages and plugin marks.

#include "language/languageutilities.h"
#include "mediaplayer/soundboardcontroller.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "widgets/zrradiobutton.h"
#include "zractioncanvaslabel.h"
#include "zractioncanvaswidget.h"
#include "zrcanvasmodels.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrprofilemanager/zrprofilenames.h"
#include "zrprofilewidgets/zrpages.h"
#include "zrsecondaryscreenwidget.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>

// Redraws the pad's keys and switches what they show: the display mode, a folder's sub-profile,
// its parent, or another page. Navigation methods tell the current actions they are going away,
// change the current profile, refill the labels, clear queued USB data and end in
// displayCurrentScreen, which leads to refreshDisplay. Mode changes run from onModeChanged through
// switchDisplayMode to enterDisplayMode. Several mutexes are used with tryLock as re-entry guards:
// a call that arrives while one is held posts itself to the event loop instead of blocking.
// m_sendModeCommand and m_displayMode carry the mode state between these steps.
QMutex &zrCanvasDisplayMutex();

// Sends the image of each shown slot that has an action to the pad, and reports every shown slot
// through sigSendImageData. The display mutex is shared with onForegroundControllerConnected, so a
// redraw and a mirror pass never interleave.
void ZRActionCanvasWidget::refreshDisplay()
{
    QMutex &mutex = zrCanvasDisplayMutex();
    if (!mutex.tryLock()) {
        // A nested event loop inside a redraw, the mirror or the settings pack
        // came back here: redraw once that has finished.
        QMetaObject::invokeMethod(this, &ZRActionCanvasWidget::refreshDisplay,
                                  Qt::QueuedConnection);
        return;
    }
    UsbManager *usb = UsbManager::instance();
    const QString model = Utilities::getCurrentDevice();
    const bool screenPage =
        model == QLatin1String("BENO") && m_secondaryScreen->getCurrentDisplayPage() > 0;
    // On a BENO secondary screen page the pad is not cleared first, and no finish command follows
    // below; key images are simply queued.
    if (!screenPage)
        usb->addClearAllCommand();
    bool queued = false;
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel(model)) {
        const QPoint position = ZRActionCanvasLabel::getCoordinatesByLocation(slot->getLocation());
        QString actionID;
        QByteArray mirror;
        // A slot without an action still emits the signal, with an empty id and no image, so the
        // receiver hears about vacant positions too.
        if (slot->haveAction()) {
            actionID = slot->getActionData().ActionID;
            const ImageStruct record = slot->getThisImageDataStruct();
            if (!record.data.isEmpty()) {
                usb->addSendData(record);
                queued = true;
                mirror = "data:image/jpg;base64," + record.data.toBase64();
            }
        }
        emit sigSendImageData(actionID, position.x(), position.y(), mirror);
    }
    // With nothing queued the finish command is skipped, except on models that alwaysRefreshes
    // lists. There a clear with no images after it is still finished.
    if (!screenPage && (queued || ZRCanvasModels::alwaysRefreshes(model)))
        usb->addFinishCommand();
    mutex.unlock();
}

// Brings the pad back to its keys. Models without an animated display just redraw. The others must
// first be in KeystrokeDisplay, and when they are not, checking the keystroke button starts the
// switch; switchDisplayMode then calls this method again, and that second pass draws.
void ZRActionCanvasWidget::displayCurrentScreen()
{
    qInfo().noquote() << "displayCurrentScreen";
    emit sigPrintLog(QStringLiteral("displayCurrentScreen"));
    if (!ZRCanvasModels::isAnimatedDisplayModel(Utilities::getCurrentDevice())) {
        refreshDisplay();
        return;
    }
    if (m_displayMode == GifDisplay || m_displayMode == ScreensaverDisplay) {
        // Set before the button is checked, because enterDisplayMode reads the flag during the
        // switch; left false by a pad-side mode change, it would suppress the mode command.
        m_sendModeCommand = true;
        m_keystrokeModeButton->setChecked(true);
        return;
    }
    QObject *origin = sender();
    for (const QPointer<QObject> &known : std::as_const(m_displayCurrentScreenSenders)) {
        // The null test on origin matters: a QPointer whose object was destroyed compares equal to
        // null, so a call without a sender would otherwise match a dead entry.
        if (origin && known == origin) {
            UsbManager::instance()->addModeChangedCommand(KeystrokeModeCommand);
            break;
        }
    }
    if (m_keystrokeModeButton->isChecked()) {
        m_displayMode = KeystrokeDisplay;
        m_keyPageShown = true;
        refreshDisplay();
    } else {
        m_sendModeCommand = true;
        m_keystrokeModeButton->setChecked(true);
    }
}

// Fills the upload hint with the picture size of the current model: 320*240 for J05 and J07,
// 480*320 otherwise. A key other than ScreensaverToolTips yields the GIF text.
QString ZRActionCanvasWidget::screenPanelText(const QString &key) const
{
    const QString model = Utilities::getCurrentDevice();
    const bool small =
        model == QLatin1String("Corvalinth[J05]") || model == QLatin1String("Corvalinth[J07]");
    QString text;
    if (key == QLatin1String("ScreensaverToolTips"))
        text = LanguageUtilities::getTranslation(
            QStringLiteral("ScreensaverToolTips"),
            QStringLiteral("屏保上传注意事项：\r\n1.支持的图片分辨率：%1*%2；\r\n2.支持的图片格式："
                           "jpg、jpeg、png；\r\n3.请等待上传进度至100%后再使用；"));
    else
        text = LanguageUtilities::getTranslation(
            QStringLiteral("GifToolTips"),
            QStringLiteral("动图上传注意事项：\r\n1.支持的动图分辨率：%1*%2；\r\n2.支持的动图格式："
                           "gif；\r\n3.请等待上传进度至100%后再使用；"));
    // Chained arg calls replace the lowest remaining marker, so the width must come first for %1
    // and the height second for %2.
    return text.arg(small ? 320 : 480).arg(small ? 240 : 320);
}

// Slot for the three mode buttons, told apart by sender(). The unchecked half of a button change
// is ignored, so one change leads to one switch; a call from some other sender does nothing.
void ZRActionCanvasWidget::onModeChanged(bool clicked)
{
    if (!clicked)
        return;
    DisplayMode mode = KeystrokeDisplay;
    if (sender() == m_screensaverModeButton)
        mode = ScreensaverDisplay;
    else if (sender() == m_gifModeButton)
        mode = GifDisplay;
    else if (sender() != m_keystrokeModeButton)
        return;
    switchDisplayMode(mode);
}

void ZRActionCanvasWidget::switchDisplayMode(DisplayMode mode)
{
    // The mutex is not recursive, so a switch requested from inside a running one fails here and
    // is retried on a later event loop turn with the mode it asked for.
    if (!m_modeMutex.tryLock()) {
        qInfo().noquote() << "Display mode switch deferred: another one is running";
        QMetaObject::invokeMethod(
            this, [this, mode] { switchDisplayMode(mode); }, Qt::QueuedConnection);
        return;
    }
    if (mode == m_displayMode) {
        m_modeMutex.unlock();
        return;
    }
    enterDisplayMode(mode);
    // Unlocked before displayCurrentScreen, which can itself check a mode button and so come back
    // to this method; with the lock still held, that switch would be deferred.
    m_modeMutex.unlock();
    if (mode == KeystrokeDisplay)
        displayCurrentScreen();
}

void ZRActionCanvasWidget::enterDisplayMode(DisplayMode mode)
{
    UsbManager *usb = UsbManager::instance();
    // The flag suppresses a single command. followPadModeKey clears it when the pad reported the
    // mode itself; skipping that one echo sets it back to true for the next switch.
    const auto sendMode = [this, usb](unsigned char command) {
        if (m_sendModeCommand)
            usb->addModeChangedCommand(command);
        else
            m_sendModeCommand = true;
    };
    if (mode == KeystrokeDisplay) {
        // Clearing comes before the mode command is queued, so the clear cannot affect the new
        // command.
        usb->clearAllData();
        sendMode(KeystrokeModeCommand);
        m_displayMode = KeystrokeDisplay;
        m_keyPageShown = true;
        m_screensaverPanel->hide();
        m_gifPanel->hide();
        m_keyGridWidget->show();
        return;
    }
    // Leaving the keys: pressed looks are reset, audio is stopped and a running upload is
    // cancelled before the pad is told about the new mode.
    resetActionCanvasLabelClickState();
    m_keyPageShown = false;
    stopAudioPlay(QString());
    usb->cancelUpload();
    const bool screensaver = mode == ScreensaverDisplay;
    sendMode(screensaver ? ScreensaverModeCommand : GifModeCommand);
    m_displayMode = mode;
    QWidget *panel = screensaver ? m_screensaverPanel : m_gifPanel;
    QWidget *other = screensaver ? m_gifPanel : m_screensaverPanel;
    // The panel takes over the grid's place, so it copies the size while the grid is still
    // visible, before the hide below.
    if (panel->size() != m_keyGridWidget->size())
        panel->setFixedSize(m_keyGridWidget->size());
    m_keyGridWidget->hide();
    other->hide();
    QLabel *preview = screensaver ? m_screensaverPreview : m_gifPreview;
    // The hint is rebuilt on each entry, so it follows the current language and model. Setting
    // text on a QLabel also drops a picture it was showing.
    preview->setText(screenPanelText(screensaver ? QStringLiteral("ScreensaverToolTips")
                                                 : QStringLiteral("GifToolTips")));
    panel->show();
}

// Makes a folder under the main profile's "profiles" directory current and loads it into the
// labels. On false nothing has been changed, so callers can go on showing the old profile.
bool ZRActionCanvasWidget::showSubProfile(const QString &name)
{
    ZRProfileManager *profiles = ZRProfileManager::instance();
    const QString mainPath = ZRProfileManager::getCurrentMainZRProfilePath();
    if (name.isEmpty() || mainPath.isEmpty())
        return false;
    const QString folder = QDir::toNativeSeparators(mainPath + "/profiles/" + name);
    // The name comes from a manifest or a plugin: it must name a folder right
    // inside "profiles", as the profile store names them.
    if (!ZRProfileNames::isSubProfileFolderName(name)) {
        qCritical().noquote() << "Profile is not exists:" << folder << "(not a sub-profile name)";
        return false;
    }
    const QFileInfo info(folder);
    const QString canonicalParent = QFileInfo(mainPath + "/profiles").canonicalFilePath();
    // The folder must be a real directory, not a link, and resolve to exactly its own place. For
    // main path /p and name abc the canonical path has to be the canonical /p/profiles plus /abc.
    // A folder without manifest.json is refused as well.
    if (!info.isDir() || info.isSymLink() || canonicalParent.isEmpty() ||
        info.canonicalFilePath() != QDir(canonicalParent).filePath(name) ||
        !QFileInfo(folder + QDir::separator() + "manifest.json").isFile()) {
        qCritical().noquote() << "Profile is not exists:" << folder;
        return false;
    }
    const ProfileData record = profiles->getProfileData(name, folder);
    // The manager is switched before the labels are filled, so code that asks it for the current
    // profile during the fill gets the new one.
    profiles->setCurrentProfile(record.FolderName, record.FolderPath);
    setActionCanvasLabelData(Utilities::getCurrentDevice(), record);
    return true;
}

void ZRActionCanvasWidget::displayChildWidget(const ActionData &tmpActionData)
{
    qInfo().noquote() << "displayChildWidget";
    emit sigPrintLog(QStringLiteral("displayChildWidget"));
    emit sigShowActionCanvasWidget();
    if (tmpActionData.UUID != QLatin1String("com.vostrel.corvalinth.profile.openchild"))
        return;
    if (!m_layoutMutex.tryLock()) {
        qInfo().noquote() << "Opening a folder deferred: the canvas is being laid out";
        // The lambda holds its own copy of the action data, since the caller's reference may be
        // gone when the queued call runs.
        QMetaObject::invokeMethod(
            this, [this, tmpActionData] { displayChildWidget(tmpActionData); },
            Qt::QueuedConnection);
        return;
    }
    resetActionCanvasLabelClickState();
    // Must come before the profile changes, while the labels still hold the actions that are
    // leaving.
    willDisappear();
    // A refused folder is tolerated: the old profile stays current and the redraw below shows its
    // keys again.
    std::ignore =
        showSubProfile(tmpActionData.Settings.value(QLatin1String("ProfileUUID")).toString());
    UsbManager::instance()->clearAllData();
    displayCurrentScreen();
    m_layoutMutex.unlock();
}

void ZRActionCanvasWidget::displayParentWidget(const ActionData &tmpActionData)
{
    qInfo().noquote() << "displayParentWidget";
    emit sigPrintLog(QStringLiteral("displayParentWidget"));
    emit sigShowActionCanvasWidget();
    if (tmpActionData.UUID != QLatin1String("com.vostrel.corvalinth.profile.backtoparent"))
        return;
    if (!m_layoutMutex.tryLock()) {
        qInfo().noquote() << "Going back deferred: the canvas is being laid out";
        QMetaObject::invokeMethod(
            this, [this, tmpActionData] { displayParentWidget(tmpActionData); },
            Qt::QueuedConnection);
        return;
    }
    ZRProfileManager *profiles = ZRProfileManager::instance();
    // The parent is looked up before anything is reset, so a profile at the top level keeps its
    // keys and their state untouched.
    const ProfileData record = profiles->getFolderProfileData(
        profiles->getCurrentZRProfileName(), ZRProfileManager::getCurrentMainZRProfilePath());
    if (record.FolderName.isEmpty() || record.FolderPath.isEmpty()) {
        // Nothing above this profile: stay where we are.
        qInfo().noquote() << "Going back: the profile shown has no parent";
        m_layoutMutex.unlock();
        return;
    }
    resetActionCanvasLabelClickState();
    willDisappear();
    profiles->setCurrentProfile(record.FolderName, record.FolderPath);
    setActionCanvasLabelData(Utilities::getCurrentDevice(), record);
    UsbManager::instance()->clearAllData();
    displayCurrentScreen();
    m_layoutMutex.unlock();
}

void ZRActionCanvasWidget::gotoPreviousPage()
{
    if (m_pages)
        m_pages->previousPage();
}

void ZRActionCanvasWidget::gotoNextPage()
{
    if (m_pages)
        m_pages->nextPage();
}

void ZRActionCanvasWidget::gotoPage(int page)
{
    if (m_pages)
        m_pages->gotoPage(page);
}

void ZRActionCanvasWidget::onPageChanged(const QString &PageID)
{
    qInfo().noquote() << "onPageChanged" << PageID;
    emit sigPrintLog(QStringLiteral("onPageChanged"));
    emit sigShowActionCanvasWidget();
    if (PageID.isEmpty())
        return;
    if (!m_pageMutex.tryLock()) {
        qInfo().noquote() << "Page change deferred: another one is running";
        QMetaObject::invokeMethod(
            this, [this, PageID] { onPageChanged(PageID); }, Qt::QueuedConnection);
        return;
    }
    resetActionCanvasLabelClickState();
    willDisappear();
    ZRProfileManager *profiles = ZRProfileManager::instance();
    const QString mainName = ZRProfileManager::getCurrentMainZRProfileName();
    // The main profile is a page too, but it lives at the main path and not under "profiles", so
    // its name is compared first. Other ids are taken as sub-profile folder names.
    if (PageID == mainName) {
        const ProfileData record =
            profiles->getProfileData(mainName, ZRProfileManager::getCurrentMainZRProfilePath());
        profiles->setCurrentProfile(record.FolderName, record.FolderPath);
        setActionCanvasLabelData(Utilities::getCurrentDevice(), record);
    } else {
        std::ignore = showSubProfile(PageID);
    }
    UsbManager::instance()->clearAllData();
    displayCurrentScreen();
    m_pageMutex.unlock();
}

// Rechecks whether the shown slots can still use a plugin, given its folder name and parent path.
// If either is empty, the slots are merely released and repainted.
void ZRActionCanvasWidget::isPluginHaveBeenDeleted(const QString &zrPluginName,
                                                   const QString &zrPluginPath)
{
    const QList<ZRActionCanvasLabel *> shown = getCurrentDisplayActionCanvasLabel();
    if (zrPluginName.isEmpty() || zrPluginPath.isEmpty()) {
        for (ZRActionCanvasLabel *slot : shown) {
            if (slot->isOnClickStyles())
                slot->changeToReleaseStyles();
            slot->updateThisPixmap();
        }
        return;
    }
    ZRPluginManager *plugins = ZRPluginManager::instance();
    const QString model = Utilities::getCurrentDevice();
    const QString pluginPath = QDir::toNativeSeparators(zrPluginPath + "/" + zrPluginName);
    for (ZRActionCanvasLabel *slot : shown) {
        if (slot->isOnClickStyles())
            slot->changeToReleaseStyles();
        if (slot->getActionUUID().isEmpty())
            continue;
        // Both paths are put into native separators first; otherwise the same folder written with
        // different slashes would not compare equal.
        if (QDir::toNativeSeparators(plugins->findPluginPathByUUID(slot->getActionUUID())) !=
            pluginPath)
            continue;
        if (!QFileInfo::exists(pluginPath)) {
            slot->thePluginHaveBeenRemoved(true, true);
            continue;
        }
        // The third-party store is asked first, the private one only when that gives no manifest.
        // With no manifest in either, hasActions is false and the slot is not marked as removed.
        QJsonObject manifest = plugins->getThirdPartyPluginData(zrPluginName);
        if (manifest.isEmpty())
            manifest = plugins->getPrivatePluginData(zrPluginName);
        const bool hasActions = !manifest.value(QLatin1String("Actions")).toArray().isEmpty();
        const bool isPrivate = manifest.value(QLatin1String("PrivateAPI")).toBool();
        bool removed = false;
        if (hasActions) {
            const QList<QString> devices =
                ZRStoreCacheHandler::getDeviceArrayByPluginName(zrPluginName);
            // A public plugin must list the current model: with devices holding just BENO, its
            // slots on a Corvalinth[K19A] are marked removed. Private plugins skip this test,
            // except for the one plugin named below on the J05.
            if (!isPrivate && !devices.contains(model))
                removed = true;
            else if (model == QLatin1String("Corvalinth[J05]") &&
                     zrPluginName == QLatin1String("com.vostrel.corvalinth.obsstudio.sdPlugin") &&
                     isPrivate && !devices.contains(QStringLiteral("Corvalinth[J05]")))
                removed = true;
        }
        // Called for both outcomes, so a slot is also told when its plugin is usable.
        slot->thePluginHaveBeenRemoved(removed, true);
    }
}
