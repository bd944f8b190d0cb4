// Pad key events, the virtual pad and a new pad connection.

#include "dataformatconversion/dataformatconversion.h"
#include "usbmanager/usbmanager.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "zractioncanvaslabel.h"
#include "zractioncanvaswidget.h"
#include "zrcanvasmodels.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrprofilemanager/zrprofilenames.h"
#include "zrprofilewidgets/zrpages.h"
#include "zrsecondaryscreenwidget.h"
#include "widgets/zrradiobutton.h"

#include <QPointer>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

// Turns key codes from the pad and events from the virtual pad into actions on the shown slots,
// page moves, profile switches or mode changes. handleKeyEvents queues pad events and drains them
// in order through handleOneKeyEvent, which wakes the screen and passes the code to
// handleCorvalinthCanvasWidgetKeyEvents, where the model's family decides its meaning. The BENO
// methods bind a secondary screen page to its own profile and go back to the main one. A newly
// connected pad or virtual pad gets the current images, under the display mutex shared with
// refreshDisplay.
QMutex &canvasDisplayMutex()
{
    // A function-local static is created once, on first use, and shared by all widgets. QMutex is
    // not recursive, so tryLock also fails for a nested call on the same thread, which is what the
    // callers rely on.
    static QMutex mutex;
    return mutex;
}

// One knob of the knob grid model: its press, decrease and increase codes, its
// grid position and its name in the log.
struct CanvasKnob
{
    int press;
    // In the table below the increase code is the decrease code plus one, for example 64 and 65.
    int decrease;
    int increase;
    // Column and row go through locationOnModel to become the slot location, so they have to match
    // the grid of the knob model.
    int column;
    int row;
    const char *name;
};

// Key events kept while an earlier one is still being handled.
constexpr int kCanvasPendingKeyEventLimit = 256;

// No code appears twice, so the first match in the lookup is the right one. A new knob must keep
// that, and must stay within the upper bound of 145 tested before the lookup.
constexpr CanvasKnob kCanvasKnobs[] = {
    {48, 64, 65, 5, 2, "J7"},   {49, 80, 81, 5, 1, "J10"},  {50, 96, 97, 5, 0, "J9"},
    {51, 144, 145, 2, 2, "J5"}, {52, 128, 129, 3, 2, "J6"}, {53, 112, 113, 4, 2, "J8"},
};

} // namespace

// Shared with the display file: the process-wide lock around a pass over all
// key images.
QMutex &zrCanvasDisplayMutex()
{
    return canvasDisplayMutex();
}

// Entry point for pad keys. Events are handled one at a time in arrival order, even if an action
// runs a nested event loop that delivers more of them.
void ZRActionCanvasWidget::handleKeyEvents(int actionLocation, int keyEvent)
{
    // The event being handled has already left the list, so 256 more can wait behind it. When the
    // list is full the newest event is dropped and the waiting ones are kept.
    if (m_pendingKeyEvents.size() >= kCanvasPendingKeyEventLimit) {
        qWarning().noquote() << "Pad key event" << actionLocation
                             << "dropped: too many are waiting for an earlier one";
        return;
    }
    // Queued before the lock is tried: a nested call can then return at once, and the outer loop
    // below finds its event.
    m_pendingKeyEvents.append(qMakePair(actionLocation, keyEvent));
    if (!m_keyEventMutex.tryLock()) {
        // Only a nested event loop inside a key's action can bring us here:
        // the event is handled once that action has finished.
        qInfo().noquote() << "Pad key event" << actionLocation
                          << "waits for an earlier one to finish";
        return;
    }
    while (!m_pendingKeyEvents.isEmpty()) {
        // Taken out before it is handled, so a nested call appending to the list neither disturbs
        // this event nor makes it run twice.
        const QPair<int, int> event = m_pendingKeyEvents.takeFirst();
        handleOneKeyEvent(event.first, event.second);
    }
    m_keyEventMutex.unlock();
}

