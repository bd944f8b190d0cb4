// The settings window's Device page: serial number, rotation, screen-off time,
// brightness, large icons and the boot-logo button.
#include "zrsetting.h"

#include "language/languageutilities.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "zrbootlogo.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The screen-off list's times in milliseconds, in list order; 0 is never,
// -10087 follows the computer's screen.
const qint64 ScreenOffTimes[] = {60000, 300000, 900000, 1800000, 3600000, 7200000, 0, -10087};
// Eight 8-byte entries give 64 / 8 = 8, so a time added to the table widens every bounds check
// here by itself. screenOffText() needs a case at the same position, or the new entry falls into
// its default text.
constexpr int ScreenOffCount = int(sizeof(ScreenOffTimes) / sizeof(ScreenOffTimes[0]));
// Must equal the table's last entry: getScreenOffTime() falls back to this value and
// getDefaultScreenOffTimeIndex() falls back to the last index, and the two have to mean the same
// choice.
constexpr qint64 FollowSystem = -10087;

// The cases run parallel to ScreenOffTimes, so index 0 labels 60000 and index 6 labels 0. The
// default branch serves index 7 as well as any index outside the table.
QString screenOffText(int index)
{
    // Keys spelled out so the translation check sees each of them.
    switch (index) {
    case 0:
        return LanguageUtilities::getTranslation(QStringLiteral("1Minute"),
                                                 QStringLiteral("1分钟"));
    case 1:
        return LanguageUtilities::getTranslation(QStringLiteral("5Minute"),
                                                 QStringLiteral("5分钟"));
    case 2:
        return LanguageUtilities::getTranslation(QStringLiteral("15Minute"),
                                                 QStringLiteral("15分钟"));
    case 3:
        return LanguageUtilities::getTranslation(QStringLiteral("30Minute"),
                                                 QStringLiteral("30分钟"));
    case 4:
        return LanguageUtilities::getTranslation(QStringLiteral("1Hour"), QStringLiteral("1小时"));
    case 5:
        return LanguageUtilities::getTranslation(QStringLiteral("2Hour"), QStringLiteral("2小时"));
    case 6:
        return LanguageUtilities::getTranslation(QStringLiteral("Never"), QStringLiteral("从不"));
    default:
        return LanguageUtilities::getTranslation(QStringLiteral("FollowSystem"),
                                                 QStringLiteral("跟随系统"));
    }
}

// A stored time the list does not hold, shown as what it is ("2 min").
QString customScreenOffText(qint64 time)
{
    // 120000 leaves no remainder and reads "2 min". Zero leaves none either, so the first test
    // keeps it and negative multiples of a minute out of this form.
    if (time > 0 && time % 60000 == 0)
        return QStringLiteral("%1 min").arg(time / 60000);
    // Dividing as double keeps the fraction: 1500 reads "1.5 s", where integer division would show
    // 1.
    return QStringLiteral("%1 s").arg(double(time) / 1000.0);
}

// The fixed height equals that of the combo boxes and the boot-logo button, so captions line up
// with the controls beside them. The parent owns the label.
QLabel *rowCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFixedHeight(30);
    return label;
}

// The row is created without a parent. The caller has to add it to another layout, which then
// takes ownership.
QHBoxLayout *plainRow()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

} // namespace

// Inverse of getRotateAngle() for the four combo box entries. Only exact angles match: 270 gives
// 3, while 360 or -90 gives 0, the default entry.
int ZRSetting::getRotateIndex(int angle)
{
    switch (angle) {
    case 90:
        return 1;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        return 0;
    }
}

// Index 2 gives 180. An index of -1, which a combo box reports when nothing is selected, and
// anything above 3 give 0, so the result is one of the four angles getRotateIndex() can map back.
int ZRSetting::getRotateAngle(int index)
{
    return index >= 1 && index <= 3 ? index * 90 : 0;
}

// The result is always a valid table index, and an unknown time is not reported as such: 120000
// gives 7, the same as -10087. A caller that must tell them apart compares ScreenOffTimes[result]
// with its time, as buildDevicePage() does.
int ZRSetting::getDefaultScreenOffTimeIndex(qint64 time)
{
    for (int i = 0; i < ScreenOffCount; ++i) {
        if (ScreenOffTimes[i] == time)
            return i;
    }
    return ScreenOffCount - 1;
}

