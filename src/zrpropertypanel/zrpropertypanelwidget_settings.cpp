// The native forms' change handlers: each writes exactly its settings key
// into the shown slot's action (or its selected multi-action item), which
// stores it in the profile at once. Only changes that alter the key's picture
// compose and send the key image again.
#include "zrpropertypanelwidget.h"

#include "formwidgets/mouseeventpluginwidget.h"
#include "language/languageutilities.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "widgets/zrbaseselectbutton.h"
#include "widgets/zrtextedit.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractionpropertypanellabel.h"
#include "zrdroptextedit.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSaveFile>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

namespace {

// isAction puts this in front of a short name, so "system.open" is compared as the full action
// UUID.
const QLatin1String SettingsPrefix("com.vostrel.corvalinth.");

// An exact comparison, not a prefix match. The slot is used untested, so callers check it for null
// first.
bool isAction(ZRActionCanvasLabel *slot, const char *member)
{
    return slot->getActionUUID() == SettingsPrefix + QLatin1String(member);
}

// Whether a typed address is one the website action may store: empty, or an
// http or https address. A bare host is taken as http, as the action opens it,
// but only one with a dot: a lone word is the start of something else (the
// "file" of "file:///...") and no address.
bool isWebAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    // fromUserInput puts http in front of a bare host, but it also turns an absolute local path
    // into a file URL and a host starting with "ftp." into an ftp one; the scheme test below
    // refuses both.
    const QUrl url = QUrl::fromUserInput(trimmed);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    const bool schemeTyped = trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                             trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    return schemeTyped || url.host().contains(QLatin1Char('.'));
}

} // namespace

// The caller passes what its getter returns as the stored value, so whatever the getter gives for
// an absent key counts as stored and is not written again. The types must match too: a JSON number
// never equals a bool or a string.
void ZRPropertyInspectorWidget::writeSetting(const QString &key, const QJsonValue &value,
                                             const QJsonValue &stored)
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot || value == stored)
        return;
    // The whole object is read, changed in one key and written back, which keeps the action's
    // other settings.
    QJsonObject settings = slot->getSettings();
    settings.insert(key, value);
    slot->setSettings(settings);
}

void ZRPropertyInspectorWidget::redrawAndSend(ZRActionCanvasLabel *slot)
{
    // With an item selected, only the preview in the inspector changes and nothing is sent. Row -1
    // means the multi-action key itself is shown, and that goes the normal way.
    if (multiActionMode && multiActionItemRow != -1) {
        actionPropertyInspectorLabel->setPixmap(slot->getMultiActionItemPixmap(multiActionItemRow));
        return;
    }
    sendSlotPicture(slot);
}

// The picture is composed first, then copied for the preview and sent; copying before
// updateThisPixmap would leave the old picture in the inspector.
void ZRPropertyInspectorWidget::sendSlotPicture(ZRActionCanvasLabel *slot)
{
    slot->updateThisPixmap();
    actionPropertyInspectorLabel->setPixmap(slot->pixmap().copy());
    slot->sendThisPixmap();
}

// ---- Website ----

void ZRPropertyInspectorWidget::markWebsiteUrl(bool refused)
{
    // setStyleSheet replaces the whole former sheet, so both cases spell out the text colour and
    // the border. Clearing the tooltip takes the explanation away with the mark.
    websiteUrlEdit->setStyleSheet(
        refused ? QStringLiteral("QLineEdit { color: rgb(230, 230, 230); border: 1px solid "
                                 "rgb(220, 70, 70); }")
                : QStringLiteral("QLineEdit { color: rgb(230, 230, 230); border: 1px solid "
                                 "rgb(122, 122, 122); }"));
    websiteUrlEdit->setToolTip(
        refused ? LanguageUtilities::getTranslation(QStringLiteral("WebAddressOnly"),
                                                    QStringLiteral("只能保存http或https网址。"))
                : QString());
}

