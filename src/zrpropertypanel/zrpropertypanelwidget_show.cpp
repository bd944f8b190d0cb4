// Showing a slot's action: the header, the one form of its action type filled
// from its settings, the plugin's page for plugin actions, and the title row.
#include "zrpropertypanelwidget.h"

#include "OBSWebSocketPlugin/obspanel.h"

#include "formwidgets/audiooutputdeviceselectbutton.h"
#include "formwidgets/audioplaytypeselectbutton.h"
#include "formwidgets/listenhotkeyinputbutton.h"
#include "formwidgets/mouseeventpluginwidget.h"
#include "hookmac/hook.h"
#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "widgets/zrbaseselectbutton.h"
#include "widgets/zrtextedit.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zrpasswordstore.h"
#include "zractionpropertypanellabel.h"
#include "zrdroptextedit.h"
#include "zrpanelpage.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrprofilewidgets/zrdeviceprofilemanagewidget.h"
#include "youtube/youtubepluginwidget.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextEdit>
#include <QUrl>

namespace {

// The trailing dot is part of the prefix, so cutting prefix.size() characters off a UUID leaves a
// member name such as "system.open" with no leading dot.
const QLatin1String BuiltInPrefix("com.vostrel.corvalinth.");

Qt::CheckState checkState(bool on)
{
    return on ? Qt::Checked : Qt::Unchecked;
}

// The built-in UUIDs of the OBS Studio panel (after the common prefix).
const QStringList &obsMembers()
{
    // Built on the first call and shared afterwards. The two obsstudio.shortcutup and
    // obsstudio.shortcutdn actions are left out on purpose of this list's use: showNativeForm
    // gives them the hotkey rows and not the OBS panel.
    static const QStringList list{
        QStringLiteral("obsstudio.record"),        QStringLiteral("obsstudio.stream"),
        QStringLiteral("obsstudio.virtualcamera"), QStringLiteral("obsstudio.scene"),
        QStringLiteral("obsstudio.source"),        QStringLiteral("obsstudio.mixeraudio"),
        QStringLiteral("obsstudio.studiomode"),    QStringLiteral("obsstudio.screenshot"),
        QStringLiteral("obsstudio.transition")};
    return list;
}

// Names that may follow "touchbar." in a built-in UUID. A touchbar name missing from this list
// gets no native form, and showNativeForm answers false for it.
const QStringList &touchbarMembers()
{
    static const QStringList list{QStringLiteral("dispatchcenter"),
                                  QStringLiteral("focusonsearch"),
                                  QStringLiteral("siri"),
                                  QStringLiteral("notificationcenter"),
                                  QStringLiteral("dndmode"),
                                  QStringLiteral("screenshot"),
                                  QStringLiteral("dictation"),
                                  QStringLiteral("inputmethod"),
                                  QStringLiteral("launchpad"),
                                  QStringLiteral("showdesktop"),
                                  QStringLiteral("desktopsaver"),
                                  QStringLiteral("screenlock"),
                                  QStringLiteral("sleep"),
                                  QStringLiteral("increasescreenbrightness"),
                                  QStringLiteral("decreasescreenbrightness"),
                                  QStringLiteral("previoustrack"),
                                  QStringLiteral("fastrewind"),
                                  QStringLiteral("playpause"),
                                  QStringLiteral("fastforward"),
                                  QStringLiteral("nexttrack"),
                                  QStringLiteral("volumeup"),
                                  QStringLiteral("volumedown"),
                                  QStringLiteral("mute")};
    return list;
}

} // namespace

