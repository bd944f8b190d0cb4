#include "zractioncanvaswidget.h"

#include "zractioncanvaslabel.h"

#include <QEvent>
#include <QPaintEvent>

ZRActionCanvasWidget::ZRActionCanvasWidget(QWidget *parent) : QWidget(parent) {}

ZRActionCanvasWidget::~ZRActionCanvasWidget() = default;

QList<ZRActionCanvasLabel *> ZRActionCanvasWidget::getAllActionCanvasLabel() const
{ return {}; }

void ZRActionCanvasWidget::disableSendImage()
{}

void ZRActionCanvasWidget::enableSendImage()
{}

int ZRActionCanvasWidget::mapToDeviceLocation(const QString &/*model*/, int /*index*/)
{ return -1; }

int ZRActionCanvasWidget::mapToSoftwareLocation(const QString &/*model*/, int /*key*/)
{ return -1; }

void ZRActionCanvasWidget::setActionCanvasLabelData(const QString &/*model*/, const ProfileData &/*profile*/)
{}

void ZRActionCanvasWidget::showWithoutModeWidget()
{}

void ZRActionCanvasWidget::showWithModeWidget()
{}

void ZRActionCanvasWidget::resetActionCanvasLabelClickState()
{}

void ZRActionCanvasWidget::insertDispalyCurrentScreenSender(QObject */*sender*/)
{}

void ZRActionCanvasWidget::removeDispalyCurrentScreenSender(QObject */*sender*/)
{}

bool ZRActionCanvasWidget::eventFilter(QObject */*watched*/, QEvent */*event*/)
{ return false; }

void ZRActionCanvasWidget::updateSomeActionStatus(ZRActionCanvasLabel */*slot*/)
{}

void ZRActionCanvasWidget::handleKeyEvents(int /*actionLocation*/, int /*keyEvent*/)
{}

void ZRActionCanvasWidget::onUsbDeviceConnected()
{}

void ZRActionCanvasWidget::onForegroundControllerConnected()
{}

void ZRActionCanvasWidget::onForegroundControllerKeyDown(const QString &/*context*/, int /*column*/, int /*row*/)
{}

void ZRActionCanvasWidget::onForegroundControllerKeyUp(const QString &/*context*/, int /*column*/, int /*row*/)
{}

void ZRActionCanvasWidget::sendHidDisconnectCommand()
{}

void ZRActionCanvasWidget::refreshDisplay()
{}

void ZRActionCanvasWidget::displayCurrentScreen()
{}

void ZRActionCanvasWidget::onModeChanged(bool /*clicked*/)
{}

void ZRActionCanvasWidget::displayChildWidget(const ActionData &/*tmpActionData*/)
{}

void ZRActionCanvasWidget::displayParentWidget(const ActionData &/*tmpActionData*/)
{}

void ZRActionCanvasWidget::gotoPreviousPage()
{}

void ZRActionCanvasWidget::gotoNextPage()
{}

void ZRActionCanvasWidget::gotoPage(int /*page*/)
{}

void ZRActionCanvasWidget::onPageChanged(const QString &/*PageID*/)
{}

void ZRActionCanvasWidget::isPluginHaveBeenDeleted(const QString &/*zrPluginName*/, const QString &/*zrPluginPath*/)
{}

void ZRActionCanvasWidget::onRegisterPlugin(const QString &/*uuid*/)
{}

void ZRActionCanvasWidget::willAppear(const QStringList &/*uuids*/)
{}

void ZRActionCanvasWidget::onRegisterPropertyInspector(const QString &/*uuid*/)
{}

void ZRActionCanvasWidget::propertyInspectorDidAppear(const QString &/*uuid*/)
{}

void ZRActionCanvasWidget::onPropertyInspectorDidDisappear(const QString &/*uuid*/)
{}

void ZRActionCanvasWidget::propertyInspectorDidDisappear(const QString &/*uuid*/)
{}

void ZRActionCanvasWidget::onSetTitle(const QString &/*context*/, const QString &/*title*/, int /*target*/, int /*state*/)
{}

void ZRActionCanvasWidget::onSetImage(const QString &/*context*/, const QString &/*image*/, int /*target*/, int /*state*/)
{}

