#include "zrpropertypanelwidget.h"

#include "OBSWebSocketPlugin/obspanel.h"

#include "formwidgets/fontstylewidget.h"
#include "formwidgets/mouseeventpluginwidget.h"
#include "hookmac/hook.h"
#include "language/languageutilities.h"
#include "utilities/timings.h"
#include "webengineview/zrwebview.h"
#include "youtube/youtubepluginwidget.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractionpropertypanellabel.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrdroptextedit.h"
#include "zrmultiactiondelaysconfigwidget.h"
#include "zrpluginmanager/zrpluginmanager.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

ZRPropertyInspectorWidget::ZRPropertyInspectorWidget(QWidget *parent) : QWidget(parent)
{
    backgroundColor = ZRCoreConfiguration::getSoftwareUUID() == QLatin1String("VELDRIN_REVA")
                          ? QStringLiteral("#2c2d31")
                          : QStringLiteral("#2D2D2D");
    // Set before anything is built in the panel: a sheet set above built
    // widgets styles all of them again.
    setStyleSheet(QStringLiteral("QWidget { color: rgb(150, 150, 150); background-color: %1; } "
                                 "QPushButton:focus { outline: none; } QLabel { color: rgb(150, "
                                 "150, 150); background-color: %2; border: none; }")
                      .arg(backgroundColor, backgroundColor));

    // The hotkey recorder connects the keyboard tap; the mouse form shows the
    // pointer while the mouse tap runs.
    connect(Hook::instance(), &Hook::sendCurrentMouseCoordinate, this,
            &ZRPropertyInspectorWidget::getCurrentMouseCoordinate);

    selectActionTipsLabel =
        new QLabel(LanguageUtilities::getTranslation(QStringLiteral("SelectActionTips"),
                                                     QStringLiteral("请选择要配置操作的按键。")),
                   this);
    selectActionTipsLabel->setObjectName(QStringLiteral("selectActionTipsLabel"));
    selectActionTipsLabel->setAlignment(Qt::AlignCenter);
    addActionTipsLabel = new QLabel(LanguageUtilities::getTranslation(
                                        QStringLiteral("AddActionTips"),
                                        QStringLiteral("从右侧拖动一个操作，放到上方的空按键上。")),
                                    this);
    addActionTipsLabel->setObjectName(QStringLiteral("addActionTipsLabel"));
    addActionTipsLabel->setAlignment(Qt::AlignCenter);

    propertyInspectorPage = new QWidget(this);
    propertyInspectorPage->setObjectName(QStringLiteral("propertyInspectorPage"));
    propertyColumn = new QWidget(propertyInspectorPage);
    propertyColumn->setObjectName(QStringLiteral("propertyColumn"));
    propertyColumn->setFixedWidth(500);

    auto *columnLayout = new QVBoxLayout(propertyColumn);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    buildHeader(columnLayout);

    // The icon well on the left.
    actionPropertyInspectorLabel = new ZRActionPropertyInspectorLabel(propertyInspectorPage);
    actionPropertyInspectorLabel->setObjectName(QStringLiteral("actionPropertyInspectorLabel"));
    actionPropertyInspectorLabel->setCorvalinthWidget(parent);
    actionPropertyInspectorLabel->setFixedSize(76, 76);
    actionPropertyInspectorLabel->setToolTip(LanguageUtilities::getTranslation(
        QStringLiteral("ChangeActionIconToolTips"), QStringLiteral("鼠标右键单击更换图标")));
    // A picture that could not be stored is said so beside the well.
    connect(actionPropertyInspectorLabel, &ZRActionPropertyInspectorLabel::sigCustomImageRefused,
            this, [this] {
                QToolTip::showText(actionPropertyInspectorLabel->mapToGlobal(
                                       QPoint(0, actionPropertyInspectorLabel->height())),
                                   LanguageUtilities::getTranslation(
                                       QStringLiteral("CustomImageNotStored"),
                                       QStringLiteral("无法保存图片，按键保留原来的图片。")),
                                   actionPropertyInspectorLabel);
            });
    auto *iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 0, 0, 0);
    iconColumn->addSpacing(5);
    iconColumn->addWidget(actionPropertyInspectorLabel);
    iconColumn->addStretch();

    // The forms column on the right.
    auto *forms = new QVBoxLayout;
    forms->setContentsMargins(0, 5, 0, 5);
    buildTitleRow(forms);
    forms->addSpacing(5);
    buildForms(forms);

    // The places of the OBS Studio and YouTube panels.
    obsPropertyInspector = new QFrame(this);
    obsPropertyInspector->setObjectName(QStringLiteral("obsPropertyInspector"));
    (new QVBoxLayout(obsPropertyInspector))->setContentsMargins(0, 0, 0, 0);
    // The OBS panel lives as long as the inspector; the keys' events reach it
    // through the inspector's relays, its settings and states go back the same way.
    obsPanel = new OBSPropertyInspector(obsPropertyInspector);
    obsPanel->setObjectName(QStringLiteral("obsPanel"));
    obsPropertyInspector->layout()->addWidget(obsPanel);
    connect(this, &ZRPropertyInspectorWidget::sigKeyDownForPrivatePluginAction, obsPanel,
            &OBSPropertyInspector::keyDown);
    connect(this, &ZRPropertyInspectorWidget::sigKeyUpForPrivatePluginAction, obsPanel,
            &OBSPropertyInspector::keyUp);
    connect(this, &ZRPropertyInspectorWidget::sigWillAppearForPrivatePluginAction, obsPanel,
            &OBSPropertyInspector::willAppear);
    connect(this, &ZRPropertyInspectorWidget::sigWillDisappearForPrivatePluginAction, obsPanel,
            &OBSPropertyInspector::willDisappear);
    connect(obsPanel, &OBSPropertyInspector::sigSetSettings, this,
            &ZRPropertyInspectorWidget::sigSetSettings);
    connect(obsPanel, &OBSPropertyInspector::sigSetState, this,
            &ZRPropertyInspectorWidget::sigSetState);
    youtubePluginWidget = new QFrame(propertyColumn);
    youtubePluginWidget->setObjectName(QStringLiteral("youtubePluginWidget"));
    (new QVBoxLayout(youtubePluginWidget))->setContentsMargins(0, 0, 0, 0);
    forms->addWidget(obsPropertyInspector);
    forms->addWidget(youtubePluginWidget);

    buildNetworkForm(forms);
    connectHotkeyRecorder();
    buildMultiActionParts();

    propertyInspectorWebArea = new QWidget(propertyColumn);
    propertyInspectorWebArea->setObjectName(QStringLiteral("propertyInspectorWebArea"));
    propertyInspectorWebArea->setStyleSheet(
        QStringLiteral("QWidget { background-color: %1; }").arg(backgroundColor));
    propertyInspectorWebAreaLayout = new QVBoxLayout(propertyInspectorWebArea);
    propertyInspectorWebAreaLayout->setContentsMargins(0, 0, 0, 0);
    propertyInspectorWebAreaLayout->setAlignment(Qt::AlignTop);
    forms->addWidget(propertyInspectorWebArea);
    forms->addStretch();

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->addLayout(iconColumn);
    body->addLayout(forms);
    columnLayout->addLayout(body);

    auto *pageLayout = new QHBoxLayout(propertyInspectorPage);
    pageLayout->addStretch();
    pageLayout->addWidget(propertyColumn);
    pageLayout->addStretch();

    auto *panelLayout = new QHBoxLayout(this);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(selectActionTipsLabel);
    panelLayout->addWidget(addActionTipsLabel);
    panelLayout->addWidget(propertyInspectorPage);

    filePathPause = new QTimer(this);
    filePathPause->setSingleShot(true);
    connect(filePathPause, &QTimer::timeout, this, [this] {
        if (ZRDropTextEdit *field = pendingFilePathField) {
            pendingFilePathField.clear();
            runFilePathChanged(field);
        }
    });

    showSelectActionTipsWidget();
}

