/*
 * Builds a side panel that lists a device's profiles as radio buttons, with a bar to create,
 * remove and edit them and a selector for the device. The bar only sends requests as signals; the
 * list changes when the add, rename and delete slots are called. m_listLayout holds the display
 * order, m_profileButtons ties a button to its profile, and m_selectedButton is the current
 * choice. Switching from code clicks a button just as the user would, so sigSelectProfile is
 * emitted in one place, onClickProfileItem. Adding, deleting and moving a profile also store the
 * new order.
 */
#include "zrdeviceprofilemanagewidget.h"

#include "zrdevicepicture.h"

#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "widgets/zrbaseselectbutton.h"
#include "widgets/zrradiobutton.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrprofilebarbutton.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const char *const kThemeDevice = "Corvalinth[K18]";
const char *const kSaveDevice = "Corvalinth[K17]";
const int kProfileButtonHeight = 36;
const int kBarHeight = 32;
const int kDeviceSectionHeight = 288;
const int kPanelWidth = 200;

// For this device the panel builds no profile buttons, and the add, rename and delete slots return
// at once. A remove request for it carries an empty profile.
bool isThemeDevice(const QString &device)
{
    return device == QLatin1String(kThemeDevice);
}

// Decides the panel's colour and, in the constructor, the order of its three sections and whether
// the device picture is shown.
bool isVeldrinEdition()
{
    return ZRCoreConfiguration::getSoftwareUUID() == QLatin1String("VELDRIN_REVA");
}

QString panelColour()
{
    return isVeldrinEdition() ? QStringLiteral("#2c2d31") : QStringLiteral("#2D2D2D");
}

QString barStyle(const QString &colour)
{
    return QStringLiteral("QWidget {   background-color: %1;   border: 1px 1px 1px 1px;   "
                          "border-style: solid;   border-color: rgb(35, 35, 35);}")
        .arg(colour);
}

} // namespace

