#pragma once

#include <QString>
#include <QWebEngineUrlRequestInterceptor>

// Keeps the pages of one web profile to one local folder: a request for a
// local file outside that folder (links resolved) is blocked. Other schemes
// pass. Installed on the web profile of an HTML plugin, whose page may then
// load its own scripts and files, and nothing else on the disk.
class QWebEngineProfile;

class LocalFolderRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    LocalFolderRequestInterceptor(const QString &folder, QObject *parent = nullptr);

    // Keeps the pages of the profile to the folder (an interceptor owned by
    // the profile). Every WebEngineView made on such a profile, pop-ups
    // included, lets its local pages read local files: those in the folder.
    static void confine(QWebEngineProfile *profile, const QString &folder);
    // Whether confine() was called for the profile.
    [[nodiscard]] static bool isConfined(const QWebEngineProfile *profile);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // Whether a local path lies inside the folder.
    [[nodiscard]] bool allows(const QString &localPath) const;

private:
    QString m_folder; // canonical, without a trailing separator
};
