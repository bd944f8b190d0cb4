#include "zrpropertypanelwidget.h"

#include "OBSWebSocketPlugin/obspanel.h"

#include "formwidgets/fontstylewidget.h"
#include "formwidgets/mouseeventpluginwidget.h"
#include "hookmac/hook.h"
#include "language/languageutilities.h"
#include "utilities/timings.h"
#include "webengineview/zrwebview.h"
#include "youtube/youtubepluginwidget.h"
#include "utilities/utilities.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zrobsrenames.h"
#include "zractionpropertypanellabel.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrdroptextedit.h"
#include "zrmultiactiondelaysconfigwidget.h"
#include "zrprofilewidgets/zrdeviceprofilemanagewidget.h"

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

#include <utility>

ZRPropertyInspectorWidget::ZRPropertyInspectorWidget(QWidget *parent) : QWidget(parent)
{
    backgroundColor = ZRCoreConfiguration::getSoftwareUUID() == QLatin1String("VELDRIN_REVA")
                          ? QStringLiteral("#2c2d31")
                          : QStringLiteral("#2D2D2D");
    // Set before anything is built in the panel: a sheet set above built
    // widgets styles all of them again.
    // The header's and the title row's looks are named here too: one sheet
    // parsed once instead of one per widget. The forms made later keep their
    // own small sheets, so that the widgets of a start match fewer rules.
    setStyleSheet(
        QStringLiteral(
            "QWidget { color: rgb(150, 150, 150); background-color: %1; } "
            "QPushButton:focus { outline: none; } QLabel { color: rgb(150, 150, 150); "
            "background-color: %1; border: none; } "
            "QLabel#actionCategoryLabel, QLabel#actionNameLabel { color: rgb(230, 230, 230); } "
            "QLabel#headerLine { background-color: rgb(71, 71, 71); border: none; } "
            "QPushButton#deleteActionButton, QPushButton#titleStyleButton { background-color: "
            "rgb(45, 45, 45); border: none; } "
            "QTextEdit#titleEdit { color: rgb(150, 150, 150); border: 1px solid rgb(122, 122, "
            "122); }")
            .arg(backgroundColor));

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

    // The forms column on the right: the title row, then the places of the
    // forms (made on first use), of the OBS Studio and YouTube panels and of
    // a plugin's page.
    auto *forms = new QVBoxLayout;
    formsLayout = forms;
    forms->setContentsMargins(0, 5, 0, 5);
    buildTitleRow(forms);
    forms->addSpacing(5);

    obsPropertyInspector = new QFrame(this);
    obsPropertyInspector->setObjectName(QStringLiteral("obsPropertyInspector"));
    (new QVBoxLayout(obsPropertyInspector))->setContentsMargins(0, 0, 0, 0);
    youtubePluginWidget = new QFrame(propertyColumn);
    youtubePluginWidget->setObjectName(QStringLiteral("youtubePluginWidget"));
    (new QVBoxLayout(youtubePluginWidget))->setContentsMargins(0, 0, 0, 0);
    forms->addWidget(obsPropertyInspector);
    forms->addWidget(youtubePluginWidget);
    formPlaces[ObsPlace] = obsPropertyInspector;
    formPlaces[YouTubePlace] = youtubePluginWidget;

    // The page's area; the panel's sheet gives it its background.
    propertyInspectorWebArea = new QWidget(propertyColumn);
    propertyInspectorWebArea->setObjectName(QStringLiteral("propertyInspectorWebArea"));
    propertyInspectorWebAreaLayout = new QVBoxLayout(propertyInspectorWebArea);
    propertyInspectorWebAreaLayout->setContentsMargins(0, 0, 0, 0);
    propertyInspectorWebAreaLayout->setAlignment(Qt::AlignTop);
    forms->addWidget(propertyInspectorWebArea);
    formPlaces[WebAreaPlace] = propertyInspectorWebArea;
    forms->addStretch();

    // The OBS panel hears its keys through these relays: the first OBS key
    // that appears or runs makes it. A key that goes or is released before
    // it exists has nothing to tell it.
    connect(this, &ZRPropertyInspectorWidget::sigKeyDownForPrivatePluginAction, this,
            [this](const QString &actionUUID, const QJsonObject &settings, bool inMultiAction,
                   const QString &context) {
                if (OBSPropertyInspector::isPanelAction(actionUUID))
                    obsPanelWidget()->keyDown(actionUUID, settings, inMultiAction, context);
            });
    connect(this, &ZRPropertyInspectorWidget::sigKeyUpForPrivatePluginAction, this,
            [this](const QString &actionUUID, const QJsonObject &settings, bool inMultiAction) {
                if (obsPanel)
                    obsPanel->keyUp(actionUUID, settings, inMultiAction);
            });
    connect(this, &ZRPropertyInspectorWidget::sigWillAppearForPrivatePluginAction, this,
            [this](const QString &actionUUID, const QString &context, const QJsonObject &settings) {
                if (OBSPropertyInspector::isPanelAction(actionUUID))
                    obsPanelWidget()->willAppear(actionUUID, context, settings);
            });
    connect(this, &ZRPropertyInspectorWidget::sigWillDisappearForPrivatePluginAction, this,
            [this](const QString &actionUUID, const QString &context) {
                if (obsPanel)
                    obsPanel->willDisappear(actionUUID, context);
            });
    // Stored settings that connect to OBS at start make the panel right
    // after the window is up; so does a password the keychain could not keep
    // at an earlier run, where the pad's profiles hold OBS keys: the panel
    // then asks for it at once.
    if (OBSPropertyInspector::connectsAtStart() ||
        (OBSPropertyInspector::asksForPasswordAtStart() &&
         ZRObsRenames::hasObsKeys(
             ZRObsRenames::mainFoldersOfDevice(Utilities::getCurrentDevice()))))
        QTimer::singleShot(0, this, [this] { std::ignore = obsPanelWidget(); });

    connectHotkeyRecorder();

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

    typingPause = new QTimer(this);
    typingPause->setSingleShot(true);
    connect(typingPause, &QTimer::timeout, this, &ZRPropertyInspectorWidget::flushPendingEdits);

    showSelectActionTipsWidget();
}