void ZRActionCanvasWidget::handleOneKeyEvent(int actionLocation, int keyEvent)
{
    UsbManager *usb = UsbManager::instance();
    // Read before the wake-up is sent, so it tells the state at the moment of the press. A key
    // that hits a sleeping pad only wakes it and runs no action.
    const bool sleeping = usb->isDeviceSleeping();
    usb->resetScreenOffTimer(-1);
    usb->sendWakeUpScreenPack();
    if (sleeping)
        return;
    const QString model = Utilities::getCurrentDevice();
    // On this model codes 20 and 21 turn pages and do not reach the slot lookup.
    if (model == QLatin1String("Corvalinth[K19A]") &&
        (actionLocation == 20 || actionLocation == 21)) {
        if (actionLocation == 20)
            m_pages->nextPage();
        else
            m_pages->previousPage();
    } else {
        handleCorvalinthCanvasWidgetKeyEvents(model, actionLocation, keyEvent);
    }
}

// Searches the slots shown at this moment and returns the first at that location, or nullptr, so
// callers must check the result.
ZRActionCanvasLabel *ZRActionCanvasWidget::shownSlotOfKey(int key, const QString &model) const
{
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel(model)) {
        if (slot->getLocation() == key)
            return slot;
    }
    return nullptr;
}

