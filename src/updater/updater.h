#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QWidget>

class Downloader;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;

// The update dialog and the update check: reads the edition's update
// information (https only), compares its version with the application's,
// shows the release notes as rich text without scripts or outside resources,
// downloads the installer into the update folder in 8 ranges and starts it
// only after its detached Ed25519 signature ("<downloadURL>.sig") of the
// installer and the announced version checks against the application's public
// key. A build without that key, or an edition without an update address
// (and no "Update/InformationUrl" in the settings file), offers no update; a
// check that fails says why.
class Updater : public QWidget
{
    Q_OBJECT

public:
    // With the application's built-in key.
    explicit Updater(QWidget *parent = nullptr);
    // With another public key (32 raw bytes) to check installers against.
    explicit Updater(const QByteArray &publicKey, QWidget *parent = nullptr);
    ~Updater() override;

    void checkForUpdates(bool inBackground);
    static bool needToUpdate(const QString &version);
    void isShowUpdateWidget(bool show, const QString &version, const QString &notes);
    static QString getFileName(const QString &url);
    bool checkIsNetworkOnline();
    bool isDownloading() const;

public slots:
    void startUpdate();
    void cancelUpdate();
    void doNotUpdate();
    void downloadCompleted(const QString &path);
    void updateTotalLength(qint64 length);
    void updateDownloadProgress(qint64 value);
    void downloadError(QNetworkReply::NetworkError error);

signals:
    // The installer was started; the application is to end.
    void sigStartInstallNewVersion();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    void install(const QString &path);
    void showButtons(bool ok, bool start, bool notUpdate, bool redownload, bool cancel);
    // The one-line page with Ok: the latest version, a failed check, no updates.
    void showMessagePage(const QString &text);

    QByteArray m_publicKey;
    bool m_checking = false;
    QLabel *m_label = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_startUpdate = nullptr;
    QPushButton *m_notUpdate = nullptr;
    QPushButton *m_redownload = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_ok = nullptr;
    QPointer<Downloader> m_downloader;
    QString m_updateUrl;
    QJsonObject m_updateInformation;
    QTextBrowser *m_notes = nullptr;
    qint64 m_totalLength = 0;
};