ZRPropertyInspectorWidget::~ZRPropertyInspectorWidget()
{
    stopHotkeyRecording();
    if (fontStyleWidget)
        fontStyleWidget->deleteLater();
    // No later turn may come: the view goes now, before its web profile can.
    delete takePropertyInspectorWebView(PageEnd::Quietly);
}

void ZRPropertyInspectorWidget::buildHeader(QVBoxLayout *column)
{
    // The header's looks are in the panel's sheet (by object name).
    auto *header = new QHBoxLayout;
    headerLayout = header;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    actionCategoryLabel = new QLabel(propertyColumn);
    actionCategoryLabel->setObjectName(QStringLiteral("actionCategoryLabel"));
    actionCategoryLabel->setFixedHeight(24);
    actionNameLabel = new QLabel(propertyColumn);
    actionNameLabel->setObjectName(QStringLiteral("actionNameLabel"));
    actionNameLabel->setFixedHeight(24);
    deleteActionButton = new QPushButton(propertyColumn);
    deleteActionButton->setObjectName(QStringLiteral("deleteActionButton"));
    deleteActionButton->setFixedHeight(24);
    deleteActionButton->setToolTip(LanguageUtilities::getTranslation(
        QStringLiteral("DeleteActionToolTips"), QStringLiteral("删除当前操作")));
    deleteActionButton->setIcon(QIcon(QStringLiteral(":/images/delete.png")));
    connect(deleteActionButton, &QPushButton::clicked, this,
            &ZRPropertyInspectorWidget::deleteCurrentAction);
    header->addWidget(actionCategoryLabel);
    header->addWidget(actionNameLabel, 1);
    // A multi-action item's two delays come here, made on first use.
    header->addWidget(deleteActionButton);
    column->addLayout(header);

    auto *line = new QLabel(propertyColumn);
    line->setObjectName(QStringLiteral("headerLine"));
    line->setFixedSize(500, 1);
    line->setFocusPolicy(Qt::NoFocus);
    column->addWidget(line);
}

void ZRPropertyInspectorWidget::setZRDeviceProfileManageWidget(ZRDeviceProfileManageWidget *widget)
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
    flushPendingEdits();
    stopHotkeyRecording();
    // The key may have taken its released look already (a click elsewhere in
    // the canvas); its page goes all the same, and its plugin hears of it.
    ZRActionCanvasLabel *slot = shownSlot();
    if (slot && slot->isOnClickStyles()) {
        slot->changeToReleaseStyles();
        clearShownSlotContext();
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
    flushPendingEdits();
    stopHotkeyRecording();
    clearShownSlotContext();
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
    if (mouseEventPluginWidget && !mouseEventPluginWidget->isHidden())
        Hook::instance()->disableMouseHook();
    selectActionTipsLabel->hide();
    addActionTipsLabel->hide();
    actionCategoryLabel->clear();
    actionNameLabel->clear();
    for (QWidget *form : formPlaces) {
        if (form)
            form->hide();
    }
    releasePropertyInspectorWebView();
    propertyInspectorPage->show();
}

ZRWebView *ZRPropertyInspectorWidget::takePropertyInspectorWebView(PageEnd end)
{
    ZRWebView *view = nullptr;
    PageRegistration registration;
    {
        QMutexLocker locker(&webViewMutex);
        view = propertyInspectorWebView;
        registration = std::exchange(webViewRegistration, PageRegistration());
        propertyInspectorWebView.clear();
        webViewPagePath.clear();
        webViewPluginFolder.clear();
    }
    endPageRegistration(registration, end);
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
    if (ZRWebView *view = takePropertyInspectorWebView(PageEnd::TellPlugin))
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

OBSPropertyInspector *ZRPropertyInspectorWidget::obsPanelWidget()
{
    if (obsPanel)
        return obsPanel;
    // It lives as long as the inspector; its settings and key states go back
    // through the inspector.
    obsPanel = new OBSPropertyInspector(obsPropertyInspector);
    obsPanel->setObjectName(QStringLiteral("obsPanel"));
    obsPropertyInspector->layout()->addWidget(obsPanel);
    connect(obsPanel, &OBSPropertyInspector::sigSetSettings, this,
            &ZRPropertyInspectorWidget::sigSetSettings);
    connect(obsPanel, &OBSPropertyInspector::sigSetState, this,
            &ZRPropertyInspectorWidget::sigSetState);
    connect(obsPanel, &OBSPropertyInspector::sigShowAlert, this,
            &ZRPropertyInspectorWidget::sigShowAlert);
    connect(obsPanel, &OBSPropertyInspector::sigNamesRenamed, this,
            &ZRPropertyInspectorWidget::sigObsNamesRenamed);
    return obsPanel;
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
