/*
 * Builds, once, the slots and panels for all pad models, then reuses them for whichever model is
 * current. A layout request hides every group of widgets, shows those the model's layout asks for
 * and binds a profile to the slots. Binding goes slot by slot through setActionCanvasLabelData, is
 * handed to the secondary screen, or starts from the page bar's announcement. The slot order made
 * when the list is put together carries the index-to-key mapping, so building, listing and binding
 * have to agree on it. A layout mutex keeps nested event loops from running one layout inside
 * another.
 */
#include "zractioncanvaswidget.h"

#include "language/languageutilities.h"
#include "mediaplayer/soundboardcontroller.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "widgets/zrradiobutton.h"
#include "zractioncanvaslabel.h"
#include "zrcanvasmodels.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrglobalsettingsstore.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrprofilewidgets/zrpages.h"
#include "zrsecondaryscreenwidget.h"
#include "screenimages/zrgifdisplaylabel.h"
#include "screenimages/zrgifdisplayupdatewindow.h"
#include "screenimages/zrscreensaverlabel.h"
#include "screenimages/zrscreensaverupdatewindow.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

#include <tuple>

namespace {

// The radii run clockwise from the top left, so only the two upper corners are rounded and the
// button sits like a tab on the preview below it.
const char *const kEditButtonStyle =
    "QPushButton {  color: rgb(255, 255, 255); background-color: rgb(50, 50, 50); border: 1px "
    "solid rgb(122, 122, 122); border-radius: 5px 5px 0px 0px; padding: 5px;}QPushButton:hover { "
    "background-color: rgb(60, 60, 60); }QPushButton:focus { outline: none; }";

// The QWidget selector matches the column and also the slots inside it, not just the frame.
const char *const kSideColumnStyle =
    "QWidget {    border-width: 2px; border-style: solid; border-color: rgb(71, 71, 71); "
    "border-radius: 12px;   padding: 0px;   background-color: rgb(20, 20, 20);}";

const char *const kDirectionBarStyle =
    "QPushButton {   color: rgb(255, 255, 255);   background-color: rgb(45, 45, 45);   border: "
    "1px solid rgb(71, 71, 71);   border-radius: 5px 5px 0px 0px;}QPushButton:hover { "
    "background-color: rgb(60, 60, 60); }QPushButton:focus { outline: none; }";

// Returned by reference so that the setter assigns the very object the constructor reads. As a
// function-local static it is built on first use, and it stays an empty std::function until a
// factory is set.
std::function<SoundboardPlayer *()> &canvasSoundPlayerFactory()
{
    static std::function<SoundboardPlayer *()> factory;
    return factory;
}

} // namespace

void ZRActionCanvasWidget::setSoundPlayerFactoryForTesting(
    std::function<SoundboardPlayer *()> factory)
{
    canvasSoundPlayerFactory() = std::move(factory);
}

ZRActionCanvasWidget::ZRActionCanvasWidget(QWidget *parent) : QWidget(parent)
{
    // Made before the slots: binding asks it whether a sound is playing. As a child it outlives
    // the destructor body, which still calls it.
    m_soundboard = new SoundboardController(canvasSoundPlayerFactory(), this);
    connect(m_soundboard, &SoundboardController::sigStartPlaying, this,
            &ZRActionCanvasWidget::startPlaying);
    connect(m_soundboard, &SoundboardController::sigStopPlaying, this,
            &ZRActionCanvasWidget::stopPlaying);
    m_globalSettings = new ZRGlobalSettingsStore(this);

    const QString background =
        ZRCoreConfiguration::getSoftwareUUID() == QLatin1String("VELDRIN_REVA")
            ? QStringLiteral("#323338")
            : QStringLiteral("#2D2D2D");
    initActionCanvasWidget();
    // The canvas filters its own events too, so that a press on the bare background reaches the
    // first branch of eventFilter. The slots get the same filter in connectSlot.
    installEventFilter(this);
    // A sheet set here also applies to the child widgets. The side columns, edit buttons and
    // direction bar keep their look because a widget's own sheet, or that of a nearer parent, wins
    // over this one.
    setStyleSheet(QStringLiteral("QWidget { background-color: %1; }").arg(background));
}

ZRActionCanvasWidget::~ZRActionCanvasWidget()
{
    // The players go with the soundboard controller (a child); stop them first
    // so that no end of playback reaches a half-destroyed canvas.
    disconnect(m_soundboard, nullptr, this, nullptr);
    m_soundboard->stopAll();
}