void ZRPropertyInspectorWidget::webUrlChanged()
{
    // Each keystroke only marks the field; the address is stored when the
    // typing pauses or the field is left, and then only a whole web address.
    markWebsiteUrl(!isWebAddress(websiteUrlEdit->text()));
    // storeWebsiteUrl does nothing unless this is set, so a flush without typing writes nothing.
    // Starting the running timer again restarts the wait with each keystroke.
    websiteUrlPending = true;
    typingPause->start(Timings::ms(Timings::InspectorTypingPause));
}

void ZRPropertyInspectorWidget::storeWebsiteUrl()
{
    if (!websiteUrlPending)
        return;
    // Cleared before the text is judged: a refused address is not tried again until the next
    // change in the field.
    websiteUrlPending = false;
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    // The text is stored as typed, so a bare host goes into the settings without the http it was
    // checked with.
    const QString text = websiteUrlEdit->text();
    // Only web addresses are stored; anything else stays in the field, marked.
    if (!isWebAddress(text)) {
        markWebsiteUrl(true);
        qInfo() << "Website address not stored: not an http or https address";
        return;
    }
    markWebsiteUrl(false);
    writeSetting(QStringLiteral("path"), text, slot->getWebActionUrl());
}

void ZRPropertyInspectorWidget::webCheckStateChanged(int checkState)
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    // The box has the opposite sense of the key: unchecked stores openInBrowser as true, checked
    // stores false.
    writeSetting(QStringLiteral("openInBrowser"), checkState == Qt::Unchecked,
                 slot->getWebActionIsOpenInBrowser());
}

// ---- Open and sound files ----

bool ZRPropertyInspectorWidget::applyOpenedFile(ZRActionCanvasLabel *slot, const QString &path)
{
    // The slot can be destroyed by what the calls below set off. The guard turns null then, and
    // the false result tells the caller to leave the slot alone.
    const QPointer<ZRActionCanvasLabel> guard(slot);
    const FileInformation info = ZRActionCanvasLabel::getFileInformation(path);
    slot->setFileInformation(info);
    Utilities::saveOpenFilePath(info.FolderPath);
    QString image;
    if (info.Icon.isNull()) {
        // A file without an icon of its own gets the built-in launch picture; otherwise the icon
        // is saved as a PNG among the custom images and named here.
        image = QStringLiteral("Images/btn_launch");
    } else {
        const QString name =
            ZRProfileManager::instance()->getCustomImagesName(QStringLiteral("png"));
        const QString target = slot->getCustomImagesAbsolutePath(name);
        QSaveFile file(target);
        // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed
        // save leaves no half-written image. The empty target is tested first, which keeps open
        // from being tried without a path.
        if (target.isEmpty() || !file.open(QIODevice::WriteOnly) ||
            !info.Icon.save(&file, "PNG", 100) || !file.commit()) {
            qWarning().noquote() << QStringLiteral("The application icon could not be stored: %1")
                                        .arg(file.errorString());
            file.cancelWriting();
            // An empty name means the key keeps the image it has; the file information and the
            // title are still applied.
            image.clear();
        } else {
            image = name;
        }
    }
    if (!guard)
        return false;
    if (!image.isEmpty())
        slot->setImage(image);
    // Set without a signal blocker, unlike in fillItemTitle, so the title handlers see the new
    // name. That is one more chance for the slot to go away, hence the second look at the guard.
    titleEdit->setPlainText(info.DisplayName);
    return guard;
}

// Serves both the open and the sound path field and tells them apart by sender(); a call from
// anything else is ignored.
void ZRPropertyInspectorWidget::filePathChanged()
{
    auto *field = qobject_cast<ZRDropTextEdit *>(sender());
    if (!field)
        return;
    // Typing waits for a pause; the slot shown meanwhile is the one it belongs to.
    if (pendingFilePathField && pendingFilePathField != field) {
        typingPause->stop();
        if (ZRDropTextEdit *pending = pendingFilePathField) {
            // Cleared before the run, so a flush set off by that run does not handle the same
            // field a second time.
            pendingFilePathField.clear();
            runFilePathChanged(pending);
        }
    }
    pendingFilePathField = field;
    typingPause->start(Timings::ms(Timings::InspectorTypingPause));
}

