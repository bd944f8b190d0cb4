#include "zractioncanvaslabel.h"

#include "dataformatconversion/dataformatconversion.h"
#include "language/languageutilities.h"
#include "usbmanager/usbmanager.h"
#include "utilities/picturegate.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"
#include "winclipboard/winclipboard.h"
#include "zrpasswordstore.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrslotpluginlink.h"
#include "zrslotquestion.h"

#include <tuple>
#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QWebSocket>

#include <utility>

// Copy, paste and delete of a slot's action, and what goes with an action
// when it leaves a slot.

namespace {

const QLatin1String kClipFolderUUID("com.vostrel.corvalinth.profile.openchild");

// The copied action on the clipboard, or null.
const QMimeData *clipCopiedAction()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime || mime->objectName() != QLatin1String(WinClipboard::CopyActionName))
        return nullptr;
    return mime;
}

void clipShowError(const QString &text)
{
    std::ignore = CustomMessageBox::error(
        nullptr, LanguageUtilities::getTranslation(QStringLiteral("Error"), QStringLiteral("错误")),
        text, QMessageBox::Ok, QMessageBox::NoButton);
}

// A copy of a custom image file of the profile shown under a new name; the
// new name, or empty when there was nothing to copy.
QString clipDuplicateCustomImage(const QString &name)
{
    const QString path = ZRActionCanvasLabel::customImagePathOf(name);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QString suffix = QFileInfo(name).suffix();
    if (suffix.isEmpty())
        suffix = QStringLiteral("png");
    const QString copyName = ZRProfileManager::instance()->getCustomImagesName(suffix);
    const QString copyPath = ZRActionCanvasLabel::customImagePathOf(copyName);
    if (copyPath.isEmpty() || !QFile::copy(path, copyPath)) {
        qWarning() << "The custom key image" << name << "could not be copied";
        return {};
    }
    return copyName;
}

} // namespace

int ZRActionCanvasLabel::imageStateIndex(const ActionData &action)
{
    int index = action.State;
    if (action.Settings.contains(QLatin1String("State")))
        index = action.Settings.value(QLatin1String("State")).toInt();
    return index;
}

// ---- Copy ----

void ZRActionCanvasLabel::myCopy()
{
    if (actionData.Controller.isEmpty()) {
        actionData.Controller = controller;
        storeAction();
    }
    auto *mime = new QMimeData;
    mime->setObjectName(QLatin1String(WinClipboard::CopyActionName));
    mime->setProperty("zrActionData", Utilities::getActionDataObject(actionData));
    mime->setProperty("zrActionMainZRProfilePath", ZRProfileManager::getCurrentMainZRProfilePath());

    // The picture of the state shown travels with the action, so that a paste
    // into another profile shows it too.
    int index = imageStateIndex(actionData);
    if (index < 0 || index >= actionData.States.size())
        index = 0;
    const QString legacy = getOldCustomImagesAbsolutePath(QStringLiteral("state0.png"));
    const QString named = customImagePathOf(
        actionData.States.at(index).toObject().value(QLatin1String("Image")).toString());
    QString file;
    if (!legacy.isEmpty() && QFileInfo(legacy).isFile())
        file = legacy;
    else if (!named.isEmpty() && QFileInfo(named).isFile())
        file = named;
    QPixmap picture;
    if (!file.isEmpty()) {
        QString refused;
        picture = QPixmap::fromImage(PictureGate::readFile(file, PictureGate::MaxPixels, &refused));
        if (picture.isNull())
            qWarning().noquote()
                << QStringLiteral("The picture %1 is not copied: %2").arg(file, refused);
    }
    mime->setProperty("zrActionCustomImage",
                      picture.isNull() ? QByteArray()
                                       : DataFormatConversion::QPixmapToQByteArrayUseQBuffer(
                                             picture, "png", 100, false, 0));

    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setMimeData(mime, QClipboard::Clipboard);
}

// ---- Paste ----

bool ZRActionCanvasLabel::havePasteData() const
{
    const QMimeData *mime = clipCopiedAction();
    if (!mime)
        return false;
    const ActionData action =
        Utilities::QJsonObjectToActionData(mime->property("zrActionData").toJsonObject());
    const ActionData manifest(
        ZRPluginManager::instance()->findActionDataFromPluginByUUID(action.UUID));
    return action.Controller == controller && !manifest.OnlySupportedInMultiActions;
}