// Profile switches are passed on signal to signal for the owner of the canvas to carry out;
// folders, pages and audio are handled by the canvas itself. Call it once per slot: the
// connections are not unique, so a second call would run every action twice.
void ZRActionCanvasWidget::connectSlot(ZRActionCanvasLabel *slot, bool brightness, bool filter)
{
    connect(slot, &ZRActionCanvasLabel::doubleClickedFolderAction, this,
            &ZRActionCanvasWidget::displayChildWidget);
    connect(slot, &ZRActionCanvasLabel::doubleClickedReturnAction, this,
            &ZRActionCanvasWidget::displayParentWidget);
    connect(slot, &ZRActionCanvasLabel::sigSwitchProfile, this,
            &ZRActionCanvasWidget::sigSwitchProfile);
    connect(slot, &ZRActionCanvasLabel::sigSwitchToDefaultProfile, this,
            &ZRActionCanvasWidget::sigSwitchToDefaultProfile);
    connect(slot, &ZRActionCanvasLabel::sigSwitchToPreviousProfile, this,
            &ZRActionCanvasWidget::sigSwitchToPreviousProfile);
    connect(slot, &ZRActionCanvasLabel::sigSwitchToNextProfile, this,
            &ZRActionCanvasWidget::sigSwitchToNextProfile);
    connect(slot, &ZRActionCanvasLabel::sigPreviousPage, this,
            &ZRActionCanvasWidget::gotoPreviousPage);
    connect(slot, &ZRActionCanvasLabel::sigNextPage, this, &ZRActionCanvasWidget::gotoNextPage);
    connect(slot, &ZRActionCanvasLabel::sigGotoPage, this, &ZRActionCanvasWidget::gotoPage);
    connect(slot, &ZRActionCanvasLabel::sigStartAudioPlay, this,
            &ZRActionCanvasWidget::startAudioPlay);
    connect(slot, &ZRActionCanvasLabel::sigAdjustAudioPlayVolume, this,
            &ZRActionCanvasWidget::adjustAudioPlayVolume);
    connect(slot, &ZRActionCanvasLabel::sigStopAudioPlay, this,
            &ZRActionCanvasWidget::stopAudioPlay);
    // Passed as true for the side-column slots alone.
    if (brightness)
        connect(slot, &ZRActionCanvasLabel::sigUpdateDeviceBrightnessDisplay, this,
                &ZRActionCanvasWidget::onUpdateDeviceBrightnessDisplay);
    // Grid and side slots pass true. Secondary-screen slots do not, so this function does not
    // route their mouse and drop events through eventFilter.
    if (filter)
        slot->installEventFilter(this);
}