// Pending text is written to the slot and item shown at the time of the call, so this has to run
// before either changes. With nothing pending it only stops the timer, which both kinds of edit
// share.
void ZRPropertyInspectorWidget::flushPendingEdits()
{
    typingPause->stop();
    if (ZRDropTextEdit *field = pendingFilePathField) {
        pendingFilePathField.clear();
        runFilePathChanged(field);
    }
    storeWebsiteUrl();
}

void ZRPropertyInspectorWidget::runFilePathChanged(ZRDropTextEdit *field)
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    const QString text = field->toPlainText();
    if (field == openPathEdit) {
        // The form's field can outlive the action it was filled for, so the action type is tested
        // before the path is written. Unchanged text ends here as well, before the icon and title
        // would be replaced.
        if (!isAction(slot, "system.open") || text == slot->getOpenActionUrl())
            return;
        if (!applyOpenedFile(slot, text))
            return;
        // Runs only when applyOpenedFile reports the slot still alive. The stored path is read
        // again here, after the file information has been set.
        writeSetting(QStringLiteral("path"), text, slot->getOpenActionUrl());
    } else if (field == audioFileEdit) {
        if (!isAction(slot, "soundboard.playaudio") || text == slot->getSoundboardActionFileUrl())
            return;
        // Playback is stopped before the path changes, while the action still refers to the old
        // file.
        emit slot->sigStopAudioPlay(slot->getActionID());
        const FileInformation info = ZRActionCanvasLabel::getFileInformation(text);
        slot->setFileInformation(info);
        Utilities::saveOpenFilePath(info.FolderPath);
        titleEdit->setPlainText(info.DisplayName);
        writeSetting(QStringLiteral("path"), text, slot->getSoundboardActionFileUrl());
    }
}

void ZRPropertyInspectorWidget::selectFile()
{
    // A QPointer, because the dialog runs its own event loop in which the slot may be deleted or
    // another one shown.
    const QPointer<ZRActionCanvasLabel> before = shownSlot();
    QFileDialog dialog(
        nullptr,
        LanguageUtilities::getTranslation(QStringLiteral("SelectFile"), QStringLiteral("选择文件")),
        Utilities::getOpenFilePath());
    dialog.setNameFilters(
        {LanguageUtilities::getTranslation(QStringLiteral("AllFile"), QStringLiteral("所有文件")) +
             QStringLiteral(" (*.*)"),
         LanguageUtilities::getTranslation(QStringLiteral("App"), QStringLiteral("应用程序")) +
             QStringLiteral(" (*.exe)"),
         LanguageUtilities::getTranslation(QStringLiteral("Shortcut"), QStringLiteral("快捷方式")) +
             QStringLiteral(" (*.lnk)")});
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::Detail);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    // The slot shown before the dialog must still be the one shown.
    ZRActionCanvasLabel *slot = shownSlot();
    // Both tests are needed: if the slot was deleted and none is shown, both pointers are null and
    // would compare equal.
    if (!slot || slot != before)
        return;
    // The file's name, icon and title are applied here, but not the path setting;
    // runFilePathChanged writes that for openPathEdit.
    if (applyOpenedFile(slot, path))
        openPathEdit->setPlainText(path);
}

void ZRPropertyInspectorWidget::selectDir()
{
    const QPointer<ZRActionCanvasLabel> before = shownSlot();
    const QString path = QFileDialog::getExistingDirectory(
        nullptr,
        LanguageUtilities::getTranslation(QStringLiteral("SelectDir"),
                                          QStringLiteral("选择文件夹")),
        Utilities::getOpenFilePath(), QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty path. The slot is then checked as in selectFile.
    if (path.isEmpty())
        return;
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot || slot != before)
        return;
    if (applyOpenedFile(slot, path))
        openPathEdit->setPlainText(path);
}