// Index 3 gives 1800000; -1 or 8 gives FollowSystem. An entry appended to the combo box behind the
// table therefore cannot be looked up here, only through its item data.
qint64 ZRSetting::getScreenOffTime(int index)
{
    return index >= 0 && index < ScreenOffCount ? ScreenOffTimes[index] : FollowSystem;
}

// Builds the rows from top to bottom, then loads the stored settings into the controls and
// connects them. The serial number and the brightness are not loaded here; they arrive through
// updateSerialNumberDisplay() and updateDeviceBrightnessDisplay(), which need the widgets made
// here.
QWidget *ZRSetting::buildDevicePage()
{
    auto *page = new QWidget(this);
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(20, 20, 20, 20);
    auto *column = new QVBoxLayout;
    outer->addStretch();
    // The column has stretch 1 and the spacers on both sides have 0, so spare width goes to the
    // column.
    outer->addLayout(column, 1);
    outer->addStretch();

    QHBoxLayout *serialRow = plainRow();
    serialRow->addWidget(
        rowCaption(LanguageUtilities::getTranslation(QStringLiteral("SerialNumber_"),
                                                     QStringLiteral("序列号：")),
                   page));
    m_serialNumberLabel = rowCaption(QString(), page);
    m_serialNumberLabel->setObjectName(QStringLiteral("serialNumberLabel"));
    m_serialNumberLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    serialRow->addWidget(m_serialNumberLabel, 1);
    column->addLayout(serialRow);

    QHBoxLayout *firmwareRow = plainRow();
    QLabel *firmwareCaption =
        rowCaption(LanguageUtilities::getTranslation(QStringLiteral("FirmwareVersion_"),
                                                     QStringLiteral("固件版本：")),
                   page);
    QLabel *firmwareValue = rowCaption(QString(), page);
    auto *updateButton =
        new QPushButton(LanguageUtilities::getTranslation(QStringLiteral("UpdateFirmware"),
                                                          QStringLiteral("更新固件")),
                        page);
    auto *tutorialButton =
        new QPushButton(LanguageUtilities::getTranslation(QStringLiteral("CheckOutTutorial"),
                                                          QStringLiteral("查看教程")),
                        page);
    firmwareRow->addWidget(firmwareCaption);
    firmwareRow->addWidget(firmwareValue, 2);
    firmwareRow->addWidget(updateButton, 1);
    firmwareRow->addWidget(tutorialButton, 1);
    // A layout cannot be hidden itself, so the row's four widgets are kept together for hiding
    // them one by one, here and in updateFirmwareVersionDisplay().
    m_firmwareRow = {firmwareCaption, firmwareValue, updateButton, tutorialButton};
    for (QWidget *widget : std::as_const(m_firmwareRow))
        widget->hide();
    column->addLayout(firmwareRow);

    QHBoxLayout *rotateRow = plainRow();
    m_rotateCaption = rowCaption(
        LanguageUtilities::getTranslation(QStringLiteral("Rotate"), QStringLiteral("旋转：")),
        page);
    m_rotateComboBox = new QComboBox(page);
    m_rotateComboBox->setObjectName(QStringLiteral("rotateComboBox"));
    m_rotateComboBox->setFixedHeight(30);
    styleComboBox(m_rotateComboBox);
    // The order is fixed by getRotateIndex() and getRotateAngle(): entry 0 stands for 0 degrees
    // and entries 1 to 3 for index * 90.
    m_rotateComboBox->addItems(
        {LanguageUtilities::getTranslation(QStringLiteral("Default"), QStringLiteral("默认")),
         QStringLiteral("90°"), QStringLiteral("180°"), QStringLiteral("270°")});
    rotateRow->addWidget(m_rotateCaption);
    rotateRow->addWidget(m_rotateComboBox, 1);
    column->addLayout(rotateRow);

    QHBoxLayout *screenOffRow = plainRow();
    screenOffRow->addWidget(
        rowCaption(LanguageUtilities::getTranslation(QStringLiteral("AutomaticScreenOff_"),
                                                     QStringLiteral("自动熄屏：")),
                   page));
    m_screenOffComboBox = new QComboBox(page);
    m_screenOffComboBox->setObjectName(QStringLiteral("screenOffComboBox"));
    m_screenOffComboBox->setFixedHeight(30);
    styleComboBox(m_screenOffComboBox);
    // Each entry carries its time as item data, and its row equals its index in ScreenOffTimes.
    // That lets the table index be used as the combo box index below.
    for (int i = 0; i < ScreenOffCount; ++i)
        m_screenOffComboBox->addItem(screenOffText(i), ScreenOffTimes[i]);
    screenOffRow->addWidget(m_screenOffComboBox, 1);
    column->addLayout(screenOffRow);

    QHBoxLayout *brightnessRow = plainRow();
    m_brightnessCaption = rowCaption(
        LanguageUtilities::getTranslation(QStringLiteral("Brightness_"), QStringLiteral("亮度：")),
        page);
    m_brightnessCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_brightnessSlider = new QSlider(Qt::Horizontal, page);
    m_brightnessSlider->setObjectName(QStringLiteral("brightnessSlider"));
    // QSlider clamps values to this range, so a reported brightness of 120 would be shown as 100.
    m_brightnessSlider->setRange(0, 100);
    m_brightnessSlider->setSingleStep(1);
    m_brightnessSlider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_brightnessSlider->setStyleSheet(m_sliderStyle);
    brightnessRow->addWidget(m_brightnessCaption);
    brightnessRow->addWidget(m_brightnessSlider, 1);
    column->addLayout(brightnessRow);

    m_largeIconCheckBox = new QCheckBox(
        LanguageUtilities::getTranslation(QStringLiteral("LargeIcons"), QStringLiteral("大图标")),
        page);
    m_largeIconCheckBox->setObjectName(QStringLiteral("largeIconCheckBox"));
    m_largeIconCheckBox->setToolTip(LanguageUtilities::getTranslation(
        QStringLiteral("LargeIconsToolTips"), QStringLiteral("此设置是用于兼容旧版设备")));
    m_largeIconCheckBox->setStyleSheet(QStringLiteral(
        "QCheckBox { color: white; } QCheckBox::indicator { width: 18px; height: 18px; } "
        "QCheckBox:focus { outline: none; }"));
    column->addWidget(m_largeIconCheckBox);

    m_bootLogoButton = new QPushButton(page);
    m_bootLogoButton->setObjectName(QStringLiteral("bootLogoButton"));
    m_bootLogoButton->setFixedHeight(30);
    // The object belongs to the settings window rather than to the page, and it works with the USB
    // manager that usbManager() returns at this moment.
    m_bootLogo = new ZRBootLogo(usbManager(), this);
    connect(m_bootLogoButton, &QPushButton::clicked, m_bootLogo, &ZRBootLogo::changedLogo);
    // The signal is passed straight on as the window's own, so listeners need to know only
    // ZRSetting.
    connect(m_bootLogo, &ZRBootLogo::sigShowUploadProgressDialog, this,
            &ZRSetting::sigShowUploadProgressDialog);
    column->addWidget(m_bootLogoButton);
    column->addStretch();

    // Current values first, connections after: building the page changes nothing.
    m_rotateComboBox->setCurrentIndex(getRotateIndex(Utilities::getRotationAngle()));
    connect(m_rotateComboBox, &QComboBox::currentIndexChanged, this,
            &ZRSetting::onRotateAngleChanged);

    const qint64 storedOff = Utilities::getScreenOffTime();
    int offIndex = getDefaultScreenOffTimeIndex(storedOff);
    // The lookup alone cannot show that a time is unknown. A stored 120000 yields index 7, whose
    // time is -10087, so the two differ and "2 min" is appended as entry 8; a stored -10087 yields
    // 7 as well but matches.
    if (ScreenOffTimes[offIndex] != storedOff) {
        // A time from elsewhere (an older version, a hand edit) is shown as it is.
        m_screenOffComboBox->addItem(customScreenOffText(storedOff), storedOff);
        offIndex = m_screenOffComboBox->count() - 1;
    }
    m_screenOffComboBox->setCurrentIndex(offIndex);
    // The time is taken from the item data and not from getScreenOffTime(index), which would turn
    // an appended custom entry into FollowSystem.
    connect(m_screenOffComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        onScreenOffTimeChanged(m_screenOffComboBox->itemData(index).toLongLong());
    });

    // actionTriggered comes from user actions and not from setValue(), so showing a brightness in
    // code does not send it back to the device.
    connect(m_brightnessSlider, &QAbstractSlider::actionTriggered, this,
            &ZRSetting::onBrightnessAction);

    m_largeIconCheckBox->setChecked(Utilities::useLargeIcon());
    // clicked, unlike toggled, is not emitted by setChecked(), so only the user's own click saves
    // the flag and redraws the pad.
    connect(m_largeIconCheckBox, &QCheckBox::clicked, this, &ZRSetting::clickLargeIconCheckBox);

    connect(updateButton, &QPushButton::clicked, this, &ZRSetting::updateFirmware);
    connect(tutorialButton, &QPushButton::clicked, this, [] {
        // The settings are read at each click, so a changed host takes effect without rebuilding
        // the page. The host is joined to a path that begins with a slash and should not end with
        // one.
        const QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
        const QString host = settings
                                 .value(QStringLiteral("Forum/ChineseHost"),
                                        QStringLiteral("https://forum.corvalinth.cn"))
                                 .toString();
        Utilities::openWebUrl(host + QStringLiteral("/forum.php?mod=viewthread&tid=22&extra="));
    });
    return page;
}