// Runs once, from the constructor. Nothing is bound here: the slots get their actions from the
// first layout or page change.
void ZRActionCanvasWidget::initActionCanvasWidget()
{
    // The secondary-screen model's key page and screen pages.
    m_secondaryScreen = new ZRSecondaryScreenWidget(this);
    // Both set-up calls come before the loop below, which connects only the slots that exist by
    // then.
    m_secondaryScreen->initSecondaryScreenKeyWidget(3, 5);
    m_secondaryScreen->initSecondaryScreenDisplayWidget(3);
    for (ZRActionCanvasLabel *slot : m_secondaryScreen->getAllActionCanvasLabel())
        connectSlot(slot, false, false);
    connect(m_secondaryScreen, &ZRSecondaryScreenWidget::sigUpdateActionStatus, this,
            &ZRActionCanvasWidget::updateSomeActionStatus);

    // The 5 x 5 grid.
    m_keyGridWidget = new QWidget(this);
    // Made without a parent; adding it to gridLayout further down hands it to m_keyGridWidget,
    // which is already the parent of the slots placed in it.
    auto *rows = new QVBoxLayout();
    rows->setSpacing(16);
    rows->setAlignment(Qt::AlignCenter);
    QList<QHBoxLayout *> rowLayouts;
    for (int r = 0; r < 5; ++r) {
        auto *row = new QHBoxLayout();
        row->setSpacing(16);
        rowLayouts.append(row);
        rows->addLayout(row);
    }
    // Row by row: slot j goes to row j / 5 at column j % 5, so slot 13 is in row 2, column 3. The
    // slot list reads it back as r * 5 + c, here 2 * 5 + 3.
    for (int j = 0; j < 25; ++j) {
        auto *slot = new ZRActionCanvasLabel(m_keyGridWidget);
        connectSlot(slot, false, true);
        m_gridSlots.append(slot);
        rowLayouts.at(j / 5)->addWidget(slot);
    }

    // The side columns.
    const auto makeColumn = [this](QList<ZRActionCanvasLabel *> &list, int firstKey) {
        auto *column = new QWidget(m_keyGridWidget);
        column->setFixedSize(68, 196);
        column->setStyleSheet(QLatin1String(kSideColumnStyle));
        auto *layout = new QVBoxLayout(column);
        layout->setAlignment(Qt::AlignCenter);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int i = 0; i < 3; ++i) {
            auto *slot = new ZRActionCanvasLabel(column);
            // Starting key numbers: 13 to 15 on the left, 16 to 18 on the right. Binding sets the
            // location again for each slot the model uses.
            slot->setLocation(firstKey + i);
            connectSlot(slot, true, true);
            list.append(slot);
            layout->addWidget(slot);
        }
        return column;
    };
    m_leftColumn = makeColumn(m_leftSlots, 13);
    m_rightColumn = makeColumn(m_rightSlots, 16);

    auto *gridLayout = new QHBoxLayout(m_keyGridWidget);
    gridLayout->setAlignment(Qt::AlignCenter);
    // A stretch at each end keeps the keys in the middle, whether or not the side columns are
    // visible.
    gridLayout->addStretch();
    gridLayout->addWidget(m_leftColumn);
    gridLayout->addLayout(rows);
    gridLayout->addWidget(m_rightColumn);
    gridLayout->addStretch();

    m_displayMode = KeystrokeDisplay;

    // The display-mode selector.
    m_modeSelector = new QWidget(this);
    m_modeSelector->setMinimumWidth(100);
    m_modeSelector->setMaximumHeight(300);
    const auto makeModeButton = [this](const QString &text) {
        auto *button = new ZRRadioButton(m_modeSelector);
        button->setMinimumSize(100, 36);
        button->setMaximumHeight(72);
        button->setText(text);
        return button;
    };
    m_screensaverModeButton = makeModeButton(LanguageUtilities::getTranslation(
        QStringLiteral("ScreensaverMode"), QStringLiteral("屏保模式")));
    m_keystrokeModeButton = makeModeButton(LanguageUtilities::getTranslation(
        QStringLiteral("KeystrokeMode"), QStringLiteral("按键模式")));
    m_gifModeButton = makeModeButton(LanguageUtilities::getTranslation(
        QStringLiteral("GifDisplayMode"), QStringLiteral("动图模式")));
    // Checked before the toggled signals are connected, so building the canvas does not set off a
    // mode switch. m_displayMode was set above to the same mode, and the two have to match.
    m_keystrokeModeButton->setChecked(true);
    // toggled also fires for a button that is being switched off, which is why onModeChanged
    // receives the new state as its argument.
    for (ZRRadioButton *button : {m_screensaverModeButton, m_keystrokeModeButton, m_gifModeButton})
        connect(button, &QAbstractButton::toggled, this, &ZRActionCanvasWidget::onModeChanged);
    auto *modeLayout = new QVBoxLayout(m_modeSelector);
    modeLayout->setAlignment(Qt::AlignCenter);
    modeLayout->addWidget(m_screensaverModeButton);
    modeLayout->addWidget(m_keystrokeModeButton);
    modeLayout->addWidget(m_gifModeButton);

    // The screensaver and animated-display panels. Their upload windows belong
    // to the picture uploads; the buttons announce the request in the log.
    const auto makePanel = [this](QPushButton *&button, QLabel *preview, const QString &text,
                                  const QString &tip) {
        auto *panel = new QWidget(this);
        panel->setMaximumHeight(300);
        button = new QPushButton(text, panel);
        button->setToolTip(tip);
        button->setStyleSheet(QLatin1String(kEditButtonStyle));
        // From here on the panel owns the preview, so the two are hidden, shown and deleted
        // together.
        preview->setParent(panel);
        preview->setFixedSize(360, 230);
        preview->setAlignment(Qt::AlignCenter);
        preview->setWordWrap(true);
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        layout->setAlignment(Qt::AlignCenter);
        layout->addWidget(button);
        layout->addWidget(preview);
        return panel;
    };
    m_screensaverPreview = new ZRScreensaverLabel(this, false);
    m_screensaverPanel =
        makePanel(m_screensaverEditButton, m_screensaverPreview,
                  LanguageUtilities::getTranslation(QStringLiteral("EditScreensaver"),
                                                    QStringLiteral("编辑屏保")),
                  LanguageUtilities::getTranslation(QStringLiteral("EditScreensaverToolTips"),
                                                    QStringLiteral("点击更换屏保")));
    m_gifPreview = new ZRGifDisplayLabel(this);
    m_gifPanel = makePanel(
        m_gifEditButton, m_gifPreview,
        LanguageUtilities::getTranslation(QStringLiteral("EditGif"), QStringLiteral("编辑动图")),
        LanguageUtilities::getTranslation(QStringLiteral("EditGifToolTips"),
                                          QStringLiteral("点击更换动图")));
    connect(m_screensaverEditButton, &QPushButton::clicked, this,
            &ZRActionCanvasWidget::showScreensaverWindow);
    connect(m_gifEditButton, &QPushButton::clicked, this, &ZRActionCanvasWidget::showGifWindow);

    // The direction bar of the model that turns its display.
    m_directionBar = new QWidget(this);
    m_directionBar->setMaximumHeight(72);
    m_directionBar->setStyleSheet(QLatin1String(kDirectionBarStyle));
    auto *left = new QPushButton(
        LanguageUtilities::getTranslation(QStringLiteral("Left"), QStringLiteral("左边")),
        m_directionBar);
    left->setToolTip(LanguageUtilities::getTranslation(QStringLiteral("LeftToolTips"),
                                                       QStringLiteral("将设备显示方向切换到左边")));
    auto *right = new QPushButton(
        LanguageUtilities::getTranslation(QStringLiteral("Right"), QStringLiteral("右边")),
        m_directionBar);
    right->setToolTip(LanguageUtilities::getTranslation(
        QStringLiteral("RightToolTips"), QStringLiteral("将设备显示方向切换到右边")));
    left->setFixedSize(60, 32);
    right->setFixedSize(60, 32);
    // Both buttons send the same command and differ only in its second argument: 1 for left, 0 for
    // right. Naming the canvas as context ends the connection when the canvas goes.
    connect(left, &QPushButton::clicked, this,
            [] { UsbManager::instance()->sendChangeDirectionCommand(0, 1); });
    connect(right, &QPushButton::clicked, this,
            [] { UsbManager::instance()->sendChangeDirectionCommand(0, 0); });
    auto *directionLayout = new QHBoxLayout(m_directionBar);
    directionLayout->setAlignment(Qt::AlignCenter);
    directionLayout->addWidget(left);
    directionLayout->addWidget(right);

    // The direction bar, the key grid, the secondary screen and both panels share one column. Qt
    // layouts give hidden widgets no space, so showLayout changes the view by visibility alone and
    // the layout is not rebuilt.
    auto *stack = new QVBoxLayout();
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_directionBar);
    stack->addWidget(m_keyGridWidget);
    stack->addWidget(m_secondaryScreen);
    stack->addWidget(m_screensaverPanel);
    stack->addWidget(m_gifPanel);
    auto *beside = new QHBoxLayout();
    beside->setContentsMargins(0, 0, 0, 0);
    beside->setAlignment(Qt::AlignCenter);
    beside->addLayout(stack);
    beside->addWidget(m_modeSelector);

    m_pages = new ZRPages(this);
    // Has to be connected before a layout calls initPageWidget, or the page announced there would
    // bind nothing.
    connect(m_pages, &ZRPages::sigPageChanged, this, &ZRActionCanvasWidget::onPageChanged);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setAlignment(Qt::AlignCenter);
    // The stretch of 1 gives spare height to the pad, while the page bar below keeps its own
    // height.
    outer->addLayout(beside, 1);
    outer->addWidget(m_pages);
}

