/*
 * Sorts out what a drag carries and turns the drop into the slot's action: an Open action for a
 * file, an exchange with another slot, or a new action from a palette entry. dragEnterEvent leaves
 * its finding in isFileDrag, dragMimeData and fileInformation.FilePath, and dropEvent acts on
 * these members, so the entry has to be handled first. File and palette drops replace the bound
 * action, which is released, after a question if that is switched on, before the new data is set.
 * An exchange releases nothing, because both actions live on in the other slot. New data is set
 * first, then stored in the profile, then sent as a picture.
 */
#include "zractioncanvaslabel.h"

#include "language/languageutilities.h"
#include "mediaplayer/mediaplayer.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrslotpluginlink.h"
#include "zrslotquestion.h"

#include <tuple>
#include <utility>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

// Actions, other slots' actions and files dropped onto a slot.

namespace {

// The object name of the mime data selects the branch in dropEvent. A palette drag arrives with
// the first name; the second is put on by dragEnterEvent once it has accepted the source slot.
const QLatin1String kDropPaletteName("zrAction");
const QLatin1String kDropSlotName("zrActionCanvasLabel");
const QLatin1String kDropBackToParentUUID("com.vostrel.corvalinth.profile.backtoparent");
const QLatin1String kDropFolderUUID("com.vostrel.corvalinth.profile.openchild");
const QLatin1String kDropOpenUUID("com.vostrel.corvalinth.system.open");
// The slash makes isCustomImageName refuse this name, so removing the action's images leaves the
// built-in picture alone.
const QLatin1String kDropBuiltInLaunchImage("Images/btn_launch");

QJsonObject dropHotkeyEntry()
{
    // An entry with no key chosen: all modifier flags are off and the three codes are -1. A new
    // hotkey action starts with three of these.
    return QJsonObject{{"KeyModifiers", 65536}, {"KeyCmd", false},   {"RKeyCmd", false},
                       {"KeyCtrl", false},      {"RKeyCtrl", false}, {"KeyOption", false},
                       {"RKeyOption", false},   {"KeyShift", false}, {"RKeyShift", false},
                       {"NativeCode", -1},      {"QTKeyCode", -1},   {"VKeyCode", -1}};
}

// Writes a picture as a new custom image of the profile shown; its name, or
// empty when it could not be written.
QString dropSaveCustomImage(ZRActionCanvasLabel *slot, const QPixmap &picture)
{
    // A null picture is an ordinary case, such as a dropped document without an icon, and is not
    // logged.
    if (picture.isNull())
        return {};
    const QString name = ZRProfileManager::instance()->getCustomImagesName(QStringLiteral("png"));
    // Asking for the path also creates the "Images" folder when it is missing, which the save
    // below needs.
    const QString path = slot->getCustomImagesAbsolutePath(name);
    if (path.isEmpty() || !picture.save(path, "PNG", 100)) {
        qWarning() << "A custom key image could not be written to" << path;
        return {};
    }
    return name;
}

} // namespace

// ---- Questions ----

bool ZRActionCanvasLabel::showQueryReplaceActionDialog()
{
    bool dontAskAgain = false;
    const bool confirmed = askSlotQuestion(
        LanguageUtilities::getTranslation(QStringLiteral("SureRelpaceOperation"),
                                          QStringLiteral("确定要替换当前操作？")),
        LanguageUtilities::getTranslation(QStringLiteral("Replace"), QStringLiteral("替换")),
        &dontAskAgain);
    // The choice not to be asked again counts only together with a yes. Kept after a refusal, it
    // would let the next drop replace an action without a question.
    if (confirmed && dontAskAgain)
        Utilities::setShowQueryReplaceActionDialogFlag(false);
    return confirmed;
}

// ---- What a drag carries ----