// Entry point for showing a slot. The old slot is let go first, then the header is filled, then
// either a native form or the plugin's own page is chosen, and the title row comes last. A null
// slot stops after the first part, which is how the panel is left without a slot.
void ZRPropertyInspectorWidget::showActionPropertyInspectorWidget(ZRActionCanvasLabel *sigSender)
{
    // A path still waiting for a pause in typing belongs to the slot shown until now.
    flushPendingEdits();
    // Both calls come before the null check, so a call with no slot still drops the previous
    // slot's context and web page.
    clearShownSlotContext();
    releasePropertyInspectorWebView();
    if (!sigSender)
        return;

    sigSender->setFocus(Qt::OtherFocusReason);
    actionPropertyInspectorLabel->setActionCanvasLabel(sigSender);
    // fillTitleRow reads this enabled state back to choose between the slot's title and the
    // "Disabled" text, so it has to be set before that call.
    titleEdit->setEnabled(sigSender->userTitleEnabled());
    initAllActionsConfigWidgetDisplay();

    const ActionData action = sigSender->getActionData();
    const QString uuid = action.UUID;
    // The header goes in before any form because later steps override parts of it: the
    // back-to-parent action hides the delete button shown here, and the touchbar and
    // removed-plugin cases replace the category text.
    fillHeader(uuid, action.Name, true);

    if (ZRPluginManager::instance()->isPluginRemoved(uuid)) {
        actionCategoryLabel->setText(LanguageUtilities::getTranslation(QStringLiteral("Custom_"),
                                                                       QStringLiteral("自定义：")));
        // Nothing of the previous key's title stays on show.
        const QSignalBlocker blocker(titleEdit);
        // With signals blocked, emptying the field is not announced as an edit of the title. The
        // return below also skips fillTitleRow, which would put text back into the field.
        titleEdit->clear();
        titleEdit->setEnabled(false);
        return;
    }
    // A slot without an action keeps just the header; no form, page or title is filled for it.
    if (uuid.isEmpty())
        return;

    // A true result means the action is dealt with, even when it has nothing to configure, so the
    // plugin page is tried only for UUIDs that showNativeForm does not know.
    if (!showNativeForm(sigSender, uuid))
        showPluginPage(uuid);
    fillTitleRow(sigSender);
}

// Builds the header from the plugin folder that owns the UUID. Passing false for showDelete leaves
// the delete button as it is; it does not hide it.
void ZRPropertyInspectorWidget::fillHeader(const QString &actionUUID, const QString &name,
                                           bool showDelete)
{
    const QString folder = ZRPluginManager::instance()->findPluginPathByUUID(actionUUID);
    const QFileInfo folderInfo(folder);
    // The category is looked up by the folder's own name and its parent path: "/a/b/x.sdPlugin" is
    // passed on as "x.sdPlugin" and "/a/b".
    actionCategoryLabel->setText(
        Utilities::getPluginCategory(folderInfo.fileName(), folderInfo.path()) +
        QStringLiteral("："));
    const QString translated = Utilities::getActionTranslatedText(
        Utilities::getTranslatedFilePath(folder), actionUUID, QStringLiteral("Name"));
    // An action without a translated name falls back to the name stored in the slot, so the label
    // does not go blank for lack of a translation.
    actionNameLabel->setText(translated.isEmpty() ? name : translated);
    if (showDelete)
        deleteActionButton->show();
}

// Expects titleEdit to have been enabled or disabled for this slot already, and uses that state
// instead of asking the slot again.
void ZRPropertyInspectorWidget::fillTitleRow(ZRActionCanvasLabel *slot)
{
    if (titleEdit->isEnabled()) {
        const QJsonArray states = slot->getStates();
        // The title shown is that of the first state, whatever other states the slot has. A
        // missing state, a state that is not an object and a missing "Title" all come out as an
        // empty string.
        const QString title =
            states.isEmpty() ? QString()
                             : states.first().toObject().value(QLatin1String("Title")).toString();
        // setPlainText resets the cursor and the undo history even when the text is the same, so
        // the editor is left alone unless the title differs.
        if (titleEdit->toPlainText() != title)
            titleEdit->setPlainText(title);
    } else {
        // The text set here is a notice and not a title, so signals are blocked to keep it from
        // being taken for something the user typed.
        const QSignalBlocker blocker(titleEdit);
        titleEdit->setPlainText(LanguageUtilities::getTranslation(QStringLiteral("Disabled"),
                                                                  QStringLiteral("已禁用")));
    }
}

