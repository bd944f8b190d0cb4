// A plugin action's own inspector page: a web view in the plugin's web
// profile, kept to the plugin's folder, called with the plugin server's port,
// a registration UUID issued for this view and the key's action information
// after each successful load of the page.
#include "zrpropertypanelwidget.h"

#include "platform/platform.h"
#include "utilities/utilities.h"
#include "webengineview/zrwebview.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zrpanelpage.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrwebsocketserver/zrwebsocketserver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

void ZRPropertyInspectorWidget::loadPropertyInspectorHtml(const QString &url)
{
    releasePropertyInspectorWebView();

    ZRActionCanvasLabel *slot = shownSlot();
    const QString folder =
        slot ? ZRPluginManager::instance()->findPluginPathByUUID(slot->getActionUUID()) : QString();
    const QUrl address(url, QUrl::TolerantMode);
    if (folder.isEmpty() || !ZRInspectorPage::urlIsInsideFolder(folder, address)) {
        qWarning().noquote() << QStringLiteral("Inspector page not loaded: %1 is not a page of the "
                                               "shown action's plugin")
                                    .arg(address.toString());
        return;
    }

    // Without the web engine (as root with its sandbox on) the page is not shown.
    ZRWebEngine *engine = ZRWebEngine::instance();
    ZRWebProfile *profile =
        engine ? ZRPluginManager::instance()->webProfileOfPlugin(folder) : nullptr;
    if (!profile)
        return;
    ZRWebView *view = engine->createView(profile);
    view->setObjectName(QStringLiteral("PropertyInspectorWebView"));
    view->setMinimumHeight(150);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    // The page loads its own scripts and style sheets; the plugin's web profile
    // keeps its local reads inside the plugin folder. The page stays in its
    // folder; a clicked web link opens in the system's browser instead.
    view->setNavigationFilter([folder](const QUrl &target, bool linkClicked, bool isMainFrame) {
        if (!isMainFrame || ZRInspectorPage::urlIsInsideFolder(folder, target))
            return true;
        const QString scheme = target.scheme();
        const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        if (web && linkClicked) {
            QTimer::singleShot(0, QCoreApplication::instance(), [target] {
                if (!Platform::instance()->openUrl(target))
                    qWarning().noquote()
                        << "The link could not be opened:" << target.toDisplayString();
            });
        } else {
            qWarning().noquote() << "Inspector page navigation refused (outside the plugin folder):"
                                 << target.toDisplayString();
        }
        return false;
    });
    connect(view, &ZRWebView::sigLoadFinished, this,
            &ZRPropertyInspectorWidget::onPropertyInspectorPageLoaded);

    {
        QMutexLocker locker(&webViewMutex);
        propertyInspectorWebView = view;
        webViewPagePath = QFileInfo(address.toLocalFile()).canonicalFilePath();
        webViewPluginFolder = folder;
    }
    propertyInspectorWebAreaLayout->addWidget(view, 0);
    view->load(address);
}

void ZRPropertyInspectorWidget::endPageRegistration(const PageRegistration &page, PageEnd end)
{
    if (page.uuid.isEmpty())
        return;
    ZRPluginManager *plugins = ZRPluginManager::instance();
    const PluginCode record = plugins->getPluginCode(page.uuid);
    const bool registered = record.isConnected && record.isPropertyInspector;
    if (registered)
        qInfo().noquote() << QStringLiteral("Property inspector %1 of plugin %2 is closed")
                                 .arg(page.uuid, page.plugin);
    // The UUID was good for this load only: a page that has not registered
    // yet can no longer do so, and the connection of one that has is not
    // answered again when it closes.
    plugins->retireIssuedPluginUUID(page.uuid);
    if (registered && end == PageEnd::TellPlugin)
        ZRWebSocketServer::instance()->propertyInspectorDidDisappear(page.action, page.context);

    ZRActionCanvasLabel *slot = page.slot;
    if (!slot || slot->getPropertyInspectorContext() != page.uuid)
        return;
    if (registered) {
        slot->setPropertyInspectorContext(QString());
        return;
    }
    // A page that closed its own connection: the server's notice of that,
    // on its way, finds the key by this context and tells the plugin; the
    // context goes after it.
    QTimer::singleShot(0, slot, [slot, uuid = page.uuid] {
        if (slot->getPropertyInspectorContext() == uuid)
            slot->setPropertyInspectorContext(QString());
    });
}

void ZRPropertyInspectorWidget::clearShownSlotContext()
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (slot && slot->getPropertyInspectorContext() != webViewRegistration.uuid)
        slot->setPropertyInspectorContext(QString());
}

void ZRPropertyInspectorWidget::onPropertyInspectorPageLoaded(bool ok)
{
    ZRWebView *view = propertyInspectorWebView;
    if (!view || sender() != view)
        return;
    propertyInspectorWebArea->show();
    propertyInspectorWebArea->raise();
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;

    // Only the page of the shown action, loaded whole, is called.
    const QUrl loaded = view->url();
    const QString loadedPath =
        loaded.isLocalFile() ? QFileInfo(loaded.toLocalFile()).canonicalFilePath() : QString();
    ZRPluginManager *plugins = ZRPluginManager::instance();
    // Each load registers anew; the page of an earlier load is gone, also
    // when this page is not called: nothing then speaks for the key. A load
    // that failed (a refused navigation among them) leaves the page shown
    // as it was.
    if (ok)
        endPageRegistration(std::exchange(webViewRegistration, PageRegistration()),
                            PageEnd::TellPlugin);
    if (!ok || loadedPath.isEmpty() || loadedPath != webViewPagePath) {
        qWarning().noquote() << QStringLiteral("Inspector page %1 not called: %2")
                                    .arg(loaded.toDisplayString(),
                                         ok ? QStringLiteral("not the plugin's page")
                                            : QStringLiteral("the load failed"));
        return;
    }

    const QString registration = plugins->getPropertyInspectorUUID();

    // The page speaks for what the slot shows: its action, or the selected
    // item of a multi-action.
    const QString actionUUID = slot->getActionUUID();
    const QPoint position = ZRActionCanvasLabel::getCoordinatesByLocation(slot->getLocation());
    const bool inMultiAction = slot->getMultiActionCurrentItemIndex() != -1 ||
                               slot->getActionData().OnlySupportedInMultiActions;
    const QJsonObject action = ZRInspectorPage::actionInformation(
        actionUUID, slot->getContext(), Utilities::getDeviceUUID(Utilities::getCurrentDevice()),
        slot->getController(), position.x(), position.y(), inMultiAction, slot->getSettings(),
        slot->getState());
    const QString call = ZRInspectorPage::entryCall(
        actionUUID, ZRWebSocketServer::instance()->getServerPort(), registration,
        Utilities::prepareInfo(webViewPluginFolder), action);

    webViewRegistration = PageRegistration{registration, QFileInfo(webViewPluginFolder).fileName(),
                                           actionUUID, slot->getContext(), slot};
    slot->setPropertyInspectorContext(registration);
    view->runJavaScript(call);
}