QString ZRActionCanvasLabel::droppedFilePath(const QMimeData *mime)
{
    if (!mime)
        return {};
    // A file manager gives URLs; their local path is decoded once, as a whole.
    QUrl url;
    const QList<QUrl> urls = mime->urls();
    if (!urls.isEmpty()) {
        // Only the first URL is used, so a drag of several files gives one action.
        url = urls.first();
    } else {
        const QString text = mime->text();
        if (!text.startsWith(QLatin1String("file:///")))
            return {};
        // The text may be a list with one URL per line. The first line is taken, and trimming
        // removes a carriage return left at its end.
        url = QUrl(text.section(QLatin1Char('\n'), 0, 0).trimmed());
    }
    // A web link ends up here and gives an empty path, so dragEnterEvent goes on to test for a
    // slot drag.
    if (!url.isValid() || !url.isLocalFile())
        return {};
    return url.toLocalFile();
}

QJsonObject ZRActionCanvasLabel::defaultSettingsOf(const QString &uuid, const QJsonObject &manifest)
{
    // The match is exact and case-sensitive. A hit replaces the settings of the palette entry as a
    // whole; nothing is merged.
    const auto is = [&uuid](const char *name) { return uuid == QLatin1String(name); };
    if (is("com.vostrel.corvalinth.profile.rotate"))
        return {{"DeviceUUID", QString()}, {"ProfileUUID", QString()}};
    // This index starts at 1, unlike the actionIdx and shortcutIdx values below, which start at 0.
    if (is("com.vostrel.corvalinth.page.goto"))
        return {{"PageIndex", 1}};
    if (is("com.vostrel.corvalinth.device.brightness") ||
        is("com.vostrel.corvalinth.system.multimedia"))
        return {{"actionIdx", 0}};
    if (is("com.vostrel.corvalinth.system.website"))
        return {{"openInBrowser", true}, {"path", QString()}};
    if (is("com.vostrel.corvalinth.system.hotkey") ||
        is("com.vostrel.corvalinth.hardware.system.hotkey"))
        return {{"Coalesce", true},
                {"Hotkeys", QJsonArray{dropHotkeyEntry(), dropHotkeyEntry(), dropHotkeyEntry()}}};
    if (is("com.vostrel.corvalinth.system.open"))
        return {{"path", QString()}};
    if (is("com.vostrel.corvalinth.system.text") ||
        is("com.vostrel.corvalinth.hardware.system.text") ||
        is("com.vostrel.corvalinth.system.password") ||
        is("com.vostrel.corvalinth.hardware.system.password"))
        return {{"isSendingEnter", false}, {"pastedText", QString()}};
    if (is("com.vostrel.corvalinth.soundboard.playaudio"))
        return {{"actionType", 0}, {"outputType", QString()}, {"path", QString()}, {"volume", 50}};
    if (is("com.vostrel.corvalinth.obsstudio.scene"))
        return {{"sceneCollection", QString()}, {"scene", QString()}};
    if (is("com.vostrel.corvalinth.obsstudio.source"))
        return {{"sceneCollection", QString()},
                {"sceneId", QString()},
                {"sceneItemId", QString()},
                {"sourceId", QString()},
                {"groupSourceId", QString()}};
    if (is("com.vostrel.corvalinth.obsstudio.mixeraudio"))
        return {{"sceneCollection", QString()}, {"mixerSourceId", QString()}};
    if (is("com.vostrel.corvalinth.vmix.shortcut"))
        return {{"shortcutIdx", 0}};
    if (is("com.vostrel.corvalinth.youtube.chatmessage"))
        return {{"chatmessage", QString()}};
    // Other actions keep the settings of their palette entry. The folder action passes through
    // here as well and gets its ProfileUUID later in dropPaletteAction.
    return manifest;
}