// Picks the form by the part of the UUID after the built-in prefix and fills it from the slot.
// True means the action was recognised, which includes branches that show nothing, such as
// page.previous, system.multimedia or soundboard.stopaudioplay. False sends the caller on to the
// plugin page. Where a branch has a form, its getter is called before the form's fields are
// touched, and the form is shown after they are filled; new branches should keep that order.
bool ZRPropertyInspectorWidget::showNativeForm(ZRActionCanvasLabel *slot, const QString &uuid)
{
    if (!uuid.startsWith(BuiltInPrefix))
        return false;
    // For example, "com.vostrel.corvalinth.system.open" becomes "system.open", which is then
    // compared as a whole and case-sensitively.
    const QString member = uuid.mid(BuiltInPrefix.size());
    const auto is = [&member](const char *name) { return member == QLatin1String(name); };

    if (is("profile.backtoparent")) {
        // This action's key gets no delete button, so the one fillHeader has just shown is taken
        // away again.
        deleteActionButton->hide();
    } else if (is("profile.openchild")) {
        QWidget *form = includeForm();
        includeCountLabel->setText(LanguageUtilities::getTranslation(QStringLiteral("ActionCount"),
                                                                     QStringLiteral("%1 项"))
                                       .arg(folderActionCount(slot)));
        form->show();
    } else if (is("profile.rotate")) {
        fillSceneChooser(slot);
    } else if (is("page.previous") || is("page.next") || is("page.indicator")) {
    } else if (is("page.goto")) {
        QWidget *form = pageForm();
        // Page numbers count from 1 and the list from 0. A stored 3 selects item 2, while 0 or a
        // negative value is raised to 1 first and selects item 0.
        pageSelectButton->setDefaultItem(qMax(slot->getPageIndex(), 1) - 1);
        form->show();
    } else if (is("device.brightness")) {
        // On any controller other than a keypad the action counts as handled but gets no form.
        if (slot->getController() == QLatin1String("Keypad")) {
            QWidget *form = brightnessForm();
            // A negative index, which matches no entry, falls back to the first one.
            deviceBrightnessSelectButton->setDefaultItem(
                qMax(slot->getDeviceBrightnessActionIndex(), 0));
            form->show();
        }
    } else if (is("system.website")) {
        QWidget *form = websiteForm();
        websiteUrlEdit->setText(slot->getWebActionUrl());
        markWebsiteUrl(false);
        // The box means the reverse of the stored flag: it is checked when the address is not to
        // be opened in the browser.
        getRequestCheckBox->setCheckState(checkState(!slot->getWebActionIsOpenInBrowser()));
        form->show();
    } else if (is("system.hotkey") || is("hardware.system.hotkey") || is("obsstudio.shortcutup") ||
               is("obsstudio.shortcutdn")) {
        // The two OBS shortcut actions are edited as plain hotkeys and share these rows with the
        // system hotkey actions.
        fillHotkeyRows(slot);
    } else if (is("system.open")) {
        QWidget *form = openForm();
        openPathEdit->setPlainText(slot->getOpenActionUrl());
        form->show();
    } else if (is("system.text") || is("hardware.system.text")) {
        QWidget *form = textForm();
        {
            // Showing a text never writes it back.
            const QSignalBlocker blocker(textContentEdit);
            textContentEdit->setPlainText(slot->getTextActionText());
        }
        // The counter is set by hand because the blocked signals also keep any textChanged handler
        // from updating it. It measures what the editor now holds, in UTF-16 units, so one emoji
        // can count as two or more.
        textLengthLabel->setText(QStringLiteral("%1 / %2")
                                     .arg(textContentEdit->toPlainText().size())
                                     .arg(textMaxLength));
        textEnterCheckBox->setCheckState(checkState(slot->getTextActionIsSendingEnter()));
        textCopyAndPasteCheckBox->setCheckState(checkState(slot->getTextActionUseCopyAndPaste()));
        form->show();
    } else if (is("system.password") || is("hardware.system.password")) {
        QWidget *form = passwordForm();
        passwordEdit->setText(slot->getTextActionText());
        // The password itself is in the keychain; it is shown once it is read,
        // if the same slot is still shown and nothing was typed meanwhile.
        if (passwordEdit->text().isEmpty() && !slot->getActionID().isEmpty()) {
            // The answer may arrive after the slot is gone or another one is shown. The QPointer
            // turns null if the slot is destroyed, and the comparison with shownSlot() drops a
            // password asked for slot A once slot B is on show.
            const QPointer<ZRActionCanvasLabel> asked(slot);
            ZRPasswordStore::instance()->fetch(
                slot->getActionID(), this, [this, asked](bool found, const QString &text) {
                    if (found && asked && asked == shownSlot() && passwordEdit->text().isEmpty())
                        passwordEdit->setText(text);
                });
        }
        passwordEnterCheckBox->setCheckState(checkState(slot->getTextActionIsSendingEnter()));
        passwordCopyAndPasteCheckBox->setCheckState(
            checkState(slot->getTextActionUseCopyAndPaste()));
        form->show();
    } else if (is("system.multimedia")) {
    } else if (is("mouse.event")) {
        fillMouseForm(slot);
    } else if (is("soundboard.playaudio")) {
        QWidget *form = soundForm();
        audioFileEdit->setPlainText(slot->getSoundboardActionFileUrl());
        audioPlayTypeSelectButton->setCurrentIndex(slot->getSoundboardActionType());
        {
            // Showing a volume writes nothing back.
            const QSignalBlocker blocker(volumeSlider);
            volumeSlider->setValue(slot->getSoundboardActionVolume());
        }
        audioOutputDeviceSelectButton->setCurrentDevice(slot->getSoundboardActionOutputType());
        form->show();
    } else if (is("soundboard.stopaudioplay")) {
    } else if (member.startsWith(QLatin1String("touchbar.")) &&
               touchbarMembers().contains(member.mid(9))) {
        // "touchbar." is nine characters long, so "touchbar.screenlock" is passed on as
        // "screenlock".
        showTouchbarForm(member.mid(9));
    } else if (is("multiactions.routine") || is("multiactions.random")) {
        QWidget *form = includeForm();
        includeCountLabel->setText(LanguageUtilities::getTranslation(QStringLiteral("ActionCount"),
                                                                     QStringLiteral("%1 项"))
                                       .arg(slot->getMultiActionData().size()));
        form->show();
    } else if (obsMembers().contains(member)) {
        OBSPropertyInspector *panel = obsPanelWidget();
        // The panel gets this slot's UUID, context and settings before it is made visible, so it
        // does not appear with those of the slot shown before.
        panel->updatePropertyInspectorDisplay(slot->getActionUUID(), slot->getContext(),
                                              slot->getSettings());
        obsPropertyInspector->show();
        // At most once per outage, and only with something to ask.
        panel->offerConnectInformation();
    } else if (is("youtube.chatmessage") || is("youtube.viewers")) {
        YouTubePluginWidget *panel = youtubePanel();
        // Runs each time either YouTube action is shown, before the matching part of the panel is
        // chosen.
        panel->doOAuth();
        if (is("youtube.chatmessage")) {
            const QString message = slot->getYouTubeChatMessage();
            panel->setChatMessage(message, int(message.size()));
            panel->showChatMessageWidget();
        } else {
            panel->showViewersCountsWidget();
        }
        youtubePluginWidget->show();
    } else if (is("network.udp")) {
        QWidget *form = networkForm();
        networkIPEdit->setText(slot->getNetworkIPAddress());
        networkPortEdit->setText(slot->getNetworkPort());
        {
            // As with the text form, filling the packet must not look like typing, so the length
            // label below is refreshed directly.
            const QSignalBlocker blocker(networkPacketEdit);
            networkPacketEdit->setPlainText(slot->getNetworkPacket());
        }
        networkPacketLengthLabel->setText(QStringLiteral("%1 / %2")
                                              .arg(networkPacketEdit->toPlainText().size())
                                              .arg(networkPacketMaxLength));
        form->show();
    } else {
        // Reached by UUIDs that carry the built-in prefix but match no branch; they are then
        // looked up like those of any other plugin.
        return false;
    }
    return true;
}

