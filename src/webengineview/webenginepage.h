#pragma once

#include <QStringList>
#include <QWebEnginePage>

#include <functional>

// The page of every web view: file inputs are answered with the application's
// own file dialogs (the chosen paths also reach the page's onFilePickerReturn),
// JavaScript alert, confirm and prompt show the application's dialogs, and
// console messages go to the log under the "js" category.
class WebEnginePage : public QWebEnginePage
{
    Q_OBJECT

public:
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
};

// File-dialog name filters for what a page's file input accepts: ".png"-style
// extensions, MIME type names and "type/*" groups. The first filter is always
// "Accepted types (...)" with every accepted glob; an empty list gives none.
QStringList nameFilters(const QStringList &acceptedTypes);

// A text as a JavaScript string literal (JSON string syntax, line separators
// escaped): whatever the text holds, it stays one string in the script.
QString javaScriptStringLiteral(const QString &text);
// "function(arg1,arg2,...)" with every argument a string literal.
QString javaScriptCall(const QString &function, const QStringList &arguments);

// The script that hands chosen paths to the page: the JSON array of the paths,
// passed to onFilePickerReturn as one string argument.
QString filePickerReturnScript(const QStringList &paths);