QJsonObject ZRActionCanvasLabel::withCurrentStateKeys(const QJsonObject &state)
{
    QJsonObject result = state;
    // An old key wins: if the state holds the new key too, its value is overwritten.
    const auto move = [&result](const char *oldKey, const char *newKey, const QJsonValue &value) {
        result.remove(QLatin1String(oldKey));
        result.insert(QLatin1String(newKey), value);
    };
    const auto textOf = [](const QJsonValue &value) {
        return value.isString() ? value.toString() : QString();
    };
    if (state.contains(QLatin1String("TitleShow")))
        move("TitleShow", "ShowTitle", textOf(state.value(QLatin1String("TitleShow"))));
    if (state.contains(QLatin1String("FFamily")))
        move("FFamily", "FontFamily", textOf(state.value(QLatin1String("FFamily"))));
    if (state.contains(QLatin1String("FStyle")))
        move("FStyle", "FontStyle", textOf(state.value(QLatin1String("FStyle"))));
    if (state.contains(QLatin1String("FSize"))) {
        const QJsonValue size = state.value(QLatin1String("FSize"));
        // The size may be stored as text or as a number: "12" and 12 both give 12. Empty text and
        // text that is no number give 0.
        const int value =
            size.isString() && !size.toString().isEmpty() ? size.toString().toInt() : size.toInt(0);
        move("FSize", "FontSize", value);
    }
    if (state.contains(QLatin1String("FUnderline")))
        move("FUnderline", "FontUnderline", state.value(QLatin1String("FUnderline")).toBool(false));
    return result;
}

// ---- Drag entry ----

void ZRActionCanvasLabel::dragEnterEvent(QDragEnterEvent *event)
{
    // A slot takes no drop from itself; dropEvent tests this again.
    if (event->source() == this) {
        event->ignore();
        return;
    }
    // The finding of an earlier drag is cleared first. A leftover isFileDrag would send a later
    // slot or palette drop into dropFile.
    isFileDrag = false;
    dragMimeData = nullptr;
    const QMimeData *mime = event->mimeData();
    if (!mime) {
        event->ignore();
        return;
    }

    if (mime->objectName() == kDropPaletteName) {
        const ActionData dragged(mime->property("zrActionData").toJsonObject());
        // An entry without a list of controllers fits a Keypad slot only; one with a list must
        // name the controller of this slot.
        const bool fits = dragged.Controllers.contains(QJsonValue(controller)) ||
                          (controller == QLatin1String("Keypad") && dragged.Controllers.isEmpty());
        if (!fits) {
            event->ignore();
            return;
        }
        // The pointer is borrowed: the mime data belongs to the drag and is valid only as long as
        // that lasts.
        dragMimeData = const_cast<QMimeData *>(mime);
        event->acceptProposedAction();
        return;
    }

    // Tested before the plain text below, because a drag of files can carry text as well.
    const QString path = droppedFilePath(mime);
    if (!path.isEmpty()) {
        if (!QFileInfo::exists(path)) {
            event->ignore();
            return;
        }
        isFileDrag = true;
        // Only the path is noted for now. dropFile reads it back and fills in the rest once the
        // drop really happens.
        fileInformation.FilePath = path;
        event->acceptProposedAction();
        return;
    }

    if (mime->text().isEmpty()) {
        event->ignore();
        return;
    }
    // The source slot is found as the parent of the mime data. For text dragged in from elsewhere
    // the cast gives null and the drag is refused.
    auto *source = qobject_cast<ZRActionCanvasLabel *>(mime->parent());
    // Both slots need the same controller, since the exchange moves actions in both directions.
    if (!source || source == this || source->controller != controller) {
        event->ignore();
        return;
    }
    dragMimeData = const_cast<QMimeData *>(mime);
    // This name is what leads dropEvent to the exchange branch.
    dragMimeData->setObjectName(kDropSlotName);
    event->acceptProposedAction();
}

// ---- Drop ----