// ---- Slot lists and slot map ----

QList<ZRActionCanvasLabel *> ZRActionCanvasWidget::getCurrentDisplayActionCanvasLabel(
    const QString &model) const
{
    const QString current = model.isEmpty() ? Utilities::getCurrentDevice() : model;
    const ZRCanvasModels::Layout layout = ZRCanvasModels::layoutOf(current);
    // An unknown model gives an empty list, so loops over the list, such as binding and the click
    // reset, simply do nothing.
    if (!layout.known)
        return {};
    if (layout.secondaryScreen)
        return m_secondaryScreen->getActionCanvasLabelList();
    QList<ZRActionCanvasLabel *> list;
    // A smaller model uses the top left corner of the 5 x 5 grid, and the stride stays 5. With 3
    // rows of 4 columns, list index 4 is r = 1, c = 0 and so grid slot 5. Rows and columns must
    // not exceed 5, or at() would read the wrong slot or run past the list.
    for (int r = 0; r < layout.rows; ++r) {
        for (int c = 0; c < layout.columns; ++c)
            list.append(m_gridSlots.at(r * 5 + c));
    }
    // Side slots follow the grid slots, left before right, so their indices depend on the grid
    // size. After a 3 x 4 grid the left column has 12 to 14 and the right one 15 to 17.
    // deviceLocation is given these indices, so another order here would move actions to other
    // keys.
    if (layout.leftColumn)
        list.append(m_leftSlots);
    if (layout.rightColumn)
        list.append(m_rightSlots);
    return list;
}