void ZRPropertyInspectorWidget::selectAudioFile()
{
    const QPointer<ZRActionCanvasLabel> before = shownSlot();
    QFileDialog dialog(nullptr,
                       LanguageUtilities::getTranslation(QStringLiteral("SelectAudioFile"),
                                                         QStringLiteral("选择音频文件")),
                       Utilities::getSelectAudioFilePath());
    dialog.setNameFilter(
        LanguageUtilities::getTranslation(QStringLiteral("Audio"), QStringLiteral("音频")) +
        QStringLiteral(" ( *.mp3 *.wav *.mp4 *.m4a *.m4b *.m4p *.mov *.aiff *.flac )"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::Detail);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot || slot != before)
        return;
    // Reached only after a file is chosen for the same slot, so cancelling the dialog leaves a
    // playing sound alone.
    emit slot->sigStopAudioPlay(slot->getActionID());
    const FileInformation info = ZRActionCanvasLabel::getFileInformation(path);
    slot->setFileInformation(info);
    Utilities::saveSelectAudioFilePath(info.FolderPath);
    titleEdit->setPlainText(info.DisplayName);
    // As with the open path, the setting itself is not written here but by runFilePathChanged for
    // this field.
    audioFileEdit->setPlainText(path);
}

// ---- Text, password and the limited boxes ----

QString ZRPropertyInspectorWidget::limitBoxText(QTextEdit *box, int limit, QLabel *counter)
{
    // Cuts the box to the limit and returns the text it now shows, so the caller stores exactly
    // that. The size counts UTF-16 units, in which an emoji usually takes two or more.
    QString text = box->toPlainText();
    const bool tooLong = text.size() > limit;
    if (tooLong) {
        // Refused visibly: the box shows what is stored, the counter is marked.
        text.truncate(limit);
        // The handlers calling this react to changes of the box, so without the blocker the cut
        // would start them again from within.
        const QSignalBlocker blocker(box);
        box->setPlainText(text);
        // setPlainText puts the cursor at the start; moving it to the end lets the user go on
        // typing where the text stops.
        QTextCursor cursor = box->textCursor();
        cursor.movePosition(QTextCursor::End);
        box->setTextCursor(cursor);
        qInfo() << "Text cut to its limit of" << limit << "characters";
    }
    // With a limit of 100, pasting 120 characters leaves 100 and shows "100 / 100" in red. Exactly
    // 100 typed gives the same count unmarked, and the next change within the limit clears the
    // mark.
    counter->setText(QStringLiteral("%1 / %2").arg(text.size()).arg(limit));
    counter->setStyleSheet(tooLong ? QStringLiteral("QLabel { color: rgb(220, 70, 70); }")
                                   : QString());
    return text;
}

void ZRPropertyInspectorWidget::textEditContentChanged()
{
    // Done before the slot is looked up, so box and counter stay right even when no slot is shown.
    const QString text = limitBoxText(textContentEdit, textMaxLength, textLengthLabel);
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    writeSetting(QStringLiteral("pastedText"), text, slot->getTextActionText());
}

void ZRPropertyInspectorWidget::passwordLineEditContentChanged(const QString &newPassword)
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    // Passwords live in the keychain, never in the manifest.
    if (ZRActionCanvasLabel::isPasswordActionUUID(slot->getActionUUID()))
        slot->setPasswordActionText(newPassword);
}

void ZRPropertyInspectorWidget::textCheckStateChanged(int checkState)
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    // Every state other than unchecked counts as on, a partly checked one included.
    writeSetting(QStringLiteral("isSendingEnter"), checkState != Qt::Unchecked,
                 slot->getTextActionIsSendingEnter());
}

void ZRPropertyInspectorWidget::useCopyAndPasteStateChanged(int checkState)
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    writeSetting(QStringLiteral("useCopyAndPaste"), checkState != Qt::Unchecked,
                 slot->getTextActionUseCopyAndPaste());
}