void ZRActionCanvasLabel::dropEvent(QDropEvent *event)
{
    // A slot that holds the back-to-parent action takes no drop at all, whatever is dragged.
    if (event->source() == this || actionData.UUID == kDropBackToParentUUID) {
        event->setAccepted(false);
        return;
    }
    UsbManager::instance()->resetScreenOffTimer(-1);
    UsbManager::instance()->sendWakeUpScreenPack();

    if (isFileDrag) {
        // False means that the event is already dealt with or that this slot no longer exists, so
        // no member may be touched after it.
        if (!dropFile(event))
            return;
    } else if (dragMimeData && dragMimeData->objectName() == kDropSlotName) {
        auto *source = qobject_cast<ZRActionCanvasLabel *>(dragMimeData->parent());
        if (source && source != this)
            dropSlotAction(source);
    } else if (dragMimeData && dragMimeData->objectName() == kDropPaletteName) {
        const QJsonObject entry = dragMimeData->property("zrActionData").toJsonObject();
        if (!dropPaletteAction(event, entry))
            return;
    }

    if (!onClickStyles)
        changeToClickStyles();
    event->acceptProposedAction();
}

bool ZRActionCanvasLabel::releaseBoundActionForDrop(QDropEvent *event)
{
    // True tells the caller that the slot is ready for new data, which holds at once for an empty
    // slot. After false the caller has to return without touching the slot.
    if (!haveAction())
        return true;
    if (Utilities::getShowQueryReplaceActionDialogFlag()) {
        // The question runs an event loop of its own: the slot may go away
        // meanwhile, and then nothing of it may be touched.
        const QPointer<ZRActionCanvasLabel> guard(this);
        const bool replace = showQueryReplaceActionDialog();
        // Tested before the answer is looked at, because the refusal branch emits a signal of this
        // object.
        if (!guard)
            return false;
        if (!replace) {
            emit sigShowSelectActionTipsWidget();
            // The event is accepted even though nothing changes; the bound action stays as it was.
            event->accept();
            return false;
        }
    }
    // From here there is no way back, as the images and password entries of the old action are
    // deleted. Checks that can refuse a drop therefore belong before this call.
    releaseBoundAction();
    return true;
}

bool ZRActionCanvasLabel::dropFile(QDropEvent *event)
{
    // A copy, because the question below runs an event loop in which another drag could change
    // fileInformation.
    const QString path = fileInformation.FilePath;
    if (path.isEmpty()) {
        emit sigShowSelectActionTipsWidget();
        event->accept();
        return false;
    }
    if (!releaseBoundActionForDrop(event))
        return false;

    // A plain document "/tmp/notes.txt" keeps its path, is titled "notes" and has no icon, so it
    // gets the built-in launch picture. A program shows its own icon, saved as a custom image, if
    // one was found.
    fileInformation = getFileInformation(path);
    QString image = dropSaveCustomImage(this, fileInformation.Icon);
    if (image.isEmpty())
        image = kDropBuiltInLaunchImage;

    ActionData open;
    open.ActionID = ZRProfileManager::instance()->getTheUniqueActionID();
    open.UUID = kDropOpenUUID;
    open.Name = QStringLiteral("Open");
    open.Icon = QStringLiteral("Images/launch_white");
    open.Tooltip = QStringLiteral("Open an app, file or folder");
    // The resolved target is stored, so a dropped link opens what it pointed at when it was
    // dropped.
    open.Settings = QJsonObject{{"path", fileInformation.TargetPath}};
    open.State = 0;
    open.States = QJsonArray{QJsonObject{
        {"Image", image},
        {"MultiActionImage", QString()},
        {"Name", QString()},
        {"Title", fileInformation.DisplayName},
        {"ShowTitle", true},
        {"TitleColor", QStringLiteral("#ffffff")},
        {"TitleAlignment", QStringLiteral("bottom")},
        {"FontFamily", Utilities::getSoftwareDefaultFontFamily()},
        {"FontStyle", QStringLiteral("Regular")},
        {"FontSize", 8},
        {"FontUnderline", false},
    }};
    open.SupportedInMultiActions = true;
    open.DisableCaching = false;
    open.VisibleInActionsList = false;
    // No palette entry supplies a controller here, so the slot's own is used. havePasteData
    // compares this field when the action is copied and pasted.
    open.Controller = controller;

    setActionData(open);
    storeAction();
    sendThisPixmap();
    emit sigShowActionPropertyInspectorWidget(this);
    return true;
}