QList<ZRActionCanvasLabel *> ZRActionCanvasWidget::getAllActionCanvasLabel() const
{
    QList<ZRActionCanvasLabel *> all = m_gridSlots;
    all.append(m_leftSlots);
    all.append(m_rightSlots);
    all.append(m_secondaryScreen->getAllActionCanvasLabel());
    return all;
}

// Covers the slots of every model, shown or not, so a layout change in between brings in no slot
// with a different setting. The canvas keeps no count of the calls, so nested off and on pairs are
// not tracked here.
void ZRActionCanvasWidget::disableSendImage()
{
    for (ZRActionCanvasLabel *slot : getAllActionCanvasLabel())
        slot->setSendImageState(ZRActionCanvasLabel::SendImageOff);
}

void ZRActionCanvasWidget::enableSendImage()
{
    for (ZRActionCanvasLabel *slot : getAllActionCanvasLabel())
        slot->setSendImageState(ZRActionCanvasLabel::SendImageOn);
}

int ZRActionCanvasWidget::mapToDeviceLocation(const QString &model, int index)
{
    return ZRCanvasModels::deviceLocation(model, index);
}

int ZRActionCanvasWidget::mapToSoftwareLocation(const QString &model, int key)
{
    return ZRCanvasModels::softwareLocation(model, key);
}

// ---- Binding ----

void ZRActionCanvasWidget::setActionCanvasLabelData(const QString &model,
                                                    const ProfileData &profile)
{
    // Pass a real model name. The slot list would take an empty one for the current device, but
    // layoutOf, the key mapping and controllerOf receive it as it is.
    const QList<ZRActionCanvasLabel *> list = getCurrentDisplayActionCanvasLabel(model);
    const QList<ActionData> actions = profile.getActionDataList();
    // Read once for the whole pass, and the USB manager is not asked at all when there is no slot
    // to fill.
    const int brightness = list.isEmpty() ? 0 : UsbManager::instance()->getCurrentBrightness();
    const int size = ZRCanvasModels::layoutOf(model).slotSize;
    for (int i = 0; i < list.size(); ++i) {
        ZRActionCanvasLabel *slot = list.at(i);
        slot->setLocation(mapToDeviceLocation(model, i));
        slot->setController(ZRCanvasModels::controllerOf(model, i));
        slot->setFixedSize(size, size);
        slot->resetActionData();
        // Read back only after the location is set and the old action is reset, so the search uses
        // the position the slot has on this model. A slot without a matching action stays as the
        // reset left it.
        const QString position = slot->getActionData().Coordinates;
        for (const ActionData &action : actions) {
            // An action at "-1,-1" is never bound. When two actions share a position, the first in
            // the profile wins, as the loop stops there.
            if (action.Coordinates == QLatin1String("-1,-1") || action.Coordinates != position)
                continue;
            slot->setActionData(action);
            break;
        }
        // Binding has drawn the slot: it is drawn again only when its sound
        // state changes.
        correctSoundState(slot);
        if (slot->getController() == QLatin1String("Knob") &&
            slot->getActionUUID() == QLatin1String("com.vostrel.corvalinth.device.brightness")) {
            // The binding above drew the knob without this text, hence the extra redraw. Only %1
            // is replaced and the last percent sign stays, so a brightness of 40 reads "40%".
            slot->setTmpDisplayString(QStringLiteral("%1%").arg(brightness));
            slot->updateThisPixmap();
        }
        slot->show();
    }
}