// Reads the child profile's data and counts its actions without the key that leads back to the
// parent. A folder holding that key and four others gives 4.
int ZRPropertyInspectorWidget::folderActionCount(ZRActionCanvasLabel *slot) const
{
    const QString profileUUID = slot->getActionProfileUUID();
    // Without a profile UUID the path below would name the "profiles" directory itself and not a
    // child profile, so the count is 0.
    if (profileUUID.isEmpty())
        return 0;
    const QString path = QDir::toNativeSeparators(ZRProfileManager::getCurrentMainZRProfilePath() +
                                                  QStringLiteral("/profiles/") + profileUUID);
    const ProfileData profile = ZRProfileManager::instance()->getProfileData(profileUUID, path);
    int count = 0;
    const QList<ActionData> actions = profile.getActionDataList();
    for (const ActionData &action : actions) {
        // The full UUID is needed here, since these actions come straight from the profile data
        // with the prefix still on.
        if (action.UUID != QLatin1String("com.vostrel.corvalinth.profile.backtoparent"))
            ++count;
    }
    return count;
}

// Fills the scene list and a parallel map from row number to stored folder name. Row 0 is the
// previous scene, row 1 the next scene and row 2 the separator, so profile k sits in row k + 3.
// With two profiles these are rows 3 and 4, and a missing profile would be added as row 5. Adding
// a fixed row means changing each of these offsets together.
void ZRPropertyInspectorWidget::fillSceneChooser(ZRActionCanvasLabel *slot)
{
    // Without the profile panel this list stays empty, and a stored scene other than
    // "PreviousScene" is then displayed as missing.
    QList<ProfileInformation> profiles;
    if (auto *panel = deviceProfileManageWidget.data())
        profiles = panel->getProfileInformationList();

    QWidget *form = sceneForm();
    const QString stored = slot->getActionProfileUUID();
    QHash<int, QString> map;
    switchProfileSelectButton->clearItems();
    switchProfileSelectButton->addItem(LanguageUtilities::getTranslation(
        QStringLiteral("PreviousScene"), QStringLiteral("上一个场景")));
    map.insert(0, QStringLiteral("PreviousScene.sdProfile"));
    switchProfileSelectButton->addItem(LanguageUtilities::getTranslation(
        QStringLiteral("NextScene"), QStringLiteral("下一个场景")));
    // The next scene is stored as an empty string, which is why an empty stored value selects row
    // 1 further down.
    map.insert(1, QString());
    switchProfileSelectButton->addSeparatorItem();

    // A stored profile is found by its exact folder name (with or without the
    // ".sdProfile" the handler removes).
    int selection = 1;
    for (int k = 0; k < profiles.size(); ++k) {
        const ProfileInformation &profile = profiles.at(k);
        switchProfileSelectButton->addItem(profile.Name);
        map.insert(k + 3, profile.FolderName);
        QString folder = profile.FolderName;
        // The suffix is ten characters long: "Game.sdProfile" becomes "Game", and either spelling
        // in the slot selects the same row. If several profiles match, the last one wins.
        if (folder.endsWith(QLatin1String(".sdProfile")))
            folder.chop(10);
        if (!stored.isEmpty() && (profile.FolderName == stored || folder == stored))
            selection = k + 3;
    }
    if (stored.isEmpty()) {
        selection = 1;
    } else if (stored == QLatin1String("PreviousScene")) {
        // Checked after the loop, so this reserved name wins even over a profile folder that
        // happens to be called the same.
        selection = 0;
    } else if (selection == 1) {
        // A stored profile that no longer exists is named as missing, and
        // choosing it again keeps what is stored.
        const int index = profiles.size() + 3;
        switchProfileSelectButton->addItem(
            LanguageUtilities::getTranslation(QStringLiteral("MissingScene"),
                                              QStringLiteral("缺失的场景：%1"))
                .arg(stored));
        map.insert(index, stored);
        selection = index;
    }
    switchProfileSelectButton->setDefaultItem(selection);
    // The map is handed over once it is complete, including the extra row for a missing scene, so
    // that the selected row has an entry.
    switchProfileSelectButton->setItemIndexUUID(map);
    form->show();
}