ZRDeviceProfileManageWidget::ZRDeviceProfileManageWidget(QWidget *parent) : QWidget(parent)
{
    const QString colour = panelColour();
    const bool veldrin = isVeldrinEdition();
    // The panel's sheet before its children: set above built widgets it
    // would style every one of them again. The parts' own sheets follow it
    // as each part is made.
    setStyleSheet(
        QStringLiteral("QWidget { background-color: %1; border-width: none; }").arg(colour));

    m_listContainer = new QWidget(this);
    m_listContainer->setStyleSheet(
        QStringLiteral("QWidget { background-color: %1; border: none; }").arg(colour));
    m_listLayout = new QVBoxLayout(m_listContainer);
    m_listLayout->setContentsMargins(6, 0, 0, 0);
    m_listLayout->setAlignment(Qt::AlignTop);
    m_listLayout->setSpacing(0);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setContextMenuPolicy(Qt::NoContextMenu);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_scrollArea->setMinimumHeight(height());
    // The scroll area takes ownership of the container; buttons are still added later through
    // m_listLayout.
    m_scrollArea->setWidget(m_listContainer);
    m_scrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // Lets the container follow the viewport's width, so the buttons fit the panel although the
    // horizontal scroll bar is switched off.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setStyleSheet(
        QStringLiteral(
            "QScrollArea { background-color: %1; border: 1px solid rgb(35, 35, 35); }"
            "QScrollBar:vertical { max-width: 10px; min-height: 30px; background: %1; "
            "border: none; }"
            "QScrollBar::handle:vertical { background: rgb(80, 80, 80); border-radius: 3px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical "
            "{ background: rgb(80, 80, 80); }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: %1; }")
            .arg(colour));
    m_scrollArea->show();

    // Create, remove, a stretch, edit.
    m_buttonBar = new QWidget(this);
    m_buttonBar->setFixedHeight(kBarHeight);
    m_buttonBar->setStyleSheet(barStyle(colour));
    m_createButton =
        ZRProfileBarButton::make(m_buttonBar,
                                 LanguageUtilities::getTranslation(QStringLiteral("CreateScene"),
                                                                   QStringLiteral("创建场景")),
                                 QStringLiteral(":/images/add_icon_6f6f6f.png"),
                                 QStringLiteral(":/images/add_icon_888888.png"));
    m_removeButton = ZRProfileBarButton::make(
        m_buttonBar,
        LanguageUtilities::getTranslation(QStringLiteral("RemoveSelectedScene"),
                                          QStringLiteral("删除选中的场景")),
        QStringLiteral(":/images/remove_icon_6f6f6f.png"),
        QStringLiteral(":/images/remove_icon_888888.png"));
    m_editButton = ZRProfileBarButton::make(
        m_buttonBar,
        LanguageUtilities::getTranslation(QStringLiteral("EditScene"), QStringLiteral("编辑场景")),
        QStringLiteral(":/images/edit_profile_icon_6f6f6f.png"),
        QStringLiteral(":/images/edit_profile_icon_888888.png"));
    auto *barLayout = new QHBoxLayout(m_buttonBar);
    barLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    barLayout->setContentsMargins(2, 2, 2, 2);
    for (QPushButton *button : {m_createButton, m_removeButton, m_editButton}) {
        button->setMinimumHeight(24);
        button->setMaximumHeight(32);
        button->setMinimumWidth(24);
    }
    barLayout->addWidget(m_createButton);
    barLayout->addWidget(m_removeButton);
    barLayout->addStretch();
    barLayout->addWidget(m_editButton);
    // Create and edit are passed on signal to signal. Remove goes through a slot, because its
    // signal has to carry the selected profile.
    connect(m_createButton, &QPushButton::clicked, this,
            &ZRDeviceProfileManageWidget::sigCreateProfile);
    connect(m_removeButton, &QPushButton::clicked, this,
            &ZRDeviceProfileManageWidget::onClickRemoveProfile);
    connect(m_editButton, &QPushButton::clicked, this,
            &ZRDeviceProfileManageWidget::sigOpenEditProfileWidget);

    // Device section: heading, selector, Save, and (in most editions) the picture.
    m_deviceSection = new QWidget(this);
    // The QWidget rule of barStyle also matches the child labels, so the later QLabel rule takes
    // the border off them again.
    m_deviceSection->setStyleSheet(
        barStyle(colour) + QStringLiteral("QLabel { color: rgb(255, 255, 255); font-size: 16px; "
                                          "font-weight: bold; border: none; }"));
    m_deviceLabel = new QLabel(
        LanguageUtilities::getTranslation(QStringLiteral("Device"), QStringLiteral("设备")),
        m_deviceSection);
    m_deviceLabel->setFixedHeight(kBarHeight);
    m_deviceLabel->setAlignment(Qt::AlignCenter);
    m_deviceSelect = new ZRBaseSelectButton(m_deviceSection);
    m_deviceSelect->setFixedHeight(kBarHeight);
    m_deviceSelect->setItems(Utilities::getDisplayDeviceList());
    // The selector works with display names while getCurrentDevice gives an identifier, hence the
    // conversion. A device without a name falls back to the supported default.
    QString shownDevice = Utilities::getDeviceInfoName(Utilities::getCurrentDevice());
    if (shownDevice.isEmpty())
        shownDevice = ZRCoreConfiguration::getSupportedDefaultDevice();
    m_deviceSelect->setDefaultItem(shownDevice);
    // Connected after the items and the first choice are set, so that filling the selector cannot
    // reach onDeviceChanged while the panel is still being built.
    connect(m_deviceSelect, &ZRBaseSelectButton::sigIndexChanged, this,
            &ZRDeviceProfileManageWidget::onDeviceChanged);
    m_saveButton = new QPushButton(
        LanguageUtilities::getTranslation(QStringLiteral("Save"), QStringLiteral("保存")),
        m_deviceSection);
    m_saveButton->setToolTip(LanguageUtilities::getTranslation(
        QStringLiteral("SaveToDevice"), QStringLiteral("将当前配置保存到 K17 设备中")));
    m_saveButton->setFixedHeight(kBarHeight);
    m_saveButton->setVisible(Utilities::getCurrentDevice() == QLatin1String(kSaveDevice));
    connect(m_saveButton, &QPushButton::clicked, this,
            &ZRDeviceProfileManageWidget::sigSaveSettings);
    // Made in both layouts, so updateEquipmentModelImage can use it without a null test; one
    // layout merely hides it.
    m_devicePicture = new ZRDevicePicture(m_deviceSection);
    auto *deviceLayout = new QVBoxLayout(m_deviceSection);
    deviceLayout->setContentsMargins(1, 1, 1, 1);
    deviceLayout->setSpacing(0);
    deviceLayout->addWidget(m_deviceLabel);
    deviceLayout->addWidget(m_deviceSelect);
    deviceLayout->addWidget(m_saveButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    if (veldrin) {
        m_devicePicture->hide();
        layout->addWidget(m_deviceSection);
        layout->addWidget(m_buttonBar);
        layout->addWidget(m_scrollArea, 1);
    } else {
        // The margins, label and selector take 2 + 32 + 32 of the 288 pixels, which leaves the
        // picture up to 222, or up to 190 while the Save button is shown.
        m_deviceSection->setFixedHeight(kDeviceSectionHeight);
        deviceLayout->addWidget(m_devicePicture, 1);
        layout->addWidget(m_scrollArea, 1);
        layout->addWidget(m_buttonBar);
        layout->addWidget(m_deviceSection);
    }
    setFixedWidth(kPanelWidth);

    // Last, because these two calls use the list layout, the Save button and the picture made
    // above.
    initProfileWidgetDisplay(Utilities::getCurrentDevice());
    updateEquipmentModelImage(Utilities::getCurrentDevice());
}