ZRPropertyInspectorWidget::~ZRPropertyInspectorWidget()
{
    stopHotkeyRecording();
    fontStyleWidget->deleteLater();
    // No later turn may come: the view goes now, before its web profile can.
    delete takePropertyInspectorWebView();
}

void ZRPropertyInspectorWidget::buildHeader(QVBoxLayout *column)
{
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    const QString headerStyle = QStringLiteral("QLabel { color: rgb(230, 230, 230); }");
    actionCategoryLabel = new QLabel(propertyColumn);
    actionCategoryLabel->setObjectName(QStringLiteral("actionCategoryLabel"));
    actionCategoryLabel->setFixedHeight(24);
    actionCategoryLabel->setStyleSheet(headerStyle);
    actionNameLabel = new QLabel(propertyColumn);
    actionNameLabel->setObjectName(QStringLiteral("actionNameLabel"));
    actionNameLabel->setFixedHeight(24);
    actionNameLabel->setStyleSheet(headerStyle);
    // A multi-action item's two delays.
    multiActionDelaysConfigWidget = new ZRMultiActionDelaysConfigWidget(propertyColumn);
    multiActionDelaysConfigWidget->setObjectName(QStringLiteral("multiActionDelaysConfigWidget"));
    multiActionDelaysConfigWidget->hide();
    deleteActionButton = new QPushButton(propertyColumn);
    deleteActionButton->setObjectName(QStringLiteral("deleteActionButton"));
    deleteActionButton->setFixedHeight(24);
    deleteActionButton->setToolTip(LanguageUtilities::getTranslation(
        QStringLiteral("DeleteActionToolTips"), QStringLiteral("删除当前操作")));
    deleteActionButton->setIcon(QIcon(QStringLiteral(":/images/delete.png")));
    deleteActionButton->setStyleSheet(
        QStringLiteral("QPushButton { background-color: rgb(45, 45, 45); border: none; }"));
    connect(deleteActionButton, &QPushButton::clicked, this,
            &ZRPropertyInspectorWidget::deleteCurrentAction);
    header->addWidget(actionCategoryLabel);
    header->addWidget(actionNameLabel, 1);
    header->addWidget(multiActionDelaysConfigWidget);
    header->addWidget(deleteActionButton);
    column->addLayout(header);

    auto *line = new QLabel(propertyColumn);
    line->setFixedSize(500, 1);
    line->setFocusPolicy(Qt::NoFocus);
    line->setStyleSheet(
        QStringLiteral("QLabel { background-color: rgb(71, 71, 71); border: none; }"));
    column->addWidget(line);
}