// Hotkey entries are stored by position, and the meaning depends on the controller. A knob uses
// entry 0 for counter-clockwise, 1 for clockwise and 2 for the press; other controllers have a
// single hotkey in entry 0. The main input button therefore shows entry 2 for a knob and entry 0
// otherwise.
void ZRPropertyInspectorWidget::fillHotkeyRows(ZRActionCanvasLabel *slot)
{
    // An entry without a hotkey shows the prompt to click and press keys. Otherwise the pieces are
    // joined with spaces, so "⌘" and "C" read as "⌘ C".
    const auto display = [slot](int entry) {
        const QStringList pieces = slot->getHotkeyActionDisplayString(entry);
        if (pieces.isEmpty())
            return LanguageUtilities::getTranslation(QStringLiteral("GetHotkeyToolTips"),
                                                     QStringLiteral("点击通过键盘输入分配"));
        return pieces.join(QLatin1Char(' '));
    };
    QWidget *form = hotkeyForm();
    const bool knob = slot->getController() == QLatin1String("Knob");
    // Visibility is set both ways because the same form serves knobs and keys, and rows shown for
    // one must go for the other. The casts give the braced list a single element type, which the
    // loop needs to compile.
    for (QWidget *widget :
         {static_cast<QWidget *>(rotateCCWLabel), static_cast<QWidget *>(rotateCCWInputButton),
          static_cast<QWidget *>(rotateCCWSelectButton), static_cast<QWidget *>(rotateCWLabel),
          static_cast<QWidget *>(rotateCWInputButton),
          static_cast<QWidget *>(rotateCWSelectButton)})
        widget->setVisible(knob);
    if (knob) {
        hotkeyRowLabel->setText(
            LanguageUtilities::getTranslation(QStringLiteral("Press_"), QStringLiteral("按下：")));
        rotateCCWInputButton->setDisplayText(display(0));
        rotateCWInputButton->setDisplayText(display(1));
        hotkeyInputButton->setDisplayText(display(2));
    } else {
        hotkeyRowLabel->setText(LanguageUtilities::getTranslation(QStringLiteral("Hotkey_"),
                                                                  QStringLiteral("快捷键：")));
        hotkeyInputButton->setDisplayText(display(0));
    }
    form->show();
}