// Gives a key code its meaning for the model. Some families look a slot up by location, others by
// its position in the shown list; the knob model falls out of the switch and is handled at the
// end.
void ZRActionCanvasWidget::handleCorvalinthCanvasWidgetKeyEvents(const QString &model, int key,
                                                                 int code)
{
    const QList<ZRActionCanvasLabel *> shown = getCurrentDisplayActionCanvasLabel(model);
    if (shown.isEmpty())
        return;

    const auto logKey = [this](int number, ZRActionCanvasLabel *slot) {
        emit sigPrintLog(QStringLiteral("按键%1被按下，对应的动作UUID:'%2'")
                             .arg(number)
                             .arg(slot ? slot->getActionUUID() : QString()));
    };
    // Runs press and release as one action, with the PluginKeyUp time passed along, for keys whose
    // release is not handled separately. A null slot is ignored, so lookup results can be passed
    // in directly.
    const auto pressWhole = [&](ZRActionCanvasLabel *slot, int number) {
        if (!slot)
            return;
        logKey(number, slot);
        slot->performAction(true, true, Timings::ms(Timings::PluginKeyUp));
    };
    const auto listSlot = [&](int index) -> ZRActionCanvasLabel * {
        return index >= 0 && index < shown.size() ? shown.at(index) : nullptr;
    };

    switch (ZRCanvasModels::familyOf(model)) {
    case ZRCanvasModels::Family::None:
        return;
    case ZRCanvasModels::Family::Keys15: {
        if (key < 1 || key > 15)
            return;
        // This family's codes are not slot locations. The mapped number is used from here on, in
        // the log as well as in the lookup.
        const int number = mapToSoftwareLocation(model, key);
        ZRActionCanvasLabel *slot = shownSlotOfKey(number, model);
        if (!slot)
            return;
        // Separate press and release need a model that reports releases and a code of 1 (down) or
        // 0 (up). A code of 2, say, is run as a whole press.
        if (!ZRCanvasModels::reportsReleases(model) || (code != 0 && code != 1)) {
            pressWhole(slot, number);
            return;
        }
        logKey(number, slot);
        const bool down = code == 1;
        slot->onKeyDown(down);
        // The action goes first and the key's new look after it: composing and
        // encoding the image takes longer than dispatching most actions. The
        // look is sent only while the key still shows the action it ran (a
        // page, folder or profile change redraws the keys itself).
        const QPointer<ZRActionCanvasLabel> pressed(slot);
        // Copied before the action runs, because the action may give this slot other content or
        // delete it.
        const QString action = slot->getActionUUID();
        const QString context = slot->getContext();
        if (down)
            slot->performActionKeyDown();
        else
            slot->performActionKeyUp();
        // The pointer is tested first since the slot may be gone. If the action opened a folder,
        // the same label can now hold another UUID or context, and sending its image here would
        // repeat the folder's redraw.
        if (pressed && action != QLatin1String("com.vostrel.corvalinth.profile.rotate") &&
            shownSlotOfKey(number) == pressed && pressed->getActionUUID() == action &&
            pressed->getContext() == context)
            pressed->sendThisPixmap();
        return;
    }
    case ZRCanvasModels::Family::Keys18:
        if (key >= 1 && key <= 18)
            pressWhole(shownSlotOfKey(key, model), key);
        return;
    case ZRCanvasModels::Family::Keys15Extras:
        if (key >= 1 && key <= 15) {
            pressWhole(shownSlotOfKey(key, model), key);
        } else if (model == QLatin1String("BENO") && key == 49) {
            showSecondaryScreenPage(1);
        } else if (model == QLatin1String("BENO") && key == 50) {
            showSecondaryScreenKeys();
        }
        return;
    case ZRCanvasModels::Family::PageKeys:
        // The code is a one-based position in the shown list, so key 1 is index 0 and key 6 is
        // index 5.
        if (key >= 1 && key <= 6)
            pressWhole(listSlot(key - 1), key);
        return;
    case ZRCanvasModels::Family::AnimatedDisplay:
        if (key >= 1 && key <= 12)
            pressWhole(listSlot(key - 1), key);
        else if (key >= 49 && key <= 51)
            followPadModeKey(key);
        return;
    case ZRCanvasModels::Family::KnobGrid:
        break;
    }

    // The knob grid model.
    if (key < 1 || key > 145)
        return;
    // Codes 32 to 37 have fixed jobs and return here. The rest are tried as knob codes first and
    // as key locations last.
    switch (key) {
    case 32:
        emit sigPrintLog(QStringLiteral("第一个按键被按下"));
        emit sigSwitchToPreviousProfile();
        return;
    case 33:
        emit sigPrintLog(QStringLiteral("第二个按键被按下"));
        m_pages->previousPage();
        return;
    case 34:
        emit sigPrintLog(QStringLiteral("第三个按键被按下"));
        m_pages->gotoPage(1);
        return;
    case 35:
        emit sigPrintLog(QStringLiteral("第四个按键被按下"));
        m_pages->nextPage();
        return;
    case 36:
        emit sigPrintLog(QStringLiteral("第五个按键被按下"));
        emit sigSwitchToNextProfile();
        return;
    case 37:
        emit sigPrintLog(QStringLiteral("预留按键被按下"));
        return;
    default:
        break;
    }
    // Code 145, for example, matches the increase code of J5, so it becomes KnobTurnRight for the
    // slot at column 2, row 2.
    for (const CanvasKnob &knob : kCanvasKnobs) {
        KnobActionType kind;
        QString what;
        if (key == knob.press) {
            kind = KnobPress;
            what = QStringLiteral("旋钮被按下");
        } else if (key == knob.decrease) {
            kind = KnobTurnLeft;
            what = QStringLiteral("旋钮减");
        } else if (key == knob.increase) {
            kind = KnobTurnRight;
            what = QStringLiteral("旋钮加");
        } else {
            continue;
        }
        emit sigPrintLog(QLatin1String(knob.name) + what);
        ZRActionCanvasLabel *slot = shownSlotOfKey(
            ZRActionCanvasLabel::locationOnModel(model, knob.column, knob.row), model);
        if (slot)
            slot->performActionKnob(kind);
        // Returns even when the knob has no slot, so a knob code is not tried as a key location
        // afterwards.
        return;
    }
    pressWhole(shownSlotOfKey(key, model), key);
}