// ---- Mouse ----

void ZRPropertyInspectorWidget::mouseEventEventChanged(int eventIndex)
{
    // Event and button go into one write. The button index belongs to the old event's choices, so
    // it returns to 0: going from event 3 to 0 with button 2 stored gives event 0, button 0.
    if (ZRActionCanvasLabel *slot = shownSlot()) {
        if (eventIndex != slot->getMouseEventActionEventIndex()) {
            QJsonObject settings = slot->getSettings();
            settings.insert(QStringLiteral("mouseEventIndex"), eventIndex);
            settings.insert(QStringLiteral("mouseButtonIndex"), 0);
            slot->setSettings(settings);
        }
    }
    // The form follows the event even if nothing was written. Events 0 and 1 share the click page,
    // and an index outside 0 to 3 leaves the current page.
    if (eventIndex == 0 || eventIndex == 1)
        mouseEventPluginWidget->showMouseClickWidget(0);
    else if (eventIndex == 2)
        mouseEventPluginWidget->showMouseMoveWidget();
    else if (eventIndex == 3)
        mouseEventPluginWidget->showMouseWheelRollWidget(0);
}

void ZRPropertyInspectorWidget::mouseEventButtonChanged(int buttonIndex)
{
    if (ZRActionCanvasLabel *slot = shownSlot())
        writeSetting(QStringLiteral("mouseButtonIndex"), buttonIndex,
                     slot->getMouseEventActionButtonIndex());
}

void ZRPropertyInspectorWidget::mouseEventCoordinateChanged(int xCoordinate, int yCoordinate)
{
    ZRActionCanvasLabel *slot = shownSlot();
    // Skips only when both coordinates are unchanged. If one differs, both are written in a single
    // setSettings call, so no mixed position is stored in between.
    if (!slot || (xCoordinate == slot->getMouseEventActionXCoordinate() &&
                  yCoordinate == slot->getMouseEventActionYCoordinate()))
        return;
    QJsonObject settings = slot->getSettings();
    settings.insert(QStringLiteral("xCoordinate"), xCoordinate);
    settings.insert(QStringLiteral("yCoordinate"), yCoordinate);
    slot->setSettings(settings);
}

void ZRPropertyInspectorWidget::amountOfWheelMovementChanged(int amountOfWheelMovement)
{
    if (ZRActionCanvasLabel *slot = shownSlot())
        writeSetting(QStringLiteral("amountOfWheelMovement"), amountOfWheelMovement,
                     slot->getMouseEventActionAmountOfWheelMovement());
}

void ZRPropertyInspectorWidget::getCurrentMouseCoordinate(int x, int y)
{
    // The position is only displayed, never stored, and only while the mouse form exists and is
    // not hidden.
    if (mouseEventPluginWidget && !mouseEventPluginWidget->isHidden())
        mouseEventPluginWidget->updateCurrentCoordinateDisplay(x, y);
}

// ---- Sound ----

void ZRPropertyInspectorWidget::audioPlayTypeChanged(int actionType)
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    // Sent even if the chosen type is the stored one, so choosing a type always ends the playback.
    emit slot->sigStopAudioPlay(slot->getActionID());
    writeSetting(QStringLiteral("actionType"), actionType, slot->getSoundboardActionType());
}

void ZRPropertyInspectorWidget::volumeChanged(int volume)
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    // A running sound is adjusted, not stopped. The player gets a fraction of the slider's range
    // while the setting keeps the raw position: 30 of 100 sends 0.3 and stores 30. Without the
    // casts the integer division would give 0.
    emit slot->sigAdjustAudioPlayVolume(slot, slot->getActionID(),
                                        double(volume) / double(volumeSlider->maximum()));
    writeSetting(QStringLiteral("volume"), volume, slot->getSoundboardActionVolume());
}

void ZRPropertyInspectorWidget::audioOutputDeviceChanged(const QString &description)
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    // The sound is stopped before the new output device is stored.
    emit slot->sigStopAudioPlay(slot->getActionID());
    writeSetting(QStringLiteral("outputType"), description, slot->getSoundboardActionOutputType());
}