void ZRPropertyInspectorWidget::setZRDeviceProfileManageWidget(QWidget *widget)
{
    deviceProfileManageWidget = widget;
}

ZRWebView *ZRPropertyInspectorWidget::propertyInspectorView() const
{
    return propertyInspectorWebView.data();
}

int ZRPropertyInspectorWidget::displayState() const
{
    if (!propertyInspectorPage->isHidden())
        return 2;
    return addActionTipsLabel->isHidden() ? 0 : 1;
}

ZRActionCanvasLabel *ZRPropertyInspectorWidget::shownSlot() const
{
    return actionPropertyInspectorLabel->getActionCanvasLabel();
}

void ZRPropertyInspectorWidget::showSelectActionTipsWidget()
{
    flushPendingFilePath();
    stopHotkeyRecording();
    ZRActionCanvasLabel *slot = shownSlot();
    if (slot && slot->isOnClickStyles()) {
        slot->changeToReleaseStyles();
        slot->setPropertyInspectorContext(QString());
    }
    releasePropertyInspectorWebView();
    actionPropertyInspectorLabel->setActionCanvasLabel(nullptr);
    if (actionPropertyInspectorLabel->isOnClickStyles())
        actionPropertyInspectorLabel->changeToReleaseStyles();
    propertyInspectorPage->hide();
    addActionTipsLabel->hide();
    selectActionTipsLabel->show();
}

void ZRPropertyInspectorWidget::showAddActionTipsWidget()
{
    flushPendingFilePath();
    stopHotkeyRecording();
    if (ZRActionCanvasLabel *slot = shownSlot())
        slot->setPropertyInspectorContext(QString());
    releasePropertyInspectorWebView();
    actionPropertyInspectorLabel->setActionCanvasLabel(nullptr);
    if (actionPropertyInspectorLabel->isOnClickStyles())
        actionPropertyInspectorLabel->changeToReleaseStyles();
    propertyInspectorPage->hide();
    selectActionTipsLabel->hide();
    addActionTipsLabel->show();
}

