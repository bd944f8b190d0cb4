/*
 * Strips the header of a data URI piece by piece and returns the payload, as bytes for images or
 * as text. Each step removes a known prefix from the front of a string view and leaves the view
 * alone when none matches, so later steps see only what is left. Without a known prefix the text
 * getter returns its input unchanged and the image getter returns empty bytes.
 */
#include "utilities/utilities.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <tuple>

namespace {

// Removes from the front of text the first prefix (ignoring case) that
// begins it; false when none does.
template<size_t N>
bool removeDataUriPrefix(QStringView &text, const char *const (&prefixes)[N])
{
    for (const char *prefix : prefixes) {
        const QLatin1String candidate(prefix);
        if (text.startsWith(candidate, Qt::CaseInsensitive)) {
            text = text.mid(candidate.size());
            return true;
        }
    }
    return false;
}

const char *const kImageMediaTypes[] = {
    "data:image/png;",     "data:image/jpg;",  "data:image/jpeg;", "data:image/bmp;",
    "data:image/svg+xml;", "data:image/webp;", "data:image/gif;",  "data:image/x-icon;",
};
const char *const kTextMediaTypes[] = {
    "data:,", "data:text/plain,", "data:text/html,", "data:text/css,", "data:text/javascript,",
};
// getImageFromDataURIScheme picks entries of this and the next table by index, so their order
// matters.
const char *const kCharsets[] = {"charset=US-ASCII,", "charset=utf8,", "charset=utf-8,"};
const char *const kEncodings[] = {"US-ASCII,", "base64,"};

bool startsWithIgnoringCase(QStringView text, const char *prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

} // namespace

QByteArray Utilities::getImageFromDataURIScheme(const QString &uri)
{
    if (uri.isEmpty())
        return {};
    QStringView text(uri);
    std::ignore = removeDataUriPrefix(text, kImageMediaTypes);

    QByteArray candidate;
    // The charset's payload is only a candidate, returned when no encoding label follows:
    // "data:image/svg+xml;charset=utf8,<svg/>" gives the UTF-8 bytes of "<svg/>".
    if (startsWithIgnoringCase(text, kCharsets[0])) {
        text = text.mid(qstrlen(kCharsets[0]));
        candidate = text.toLatin1();
    } else if (startsWithIgnoringCase(text, kCharsets[1])) {
        text = text.mid(qstrlen(kCharsets[1]));
        candidate = text.toUtf8();
    } else if (startsWithIgnoringCase(text, kCharsets[2])) {
        text = text.mid(qstrlen(kCharsets[2]));
        candidate = text.toLocal8Bit();
    }

    if (startsWithIgnoringCase(text, kEncodings[0]))
        return text.mid(qstrlen(kEncodings[0])).toLatin1();
    // For "data:image/png;base64,QUJD" the media type is gone by now, and the remaining "QUJD"
    // decodes to "ABC".
    if (startsWithIgnoringCase(text, kEncodings[1]))
        return QByteArray::fromBase64(text.mid(qstrlen(kEncodings[1])).toUtf8());
    return candidate;
}

bool Utilities::isImageDataURI(const QString &text)
{
    return startsWithIgnoringCase(text, "data:image");
}

QString Utilities::getTextFromDataURIScheme(const QString &uri)
{
    QStringView text(uri);
    std::ignore = removeDataUriPrefix(text, kTextMediaTypes);
    std::ignore = removeDataUriPrefix(text, kCharsets);
    std::ignore = removeDataUriPrefix(text, kEncodings);
    return text.toString();
}