// State 1 comes with the stored action and does not prove that a sound is running, so the
// soundboard is asked. The correction goes one way: a slot at 0 whose sound is playing is left
// alone.
bool ZRActionCanvasWidget::correctSoundState(ZRActionCanvasLabel *slot)
{
    if (slot->getActionUUID() == QLatin1String("com.vostrel.corvalinth.soundboard.playaudio") &&
        slot->getState() == 1 && !m_soundboard->isPlayingFor(slot->getActionID())) {
        slot->setState(0);
        slot->updateThisPixmap();
        return true;
    }
    return false;
}

void ZRActionCanvasWidget::updateSomeActionStatus(ZRActionCanvasLabel *slot)
{
    if (!slot)
        return;
    // correctSoundState redraws the slot itself when it returns true, so the slot is drawn once
    // either way.
    if (!correctSoundState(slot))
        slot->updateThisPixmap();
}

// ---- Layout ----

bool ZRActionCanvasWidget::showWithoutModeWidget()
{
    return showLayout(false);
}

bool ZRActionCanvasWidget::showWithModeWidget()
{
    return showLayout(true);
}

// The lock is released by hand on both ways out, the page-bar return and the end. A new early
// return in between must unlock as well, or later requests would keep queueing themselves and no
// layout would run again.
bool ZRActionCanvasWidget::showLayout(bool withModeWidget)
{
    if (!m_layoutMutex.tryLock()) {
        // A nested event loop inside a layout came back here: lay out again
        // once that has finished.
        qInfo().noquote() << "Canvas layout deferred: a layout is already running";
        // If the lock is still held when the queued call runs, it queues itself once more. The
        // canvas as context drops the call if the canvas is destroyed first. The result is
        // discarded because the caller has already been told false.
        QMetaObject::invokeMethod(
            this, [this, withModeWidget] { std::ignore = showLayout(withModeWidget); },
            Qt::QueuedConnection);
        return false;
    }
    resetActionCanvasLabelClickState();
    // Binding shows again just the slots in the model's list, so keys of a larger model laid out
    // earlier do not stay on screen. Side slots need no such loop, as their column is hidden as a
    // whole.
    for (ZRActionCanvasLabel *slot : std::as_const(m_gridSlots))
        slot->hide();
    m_keyGridWidget->show();
    m_secondaryScreen->hide();
    m_leftColumn->hide();
    m_rightColumn->hide();
    m_directionBar->hide();
    m_screensaverPanel->hide();
    m_gifPanel->hide();
    m_pages->hide();
    m_modeSelector->setVisible(withModeWidget);

    const QString model = Utilities::getCurrentDevice();
    const ZRCanvasModels::Layout layout = ZRCanvasModels::layoutOf(model);
    // Page-bar models finish inside this branch. It is the only place where the side columns are
    // shown, and neither the secondary screen nor the direction bar is considered for them.
    if (layout.pageBar) {
        m_leftColumn->setVisible(layout.leftColumn);
        m_rightColumn->setVisible(layout.rightColumn);
        m_pages->show();
        // The bar announces its page, which binds the slots (onPageChanged).
        m_pages->initPageWidget();
        // Held until the page has been announced, so a layout requested while its slots are being
        // bound is deferred and does not run inside this one.
        m_layoutMutex.unlock();
        return false;
    }
    if (layout.secondaryScreen) {
        m_keyGridWidget->hide();
        // A page chosen earlier survives a new layout; only -1 is replaced, by page 0. This comes
        // before bindProfileShown, which picks the profile by the page number.
        if (m_secondaryScreen->getCurrentDisplayPage() == -1)
            m_secondaryScreen->updateDisplay(0);
        m_secondaryScreen->show();
    }
    if (model == QLatin1String("Corvalinth[J05]"))
        m_directionBar->show();
    bindProfileShown(model);
    m_layoutMutex.unlock();
    // Slots of a grid are bound (and drawn) by setActionCanvasLabelData.
    return !layout.secondaryScreen && model != QLatin1String("BENO");
}