void ZRActionCanvasLabel::dropSlotAction(ZRActionCanvasLabel *source)
{
    // Both actions are copied up front, since the first setActionData below overwrites one of
    // them.
    ActionData moving = source->actionData; // A
    ActionData staying = actionData;        // B

    // The goodbyes are sent while each slot still holds its old action, so that they name the
    // right one. An action whose plugin is removed is passed over.
    if (source->haveAction() && !ZRSlotPluginLink::isPluginRemoved(source->actionData.UUID)) {
        emit source->sigWillDisappearForPrivatePluginAction(source->getActionUUID(),
                                                            source->getContext());
        source->willDisappear();
    }
    if (haveAction() && !ZRSlotPluginLink::isPluginRemoved(actionData.UUID)) {
        emit sigWillDisappearForPrivatePluginAction(getActionUUID(), getContext());
        willDisappear();
    }

    // Images of the older per-position layout are named after the position
    // they leave: they move into the profile's "Images" folder.
    const QString profilePath = ZRProfileManager::instance()->getCurrentZRProfilePath();
    // Works on the two copies, not on the slots, so a new image name reaches a slot only through
    // setActionData.
    const auto moveLegacyImages = [&profilePath](ActionData &action, int fromColumn, int fromRow) {
        if (action.States.isEmpty() || profilePath.isEmpty())
            return;
        const QString images = QDir::toNativeSeparators(profilePath + QStringLiteral("/Images"));
        std::ignore = QDir().mkpath(images);
        const QString old = QDir::toNativeSeparators(
            profilePath + QLatin1Char('/') + ActionData::coordinatesText(fromColumn, fromRow) +
            QStringLiteral("/CustomImages/state0.png"));
        for (qsizetype i = 0; i < action.States.size(); ++i) {
            QJsonObject state = action.States.at(i).toObject();
            if (state.value(QLatin1String("Image")).toString() != QLatin1String("state0.png"))
                continue;
            const QString name =
                ZRProfileManager::instance()->getCustomImagesName(QStringLiteral("png"));
            // Only a file that arrived in full replaces the old one.
            if (QFile::copy(old, QDir::toNativeSeparators(images + QLatin1Char('/') + name))) {
                std::ignore = Utilities::deleteFile(old);
                state.insert(QStringLiteral("Image"), name);
                action.States.replace(i, state);
            }
        }
    };
    // Each action is paired with the position it leaves. With the source at 0,0 and this slot at
    // 2,1, the moving action's old picture is looked for under 0,0 and the staying one's under
    // 2,1.
    moveLegacyImages(moving, source->column, source->row);
    moveLegacyImages(staying, column, row);

    // Titles and pictures set for the moment belong to the action, not to the key, and so change
    // places as well.
    exchangeTmpDisplayData(this, source);
    // The file of an Open action goes with it.
    std::swap(fileInformation, source->fileInformation);

    setActionData(moving);
    source->setActionData(staying);

    // Read after the exchange, so these tell which slots are filled now: both after a swap, one
    // after a move onto an empty slot.
    const bool here = haveAction();
    const bool there = source->haveAction();
    ZRProfileManager *profiles = ZRProfileManager::instance();
    if (here && there) {
        storeAction();
        source->storeAction();
        // Both slots are stored before the pictures go out.
        sendPixmapsTogether(this, source);
    } else if (here) {
        storeAction();
        sendThisPixmap();
        // The action is stored at its new position before the old one is emptied. An interruption
        // between the two leaves it in both places rather than in neither.
        if (!profiles->onRemoveAction(source->column, source->row))
            qWarning() << "The key" << source->location << "could not be emptied in the profile";
        source->clearThisPixmap();
    } else if (there) {
        // The mirror case: an empty source dragged onto a filled slot pulls the action over to the
        // source.
        source->storeAction();
        source->sendThisPixmap();
        if (!profiles->onRemoveAction(column, row))
            qWarning() << "The key" << location << "could not be emptied in the profile";
        clearThisPixmap();
    }
    emit sigShowActionPropertyInspectorWidget(this);
}