// Fills the mouse form and picks the sub-form for the event kind. Showing a slot can change it
// here: an event or button index below zero is replaced by 0 and saved.
void ZRPropertyInspectorWidget::fillMouseForm(ZRActionCanvasLabel *slot)
{
    int event = slot->getMouseEventActionEventIndex();
    int button = slot->getMouseEventActionButtonIndex();
    if (event < 0 || button < 0) {
        // Changes are made on a copy of the settings and saved with one call. With event -1 and
        // button 1, just mouseEventIndex is written and the button keeps its value.
        QJsonObject settings = slot->getSettings();
        if (event < 0) {
            settings.insert(QStringLiteral("mouseEventIndex"), 0);
            event = 0;
        }
        if (button < 0) {
            settings.insert(QStringLiteral("mouseButtonIndex"), 0);
            button = 0;
        }
        slot->setSettings(settings);
    }
    MouseEventPluginWidget *form = mouseForm();
    form->setDefaultMouseEvent(event);
    form->setDefaultMouseButton(button);
    // The fields are emptied first because the values below are filled in conditionally; otherwise
    // the previous slot's numbers would stay in the fields that are skipped.
    form->clearLineEdit();
    const int x = slot->getMouseEventActionXCoordinate();
    const int y = slot->getMouseEventActionYCoordinate();
    const int amount = slot->getMouseEventActionAmountOfWheelMovement();
    // A coordinate of zero or less leaves its field blank. The wheel amount may be negative, so
    // there just 0 counts as unset.
    if (x > 0)
        form->setXCoordinate(x);
    if (y > 0)
        form->setYCoordinate(y);
    if (amount != 0)
        form->setAmountOfWheelMovement(amount);
    // Events 0 and 1 share the click fields, 2 is a move and takes no button, and 3 is the wheel.
    // A higher number picks no sub-form here.
    if (event == 0 || event == 1)
        form->showMouseClickWidget(button);
    else if (event == 2)
        form->showMouseMoveWidget();
    else if (event == 3)
        form->showMouseWheelRollWidget(button);
    form->show();
    Hook::instance()->enableMouseHook();
}

