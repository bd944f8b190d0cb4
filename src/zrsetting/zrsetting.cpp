/*
 * Assembles a window from a row of tab buttons and a list of pages, paired by position, with one
 * page visible at a time. The constructor builds the pages once. Each time the window is shown,
 * updateDisplay adapts them to the current device by hiding and showing controls and tabs. It uses
 * the page widgets without null checks, so it may run only after the builders. A restart, a data
 * reset and the start of an installation are not carried out here but announced by signals.
 */
#include "zrsetting.h"

#include "language/languageutilities.h"
#include "updater/updater.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"
#include "widgets/customstyleitemdelegate.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrbootlogo.h"
#include "zrdeviceaddress.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QCheckBox>

namespace {

const char SoftwareVersion[] = "2.9.176.112";

// A resource that can't be opened gives an empty string, which leaves the widget without a style
// of its own instead of failing.
QString readStyle(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The background rule applies only to pages named "settingPage", the name the constructor gives to
// a page that has none.
const char PageStyle[] =
    "QWidget#settingPage { background-color: rgb(48, 48, 48); }"
    "QPushButton { color: white; background-color: rgb(50, 50, 50); border: 1px solid rgb(122, "
    "122, 122); border-top-left-radius: 5px; border-top-right-radius: 5px; padding: 2px; }"
    "QPushButton:hover { background-color: rgb(70, 70, 70); }"
    "QPushButton:focus { outline: none; }";

// The rule for labels inside a page is more specific than the plain QLabel rule, so they take the
// page's lighter grey. The checked rule follows the hover rule with equal weight, so the current
// tab keeps its look under the mouse.
const char WindowStyle[] =
    "ZRSetting { background-color: rgb(25, 25, 25); }"
    "QLabel { color: white; background-color: rgb(25, 25, 25); }"
    "QWidget#settingPage QLabel { background-color: rgb(48, 48, 48); }"
    "QToolButton { color: rgb(150, 150, 150); text-align: left; border: none; "
    "border-top-left-radius: 5px; border-top-right-radius: 5px; }"
    "QToolButton:hover { color: white; background-color: rgb(70, 70, 70); }"
    "QToolButton:checked { color: rgb(230, 230, 230); background-color: rgb(48, 48, 48); }";

} // namespace

ZRSetting::ZRSetting(QWidget *parent, UsbManager *usbManager, Updater *updater)
    : QWidget(parent), m_usbManager(usbManager), m_updater(updater)
{
    // The styles must be loaded before the pages are built: buildGeneralPage calls styleComboBox,
    // which applies m_comboStyle at once.
    m_comboStyle = readStyle(QStringLiteral(":/qss/QComboBox.qss"));
    m_scrollAreaStyle = readStyle(QStringLiteral(":/qss/QScrollArea.qss"));
    m_sliderStyle = readStyle(QStringLiteral(":/qss/QSlider.qss"));

    // The window's own updater gets no parent, so nothing else deletes it; m_ownsUpdater tells the
    // destructor to do so. A passed updater is neither hidden here nor closed there.
    if (!m_updater) {
        m_updater = new Updater(nullptr);
        m_ownsUpdater = true;
        m_updater->hide();
    }
    connect(m_updater, &Updater::sigStartInstallNewVersion, this,
            &ZRSetting::sigStartInstallNewVersion);

    // The group must exist before the first addTab call, which puts the new button into it.
    m_tabGroup = new QButtonGroup(this);
    m_tabGroup->setExclusive(true);
    m_generalTab = addTab(
        LanguageUtilities::getTranslation(QStringLiteral("General"), QStringLiteral("通用")));
    addTab(LanguageUtilities::getTranslation(QStringLiteral("Device"), QStringLiteral("设备")));
    m_sceneTab =
        addTab(LanguageUtilities::getTranslation(QStringLiteral("Scene"), QStringLiteral("场景")));
    m_pluginsTab = addTab(
        LanguageUtilities::getTranslation(QStringLiteral("Plugins"), QStringLiteral("插件")));
    m_deviceAddressTab = addTab(LanguageUtilities::getTranslation(QStringLiteral("DeviceAddress"),
                                                                  QStringLiteral("设备地址")));

    QWidget *scenePage = nullptr;
    // The order must be that of the addTab calls, since showTab pairs tabs and pages by index:
    // Scene is number 2 in both lists. The assignment inside the chain keeps the Scene page for
    // the layout below.
    m_pages << buildGeneralPage() << buildDevicePage() << (scenePage = buildScenePage())
            << buildPluginsPage() << buildDeviceAddressPage();
    for (QWidget *page : std::as_const(m_pages)) {
        // A page that was given a name by its builder keeps it and is then not matched by the
        // "settingPage" rules.
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("settingPage"));
        page->setAttribute(Qt::WA_StyledBackground, true);
        page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        page->setStyleSheet(QString::fromLatin1(PageStyle));
    }

    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(10, 10, 0, 0);
    tabRow->setSpacing(0);
    for (QToolButton *tab : std::as_const(m_tabs))
        tabRow->addWidget(tab);
    tabRow->addStretch();
    auto *pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(0);
    for (QWidget *page : std::as_const(m_pages)) {
        // The Scenes page fills the window: its two columns need every pixel.
        pageRow->addWidget(page, 0,
                           page == scenePage ? Qt::Alignment() : Qt::Alignment(Qt::AlignCenter));
    }
    auto *window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addLayout(tabRow);
    window->addLayout(pageRow);
    // Until this call no page has been hidden; it leaves only the General page visible.
    showTab(m_generalTab);