bool ZRActionCanvasLabel::dropPaletteAction(QDropEvent *event, const QJsonObject &entry)
{
    ActionData dropped(entry);
    // A palette entry can be dropped many times, so each drop gets an identifier of its own.
    dropped.ActionID = ZRProfileManager::instance()->getTheUniqueActionID();
    ZRProfileManager *profiles = ZRProfileManager::instance();

    // On this model a folder action is accepted in the main profile only. The test comes before
    // the release, so a refused drop leaves the bound action whole.
    if (dropped.UUID == kDropFolderUUID &&
        Utilities::getCurrentDevice() == QLatin1String("Corvalinth[K17]") &&
        profiles->getCurrentZRProfileName() != ZRProfileManager::getCurrentMainZRProfileName()) {
        event->setAccepted(false);
        std::ignore = CustomMessageBox::error(
            nullptr,
            LanguageUtilities::getTranslation(QStringLiteral("Error"), QStringLiteral("错误")),
            LanguageUtilities::getTranslation(QStringLiteral("CanNotAddDir"),
                                              QStringLiteral("无法在当前位置添加文件夹操作！")),
            QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }

    if (!releaseBoundActionForDrop(event))
        return false;

    // Done before the folder branch, which puts the new ProfileUUID in place of whatever is set
    // here.
    dropped.Settings = defaultSettingsOf(dropped.UUID, dropped.Settings);
    if (dropped.UUID == kDropFolderUUID) {
        const QString name = profiles->getCurrentZRProfileName();
        const QString path = profiles->getCurrentZRProfilePath();
        const QString mainName = ZRProfileManager::getCurrentMainZRProfileName();
        const QString mainPath = ZRProfileManager::getCurrentMainZRProfilePath();
        // When no sub-profile can be made, the failure is logged and the drop goes on with the
        // settings the entry came with.
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            qCritical() << "Error, can not find current profile!";
        } else if (!mainName.isEmpty() && !mainPath.isEmpty()) {
            // The folder takes the device model of the profile shown, or that of the current
            // device when the profile's model is not supported.
            QString model = profiles->getProfileData(name, path).DeviceUUID;
            if (!ZRCoreConfiguration::isSupportThisDevice(model))
                model = Utilities::getCurrentDevice();
            // The sub-profile is made under the main profile, even when the drop happens inside
            // another folder.
            const ProfileData folder = profiles->createFolderActionProfile(model, mainName);
            if (folder.FolderName.isEmpty())
                qWarning() << "No folder sub-profile could be made for the folder action";
            else
                dropped.Settings = QJsonObject{{"ProfileUUID", folder.FolderName}};
        }
    }

    if (!dropped.States.isEmpty()) {
        // The states are rebuilt in the same order, so the index in State still points at the same
        // one.
        QJsonArray states;
        for (const QJsonValue &state : std::as_const(dropped.States))
            states.append(withCurrentStateKeys(state.toObject()));
        dropped.States = states;
    }

    setActionData(dropped);
    storeAction();
    sendThisPixmap();
    emit sigShowActionPropertyInspectorWidget(this);
    return true;
}

bool ZRActionCanvasLabel::isSoundboardFile(const QString &path)
{
    // Some of these endings, such as .mp4 and .mov, also stand for video, so the ending alone does
    // not decide.
    static const char *const endings[] = {".mp3", ".wav", ".mp4",  ".m4a", ".m4b",
                                          ".m4p", ".mov", ".aiff", ".flac"};
    bool known = false;
    for (const char *ending : endings)
        known = known || path.endsWith(QLatin1String(ending), Qt::CaseInsensitive);
    // The ending is tested first, so the media check runs only for files that could qualify.
    // "Song.MP3" gets past this point, "song.txt" does not.
    if (!known)
        return false;
    if (MediaPlayer::hasVideoData(path)) {
        qInfo().noquote() << "Not a soundboard file (it holds video):" << path;
        return false;
    }
    return true;
}
