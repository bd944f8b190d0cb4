/*
 * Decides whether the pages of a web profile may read a local file. confine() attaches an
 * interceptor to the profile, the engine calls interceptRequest() with each request, and allows()
 * judges the local paths. Folder and file are compared by canonical path, so a link inside the
 * folder counts by its target.
 */
#include "localfolderrequestinterceptor.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineProfile>

LocalFolderRequestInterceptor::LocalFolderRequestInterceptor(const QString &folder, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent), m_folder(QFileInfo(folder).canonicalFilePath())
{}

void LocalFolderRequestInterceptor::confine(QWebEngineProfile *profile, const QString &folder)
{
    if (!profile)
        return;
    // The profile does not take ownership of an interceptor, so it is made the parent;
    // isConfined() also relies on finding it as a direct child.
    profile->setUrlRequestInterceptor(new LocalFolderRequestInterceptor(folder, profile));
}

bool LocalFolderRequestInterceptor::isConfined(const QWebEngineProfile *profile)
{
    return profile && profile->findChild<LocalFolderRequestInterceptor *>(
                          QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

bool LocalFolderRequestInterceptor::allows(const QString &localPath) const
{
    // The folder did not exist when the interceptor was made. Without this check the prefix below
    // would be a bare "/" and match any path that starts with one.
    if (m_folder.isEmpty())
        return false;
    // A file that does not exist yet is judged by its cleaned path.
    QString path = QFileInfo(localPath).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QFileInfo(localPath).absoluteFilePath());
    return path == m_folder || path.startsWith(m_folder + QLatin1Char('/'));
}

void LocalFolderRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    if (!url.isLocalFile())
        return;
    if (!allows(url.toLocalFile())) {
        qWarning().noquote() << "A plugin page may not read" << url.toLocalFile().left(300);
        info.block(true);
    }
}