    // Makes this a top-level window whatever parent was passed, so that parent no longer deletes
    // it and its owner must. setParent also resets the window flags, which is why they are set
    // afterwards.
    setParent(nullptr);
    setWindowFlags(Qt::WindowCloseButtonHint);
    setWindowTitle(
        LanguageUtilities::getTranslation(QStringLiteral("Setting"), QStringLiteral("设置")));
    setFixedSize(700, 540);
    // A QWidget subclass without its own paintEvent draws a style sheet background only with this
    // attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QString::fromLatin1(WindowStyle));
}

ZRSetting::~ZRSetting()
{
    if (!m_ownsUpdater)
        return;
    m_updater->close();
    // Deletion waits for the event loop, so an updater whose signal is still being handled is not
    // destroyed during it.
    m_updater->deleteLater();
}

QString ZRSetting::obsPluginFileName()
{
    return QStringLiteral("com.vostrel.corvalinth.obsstudio.sdPlugin");
}

QString ZRSetting::obsPluginTitle()
{
    return QStringLiteral("OBS Studio");
}

UsbManager *ZRSetting::usbManager() const
{
    // The shared instance is looked up on each call and not stored, so one that appears later is
    // still found. The result can be null if that lookup gives nothing, and updateDisplay checks
    // for it.
    return m_usbManager ? m_usbManager : UsbManager::instance();
}

QToolButton *ZRSetting::addTab(const QString &text)
{
    auto *tab = new QToolButton(this);
    tab->setFixedSize(100, 24);
    tab->setCheckable(true);
    tab->setText(text);
    connect(tab, &QToolButton::clicked, this, &ZRSetting::onToolButtonClicked);
    m_tabGroup->addButton(tab);
    // The position in this list is the tab's index for showTab, so each added tab needs a page at
    // the same place in m_pages.
    m_tabs << tab;
    return tab;
}

void ZRSetting::showTab(QToolButton *tab)
{
    // Expects as many pages as tabs. An exclusive group refuses to uncheck its checked button, so
    // going from tab 0 to tab 2 the first setChecked(false) does nothing, and checking tab 2
    // releases tab 0. setChecked does not raise clicked, so onToolButtonClicked is not entered
    // again.
    for (int i = 0; i < m_tabs.size(); ++i) {
        const bool current = m_tabs.at(i) == tab;
        m_tabs.at(i)->setChecked(current);
        m_pages.at(i)->setVisible(current);
    }
}

void ZRSetting::onToolButtonClicked()
{
    // Does nothing when called directly, because there is no sending button then.
    if (auto *tab = qobject_cast<QToolButton *>(sender()))
        showTab(tab);
}

void ZRSetting::styleComboBox(QComboBox *combo) const
{
    combo->setStyleSheet(m_comboStyle);
    combo->setItemDelegate(new CustomStyleItemDelegate(combo));
    combo->setMaxVisibleItems(10);
    // The list opens in a window of its own, which the combo box's style sheet can't free of the
    // system frame and shadow. setWindowFlags replaces all flags, so Qt::Popup has to be given
    // again.
    if (QWidget *popup = combo->view()->window()) {
        popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        popup->setAttribute(Qt::WA_TranslucentBackground);
    }
}

namespace {

// A column of controls centred between two stretches, 20-pixel margins.
QVBoxLayout *centredColumn(QWidget *page)
{
    // The row becomes the page's layout and takes in the column, so the caller only fills the
    // returned column and deletes nothing.
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(20, 20, 20, 20);
    auto *column = new QVBoxLayout;
    row->addStretch();
    row->addLayout(column, 1);
    row->addStretch();
    return column;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFixedHeight(30);
    return label;
}

} // namespace

