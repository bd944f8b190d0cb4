#include "webengineview.h"

#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace {
QColor editionBackground()
{
    return QColor(ZRCoreConfiguration::getSoftwareUUID() == QLatin1String("VELDRIN_REVA")
                      ? QStringLiteral("#2c2d31")
                      : QStringLiteral("#2D2D2D"));
}
} // namespace

WebEngineView::WebEngineView(QWidget *parent) : QWebEngineView(parent)
{
    // The page belongs to the application's default web profile, shared by all views.
    auto *page = new QWebEnginePage(this);
    page->setBackgroundColor(editionBackground());
    setPage(page);

    QWebEngineSettings *webSettings = settings();
    webSettings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    webSettings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    webSettings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, true);
    webSettings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    webSettings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, true);
    webSettings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
}

WebEngineView::~WebEngineView() = default;

void WebEngineView::setBackgroundColor(const QColor &color)
{
    page()->setBackgroundColor(color);
}