// Shows the keyboard shortcut belonging to a touchbar action, if it has one here. The category set
// by fillHeader is replaced with the touchbar heading in either case.
void ZRPropertyInspectorWidget::showTouchbarForm(const QString &member)
{
    actionCategoryLabel->setText(QStringLiteral("Touchbar："));
    QString shortcut;
    if (member == QLatin1String("focusonsearch"))
        shortcut = LanguageUtilities::getTranslation(QStringLiteral("CommandSpace"),
                                                     QStringLiteral("⌘ 空格"));
    else if (member == QLatin1String("notificationcenter"))
        shortcut = QStringLiteral("⌃⌥⌘T");
    else if (member == QLatin1String("dndmode"))
        shortcut = QStringLiteral("⌃⌥⌘W");
    else if (member == QLatin1String("dictation"))
        shortcut = LanguageUtilities::getTranslation(QStringLiteral("ControlTwice"),
                                                     QStringLiteral("按两下Control键"));
    else if (member == QLatin1String("inputmethod"))
        shortcut = LanguageUtilities::getTranslation(QStringLiteral("ControlSpace"),
                                                     QStringLiteral("⌃ 空格"));
    else if (member == QLatin1String("showdesktop"))
        shortcut = QStringLiteral("F11");
    else if (member == QLatin1String("screenlock"))
        shortcut = QStringLiteral("⌃⌘Q");
    // Names without a branch above, such as "siri" or "sleep", end here with an empty shortcut and
    // no form.
    if (shortcut.isEmpty()) {
        // The member is tested directly, since the form may not exist yet and there is no need to
        // ask touchbarForm() for one just to hide it.
        if (touchbarWidget)
            touchbarWidget->hide();
        return;
    }
    QWidget *form = touchbarForm();
    shortcutKeyLabel->setText(shortcut);
    form->show();
}

// Goes from the UUID to the plugin folder, its manifest and the page path found for the action,
// then loads that page. Any step that fails returns early, so no page is loaded, while the header
// and title row are still filled by the caller.
void ZRPropertyInspectorWidget::showPluginPage(const QString &actionUUID)
{
    const QString folder = ZRPluginManager::instance()->findPluginPathByUUID(actionUUID);
    if (folder.isEmpty()) {
        qCritical() << "插件不存在！";
        return;
    }
    const QString manifestPath =
        QDir::toNativeSeparators(folder + QStringLiteral("/manifest.json"));
    QFile file(manifestPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << QStringLiteral("插件不存在：") + manifestPath;
        return;
    }
    // Broken JSON, an empty file and a top-level array all yield an empty object here, so the
    // check below covers them together, without a log entry.
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    if (manifest.isEmpty())
        return;
    QString reason;
    const QString page = ZRInspectorPage::pagePath(folder, manifest, actionUUID, &reason);
    if (page.isEmpty()) {
        // An action that declares no inspector page is a normal case and is not logged. The test
        // relies on the opening words of the reason set by ZRInspectorPage::pagePath, so the two
        // texts must stay the same.
        if (!reason.startsWith(QLatin1String("no PropertyInspectorPath")))
            qWarning().noquote()
                << QStringLiteral("No inspector page for %1: %2").arg(actionUUID, reason);
        return;
    }
    loadPropertyInspectorHtml(QUrl::fromLocalFile(page).toString());
}