QWidget *ZRSetting::buildGeneralPage()
{
    auto *page = new QWidget(this);
    QVBoxLayout *column = centredColumn(page);

    auto *versionRow = new QHBoxLayout;
    versionRow->setContentsMargins(0, 0, 0, 0);
    versionRow->addWidget(
        caption(LanguageUtilities::getTranslation(QStringLiteral("SoftwareVersion_"),
                                                  QStringLiteral("软件版本：")),
                page));
    m_versionLabel = caption(QString::fromLatin1(SoftwareVersion), page);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_versionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // QLabel has no double-click signal, so the window watches the label's events in eventFilter.
    m_versionLabel->installEventFilter(this);
    versionRow->addWidget(m_versionLabel);
    auto *check =
        new QPushButton(LanguageUtilities::getTranslation(QStringLiteral("CheckForUpdates"),
                                                          QStringLiteral("检查更新...")),
                        page);
    check->setFixedHeight(30);
    connect(check, &QPushButton::clicked, this, &ZRSetting::checkForUpdates);
    versionRow->addWidget(check, 1);
    column->addLayout(versionRow);

    auto *languageRow = new QHBoxLayout;
    languageRow->setContentsMargins(0, 0, 0, 0);
    languageRow->addWidget(caption(
        LanguageUtilities::getTranslation(QStringLiteral("Language_"), QStringLiteral("语言：")),
        page));
    m_languageComboBox = new QComboBox(page);
    m_languageComboBox->setObjectName(QStringLiteral("languageComboBox"));
    m_languageComboBox->setFixedHeight(30);
    styleComboBox(m_languageComboBox);
    languageRow->addWidget(m_languageComboBox, 1);
    column->addLayout(languageRow);
    // Needs the combo box created above, and connects its change signal only once it is filled.
    fillLanguageComboBox();

    m_bootUpTree = new QTreeWidget(page);
    m_bootUpTree->setMinimumHeight(30);
    m_bootUpTree->setMaximumHeight(60);
    m_bootUpTree->setHeaderHidden(true);
    m_bootUpTree->setRootIsDecorated(false);
    m_bootUpTree->setExpandsOnDoubleClick(false);
    m_bootUpTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bootUpTree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bootUpTree->setAnimated(true);
    auto *powerOn = new QTreeWidgetItem(m_bootUpTree);
    powerOn->setText(0, LanguageUtilities::getTranslation(QStringLiteral("PowerOn"),
                                                          QStringLiteral("开机启动")));
    powerOn->setToolTip(
        0, LanguageUtilities::getTranslation(QStringLiteral("PowerOnToolTips"),
                                             QStringLiteral("系统启动时自动启动软件")));
    powerOn->setCheckState(0, Qt::Unchecked);
    auto *minimize = new QTreeWidgetItem(powerOn);
    minimize->setText(
        0, LanguageUtilities::getTranslation(QStringLiteral("Minimize"), QStringLiteral("最小化")));
    minimize->setToolTip(
        0, LanguageUtilities::getTranslation(QStringLiteral("MinimizeToolTips"),
                                             QStringLiteral("启动时最小化到系统托盘")));
    minimize->setCheckState(0, Qt::Unchecked);
    // Starts disabled to match its unchecked parent; bootUpItemClicked keeps the two in step.
    minimize->setDisabled(true);
    powerOn->setExpanded(true);
    connect(m_bootUpTree, &QTreeWidget::itemClicked, this, &ZRSetting::bootUpItemClicked);
    m_bootUpTree->hide();
    column->addWidget(m_bootUpTree);

    auto *openFolder =
        new QPushButton(LanguageUtilities::getTranslation(QStringLiteral("OpenApplicationFolder"),
                                                          QStringLiteral("打开应用文件夹")),
                        page);
    openFolder->setFixedHeight(30);
    connect(openFolder, &QPushButton::clicked, this, &ZRSetting::openCacheFolder);
    column->addWidget(openFolder);
    auto *reset = new QPushButton(
        LanguageUtilities::getTranslation(QStringLiteral("ResetData"), QStringLiteral("重置数据")),
        page);
    reset->setObjectName(QStringLiteral("resetDataButton"));
    reset->setFixedHeight(30);
    connect(reset, &QPushButton::clicked, this, &ZRSetting::resetApplicationData);
    column->addWidget(reset);
    column->addStretch();
    return page;
}