// The angle is saved before the signal goes out, so a receiver that reads the stored angle already
// finds the new one. Choosing entry 3 saves 270.
void ZRSetting::onRotateAngleChanged(int angleIndex)
{
    Utilities::saveRotationAngle(getRotateAngle(angleIndex));
    emit sigDisplayAngleChanged();
}

// The list's value is handed on unchanged, so resetScreenOffTimer() receives 0 and -10087 as well
// as real durations in milliseconds.
void ZRSetting::onScreenOffTimeChanged(qint64 time)
{
    if (UsbManager *usb = usbManager())
        usb->resetScreenOffTimer(time);
}

// Every user change of the slider reaches the pad, arrow keys and Home/End
// included. The slider's position is the value the action produces.
void ZRSetting::onBrightnessAction(int action)
{
    if (action == QAbstractSlider::SliderNoAction)
        return;
    UsbManager *usb = usbManager();
    if (!usb || !usb->isHidDeviceOpen()) {
        // Nothing reaches a closed pad: the slider keeps showing what it has.
        const int stored = Utilities::getDeviceBrightness(Utilities::getCurrentDevice());
        // Queued so that the slider first finishes the action it is still processing and is set
        // back afterwards. setValue() does not emit actionTriggered, so the reset does not lead
        // back into this method.
        QMetaObject::invokeMethod(
            this, [this, stored] { m_brightnessSlider->setValue(stored); }, Qt::QueuedConnection);
        return;
    }
    // During actionTriggered the position has already moved but value() has not: an arrow key at
    // 50 gives a position of 51 while value() still returns 50.
    usb->addAdjustBrightnessPack(m_brightnessSlider->sliderPosition(), false);
    emit sigUpdateDeviceBrightnessDisplay();
}