// Brings the mode buttons in line with a mode key of the pad. The caller passes 49 to 51, so the
// last branch stands for 51.
void ZRActionCanvasWidget::followPadModeKey(int key)
{
    ZRRadioButton *button = key == 49   ? m_screensaverModeButton
                            : key == 50 ? m_keystrokeModeButton
                                        : m_gifModeButton;
    // This test must precede the flag: checking a button that is already checked changes nothing,
    // so no switch would use the flag up and the next real switch would lose its mode command.
    if (button->isChecked())
        return;
    m_sendModeCommand = false;
    button->setChecked(true);
}

// Leaves the current keys and shows a secondary screen page. The page is set before binding
// because bindSecondaryScreenPage reads its number back from the screen widget.
void ZRActionCanvasWidget::showSecondaryScreenPage(int page)
{
    resetActionCanvasLabelClickState();
    willDisappear();
    UsbManager::instance()->clearAllData();
    m_secondaryScreen->updateDisplay(static_cast<unsigned>(page));
    if (!bindSecondaryScreenPage()) {
        // Neither readable nor creatable: keep the profile shown before, on
        // the key page.
        m_secondaryScreen->updateDisplay(0);
    }
    displayCurrentScreen();
}

// Loads the profile of the shown page, creating it if needed, and makes it current. On false the
// current profile is unchanged. It needs a page above 0 and a main profile path.
bool ZRActionCanvasWidget::bindSecondaryScreenPage()
{
    ZRProfileManager *profiles = ZRProfileManager::instance();
    const QString mainName = ZRProfileManager::getCurrentMainZRProfileName();
    const QString mainPath = ZRProfileManager::getCurrentMainZRProfilePath();
    const int shownPage = m_secondaryScreen->getCurrentDisplayPage();
    if (shownPage <= 0 || mainPath.isEmpty())
        return false;
    const QString name =
        ZRProfileNames::secondaryScreenPageFolderName(static_cast<quint32>(shownPage));
    const QString path = QDir::toNativeSeparators(mainPath + "/profiles/" + name);
    // A missing folder gives an empty record, so it takes the same path to creation below as a
    // folder that could not be read.
    ProfileData record =
        QFileInfo(path).isDir() ? profiles->getProfileData(name, path) : ProfileData();
    if (record.FolderName.isEmpty())
        record = profiles->createSecondaryScreenPageProfile(QStringLiteral("BENO"), mainName,
                                                            static_cast<unsigned>(shownPage));
    if (record.FolderName.isEmpty()) {
        qCritical().noquote() << "Secondary screen page profile unavailable:" << path;
        return false;
    }
    profiles->setCurrentProfile(record.FolderName, record.FolderPath);
    m_secondaryScreen->updateActionData(record);
    return true;
}

// Returns from a secondary screen page to the keys. If the current profile is the one of that
// page, the main profile that contains it becomes current; another profile is kept.
void ZRActionCanvasWidget::showSecondaryScreenKeys()
{
    resetActionCanvasLabelClickState();
    willDisappear();
    UsbManager::instance()->clearAllData();

    ZRProfileManager *profiles = ZRProfileManager::instance();
    QString name = profiles->getCurrentZRProfileName();
    QString path = profiles->getCurrentZRProfilePath();
    // Read before updateDisplay(0) below, which would lose the number needed to recognise the
    // page's profile.
    const int page = m_secondaryScreen->getCurrentDisplayPage();
    if (page > 0 &&
        name == ZRProfileNames::secondaryScreenPageFolderName(static_cast<quint32>(page))) {
        const QString native = QDir::toNativeSeparators(path);
        const QString ending = QDir::toNativeSeparators(QStringLiteral("/profiles/") + name);
        // Cutting the ending off leaves the main profile's folder: for a page folder X,
        // /m/Main/profiles/X becomes /m/Main, and the name becomes Main. A path that does not end
        // this way is left as it is.
        if (native.endsWith(ending)) {
            path = native.left(native.size() - ending.size());
            name = QFileInfo(path).fileName();
            profiles->setCurrentProfile(name, path);
        }
    }
    m_secondaryScreen->updateDisplay(0);
    m_secondaryScreen->updateActionData(profiles->getProfileData(
        profiles->getCurrentZRProfileName(), profiles->getCurrentZRProfilePath()));
    displayCurrentScreen();
}

