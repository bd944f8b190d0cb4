// The network pad's settings pack: every key of the main profile and of the
// folders one level down, with its image and action, and the pad's address.

#include "dataformatconversion/dataformatconversion.h"
#include "language/languageutilities.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"
#include "zractioncanvaslabel.h"
#include "zractioncanvaswidget.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrprofilemanager/zrprofilenames.h"
#include "zrsetting/zrdeviceaddress.h"

#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QMutex>

// Held while the pad is redrawn. sendSettingsToDevice takes it as well, so a pack and a redraw
// don't overlap.
QMutex &zrCanvasDisplayMutex();

namespace {

// Returns a reference to a static inside the function, so the testing setter and the message
// function share one hook, which is created on first use.
std::function<void(const QString &)> &settingsPackMessageHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// With a hook set, the text goes to it and no box opens, so a test needn't close a dialog.
void showSettingsPackMessage(QWidget *parent, const QString &text)
{
    if (settingsPackMessageHook()) {
        settingsPackMessageHook()(text);
        return;
    }
    CustomMessageBox::information(
        parent, LanguageUtilities::getTranslation(QStringLiteral("Tips"), QStringLiteral("提示")),
        text);
}

// The key's description for the pad. A password action's text never leaves
// the application: it is taken out of the settings sent.
QByteArray settingsPackKeyJson(const ActionData &action)
{
    // A copy: removing the password text below leaves the profile's own action unchanged.
    QJsonObject settings = action.Settings;
    if (ZRActionCanvasLabel::isPasswordActionUUID(action.UUID))
        settings.remove(QStringLiteral("pastedText"));
    const QJsonObject key{
        {QStringLiteral("Position"), action.Coordinates}, {QStringLiteral("Name"), action.Name},
        {QStringLiteral("Settings"), settings},           {QStringLiteral("State"), action.State},
        {QStringLiteral("States"), action.States},        {QStringLiteral("UUID"), action.UUID}};
    return QJsonDocument(key).toJson(QJsonDocument::Compact);
}

} // namespace

void ZRActionCanvasWidget::setSettingsPackMessageHookForTesting(
    std::function<void(const QString &)> hook)
{
    // An empty function brings the message box back.
    settingsPackMessageHook() = std::move(hook);
}

// Checks model and connection, takes the display mutex, builds the whole pack and hands it over in
// one call. The mutex is locked by hand, so every return after a successful tryLock has to unlock
// it.
void ZRActionCanvasWidget::sendSettingsToDevice()
{
    if (Utilities::getCurrentDevice() != QLatin1String("Corvalinth[K17]"))
        return;
    UsbManager *usb = UsbManager::instance();
    if (!usb->isHidDeviceOpen()) {
        showSettingsPackMessage(
            this, LanguageUtilities::getTranslation(QStringLiteral("MakeSureDeviceConnedted"),
                                                    QStringLiteral("请确保已连接设备！")));
        return;
    }
    QMutex &mutex = zrCanvasDisplayMutex();
    // The redraw holding the mutex may be lower on this same thread's stack, so waiting with
    // lock() would never end.
    if (!mutex.tryLock()) {
        // A redraw is running further down this stack (a nested event loop):
        // send the pack once it has finished; a second request meanwhile is
        // the same pack.
        if (!m_settingsPackDeferred) {
            m_settingsPackDeferred = true;
            qInfo().noquote() << "Settings pack deferred: the pad is being redrawn";
        }
        // Queued, so it runs from the event loop and not inside this call. If the mutex is still
        // taken then, the attempt defers itself again.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Two requests during a redraw queue two calls. The first clears the flag and
                // sends; the second finds it cleared and leaves, so one pack goes out.
                if (!m_settingsPackDeferred)
                    return;
                m_settingsPackDeferred = false;
                sendSettingsToDevice();
            },
            Qt::QueuedConnection);
        return;
    }
    m_settingsPackDeferred = false;
    ZRProfileManager *profiles = ZRProfileManager::instance();
    const QString mainPath = ZRProfileManager::getCurrentMainZRProfilePath();
    const ProfileData main =
        profiles->getProfileData(ZRProfileManager::getCurrentMainZRProfileName(), mainPath);
    const QList<ActionData> actions = main.getActionDataList();
    if (actions.isEmpty()) {
        // Unlocked before the message, since a box may run its own event loop, in which a redraw
        // would need the mutex.
        mutex.unlock();
        showSettingsPackMessage(this, LanguageUtilities::getTranslation(
                                          QStringLiteral("PleaseSetOperations"),
                                          QStringLiteral("请先配置相关操作，再进行保存！")));
        return;
    }

    // A detached key that takes on one action after another just to draw its picture, so the
    // displayed keys aren't disturbed.
    ZRActionCanvasLabel scratch;
    scratch.setLocation(ZRActionCanvasLabel::DetachedLocation);
    QList<ImageStruct> pack;
    // Returns the key's position, from which a folder key's page number is made.
    const auto appendKey = [&](const ActionData &action, int page) {
        scratch.setActionData(action);
        ImageStruct item;
        item.type = SettingsKeyItem;
        item.page = page;
        item.position = ZRActionCanvasLabel::getLocationByCoordinates(action.Coordinates);
        item.key = item.position;
        const QPixmap image = scratch.getThisPixmap();
        // A key without a picture is still packed with its settings; only its image data stays
        // empty.
        if (image.isNull())
            emit sigPrintLog(QStringLiteral("无法获取图标数据"));
        else
            item.data =
                DataFormatConversion::QPixmapToQByteArrayUseQBuffer(image, "JPG", -1, false, 0);
        item.settingsData = settingsPackKeyJson(action);
        pack.append(item);
        return item.position;
    };
    for (const ActionData &action : actions) {
        // Keys of the main profile go on page 1. Those inside a folder get the folder key's
        // position plus one: the folder at position 3 fills page 4.
        const int folderKey = appendKey(action, 1);
        if (action.UUID != QLatin1String("com.vostrel.corvalinth.profile.openchild"))
            continue;
        const QString folderName = action.Settings.value(QLatin1String("ProfileUUID")).toString();
        // A folder name from the manifest is read only as the profile store
        // names folders: never a path.
        if (!ZRProfileNames::isSubProfileFolderName(folderName)) {
            qWarning().noquote() << "Settings pack: not a folder name:" << folderName.left(100);
            continue;
        }
        const QString folderPath = QDir::toNativeSeparators(mainPath + "/profiles/" + folderName);
        const QList<ActionData> inner =
            profiles->getProfileData(folderName, folderPath).getActionDataList();
        // A folder key found in here is packed like any other key, but its contents aren't
        // followed.
        for (const ActionData &innerAction : inner)
            appendKey(innerAction, folderKey + 1);
    }

    const QJsonDocument address = ZRDeviceAddress::getSendableDeviceAddress();
    if (!address.isEmpty() && !address.isNull()) {
        ImageStruct item;
        item.type = SettingsDeviceData;
        item.settingsData = address.toJson(QJsonDocument::Compact);
        pack.append(item);
    }
    // The finishing command has to stand last, after all keys and the address.
    pack.append(usb->getUploadFinishedCommand());

    // The number counts entries, not keys: six main keys, three in a folder, the address and the
    // finishing command make 11.
    emit sigShowUploadProgressDialog(static_cast<int>(pack.size()));
    usb->insertK17Settings(pack);
    mutex.unlock();
}