// ---- Choosers ----

void ZRPropertyInspectorWidget::onSwitchProfileItemChanged(int newItemIndex)
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    // value() gives an empty string for an index outside the list, such as -1, and that empty UUID
    // is what the slot then receives.
    QString uuid = switchProfileSelectButton->getItemIndexUUID().value(newItemIndex);
    // The chooser's entries may carry the profile folder's ending, while the slot is given the
    // bare UUID: "abc.sdProfile" becomes "abc".
    uuid.remove(QStringLiteral(".sdProfile"));
    slot->setActionProfileUUID(uuid);
}

void ZRPropertyInspectorWidget::onPageIndexChanged(int newPageIndex)
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    // The chooser counts from 0 and the slot's pages from 1, so the first entry stores page 1.
    slot->setPageIndex(newPageIndex + 1);
    // Goes past redrawAndSend, so the key image is sent even while a multi-action item is
    // selected.
    sendSlotPicture(slot);
}

void ZRPropertyInspectorWidget::onDeviceBrightnessActionChanged(int newActionIndex)
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    writeSetting(QStringLiteral("actionIdx"), newActionIndex,
                 slot->getDeviceBrightnessActionIndex());
    // Follows the write because the picture is composed from the stored index. It runs for an
    // unchanged index too, as writeSetting does not report whether it wrote.
    redrawAndSend(slot);
}

void ZRPropertyInspectorWidget::multimediaActionChanged(int actionIndex)
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    writeSetting(QStringLiteral("actionIdx"), actionIndex, slot->getMultimediaActionIndex());
    // As with the brightness action, the new index must be stored before the picture is made.
    redrawAndSend(slot);
}

void ZRPropertyInspectorWidget::vMixShortcutChanged(int vMixShortcutIndex)
{
    if (ZRActionCanvasLabel *slot = shownSlot())
        writeSetting(QStringLiteral("shortcutIdx"), vMixShortcutIndex,
                     slot->getvMixShortcutActionIndex());
}

void ZRPropertyInspectorWidget::youtubeChatMessageChanged(const QString &message)
{
    if (ZRActionCanvasLabel *slot = shownSlot())
        writeSetting(QStringLiteral("chatmessage"), message, slot->getYouTubeChatMessage());
}

// ---- Network ----

void ZRPropertyInspectorWidget::networkIPChanged(const QString &ip)
{
    if (ZRActionCanvasLabel *slot = shownSlot())
        writeSetting(QStringLiteral("networkIP"), ip, slot->getNetworkIPAddress());
}

// The port stays text in the settings, as typed; it is not turned into a number here.
void ZRPropertyInspectorWidget::networkPortChanged(const QString &port)
{
    if (ZRActionCanvasLabel *slot = shownSlot())
        writeSetting(QStringLiteral("networkPort"), port, slot->getNetworkPort());
}

void ZRPropertyInspectorWidget::networkPacketChanged()
{
    // The packet follows the same rule as the text action: it is cut first, and what remains in
    // the box is stored.
    const QString text =
        limitBoxText(networkPacketEdit, networkPacketMaxLength, networkPacketLengthLabel);
    if (ZRActionCanvasLabel *slot = shownSlot())
        writeSetting(QStringLiteral("networkPacket"), text, slot->getNetworkPacket());
}

// ---- Include row ----

void ZRPropertyInspectorWidget::showDirWidget()
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    // Opening a folder takes two signals, first the one carrying the action and then the one for
    // the selection tips; a multi-action needs only its own. Any other action does nothing.
    if (isAction(slot, "profile.openchild")) {
        emit slot->doubleClickedFolderAction(slot->getActionData());
        emit slot->sigShowSelectActionTipsWidget();
    } else if (isAction(slot, "multiactions.routine") || isAction(slot, "multiactions.random")) {
        emit slot->doubleClickedMultiAction();
    }
}