void ZRActionCanvasWidget::bindProfileShown(const QString &model)
{
    ZRProfileManager *profiles = ZRProfileManager::instance();
    const ProfileData profile = profiles->getProfileData(profiles->getCurrentZRProfileName(),
                                                         profiles->getCurrentZRProfilePath());
    if (model != QLatin1String("BENO")) {
        setActionCanvasLabelData(model, profile);
        return;
    }
    // Pages above 0 have a sub-profile of their own. On page 0 the second test is not run, and
    // when a sub-profile cannot be bound the code falls through, so in both cases the screen shows
    // the current profile.
    if (m_secondaryScreen->getCurrentDisplayPage() > 0 && bindSecondaryScreenPage())
        return;
    m_secondaryScreen->updateActionData(profile);
}

// Releases at most one slot per call, the first in list order that is drawn as clicked. The style
// changes before the signal goes out, so receivers find the slot already released. With nothing
// clicked, no signal is sent.
void ZRActionCanvasWidget::resetActionCanvasLabelClickState()
{
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        if (slot->isOnClickStyles()) {
            slot->changeToReleaseStyles();
            emit slot->sigShowSelectActionTipsWidget();
            return;
        }
    }
}

// Null and already listed senders are ignored. A destroyed sender leaves its entry behind as a
// null QPointer, so code that walks the list has to skip null entries.
void ZRActionCanvasWidget::insertDispalyCurrentScreenSender(QObject *sender)
{
    if (!sender)
        return;
    for (const QPointer<QObject> &known : std::as_const(m_displayCurrentScreenSenders)) {
        if (known == sender)
            return;
    }
    m_displayCurrentScreenSenders.append(sender);
}

void ZRActionCanvasWidget::removeDispalyCurrentScreenSender(QObject *sender)
{
    for (qsizetype i = 0; i < m_displayCurrentScreenSenders.size(); ++i) {
        if (m_displayCurrentScreenSenders.at(i) == sender) {
            // One removal is enough, since inserting keeps live senders unique. Returning at once
            // also means the loop does not go on over a list that has just shifted.
            m_displayCurrentScreenSenders.removeAt(i);
            return;
        }
    }
}

// Watches without consuming: the base class returns false, so the event still reaches its target.
// The filter runs ahead of the slot's own handler, so an old selection is cleared before the
// pressed slot can mark itself.
bool ZRActionCanvasWidget::eventFilter(QObject *watched, QEvent *event)
{
    // On the canvas itself a press of any button clears the selection.
    if (watched == this) {
        if (event->type() == QEvent::MouseButtonPress)
            resetActionCanvasLabelClickState();
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Drop) {
        resetActionCanvasLabelClickState();
    } else if (event->type() == QEvent::MouseButtonPress) {
        // On a slot, the left button clears the selection when pressed but the right button only
        // when released, so the selection is still there while the slot handles a right press. The
        // casts are valid because the event type has been checked.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            resetActionCanvasLabelClickState();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
            resetActionCanvasLabelClickState();
    }
    return QWidget::eventFilter(watched, event);
}

// A QWidget subclass does not draw its style sheet background by itself. Without this PE_Widget
// call the colour set in the constructor would not appear on the canvas.
void ZRActionCanvasWidget::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}

void ZRActionCanvasWidget::showScreensaverWindow()
{
    // The raw pointer is kept between calls, so the window must not delete itself when closed. By
    // default Qt only hides a closed window, and the next call shows the same one again.
    if (!m_screensaverWindow) {
        m_screensaverWindow = new ZRScreensaverUpdateWindow(nullptr);
        connect(m_screensaverWindow, &ZRScreensaverUpdateWindow::sigUpdateScreensaver, this,
                [](int, const QString &) {});
        // The window has no parent; it goes with the canvas.
        connect(this, &QObject::destroyed, m_screensaverWindow, &QObject::deleteLater);
    }
    m_screensaverWindow->show();
    // When the window is already open, show changes nothing and raise brings it to the front.
    m_screensaverWindow->raise();
}

// Works like showScreensaverWindow but with a window of its own, so both can be open at once.
void ZRActionCanvasWidget::showGifWindow()
{
    if (!m_gifWindow) {
        m_gifWindow = new ZRGifDisplayUpdateWindow(nullptr);
        connect(m_gifWindow, &ZRGifDisplayUpdateWindow::sigUpdateGifDisplay, this,
                [](int, const QString &) {});
        connect(this, &QObject::destroyed, m_gifWindow, &QObject::deleteLater);
    }
    m_gifWindow->show();
    m_gifWindow->raise();
}
