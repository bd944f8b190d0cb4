/*
 * Handles what a page asks of its surroundings: navigation, file choosers, script dialogs and
 * console output. The engine makes each request through a virtual call, and dialog texts, folders,
 * alerts and confirmations come from ZRWebEngine::Host where it has the callback, with a plain Qt
 * fallback otherwise. Choosers and script dialogs are modal, so the call returns only once the
 * user has answered. Console counters belong to the page object, so one noisy page does not use up
 * the allowance of another.
 */
#include "webenginepage.h"

#include "webenginestart.h"
#include "zrwebview.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QWebEngineScript>

// The warning threshold leaves a page's info messages out of the log until a logging rule enables
// them for "js".
Q_LOGGING_CATEGORY(lcPageConsole, "js", QtWarningMsg)

namespace {
QString titleOr(const QString &pageTitle, const char *fallback)
{
    return pageTitle.isEmpty() ? QString::fromLatin1(fallback) : pageTitle;
}

// The application's text of the key; the English text when it has none.
// Named as the application's own lookup, so the check of the language tables
// sees the keys asked for here too.
const auto getTranslation = [](const QString &key, const char *english) {
    // The host is fetched at each call and not kept, so a host set later takes effect at once.
    const ZRWebEngine::Host &host = ZRWebEngine::host();
    return host.translate ? host.translate(key, QString::fromLatin1(english))
                          : QString::fromLatin1(english);
};

QString openFilePath()
{
    const ZRWebEngine::Host &host = ZRWebEngine::host();
    // The fallback ends in a slash because chooseFiles() appends the suggested name directly; a
    // path from the host is joined the same way and needs its own trailing separator.
    return host.openFilePath ? host.openFilePath() : QDir::homePath() + QLatin1Char('/');
}

QString saveFilePath()
{
    const ZRWebEngine::Host &host = ZRWebEngine::host();
    return host.saveFilePath ? host.saveFilePath() : QDir::homePath() + QLatin1Char('/');
}
} // namespace

// Base classes are constructed before the body runs, so the graphics preparation is wrapped around
// the parent argument, which is evaluated first. A call in the body would come after the engine's
// page already exists.
WebEnginePage::WebEnginePage(QObject *parent)
    : QWebEnginePage(WebEngineStart::afterPreparingGraphics(parent))
{}

WebEnginePage::WebEnginePage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, WebEngineStart::afterPreparingGraphics(parent))
{}

WebEnginePage::~WebEnginePage() = default;

bool WebEnginePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // A refusal ends the matter; a pass still needs the agreement of the base class.
    if (m_navigationFilter && !m_navigationFilter(url, type, isMainFrame))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QStringList WebEnginePage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                       const QStringList &acceptedMimeTypes)
{
    // Qt separates name filters with two semicolons, as in "Images (*.png);;Text (*.txt)".
    const QString filter = nameFilters(acceptedMimeTypes).join(QStringLiteral(";;"));
    // A dialog can propose one name at most, so only the first earlier file is used. The multiple
    // and folder choosers start without one.
    const QString suggested = oldFiles.isEmpty() ? QString() : oldFiles.first();
    QStringList result;
    switch (mode) {
    case FileSelectOpen: {
        const QString path = QFileDialog::getOpenFileName(
            nullptr, getTranslation(QStringLiteral("SelectIndividualFile"), "Select a file"),
            openFilePath() + suggested, filter, nullptr, QFileDialog::HideNameFilterDetails);
        if (!path.isEmpty())
            result << path;
        break;
    }
    case FileSelectOpenMultiple:
        result = QFileDialog::getOpenFileNames(
            nullptr, getTranslation(QStringLiteral("SelectFiles"), "Select files"), openFilePath(),
            filter, nullptr, QFileDialog::HideNameFilterDetails);
        break;
    case FileSelectUploadFolder: {
        const QString folder = QFileDialog::getExistingDirectory(
            nullptr, getTranslation(QStringLiteral("SelectUploadDir"), "Select a folder to upload"),
            openFilePath(), QFileDialog::ShowDirsOnly);
        if (!folder.isEmpty())
            result << folder;
        break;
    }
    case FileSelectSave: {
        const QString path = QFileDialog::getSaveFileName(
            nullptr, getTranslation(QStringLiteral("SaveFile"), "Save file"),
            saveFilePath() + suggested);
        if (!path.isEmpty())
            result << path;
        break;
    }
    // An unknown mode returns an empty list, the same answer as a cancelled dialog.
    default:
        break;
    }
    // The script must run in the main world, since functions defined by the page's own scripts do
    // not exist in the isolated ones. After a cancelled dialog no script runs, so the page gets no
    // callback.
    if (!result.isEmpty())
        runJavaScript(filePickerReturnScript(result), QWebEngineScript::MainWorld);
    return result;
}