void ZRActionCanvasWidget::onShowAlert(const QString &/*context*/)
{}

void ZRActionCanvasWidget::onShowOk(const QString &/*context*/)
{}

void ZRActionCanvasWidget::onGetSettings(const QString &/*context*/)
{}

void ZRActionCanvasWidget::onSetSettings(QWebSocket */*socket*/, const QString &/*context*/, const QJsonObject &/*payload*/)
{}

void ZRActionCanvasWidget::onSetPrivatePluginActionSettings(const QString &/*context*/, const QJsonObject &/*settings*/)
{}

void ZRActionCanvasWidget::onSetState(const QString &/*context*/, int /*state*/)
{}

void ZRActionCanvasWidget::onSwitchToProfile(const QString &/*context*/, const QString &/*action*/, const QString &/*device*/, const QString &/*profile*/)
{}

void ZRActionCanvasWidget::onSendToPropertyInspector(const QString &/*context*/, const QString &/*message*/, const QString &/*action*/)
{}

void ZRActionCanvasWidget::onSendToPlugin(const QString &/*context*/, const QString &/*message*/, const QString &/*action*/, const QJsonObject &/*payload*/)
{}

void ZRActionCanvasWidget::privatePluginActionWillAppear()
{}

void ZRActionCanvasWidget::willDisappear()
{}

void ZRActionCanvasWidget::onGetGlobalSettings(const QString &/*context*/)
{}

void ZRActionCanvasWidget::onSetGlobalSettings(QWebSocket */*socket*/, const QString &/*context*/, const QJsonObject &/*payload*/)
{}

void ZRActionCanvasWidget::startAudioPlay(ZRActionCanvasLabel */*slot*/, int /*index*/)
{}

void ZRActionCanvasWidget::adjustAudioPlayVolume(ZRActionCanvasLabel */*slot*/, const QString &/*actionID*/, double /*volume*/)
{}

void ZRActionCanvasWidget::stopAudioPlay(const QString &/*actionID*/)
{}

void ZRActionCanvasWidget::startPlaying(const QString &/*actionID*/)
{}

void ZRActionCanvasWidget::stopPlaying(const QString &/*actionID*/)
{}

void ZRActionCanvasWidget::onUpdateDeviceBrightnessDisplay()
{}

void ZRActionCanvasWidget::sendSettingsToDevice()
{}

void ZRActionCanvasWidget::paintEvent(QPaintEvent */*event*/)
{}

void ZRActionCanvasWidget::initActionCanvasWidget()
{}

void ZRActionCanvasWidget::connectSlot(ZRActionCanvasLabel */*slot*/, bool /*brightness*/, bool /*filter*/)
{}

void ZRActionCanvasWidget::handleCorvalinthCanvasWidgetKeyEvents(int /*key*/, int /*code*/)
{}

void ZRActionCanvasWidget::showLayout(bool /*withModeWidget*/)
{}

void ZRActionCanvasWidget::bindProfileShown(const QString &/*model*/)
{}

void ZRActionCanvasWidget::showSecondaryScreenPage(int /*page*/)
{}

void ZRActionCanvasWidget::showSecondaryScreenKeys()
{}

void ZRActionCanvasWidget::followPadModeKey(int /*key*/)
{}

void ZRActionCanvasWidget::enterDisplayMode(DisplayMode /*mode*/)
{}

bool ZRActionCanvasWidget::showSubProfile(const QString &/*name*/)
{ return false; }

void ZRActionCanvasWidget::sendSlotImage(ZRActionCanvasLabel */*slot*/)
{}

ZRActionCanvasLabel *ZRActionCanvasWidget::shownSlotOfKey(int /*key*/) const
{ return {}; }

ZRActionCanvasLabel *ZRActionCanvasWidget::shownSlotByContext(const QString &/*context*/) const
{ return {}; }

ZRActionCanvasLabel *ZRActionCanvasWidget::shownSlotByInspector(const QString &/*uuid*/) const
{ return {}; }

ZRActionCanvasLabel *ZRActionCanvasWidget::shownSlotByContextOrInspector(const QString &/*context*/) const
{ return {}; }

QString ZRActionCanvasWidget::screenPanelText(const QString &/*key*/) const
{ return {}; }