void ZRSetting::fillLanguageComboBox()
{
    // The stored number is a position in the list of the running edition, not a language code: 0
    // is Korean in one edition and Chinese in another. New entries belong at the end, or saved
    // choices would change their meaning.
    const int saved = Utilities::getLanguage();
    const QString edition = ZRCoreConfiguration::getSoftwareUUID();
    QStringList items;
    // In the long list, position 1 is English; the shorter lists fall back to their first entry.
    int fallback = 1;
    if (edition == QLatin1String("VELDRIN_REVA")) {
        items = {QStringLiteral("한국어"), QStringLiteral("English")};
        fallback = 0;
    } else if (edition == QLatin1String("VOXIL_zh_CN")) {
        items = {QStringLiteral("中文")};
        fallback = 0;
    } else if (edition == QLatin1String("VOXIL_ru")) {
        items = {QStringLiteral("Русский")};
        fallback = 0;
    } else {
        items = {QStringLiteral("中文"),      QStringLiteral("English"),
                 QStringLiteral("Portugués"), QStringLiteral("Español"),
                 QStringLiteral("Italiano"),  QStringLiteral("Deutsch"),
                 QStringLiteral("Français"),  QStringLiteral("日本語")};
        // Appended last, so positions 0 to 7 mean the same with and without it.
        if (edition == QLatin1String("VOXIL"))
            items << QStringLiteral("Русский");
    }
    const bool single = items.size() == 1;
    // A saved 8 is Russian in the list of nine, but out of range in the list of eight, where it
    // becomes 1, English. A negative number takes the fallback too, and a single entry ignores the
    // saved number.
    const int chosen = single ? 0 : (saved >= 0 && saved < items.size() ? saved : fallback);
    m_languageComboBox->addItems(items);
    // Writes the choice back so that a corrected number replaces an out-of-range one in the
    // settings.
    Utilities::saveLanguage(chosen);
    m_languageComboBox->setCurrentIndex(chosen);
    // Connected last, because addItems and setCurrentIndex change the index as well and would
    // otherwise bring up the restart message while the window is being built.
    connect(m_languageComboBox, &QComboBox::currentIndexChanged, this, &ZRSetting::switchLanguage);
}

void ZRSetting::switchLanguage(int index)
{
    // Stored before the signal goes out, since the receiver is asked to restart the application.
    // The message offers only OK, and the signal follows however it is closed.
    Utilities::saveLanguage(index);
    CustomMessageBox::information(
        nullptr, LanguageUtilities::getTranslation(QStringLiteral("Tips"), QStringLiteral("提示")),
        LanguageUtilities::getTranslation(
            QStringLiteral("SwitchLanguageToolTips"),
            QStringLiteral("应用语言已经切换到%1，程序会在当前窗口关闭后自动重启！"))
            .arg(m_languageComboBox->currentText()),
        QMessageBox::Ok);
    emit sigRestartApplication();
}

void ZRSetting::bootUpItemClicked(QTreeWidgetItem *item, int)
{
    // Clicks on the child need no handling, as its state affects no other item.
    if (!item || item->parent())
        return;
    QTreeWidgetItem *child = item->child(0);
    if (!child)
        return;
    // The check state is already the new one when itemClicked arrives. A click on the text alone
    // leaves it as it was, and the steps below then change nothing.
    const bool on = item->checkState(0) == Qt::Checked;
    child->setDisabled(!on);
    // Clearing the child keeps it from staying ticked without its parent. Ticking the parent again
    // enables the child but does not bring back its old tick.
    if (!on)
        child->setCheckState(0, Qt::Unchecked);
}