void WebEnginePage::javaScriptAlert(const QUrl &, const QString &msg)
{
    const QString title = titleOr(this->title(), "Javascript Alert");
    const ZRWebEngine::Host &host = ZRWebEngine::host();
    if (host.alert) {
        host.alert(title, msg);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, msg, QMessageBox::Ok);
    // By default a message box guesses the format and would render HTML found in the page's
    // message.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool WebEnginePage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    const QString title = titleOr(this->title(), "Javascript Prompt");
    const ZRWebEngine::Host &host = ZRWebEngine::host();
    if (host.confirm)
        return host.confirm(title, msg);
    QMessageBox box(QMessageBox::Question, title, msg, QMessageBox::Ok | QMessageBox::Cancel);
    // Pressing Enter without reading then declines instead of agreeing.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Ok;
}

bool WebEnginePage::javaScriptPrompt(const QUrl &, const QString &msg, const QString &defaultValue,
                                     QString *result)
{
    if (!result)
        return false;
    QInputDialog dialog(nullptr, Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("javaScriptPrompt"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setWindowTitle(titleOr(title(), "Javascript Prompt"));
    dialog.setLabelText(msg);
    // The input dialog has no text format setting of its own, so its label is reached through the
    // children, once setLabelText() has made sure there is one.
    for (QLabel *label : dialog.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    dialog.setTextValue(defaultValue);
    // The dialog builds its layout on its first size query; that layout would
    // shrink it to its contents.
    dialog.sizeHint();
    if (QLayout *layout = dialog.layout())
        layout->setSizeConstraint(QLayout::SetDefaultConstraint);
    dialog.setFixedSize(300, 150);
    // The typed text is stored even after Cancel; the return value alone tells the engine whether
    // it counts.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    *result = dialog.textValue();
    return accepted;
}

void WebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                             const QString &message, int lineNumber,
                                             const QString &)
{
    // No timer is involved: the first message starts a window, and the first one to arrive 60000
    // ms or more later starts the next. Within a window, messages 1 to 200 go on to the log,
    // message 201 produces the note, and later ones vanish silently.
    if (!m_consoleWindow.isValid() || m_consoleWindow.elapsed() >= ConsoleWindowMs) {
        m_consoleWindow.start();
        m_consoleLines = 0;
        m_consoleNoted = false;
    }
    if (m_consoleLines >= MaxConsoleLinesPerWindow) {
        if (!m_consoleNoted) {
            m_consoleNoted = true;
            qCWarning(lcPageConsole).noquote()
                << "The page" << url().toDisplayString().left(200)
                << "writes too much to its console; its lines are not logged for a while";
        }
        return;
    }
    // Counted before the level is looked at, so info messages that the category hides use up the
    // allowance too.
    ++m_consoleLines;
    // A page must not be able to forge whole lines of the log, nor fill it.
    QString text = message;
    // The limit is in UTF-8 bytes, not characters: 600 two-byte letters make 1200 bytes and are
    // cut to 512 letters. The " [...]" mark comes on top of the 1024 bytes.
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > MaxConsoleLineBytes)
        text = QString::fromUtf8(bytes.left(MaxConsoleLineBytes)) + QStringLiteral(" [...]");
    // Escaping comes after the cut, so a "\n" pair is never split; each line break grows to two
    // characters, which can take the line past the byte limit.
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    // The log entry carries the script's line number in place of a C++ source line; file and
    // function stay null.
    const QMessageLogger logger(nullptr, lineNumber, nullptr);
    switch (level) {
    case InfoMessageLevel:
        logger.info(lcPageConsole()).noquote() << text;
        break;
    case WarningMessageLevel:
        logger.warning(lcPageConsole()).noquote() << text;
        break;
    case ErrorMessageLevel:
        logger.critical(lcPageConsole()).noquote() << text;
        break;
    }
}
