#pragma once

#include "youtube.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

// The form of the two YouTube key actions: the account line with login and
// logout, the chat message of a key with its counter, the last viewer count and
// the result lines of the last chat and viewer-count actions. It owns the one
// YouTube link and passes the key actions on to it.
class YouTubePluginWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaxChatMessageLength = 200;

    explicit YouTubePluginWidget(QWidget *parent = nullptr);

    YouTube *link() { return &m_youTube; }

    void doOAuth();
    void setChatMessage(const QString &text, int length);
    void showChatMessageWidget();
    void showViewersCountsWidget();
    void sendChatMessage(const QString &text);
    void showViewersCounts();
    void updateViewersCounts(const QString &counts);
    void updateChatMessageRequestResult(const QString &result);
    void updateViewersCountsRequestResult(const QString &result);
    void updateAccountOAuthRequestResult(const QString &result);

    // For tests: what the lines show.
    QString accountText() const;
    QString chatResultText() const;
    QString viewersResultText() const;
    QString countText() const;
    QString counterText() const;
    bool isLoggedInShown() const;
    bool isViewersBusy() const { return m_viewersBusy; }
    QTextEdit *messageBox() const { return m_messageBox; }
    // The address row shown when no browser could be opened for the login.
    bool isAddressShown() const;
    QString addressText() const;

signals:
    void chatMessageChanged(const QString &message);
    void viewersCountsChanged(const QString &viewersCounts);

public slots:
    void onLinkingFailed();
    void onLinkingSucceeded();

private:
    void onMessageChanged();
    void onLoginStatus(const QString &status);
    void showLoggedOut();
    void showAddress(const QUrl &url);
    static void setElided(QLabel *label, const QString &text);

    YouTube m_youTube;
    QLabel *m_accountCaption = nullptr;
    QLabel *m_accountLine = nullptr;
    QPushButton *m_loginButton = nullptr;
    QPushButton *m_logoutButton = nullptr;
    QWidget *m_addressRow = nullptr;
    QLineEdit *m_addressEdit = nullptr;
    QWidget *m_messageRow = nullptr;
    QTextEdit *m_messageBox = nullptr;
    QLabel *m_counter = nullptr;
    QWidget *m_chatResultRow = nullptr;
    QLabel *m_chatResultLine = nullptr;
    QWidget *m_viewersRow = nullptr;
    QLabel *m_countLabel = nullptr;
    QWidget *m_viewersResultRow = nullptr;
    QLabel *m_viewersResultLine = nullptr;
    bool m_viewersBusy = false;
};
