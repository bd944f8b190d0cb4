#pragma once

#include "webscripts.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QWebEnginePage>

#include <functional>

// The page of every web view: file inputs are answered with the application's
// own file dialogs (the chosen paths also reach the page's onFilePickerReturn),
// JavaScript alert, confirm and prompt show the application's dialogs, and
// console messages go to the log under the "js" category, as a plugin's
// output does: each line cut at MaxConsoleLineBytes, at most
// MaxConsoleLinesPerWindow lines per ConsoleWindowMs (the rest dropped, with
// one note per window).
class WebEnginePage : public QWebEnginePage
{
    Q_OBJECT

public:
    static constexpr int MaxConsoleLineBytes = 1024;
    static constexpr int MaxConsoleLinesPerWindow = 200;
    static constexpr int ConsoleWindowMs = 60000;

    explicit WebEnginePage(QObject *parent = nullptr);
    WebEnginePage(QWebEngineProfile *profile, QObject *parent = nullptr);
    ~WebEnginePage() override;

    // Decides every navigation of the page when set: false refuses it. Unset,
    // every navigation passes.
    using NavigationFilter =
        std::function<bool(const QUrl &url, NavigationType type, bool isMainFrame)>;
    void setNavigationFilter(NavigationFilter filter) { m_navigationFilter = std::move(filter); }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                          const QString &defaultValue, QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;

private:
    NavigationFilter m_navigationFilter;
    QElapsedTimer m_consoleWindow;
    int m_consoleLines = 0;
    bool m_consoleNoted = false;
};