void ZRActionCanvasWidget::onUsbDeviceConnected()
{
    // The connected pad is given its mode before the images. On a BENO page the background is
    // uploaded too, since refreshDisplay does not send it.
    if (Utilities::getCurrentDevice() == QLatin1String("BENO") &&
        m_secondaryScreen->getCurrentDisplayPage() > 0) {
        UsbManager::instance()->addModeChangedCommand(ScreensaverModeCommand);
        m_secondaryScreen->uploadBackgroundImage();
    } else {
        UsbManager::instance()->addModeChangedCommand(KeystrokeModeCommand);
    }
    refreshDisplay();
}

// Sends the shown keys to the virtual pad without queueing anything for the USB pad. Images are
// encoded from each label's pixmap, unlike refreshDisplay, which reuses the data prepared for the
// device.
void ZRActionCanvasWidget::onForegroundControllerConnected()
{
    QMutex &mutex = canvasDisplayMutex();
    if (!mutex.tryLock()) {
        // A redraw is running further down this stack; mirror on the next turn.
        QMetaObject::invokeMethod(this, &ZRActionCanvasWidget::onForegroundControllerConnected,
                                  Qt::QueuedConnection);
        return;
    }
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        const QPoint position = ZRActionCanvasLabel::getCoordinatesByLocation(slot->getLocation());
        QString actionID;
        QByteArray imageText;
        if (slot->haveAction()) {
            actionID = slot->getActionData().ActionID;
            const QPixmap image = slot->getThisPixmap();
            emit sigPrintLog(QStringLiteral("Send image to device, pixmap size(%1, %2)")
                                 .arg(image.width())
                                 .arg(image.height()));
            // A null pixmap leaves the text empty, but the slot is still reported with its action
            // id.
            if (!image.isNull())
                imageText =
                    "data:image/jpg;base64," +
                    DataFormatConversion::QPixmapToQByteArrayUseQBuffer(image, "JPG", 100, false, 0)
                        .toBase64();
        }
        emit sigSendImageData(actionID, position.x(), position.y(), imageText);
    }
    mutex.unlock();
}

void ZRActionCanvasWidget::onForegroundControllerKeyDown(const QString &context, int column,
                                                         int row)
{
    // Without this test an empty context could match a slot whose ActionID is empty.
    if (context.isEmpty())
        return;
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        const QPoint position = ZRActionCanvasLabel::getCoordinatesByLocation(slot->getLocation());
        // Both id and position must match, so an event about an action that has since moved or
        // been replaced starts nothing.
        if (slot->getActionData().ActionID == context && position == QPoint(column, row)) {
            slot->performAction(true, false, Timings::ms(Timings::PluginKeyUp));
            return;
        }
    }
}

// Counterpart of the key down handler: it finds the slot again and runs just the release half. If
// the press changed the page, the old action is no longer found and the release is ignored.
void ZRActionCanvasWidget::onForegroundControllerKeyUp(const QString &context, int column, int row)
{
    if (context.isEmpty())
        return;
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        const QPoint position = ZRActionCanvasLabel::getCoordinatesByLocation(slot->getLocation());
        if (slot->getActionData().ActionID == context && position == QPoint(column, row)) {
            slot->performAction(false, true, Timings::ms(Timings::PluginKeyUp));
            return;
        }
    }
}

void ZRActionCanvasWidget::sendHidDisconnectCommand()
{
    UsbManager::instance()->sendDisconnectCommand();
}
