#include "webscripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>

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
