/*
 * Five of these classes declare nothing but a constructor, so all their behaviour is O1's, apart
 * from what that constructor sets up. O1SmugMug adds a builder that collects query items and turns
 * them into an authorization URL, which initAuthorizationUrl() takes over. OXTwitter overrides
 * link() and holds the user name and password as notifying properties, to be filled in before
 * link() is called.
 */
#pragma once

#include "o1.h"

#include <QUrlQuery>

// OAuth 1.0a clients for particular providers. The application makes none of
// them; each needs its consumer key and secret set.

class O1Dropbox : public O1
{
    Q_OBJECT
public:
    explicit O1Dropbox(QObject *parent = nullptr);
};

class O1Flickr : public O1
{
    Q_OBJECT
public:
    explicit O1Flickr(QObject *parent = nullptr);
};

class O1Upwork : public O1
{
    Q_OBJECT
public:
    explicit O1Upwork(QObject *parent = nullptr);
};

class O1Twitter : public O1
{
    Q_OBJECT
public:
    explicit O1Twitter(QObject *parent = nullptr);
};

class O1Freshbooks : public O1
{
    Q_OBJECT
public:
    explicit O1Freshbooks(QObject *parent = nullptr);
};

class O1SmugMug : public O1
{
    Q_OBJECT

public:
    enum Access { AccessPublic, AccessFull };
    // Q_ENUM enters the enumeration in the meta-object, which lets the invokable method below take
    // its values from QML.
    Q_ENUM(Access)
    enum Permissions { PermissionsRead, PermissionsAdd, PermissionsModify };
    Q_ENUM(Permissions)

    class AuthorizationUrlBuilder
    {
    public:
        void setAccess(Access access);
        void setPermissions(Permissions permissions);
        void setAllowThirdPartyLogin(bool allow);
        void setShowSignUpButton(bool show);
        void setPrepopulatedUsername(const QString &username);
        void setViewportScale(double scale);
        QUrl url() const;

    private:
        // The builder's only state: the setters write into it and the const url() reads from it.
        QUrlQuery m_query;
    };

    explicit O1SmugMug(QObject *parent = nullptr, QNetworkAccessManager *manager = nullptr,
                       O0AbstractStore *store = nullptr);
    // The argument types carry their full scope because moc records type names as written.
    Q_INVOKABLE void initAuthorizationUrl(O1SmugMug::Access access,
                                          O1SmugMug::Permissions permissions);
    void initAuthorizationUrl(const AuthorizationUrlBuilder &builder);
};

// Twitter's xAuth: user name and password exchanged directly for the access
// token, without a browser.
class OXTwitter : public O1Twitter
{
    Q_OBJECT
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)

public:
    explicit OXTwitter(QObject *parent = nullptr);
    QString username() const { return m_username; }
    void setUsername(const QString &value);
    QString password() const { return m_password; }
    void setPassword(const QString &value);

public slots:
    void link() override;

signals:
    void usernameChanged();
    void passwordChanged();

private:
    QString m_username;
    QString m_password;
    QList<O0RequestParameter> m_xAuthParameters;
};