void ZRActionCanvasLabel::myPaste()
{
    const QMimeData *mime = clipCopiedAction();
    if (!mime)
        return;
    // Everything is read before anything can run an event loop (the
    // clipboard may change meanwhile).
    ActionData action =
        Utilities::QJsonObjectToActionData(mime->property("zrActionData").toJsonObject());
    const QString sourceMain = mime->property("zrActionMainZRProfilePath").toString();
    const QByteArray pictureBytes = mime->property("zrActionCustomImage").toByteArray();
    const ActionData manifest(
        ZRPluginManager::instance()->findActionDataFromPluginByUUID(action.UUID));
    if (action.Controller != controller || manifest.OnlySupportedInMultiActions)
        return;

    ZRProfileManager *profiles = ZRProfileManager::instance();
    if (action.UUID == kClipFolderUUID) {
        if (Utilities::getCurrentDevice() == QLatin1String("Corvalinth[K17]") &&
            profiles->getCurrentZRProfileName() !=
                ZRProfileManager::getCurrentMainZRProfileName()) {
            clipShowError(LanguageUtilities::getTranslation(
                QStringLiteral("CanNotAddDir"), QStringLiteral("无法在当前位置添加文件夹操作！")));
            return;
        }
        const QString oldFolder = action.Settings.value(QLatin1String("ProfileUUID")).toString();
        const ProfileData folder = profiles->getFolderProfileData(oldFolder, sourceMain);
        const QString mainName = ZRProfileManager::getCurrentMainZRProfileName();
        const QString mainPath = ZRProfileManager::getCurrentMainZRProfilePath();
        bool copied = false;
        if (!folder.Manifest.object().isEmpty()) {
            const QString newFolder = profiles->getNewZRProfileName(mainName);
            if (!newFolder.isEmpty()) {
                copied = profiles->pasteFolderActionZRProfile(sourceMain, oldFolder, mainPath,
                                                              newFolder);
                if (copied)
                    action.Settings.insert(QStringLiteral("ProfileUUID"), newFolder);
                else
                    std::ignore = profiles->deleteFolderActionProfile(newFolder);
            }
        }
        if (!copied) {
            WinClipboard::clearClipboard();
            clipShowError(LanguageUtilities::getTranslation(
                QStringLiteral("PasteFaild"), QStringLiteral("粘贴失败，因为动作已经被删除！")));
            return;
        }
    }

    // The copy gets an identity of its own: new identifiers for the action
    // and each multi-action item (with their keychain entries), and its own
    // copies of the custom image files it names.
    const QString oldActionID = action.ActionID;
    action.ActionID = profiles->getTheUniqueActionID();
    if (isPasswordActionUUID(action.UUID))
        ZRPasswordStore::instance()->copyEntry(oldActionID, action.ActionID, this);
    for (qsizetype i = 0; i < action.Actions.size(); ++i) {
        QJsonObject item = action.Actions.at(i).toObject();
        const QString itemID = profiles->getTheUniqueActionID();
        if (isPasswordActionUUID(item.value(QLatin1String("UUID")).toString()))
            ZRPasswordStore::instance()->copyEntry(item.value(QLatin1String("ActionID")).toString(),
                                                   itemID, this);
        item.insert(QStringLiteral("ActionID"), itemID);
        action.Actions.replace(i, item);
    }

    const QPixmap picture =
        DataFormatConversion::QByteArrayToQPixmapUseQBuffer(pictureBytes, "png");
    const int pictureState = imageStateIndex(action);
    for (qsizetype i = 0; i < action.States.size(); ++i) {
        QJsonObject state = action.States.at(i).toObject();
        QString image;
        if (!picture.isNull() && i == pictureState) {
            const QString name = profiles->getCustomImagesName(QStringLiteral("png"));
            const QString path = getCustomImagesAbsolutePath(name);
            if (!path.isEmpty() && picture.save(path, "png", 100))
                image = name;
            else
                qWarning() << "The pasted key image could not be written to" << path;
        } else {
            image = clipDuplicateCustomImage(state.value(QLatin1String("Image")).toString());
        }
        if (!image.isEmpty()) {
            state.insert(QStringLiteral("Image"), image);
            action.States.replace(i, state);
        }
    }

    if (haveAction())
        releaseBoundAction();
    else
        stopPerformMultiAction();
    tmpDisplayString.clear();
    tmpDisplayImageData.clear();
    target = 0;

    setActionData(action);
    storeAction();
    sendThisPixmap();
    emit sigShowActionPropertyInspectorWidget(this);
}