ZRDeviceProfileManageWidget::~ZRDeviceProfileManageWidget() = default;

// Expects a device identifier, not the display name the selector shows; the callers that hold a
// name convert it first with getDeviceByDeviceInfoName. The Save button ends up visible for one
// device only.
void ZRDeviceProfileManageWidget::updateEquipmentModelImage(const QString &device)
{
    m_saveButton->hide();
    m_devicePicture->setModel(device);
    if (device == QLatin1String(kSaveDevice))
        m_saveButton->show();
}

// Reads the order from the layout, which is where it is kept. The result is a separate list, so
// callers may remove or re-add buttons while they walk through it.
QList<ZRRadioButton *> ZRDeviceProfileManageWidget::profileButtons() const
{
    QList<ZRRadioButton *> buttons;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (auto *button = qobject_cast<ZRRadioButton *>(m_listLayout->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

ZRRadioButton *ZRDeviceProfileManageWidget::makeProfileButton(const ProfileInformation &profile)
{
    // The buttons share the container as parent, which is what makes them one exclusive group.
    auto *button = new ZRRadioButton(m_listContainer);
    button->setFixedHeight(kProfileButtonHeight);
    button->setText(profile.Name);
    // Entered in the map before the click is connected, since onClickProfileItem ignores a button
    // that has no entry.
    m_profileButtons.insert(button, profile);
    m_listLayout->addWidget(button);
    connect(button, &ZRRadioButton::clicked, this,
            &ZRDeviceProfileManageWidget::onClickProfileItem);
    return button;
}

void ZRDeviceProfileManageWidget::discardProfileButton(ZRRadioButton *button)
{
    // The button is deleted later, so a selection still pointing to it would dangle.
    if (m_selectedButton == button)
        m_selectedButton = nullptr;
    m_profileButtons.remove(button);
    m_listLayout->removeWidget(button);
    disconnect(button, nullptr, this, nullptr);
    // Out of the radio group at once; deleted once the signal that may have
    // led here has returned to it.
    button->setAutoExclusive(false);
    // Still a child of the container until the event loop deletes it, so it has to be hidden to
    // vanish at once.
    button->hide();
    button->deleteLater();
}

void ZRDeviceProfileManageWidget::removeAllProfileButtons()
{
    const QList<ZRRadioButton *> buttons = profileButtons();
    for (ZRRadioButton *button : buttons)
        discardProfileButton(button);
    // Whatever else the layout held (nothing is put there but buttons).
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        // takeAt hands over the layout item, which does not own its widget, so the two are
        // released separately.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_profileButtons.clear();
    m_selectedButton = nullptr;
}

// Rebuilds the list for a device. The theme device keeps whatever buttons are there, yet its list
// is still requested, because that call also stores the order.
void ZRDeviceProfileManageWidget::initProfileWidgetDisplay(const QString &device)
{
    const bool themeDevice = isThemeDevice(device);
    if (!themeDevice) {
        m_scrollArea->show();
        removeAllProfileButtons();
    }
    // Reconciles the stored display order with the list and stores it again.
    const QList<ProfileInformation> shown =
        ZRProfileManager::instance()->getDisplayProfileInformationList(device);
    if (themeDevice)
        return;
    const QString current = ZRProfileManager::getCurrentMainZRProfileName();
    for (const ProfileInformation &profile : shown) {
        ZRRadioButton *button = makeProfileButton(profile);
        // setChecked does not emit clicked, so building the list announces no selection and
        // m_selectedButton has to be set by hand. If no profile matches the current name, no
        // button is checked here, and stepping to the next or previous one does nothing until one
        // is.
        if (!current.isEmpty() && profile.FolderName == current) {
            button->setChecked(true);
            m_selectedButton = button;
        }
    }
}

void ZRDeviceProfileManageWidget::onDeviceChanged(int index)
{
    // The index is a position in the selector, so it fits only while this list has the same order
    // as the selector's items.
    const QList<QString> devices = Utilities::getDisplayDeviceList();
    if (index < 0 || index >= devices.size())
        return;
    const QString device = devices.at(index);
    emit sigUsbDeviceChanged(device);
    updateEquipmentModelImage(Utilities::getDeviceByDeviceInfoName(device));
}

void ZRDeviceProfileManageWidget::setUsbDevice(const QString &deviceName)
{
    // Naming the device already shown ends here, so repeated reports of the same device emit no
    // further signals.
    if (m_deviceSelect->getDefaultItem() == deviceName)
        return;
    if (!Utilities::getDisplayDeviceList().contains(deviceName)) {
        // A failure to store the name is only logged; the selector gets it either way, so the
        // device can be shown.
        if (!Utilities::updateDisplayDeviceList(deviceName))
            qWarning().noquote() << "The device could not be added to the device list:"
                                 << deviceName;
        m_deviceSelect->addItem(deviceName);
    }
    m_deviceSelect->setDefaultItem(deviceName);
    emit sigUsbDeviceChanged(deviceName);
    updateEquipmentModelImage(Utilities::getDeviceByDeviceInfoName(deviceName));
}

// Follows the display order and leaves out entries without a folder name, which storeDisplayOrder
// could not record.
QList<ProfileInformation> ZRDeviceProfileManageWidget::getProfileInformationList() const
{
    QList<ProfileInformation> profiles;
    for (ZRRadioButton *button : profileButtons()) {
        const ProfileInformation profile = m_profileButtons.value(button);
        if (!profile.FolderName.isEmpty())
            profiles.append(profile);
    }
    return profiles;
}

// Compares folder name and path but not the visible name, so onRenameProfile can find a button
// from information that already holds the new name. Returns null without a match.
ZRRadioButton *ZRDeviceProfileManageWidget::findProfileButton(
    const ProfileInformation &profile) const
{
    for (ZRRadioButton *button : profileButtons()) {
        const ProfileInformation entry = m_profileButtons.value(button);
        if (entry.FolderName == profile.FolderName && entry.FolderPath == profile.FolderPath)
            return button;
    }
    return nullptr;
}

// Asks the buttons themselves, since m_selectedButton may be null while one is still checked, as
// after a remove request.
ZRRadioButton *ZRDeviceProfileManageWidget::checkedProfileButton() const
{
    for (ZRRadioButton *button : profileButtons()) {
        if (button->isChecked())
            return button;
    }
    return nullptr;
}

// Uses click rather than setChecked so that onClickProfileItem runs and announces the profile.
// Null is accepted, so the result of a search can be passed straight in.
void ZRDeviceProfileManageWidget::clickUnlessChecked(ZRRadioButton *button)
{
    if (button && !button->isChecked())
        button->click();
}

void ZRDeviceProfileManageWidget::storeDisplayOrder(const QString &device) const
{
    // Folder names are stored, not visible names, so a rename leaves the stored order valid.
    QList<QString> names;
    for (const ProfileInformation &profile : getProfileInformationList())
        names.append(profile.FolderName);
    if (!Utilities::updateDisplayProfileList(device, names))
        qWarning().noquote() << "The scene order of" << device << "was not stored";
}

void ZRDeviceProfileManageWidget::clickSceneFollowingDefaultScene(
    const ProfileInformation &profileInformation)
{
    clickUnlessChecked(findProfileButton(profileInformation));
}

void ZRDeviceProfileManageWidget::onClickProfileItem(bool checked)
{
    // Relies on sender(), so this slot works only when a button's signal calls it; a direct call
    // finds no button and returns. The tests also drop a repeated click on the selected button.
    auto *button = qobject_cast<ZRRadioButton *>(sender());
    if (!button || !checked || button == m_selectedButton || !m_profileButtons.contains(button))
        return;
    // Set before the signal, so a listener that leads back here with the same button is ignored.
    // The profile is copied below because a listener may remove the button and its map entry.
    m_selectedButton = button;
    const ProfileInformation profile = m_profileButtons.value(button);
    emit sigSelectProfile(profile);
}

void ZRDeviceProfileManageWidget::onAddProfile(const ProfileInformation &profileInformation)
{
    if (isThemeDevice(Utilities::getCurrentDevice()))
        return;
    // The new button goes to the end of the list and is checked without a click, so no
    // sigSelectProfile follows.
    ZRRadioButton *button = makeProfileButton(profileInformation);
    button->setChecked(true);
    m_selectedButton = button;
    // Stored under the profile's own device model, where deleting and moving use the current
    // device.
    storeDisplayOrder(profileInformation.DeviceModel);
}

void ZRDeviceProfileManageWidget::onRenameProfile(const ProfileInformation &newProfileInformation)
{
    if (isThemeDevice(Utilities::getCurrentDevice()))
        return;
    ZRRadioButton *button = findProfileButton(newProfileInformation);
    if (!button)
        return;
    // Replaces the stored profile under the same button, so position, checked state and selection
    // are untouched.
    m_profileButtons.insert(button, newProfileInformation);
    button->setText(newProfileInformation.Name);
}

void ZRDeviceProfileManageWidget::onDeleteProfile(const ProfileInformation &profileInformation)
{
    if (isThemeDevice(Utilities::getCurrentDevice()))
        return;
    ZRRadioButton *removed = findProfileButton(profileInformation);
    if (!removed)
        return;
    // Noted first, because only the loss of the checked profile calls for a new selection below.
    const bool wasChecked = removed->isChecked();
    // Out of the map and the layout before any signal, so that a listener that
    // calls back into the panel never meets it.
    discardProfileButton(removed);

    const QList<ZRRadioButton *> remaining = profileButtons();
    // An empty list asks for a new profile. Otherwise, deleting a checked B from A, B, C clicks A,
    // while deleting an unchecked B leaves the selection alone.
    if (m_profileButtons.isEmpty() || remaining.isEmpty())
        emit sigCreateProfile();
    else if (wasChecked)
        clickUnlessChecked(remaining.first());

    // The buttons as they stand after the listeners' changes.
    storeDisplayOrder(Utilities::getCurrentDevice());
}

void ZRDeviceProfileManageWidget::onClickRemoveProfile()
{
    // No button stands for a profile here, so the request goes out with an empty one and the
    // receiver has to tell the case apart.
    if (isThemeDevice(Utilities::getCurrentDevice())) {
        emit sigRemoveProfile(ProfileInformation());
        return;
    }
    if (!m_selectedButton)
        return;
    const ProfileInformation profile = m_profileButtons.value(m_selectedButton);
    // Cleared before the signal, so pressing Remove again does nothing until a button becomes the
    // selection anew. The profile was copied out first.
    m_selectedButton = nullptr;
    emit sigRemoveProfile(profile);
}

void ZRDeviceProfileManageWidget::onAdjustProfileDisplaySequence(int from, int to)
{
    // Moves the button at from to position to, counted after it has been taken out. With A, B, C,
    // D, moving 0 to 2 gives B, C, A, D.
    QList<ZRRadioButton *> buttons = profileButtons();
    const int count = int(buttons.size());
    if (from < 0 || from == to || to < 0 || from >= count || to > count)
        return;
    ZRRadioButton *moved = buttons.takeAt(from);
    // Equal to the old count, to lies one past the end of the shortened list, where insert would
    // be out of range, so it means append: moving 0 to 4 gives B, C, D, A.
    if (to == count)
        buttons.append(moved);
    else
        buttons.insert(to, moved);
    // The layout is emptied and refilled in the new order. Removing a widget from it neither
    // deletes the button nor changes its checked state.
    for (ZRRadioButton *button : std::as_const(buttons))
        m_listLayout->removeWidget(button);
    for (ZRRadioButton *button : std::as_const(buttons))
        m_listLayout->addWidget(button);
    storeDisplayOrder(Utilities::getCurrentDevice());
}

void ZRDeviceProfileManageWidget::onSwitchProfile(const QString &ProfileUUID)
{
    if (!ProfileUUID.isEmpty()) {
        // A folder may be named with or without the suffix: "ab12" matches both "ab12" and
        // "ab12.sdProfile".
        const QString withSuffix = ProfileUUID + QStringLiteral(".sdProfile");
        for (ZRRadioButton *button : profileButtons()) {
            const QString folder = m_profileButtons.value(button).FolderName;
            if (folder == ProfileUUID || folder == withSuffix) {
                clickUnlessChecked(button);
                return;
            }
        }
        // Checked after the folders, so a profile folder of this name would win over the keyword.
        if (ProfileUUID == QLatin1String("PreviousScene")) {
            onSwitchToPreviousProfile();
            return;
        }
    }
    // Reached with an empty name and with one that matches nothing, so both step to the next
    // profile.
    onSwitchToNextProfile();
}

void ZRDeviceProfileManageWidget::onSwitchToPreviousProfile()
{
    const QList<ZRRadioButton *> buttons = profileButtons();
    if (buttons.size() < 2)
        return;
    // With no button checked the index is -1 and there is nothing to step from.
    const qsizetype at = buttons.indexOf(checkedProfileButton());
    if (at < 0)
        return;
    // Wraps at the start: of three buttons, position 0 leads to 2 and position 2 to 1.
    clickUnlessChecked(buttons.at(at == 0 ? buttons.size() - 1 : at - 1));
}

void ZRDeviceProfileManageWidget::onSwitchToNextProfile()
{
    const QList<ZRRadioButton *> buttons = profileButtons();
    if (buttons.size() < 2)
        return;
    const qsizetype at = buttons.indexOf(checkedProfileButton());
    if (at < 0)
        return;
    // Wraps at the end: of three buttons, position 2 leads to (2 + 1) % 3 = 0.
    clickUnlessChecked(buttons.at((at + 1) % buttons.size()));
}

void ZRDeviceProfileManageWidget::onSwitchToDefaultProfile()
{
    const QList<ZRRadioButton *> buttons = profileButtons();
    if (buttons.size() < 2)
        return;
    for (ZRRadioButton *button : buttons) {
        // The first profile in display order whose application is "*" counts as the default. If it
        // is already checked, nothing is clicked or announced.
        if (m_profileButtons.value(button).AppIdentifier == QLatin1String("*")) {
            clickUnlessChecked(button);
            return;
        }
    }
    // Without such a profile the top of the list stands in for it.
    clickUnlessChecked(buttons.first());
}

void ZRDeviceProfileManageWidget::onSwitchToDefaultTheme() {}