// The order matters: the flag is saved first so that the redraw can use the new icon size, and the
// old data is cleared before sigRefreshDisplay asks for new drawing. Without a USB manager only
// the flag is saved.
void ZRSetting::clickLargeIconCheckBox(bool checked)
{
    Utilities::saveUseLargeIconFlags(checked);
    if (UsbManager *usb = usbManager()) {
        usb->clearAllData();
        emit usb->sigRefreshDisplay();
    }
}

void ZRSetting::updateFirmware()
{
    qInfo().noquote() << "updateFirmware" << QStringLiteral("点击了更新固件按钮");
}

void ZRSetting::updateSerialNumberDisplay(const QString &serialNumber)
{
    m_serialNumberLabel->setText(serialNumber);
}

void ZRSetting::updateFirmwareVersionDisplay(const QString &)
{
    for (QWidget *widget : std::as_const(m_firmwareRow))
        widget->hide();
}

// Shows a brightness without announcing it: the blocker suppresses the slider's signals until this
// method returns, so code listening to the slider does not take the display update for a user's
// change.
void ZRSetting::updateDeviceBrightnessDisplay(int deviceBrightness)
{
    const QSignalBlocker blocker(m_brightnessSlider);
    m_brightnessSlider->setValue(deviceBrightness);
}
