#pragma once

#include "o2.h"
#include "o2google.h"

#include <QStringList>

// Ready-made OAuth 2.0 clients for further providers. The application itself
// makes none of them; each needs only its client id and secret set.

// Facebook: the code exchange goes to the token endpoint as a form POST.
class O2Facebook : public O2
{
    Q_OBJECT
public:
    explicit O2Facebook(QObject *parent = nullptr);
public slots:
    void onVerificationReceived(QMap<QString, QString> params) override;
protected slots:
    void onTokenReplyFinished() override;
};

// Google Fusion Tables: Google's endpoints with their scope.
class O2Gft : public O2Google
{
    Q_OBJECT
public:
    explicit O2Gft(QObject *parent = nullptr);
};

// Microsoft account: the login runs in a browser the owner controls, which
// calls redirected() when it reaches the desktop redirect page.
class O2Skydrive : public O2
{
    Q_OBJECT
public:
    explicit O2Skydrive(QObject *parent = nullptr);
public slots:
    void link() override;
    virtual void redirected(const QUrl &url);
};

// Outlook: the Microsoft identity platform's endpoints with the Skydrive login.
class O2Outlook : public O2Skydrive
{
    Q_OBJECT
public:
    explicit O2Outlook(QObject *parent = nullptr);
    QUrl redirectUrl() const { return QUrl(m_redirectUri); }
};

// Microsoft Graph.
class O2Msgraph : public O2
{
    Q_OBJECT
public:
    explicit O2Msgraph(QObject *parent = nullptr);
};

// Spotify, with its scope names.
class O2Spotify : public O2
{
    Q_OBJECT
public:
    explicit O2Spotify(QObject *parent = nullptr);

    struct Scope
    {
        static const QString PLAYLIST_READ_PRIVATE;
        static const QString PLAYLIST_READ_COLLABORATIVE;
        static const QString PLAYLIST_MODIFY_PUBLIC;
        static const QString PLAYLIST_MODIFY_PRIVATE;
        static const QString STREAMING;
        static const QString USER_FOLLOW_MODIFY;
        static const QString USER_FOLLOW_READ;
        static const QString USER_LIBRARY_READ;
        static const QString USER_LIBRARY_MODIFY;
        static const QString USER_READ_PRIVATE;
        static const QString USER_READ_BIRTHDATE;
        static const QString USER_READ_EMAIL;
        static const QString USER_TOP_READ;
        static QStringList allScopesList();
    };
};

// Google's device login (RFC 8628).
class O2GoogleDevice : public O2
{
    Q_OBJECT
public:
    explicit O2GoogleDevice(QObject *parent = nullptr);
};

// Uber: the code exchange goes to the token endpoint as a form POST.
class O2Uber : public O2
{
    Q_OBJECT
public:
    explicit O2Uber(QObject *parent = nullptr);
public slots:
    void onVerificationReceived(QMap<QString, QString> params) override;
protected slots:
    void onTokenReplyFinished() override;
};