void ZRPropertyInspectorWidget::initAllActionsConfigWidgetDisplay()
{
    stopHotkeyRecording();
    if (!mouseEventPluginWidget->isHidden())
        Hook::instance()->disableMouseHook();
    selectActionTipsLabel->hide();
    addActionTipsLabel->hide();
    actionCategoryLabel->clear();
    actionNameLabel->clear();
    for (QWidget *form : {includeWidget, switchProfileWidget, pageWidget, deviceBrightnessWidget,
                          websiteWidget, hotkeyWidget, openWidget, textWidget, passwordWidget,
                          static_cast<QWidget *>(mouseEventPluginWidget), soundboardWidget,
                          touchbarWidget, delayWidget, obsPropertyInspector, youtubePluginWidget,
                          networkWidget, propertyInspectorWebArea})
        form->hide();
    releasePropertyInspectorWebView();
    propertyInspectorPage->show();
}

ZRWebView *ZRPropertyInspectorWidget::takePropertyInspectorWebView()
{
    QMutexLocker locker(&webViewMutex);
    ZRWebView *view = propertyInspectorWebView;
    const QString registration = webViewRegistrationUUID;
    propertyInspectorWebView.clear();
    webViewPagePath.clear();
    webViewPluginFolder.clear();
    webViewRegistrationUUID.clear();
    // The UUID handed to the page is good for this view only: a page that has
    // not registered yet can no longer do so, and a registered one ends when
    // its connection closes with the view.
    if (!registration.isEmpty())
        ZRPluginManager::instance()->retireIssuedPluginUUID(registration);
    if (!view)
        return nullptr;
    if (!view->url().isEmpty())
        view->stop();
    view->disconnect(this);
    view->hide();
    view->setParent(nullptr);
    return view;
}

void ZRPropertyInspectorWidget::releasePropertyInspectorWebView()
{
    // Deleted on a later turn, so that a release reached from one of the
    // view's own signals never deletes it under itself.
    if (ZRWebView *view = takePropertyInspectorWebView())
        view->deleteLater();
}

void ZRPropertyInspectorWidget::deleteCurrentAction()
{
    if (ZRActionCanvasLabel *slot = shownSlot())
        emit slot->sigDeleteThisAction();
}

bool ZRPropertyInspectorWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == passwordShowLabel) {
        if (event->type() == QEvent::Enter)
            passwordEdit->setEchoMode(QLineEdit::Normal);
        else if (event->type() == QEvent::Leave)
            passwordEdit->setEchoMode(QLineEdit::Password);
    }
    return QWidget::eventFilter(watched, event);
}

void ZRPropertyInspectorWidget::mousePressEvent(QMouseEvent *event)
{
    actionPropertyInspectorLabel->changeToReleaseStyles();
    QWidget::mousePressEvent(event);
}

void ZRPropertyInspectorWidget::updatePropertyInspectorActionCanvasLabelPixmap()
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (slot && sender() == slot)
        actionPropertyInspectorLabel->setPixmap(slot->pixmap().copy());
}

void ZRPropertyInspectorWidget::sendYouTubeChatMessage(const QString &message)
{
    if (message.isEmpty()) {
        qCritical() << "无法将空的消息发送到YouTube";
        return;
    }
    youtubePanel()->sendChatMessage(message);
}

void ZRPropertyInspectorWidget::getYouTubeViewersCounts()
{
    youtubePanel()->showViewersCounts();
}

YouTubePluginWidget *ZRPropertyInspectorWidget::youtubePanel()
{
    if (youtubePanelWidget)
        return youtubePanelWidget;
    youtubePanelWidget = new YouTubePluginWidget(youtubePluginWidget);
    youtubePanelWidget->setObjectName(QStringLiteral("youtubePanel"));
    youtubePluginWidget->layout()->addWidget(youtubePanelWidget);
    connect(youtubePanelWidget, &YouTubePluginWidget::chatMessageChanged, this,
            &ZRPropertyInspectorWidget::youtubeChatMessageChanged);
    connect(youtubePanelWidget, &YouTubePluginWidget::viewersCountsChanged, this,
            &ZRPropertyInspectorWidget::viewersCountsChanged);
    return youtubePanelWidget;
}