void ZRSetting::openCacheFolder()
{
    Utilities::openFileUrl(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

void ZRSetting::resetApplicationData()
{
    const QMessageBox::StandardButton answer = CustomMessageBox::warning(
        nullptr,
        LanguageUtilities::getTranslation(QStringLiteral("Warning"), QStringLiteral("警告")),
        LanguageUtilities::getTranslation(
            QStringLiteral("ResetDataToolTips"),
            QStringLiteral("当前操作会清空所有数据，并重新启动程序！")),
        QMessageBox::Ok | QMessageBox::Cancel);
    // Only an explicit OK clears the data; Cancel or closing the box keeps it.
    if (answer != QMessageBox::Ok)
        return;
    qInfo().noquote() << "resetApplicationData" << QStringLiteral("重置数据");
    // Nothing is deleted in this class; clearing the data and restarting are left to the receiver.
    emit sigResetApplicationData();
}

void ZRSetting::checkForUpdates()
{
    // The flag is the only difference from checkForUpdatesInBackground: false for a request from
    // the button, true for a background check.
    if (m_updater)
        m_updater->checkForUpdates(false);
}

void ZRSetting::checkForUpdatesInBackground()
{
    if (m_updater)
        m_updater->checkForUpdates(true);
}

QWidget *ZRSetting::buildDeviceAddressPage()
{
    // Kept as a member because updateDisplay hides the page together with its tab.
    m_deviceAddressPage = new QWidget(this);
    auto *row = new QHBoxLayout(m_deviceAddressPage);
    row->setContentsMargins(20, 20, 20, 20);
    m_deviceAddress = new ZRDeviceAddress(m_deviceAddressPage);
    m_deviceAddress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    row->addWidget(m_deviceAddress);
    return m_deviceAddressPage;
}

void ZRSetting::openEditProfileWidget()
{
    // click() takes the same path as the user's click, through onToolButtonClicked to showTab.
    // Coming before show(), it also means the address tab is no longer current when showEvent runs
    // updateDisplay, so the window does not fall back to General.
    m_sceneTab->click();
    show();
}

void ZRSetting::updateDisplay(QString device)
{
    // Hides the model-dependent controls first, then shows those that apply, so nothing is left
    // over from the model displayed before.
    m_bootUpTree->hide();
    m_rotateCaption->hide();
    m_rotateComboBox->hide();
    m_largeIconCheckBox->hide();
    m_bootLogoButton->hide();
    // showEvent passes no name, so each opening of the window follows the device that is current
    // then.
    if (device.isEmpty())
        device = Utilities::getCurrentDevice();

    // Brightness
    const bool adjustable = Utilities::getSupportAdjustBrightnessDevices().contains(device);
    // Caption and slider appear together, and the stored brightness is read only for a device that
    // supports adjusting it.
    m_brightnessCaption->setVisible(adjustable);
    m_brightnessSlider->setVisible(adjustable);
    if (adjustable)
        m_brightnessSlider->setValue(Utilities::getDeviceBrightness(device));

    // Rotation, large icons, boot logo
    if (device == QLatin1String("QuillRevaOne")) {
        m_rotateCaption->show();
        m_rotateComboBox->show();
    }
    if (device == QLatin1String("Corvalinth[K15]") || device == QLatin1String("Corvalinth[K17]"))
        m_largeIconCheckBox->show();
    // ZRBootLogo decides by one string both whether the button appears and what it says: an empty
    // text means no button.
    const QString logoText = ZRBootLogo::buttonText(device);
    if (!logoText.isEmpty()) {
        m_bootLogoButton->setText(logoText);
        m_bootLogoButton->show();
    }

    // Plugins
    if (device == QLatin1String("Corvalinth[J05]")) {
        m_enableOBSPluginCheckBox->hide();
        m_pluginsTab->hide();
    } else {
        m_importPluginTips->hide();
        // Ticked where OBS Studio is offered, as the palette shows it.
        m_enableOBSPluginCheckBox->setChecked(
            ZRStoreCacheHandler::isBuiltInObsStudioOffered(device));
        m_enableOBSPluginCheckBox->show();
        m_pluginsTab->show();
    }

    // Network address
    if (device == QLatin1String("Corvalinth[K17]")) {
        // Only the tab is shown; its page stays hidden until the tab is chosen.
        m_deviceAddressTab->show();
    } else {
        // Hiding a tab does not uncheck it. If it was the current one, hiding its page would leave
        // the window with no page at all, so General takes over; otherwise the user's tab stays.
        const bool wasCurrent = m_deviceAddressTab->isChecked();
        m_deviceAddressTab->hide();
        m_deviceAddressPage->hide();
        if (wasCurrent)
            showTab(m_generalTab);
    }

    // The device link asks the pad once per connection and keeps the answer.
    if (UsbManager *usb = usbManager())
        std::ignore = usb->getHardwareFirmwareVersion();
    for (QWidget *widget : std::as_const(m_firmwareRow))
        widget->hide();
}

void ZRSetting::showEvent(QShowEvent *event)
{
    // Runs before the base handler, so the controls already fit the device when the window
    // appears. Restoring a minimised window can bring a show event as well, which repeats the
    // refresh.
    updateDisplay();
    QWidget::showEvent(event);
}

bool ZRSetting::eventFilter(QObject *watched, QEvent *event)
{
    // The event is noticed but not consumed: the base class returns false, so the label still
    // receives it.
    if (watched == m_versionLabel && event->type() == QEvent::MouseButtonDblClick)
        emit sigShowDebuggerWindow();
    // A widget gets a drop only if it accepted the drag when it entered, so both events go to
    // handlePluginDrop. Its result is not used, and the page still sees the event.
    if (watched == m_pluginsPage &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop))
        handlePluginDrop(event);
    return QWidget::eventFilter(watched, event);
}
