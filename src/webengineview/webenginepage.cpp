#include "webenginepage.h"

#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "webenginestart.h"
#include "widgets/custommessagebox.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QWebEngineScript>

Q_LOGGING_CATEGORY(lcPageConsole, "js", QtWarningMsg)

namespace {
QString mimeFilter(const QMimeType &type, const QStringList &globs)
{
    return type.comment() + QStringLiteral(" (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Read once per process: the MIME database does not change while we run.
const QList<QMimeType> &allMimeTypes()
{
    static const QList<QMimeType> types = QMimeDatabase().allMimeTypes();
    return types;
}

void addFilterFor(const QString &piece, QStringList &globs, QStringList &filters)
{
    const QMimeDatabase database;
    if (piece.startsWith(QLatin1Char('.'))) {
        const QMimeType type = database.mimeTypeForFile(QStringLiteral("filename") + piece,
                                                        QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault()) {
            const QString glob = QLatin1Char('*') + piece;
            globs << glob;
            filters << mimeFilter(type, {glob});
        }
    } else if (piece.contains(QLatin1Char('/')) && !piece.endsWith(QLatin1Char('*'))) {
        const QMimeType type = database.mimeTypeForName(piece);
        if (type.isValid() && !type.globPatterns().isEmpty()) {
            globs << type.globPatterns();
            filters << mimeFilter(type, type.globPatterns());
        }
    } else if (piece.endsWith(QLatin1String("/*"))) {
        const QString group = piece.chopped(2);
        for (const QMimeType &type : allMimeTypes()) {
            if (!type.name().startsWith(group) || type.globPatterns().isEmpty())
                continue;
            globs << type.globPatterns();
            filters << mimeFilter(type, type.globPatterns());
        }
    }
}

// Page texts are shown as they stand: no markup, no links.
QString titleOr(const QString &pageTitle, const char *fallback)
{
    return pageTitle.isEmpty() ? QString::fromLatin1(fallback) : pageTitle;
}
} // namespace

QStringList nameFilters(const QStringList &acceptedTypes)
{
    if (acceptedTypes.isEmpty())
        return {};
    QStringList globs;
    QStringList filters;
    for (const QString &entry : acceptedTypes) {
        if (entry.startsWith(QLatin1Char('.')) && entry.contains(QLatin1Char(' '))) {
            const QStringList pieces = entry.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString &piece : pieces)
                addFilterFor(piece, globs, filters);
        } else {
            addFilterFor(entry, globs, filters);
        }
    }
    filters.prepend(QStringLiteral("Accepted types (%1)").arg(globs.join(QLatin1Char(' '))));
    return filters;
}

QString javaScriptStringLiteral(const QString &text)
{
    // A JSON string literal is a JavaScript string literal, once the two line
    // separators JSON leaves as they are are escaped too.
    QByteArray literal = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact); // ["..."]
    QString quoted = QString::fromUtf8(literal.mid(1, literal.size() - 2));
    quoted.replace(QChar(0x2028), QLatin1String("\\u2028"));
    quoted.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return quoted;
}

QString javaScriptCall(const QString &function, const QStringList &arguments)
{
    QStringList literals;
    literals.reserve(arguments.size());
    for (const QString &argument : arguments)
        literals << javaScriptStringLiteral(argument);
    return function + QLatin1Char('(') + literals.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString filePickerReturnScript(const QStringList &paths)
{
    // The argument is the JSON text of the path array, passed as one string:
    // quotes, backslashes and line breaks in a path stay data.
    const QByteArray array =
        QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact);
    return javaScriptCall(QStringLiteral("onFilePickerReturn"), {QString::fromUtf8(array)});
}

WebEnginePage::WebEnginePage(QObject *parent)
    : QWebEnginePage(WebEngineStart::afterPreparingGraphics(parent))
{}

WebEnginePage::WebEnginePage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, WebEngineStart::afterPreparingGraphics(parent))
{}

WebEnginePage::~WebEnginePage() = default;

bool WebEnginePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (m_navigationFilter && !m_navigationFilter(url, type, isMainFrame))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QStringList WebEnginePage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                       const QStringList &acceptedMimeTypes)
{
    const QString filter = nameFilters(acceptedMimeTypes).join(QStringLiteral(";;"));
    const QString suggested = oldFiles.isEmpty() ? QString() : oldFiles.first();
    QStringList result;
    switch (mode) {
    case FileSelectOpen: {
        const QString path = QFileDialog::getOpenFileName(
            nullptr,
            LanguageUtilities::getTranslation(QStringLiteral("SelectIndividualFile"),
                                              QStringLiteral("选择单个文件")),
            Utilities::getOpenFilePath() + suggested, filter, nullptr,
            QFileDialog::HideNameFilterDetails);
        if (!path.isEmpty())
            result << path;
        break;
    }
    case FileSelectOpenMultiple:
        result = QFileDialog::getOpenFileNames(
            nullptr,
            LanguageUtilities::getTranslation(QStringLiteral("SelectFiles"),
                                              QStringLiteral("选择多个文件")),
            Utilities::getOpenFilePath(), filter, nullptr, QFileDialog::HideNameFilterDetails);
        break;
    case FileSelectUploadFolder: {
        const QString folder = QFileDialog::getExistingDirectory(
            nullptr,
            LanguageUtilities::getTranslation(QStringLiteral("SelectUploadDir"),
                                              QStringLiteral("选择上传文件夹")),
            Utilities::getOpenFilePath(), QFileDialog::ShowDirsOnly);
        if (!folder.isEmpty())
            result << folder;
        break;
    }
    case FileSelectSave: {
        const QString path = QFileDialog::getSaveFileName(
            nullptr,
            LanguageUtilities::getTranslation(QStringLiteral("SaveFile"),
                                              QStringLiteral("保存文件")),
            Utilities::getSaveFilePath() + suggested);
        if (!path.isEmpty())
            result << path;
        break;
    }
    default:
        break;
    }
    if (!result.isEmpty())
        runJavaScript(filePickerReturnScript(result), QWebEngineScript::MainWorld);
    return result;
}

void WebEnginePage::javaScriptAlert(const QUrl &, const QString &msg)
{
    CustomMessageBox::error(nullptr, titleOr(title(), "Javascript Alert"), msg, QMessageBox::Ok,
                            QMessageBox::NoButton, Qt::PlainText);
}

bool WebEnginePage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    return CustomMessageBox::showQuestionMessageBox(nullptr, titleOr(title(), "Javascript Prompt"),
                                                    msg, QMessageBox::Ok | QMessageBox::Cancel,
                                                    QMessageBox::Cancel,
                                                    Qt::PlainText) == QMessageBox::Ok;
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
    for (QLabel *label : dialog.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    dialog.setTextValue(defaultValue);
    // The dialog builds its layout on its first size query; that layout would
    // shrink it to its contents.
    dialog.sizeHint();
    if (QLayout *layout = dialog.layout())
        layout->setSizeConstraint(QLayout::SetDefaultConstraint);
    dialog.setFixedSize(300, 150);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    *result = dialog.textValue();
    return accepted;
}

void WebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                             const QString &message, int lineNumber,
                                             const QString &)
{
    // A page must not be able to forge whole lines of the log.
    QString text = message;
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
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