// ---- Delete ----

bool ZRActionCanvasLabel::showQueryDeleteActionDialog()
{
    bool dontAskAgain = false;
    const bool confirmed = askSlotQuestion(
        LanguageUtilities::getTranslation(QStringLiteral("SureDeleteOperation"),
                                          QStringLiteral("确定要删除此操作？")),
        LanguageUtilities::getTranslation(QStringLiteral("Delete"), QStringLiteral("删除")),
        &dontAskAgain);
    if (confirmed && dontAskAgain)
        Utilities::setShowQueryDeleteActionDialogFlag(false);
    return confirmed;
}

void ZRActionCanvasLabel::requestDeleteAction()
{
    // Nothing to delete: nothing to ask.
    if (!haveAction())
        return;
    if (Utilities::getShowQueryDeleteActionDialogFlag()) {
        // The question runs an event loop of its own: the slot may go away
        // meanwhile.
        const QPointer<ZRActionCanvasLabel> guard(this);
        const bool confirmed = showQueryDeleteActionDialog();
        if (!guard || !confirmed)
            return;
    }
    deleteAction();
}

void ZRActionCanvasLabel::deleteAction()
{
    if (!haveAction())
        return;
    const bool removedPlugin = ZRSlotPluginLink::isPluginRemoved(actionData.UUID);
    if (!removedPlugin) {
        emit sigWillDisappearForPrivatePluginAction(getActionUUID(), getContext());
        willDisappear();
    }
    closePropertyInspector();

    const int oldColumn = column;
    const int oldRow = row;
    releaseBoundAction(false);
    if (ZRProfileManager::instance()->onRemoveAction(oldColumn, oldRow))
        removeReleasedFolder();
    else
        qWarning() << "The action at" << oldColumn << oldRow
                   << "could not be removed from the profile";
    resetActionData();
    clearThisPixmap();
    emit sigShowAddActionTipsWidget();
}

void ZRActionCanvasLabel::closePropertyInspector()
{
    if (propertyInspectorContext.isEmpty())
        return;
    propertyInspectorDidDisappear();
    const QString context = propertyInspectorContext;
    propertyInspectorContext.clear();
    // A copy of the record: the socket is closed with no table lock held.
    // The record counts as not connected from here on, so that the page is
    // announced as gone once only: the inspector, when it lets the page go,
    // and the plugin server, when the connection has closed, leave it be.
    ZRPluginManager *plugins = ZRPluginManager::instance();
    const PluginCode code = plugins->getPluginCode(context);
    if (code.socket) {
        std::ignore = plugins->clearPluginConnection(code.socket);
        code.socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    }
}

// ---- What goes with an action that leaves a slot ----

void ZRActionCanvasLabel::removeReleasedFolder()
{
    const QString folder = std::exchange(releasedFolder, QString());
    if (!folder.isEmpty() && !ZRProfileManager::instance()->deleteFolderActionProfile(folder))
        qWarning() << "The folder sub-profile" << folder << "could not be deleted";
}

void ZRActionCanvasLabel::releaseBoundAction(bool announce)
{
    stopPerformMultiAction();
    tmpDisplayString.clear();
    tmpDisplayImageData.clear();
    target = 0;
    if (announce && haveAction() && !ZRSlotPluginLink::isPluginRemoved(actionData.UUID)) {
        emit sigWillDisappearForPrivatePluginAction(getActionUUID(), getContext());
        willDisappear();
    }

    // A kill between the two must never leave the key naming a folder that is
    // gone or half gone: the folder goes after the manifest stops naming it.
    if (actionData.UUID == kClipFolderUUID)
        releasedFolder = actionData.Settings.value(QLatin1String("ProfileUUID")).toString();
    removeCustomImages();

    // The keychain entries of its passwords go with the action.
    if (isPasswordActionUUID(actionData.UUID))
        ZRPasswordStore::instance()->remove(actionData.ActionID);
    for (const QJsonValue &value : std::as_const(actionData.Actions)) {
        const QJsonObject item = value.toObject();
        if (isPasswordActionUUID(item.value(QLatin1String("UUID")).toString()))
            ZRPasswordStore::instance()->remove(item.value(QLatin1String("ActionID")).toString());
    }
    actionData.ActionID.clear();
}
