/*
 * Builds the form and keeps its labels in step with the one YouTube link it owns. Buttons and key
 * actions call into m_youTube; its answers come back as signals, which the constructor ties to the
 * update and login methods. Two signals of the form pass message edits and viewer counts on to
 * outside listeners. Result texts are cut to fit their label while the tool tip keeps the whole
 * text, so the tool tip also serves as storage for the text getters. Login state has no field
 * here: it shows in which of the two account buttons is hidden.
 */
#include "youtubepluginwidget.h"

#include "language/languageutilities.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// Captions are at least 80 pixels wide and as wide as their text needs; all
// of them take the width of the widest (see alignCaptions).
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // alignCaptions finds its labels by this object name; a label made without it keeps its own
    // width.
    label->setObjectName(QStringLiteral("caption"));
    label->setFixedHeight(24);
    label->setMinimumWidth(80);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

void alignCaptions(QWidget *panel)
{
    // The search covers all levels of children, because most captions sit inside row widgets and
    // not directly under the panel. With size hints of 62, 95 and 70 pixels, width grows from 80
    // to 95 and all three labels become 95 wide; with hints of 62 and 70 it stays at 80.
    const QList<QLabel *> captions = panel->findChildren<QLabel *>(QStringLiteral("caption"));
    int width = 80;
    for (const QLabel *label : captions)
        width = qMax(width, label->sizeHint().width());
    for (QLabel *label : captions)
        label->setFixedWidth(width);
}

QLabel *resultLine(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedHeight(24);
    // setElided cuts a text to the label's current width, and the constructor already writes to
    // these labels before the form is shown and laid out. This size is what those first texts are
    // cut to.
    label->resize(290, 24);
    return label;
}
} // namespace

// The steps build on each other: first the rows, then the style sheet, the caption widths and the
// first result texts, and last the connections. The message and viewers rows all start unhidden;
// showChatMessageWidget or showViewersCountsWidget picks the pair to keep. As a member, m_youTube
// is destroyed before the QWidget base deletes the child widgets.
YouTubePluginWidget::YouTubePluginWidget(QWidget *parent) : QWidget(parent), m_youTube(this)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Account row.
    auto *accountRow = new QHBoxLayout;
    accountRow->setContentsMargins(0, 0, 0, 0);
    m_accountCaption = caption(
        LanguageUtilities::getTranslation(QStringLiteral("Account_"), QStringLiteral("账号：")),
        this);
    m_accountLine = new QLabel(
        LanguageUtilities::getTranslation(QStringLiteral("PleaseLogin"), QStringLiteral("请登录")),
        this);
    m_accountLine->setFixedHeight(24);
    m_loginButton = new QPushButton(
        LanguageUtilities::getTranslation(QStringLiteral("Login"), QStringLiteral("登录")), this);
    m_loginButton->setToolTip(LanguageUtilities::getTranslation(QStringLiteral("LoginYouTube"),
                                                                QStringLiteral("登录YouTube账号")));
    m_loginButton->setFixedSize(60, 24);
    m_logoutButton = new QPushButton(
        LanguageUtilities::getTranslation(QStringLiteral("Logout"), QStringLiteral("注销")), this);
    m_logoutButton->setToolTip(LanguageUtilities::getTranslation(
        QStringLiteral("LogoutYouTube"), QStringLiteral("退出当前登录的YouTube账号")));
    m_logoutButton->setFixedSize(60, 24);
    // Login and logout share one place in the row: showLoggedOut and onLoginStatus show one and
    // hide the other, and the form starts logged out.
    m_logoutButton->hide();
    accountRow->addWidget(m_accountCaption);
    accountRow->addWidget(m_accountLine, 2);
    accountRow->addWidget(m_loginButton);
    accountRow->addWidget(m_logoutButton);
    layout->addLayout(accountRow);

    // Address row: the login address to open by hand when no browser could be
    // started; hidden otherwise.
    m_addressRow = new QWidget(this);
    auto *addressColumn = new QVBoxLayout(m_addressRow);
    addressColumn->setContentsMargins(0, 0, 0, 0);
    auto *addressNote = new QLabel(
        LanguageUtilities::getTranslation(QStringLiteral("BrowserCouldNotOpen"),
                                          QStringLiteral("无法打开浏览器。请打开此地址登录：")),
        m_addressRow);
    addressNote->setObjectName(QStringLiteral("addressNote"));
    addressNote->setWordWrap(true);
    auto *addressLine = new QHBoxLayout;
    addressLine->setContentsMargins(0, 0, 0, 0);
    m_addressEdit = new QLineEdit(m_addressRow);
    m_addressEdit->setReadOnly(true);
    m_addressEdit->setFixedHeight(24);
    auto *copyButton = new QPushButton(
        LanguageUtilities::getTranslation(QStringLiteral("CopyAddress"), QStringLiteral("复制")),
        m_addressRow);
    copyButton->setObjectName(QStringLiteral("copyAddress"));
    copyButton->setFixedHeight(24);
    addressLine->addWidget(m_addressEdit, 1);
    addressLine->addWidget(copyButton);
    addressColumn->addWidget(addressNote);
    addressColumn->addLayout(addressLine);
    m_addressRow->hide();
    // The text is read at the click, so the button copies the address that showAddress put there
    // last.
    connect(copyButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_addressEdit->text()); });
    layout->addWidget(m_addressRow);

    // Message row.
    m_messageRow = new QWidget(this);
    auto *messageColumn = new QVBoxLayout(m_messageRow);
    messageColumn->setContentsMargins(0, 0, 0, 0);
    auto *messageLine = new QHBoxLayout;
    messageLine->setContentsMargins(0, 0, 0, 0);
    auto *messageCaption = caption(
        LanguageUtilities::getTranslation(QStringLiteral("Message_"), QStringLiteral("消息：")),
        m_messageRow);
    m_messageBox = new QTextEdit(m_messageRow);
    m_messageBox->setPlaceholderText(
        LanguageUtilities::getTranslation(QStringLiteral("YouTubeMessagePlaceholderText"),
                                          QStringLiteral("在此输入 YouTube 聊天消息。")));
    m_messageBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messageBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The text box grows with the form; top alignment keeps the caption beside its first line
    // instead of centring it.
    messageLine->addWidget(messageCaption, 0, Qt::AlignTop);
    messageLine->addWidget(m_messageBox);
    m_counter = new QLabel(QStringLiteral("0/200"), m_messageRow);
    m_counter->setFixedHeight(24);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_counter->setFocusPolicy(Qt::NoFocus);
    messageColumn->addLayout(messageLine);
    messageColumn->addWidget(m_counter);
    layout->addWidget(m_messageRow);

    // Viewers row.
    m_viewersRow = new QWidget(this);
    auto *viewersLine = new QHBoxLayout(m_viewersRow);
    viewersLine->setContentsMargins(0, 0, 0, 0);
    viewersLine->addWidget(
        caption(LanguageUtilities::getTranslation(QStringLiteral("ViewersCounts_"),
                                                  QStringLiteral("观众人数：")),
                m_viewersRow));
    m_countLabel = new QLabel(m_viewersRow);
    m_countLabel->setFixedHeight(24);
    m_countLabel->setToolTip(LanguageUtilities::getTranslation(QStringLiteral("ViewersCountsTips"),
                                                               QStringLiteral("在此显示观众人数")));
    viewersLine->addWidget(m_countLabel);
    layout->addWidget(m_viewersRow);

    // Chat result row.
    m_chatResultRow = new QWidget(this);
    auto *chatResult = new QHBoxLayout(m_chatResultRow);
    chatResult->setContentsMargins(0, 0, 0, 0);
    QLabel *chatCaption =
        caption(LanguageUtilities::getTranslation(QStringLiteral("OperationResult_"),
                                                  QStringLiteral("操作结果：")),
                m_chatResultRow);
    chatCaption->setToolTip(LanguageUtilities::getTranslation(
        QStringLiteral("ChatMessageOperationResultToolTips"),
        QStringLiteral("最后一次执行“聊天消息”操作返回的结果。")));
    m_chatResultLine = resultLine(m_chatResultRow);
    chatResult->addWidget(chatCaption);
    chatResult->addWidget(m_chatResultLine);
    layout->addWidget(m_chatResultRow);

    // Viewers result row.
    m_viewersResultRow = new QWidget(this);
    auto *viewersResult = new QHBoxLayout(m_viewersResultRow);
    viewersResult->setContentsMargins(0, 0, 0, 0);
    QLabel *viewersCaption =
        caption(LanguageUtilities::getTranslation(QStringLiteral("OperationResult_"),
                                                  QStringLiteral("操作结果：")),
                m_viewersResultRow);
    viewersCaption->setToolTip(
        LanguageUtilities::getTranslation(QStringLiteral("ViewCountOperationResultToolTips"),
                                          QStringLiteral("最后一次执行“观众”操作返回的结果。")));
    m_viewersResultLine = resultLine(m_viewersResultRow);
    viewersResult->addWidget(viewersCaption);
    viewersResult->addWidget(m_viewersResultLine);
    layout->addWidget(m_viewersResultRow);

    setStyleSheet(QStringLiteral(
        "QLabel { color: rgb(255, 255, 255); border: none; }QPushButton { color: rgb(255, 255, "
        "255); background-color: rgb(50, 50, 50); border: 1px solid rgb(71, 71, 71); "
        "border-radius: 5px 5px 0px 0px; }QPushButton:hover { background-color: rgb(60, 60, 60); "
        "}QTextEdit { color: rgb(255, 255, 255); border: 1px solid rgb(122, 122, 122); }"));
    // Runs once all captions exist, and after the style sheet, so that the size hints are taken
    // with the styles applied.
    alignCaptions(this);

    updateChatMessageRequestResult(
        LanguageUtilities::getTranslation(QStringLiteral("NonExecutionChatMessageOperation"),
                                          QStringLiteral("未执行“聊天消息”操作。")));
    updateViewersCountsRequestResult(LanguageUtilities::getTranslation(
        QStringLiteral("NonExecutionViewCountOperation"), QStringLiteral("未执行“观众”操作。")));

    // The button starts a login unconditionally, unlike doOAuth, which first looks at the state of
    // the link.
    connect(m_loginButton, &QPushButton::clicked, this,
            [this] { m_youTube.doOAuth(O2::GrantFlowAuthorizationCode); });
    connect(m_logoutButton, &QPushButton::clicked, this, [this] {
        m_youTube.logoutCurrentAccount();
        // The row is reset right here, without waiting for sigLoggedOut. If that signal comes as
        // well, running showLoggedOut twice does no harm, since it sets the same fixed state.
        showLoggedOut();
    });
    connect(m_messageBox, &QTextEdit::textChanged, this, &YouTubePluginWidget::onMessageChanged);
    connect(&m_youTube, &YouTube::linkingFailed, this, &YouTubePluginWidget::onLinkingFailed);
    connect(&m_youTube, &YouTube::linkingSucceeded, this, &YouTubePluginWidget::onLinkingSucceeded);
    connect(&m_youTube, &YouTube::updateLoginStatus, this, &YouTubePluginWidget::onLoginStatus);
    connect(&m_youTube, &YouTube::updateViewersCounts, this,
            &YouTubePluginWidget::updateViewersCounts);
    connect(&m_youTube, &YouTube::updateGetViewersCountsRequestResult, this,
            &YouTubePluginWidget::updateViewersCountsRequestResult);
    connect(&m_youTube, &YouTube::updateSendChatMessageRequestResult, this,
            &YouTubePluginWidget::updateChatMessageRequestResult);
    connect(&m_youTube, &YouTube::sigLoggedOut, this, [this](const QString &reason) {
        showLoggedOut();
        // The reason has to be written after showLoggedOut, which puts the login prompt on the
        // same label. An empty reason leaves that prompt in place.
        if (!reason.isEmpty())
            updateAccountOAuthRequestResult(reason);
    });
    connect(&m_youTube, &YouTube::sigWaitingForBrowser, this, [this] {
        // An address left from an earlier attempt must not stay on screen while a browser handles
        // the new one.
        m_addressRow->hide();
        updateAccountOAuthRequestResult(LanguageUtilities::getTranslation(
            QStringLiteral("WaitingForBrowserLogin"), QStringLiteral("正在等待浏览器中的登录...")));
    });
    connect(&m_youTube, &YouTube::sigBrowserUnavailable, this, &YouTubePluginWidget::showAddress);
}

void YouTubePluginWidget::showAddress(const QUrl &url)
{
    // The login waits for the address to be opened by hand; the row says so.
    updateAccountOAuthRequestResult(LanguageUtilities::getTranslation(
        QStringLiteral("WaitingForBrowserLogin"), QStringLiteral("正在等待浏览器中的登录...")));
    // The fully encoded form keeps special characters percent-encoded, so the text can be pasted
    // into a browser as it is.
    m_addressEdit->setText(url.toString(QUrl::FullyEncoded));
    // Setting the text leaves the cursor at its end, which would scroll a long address to its
    // tail; position 0 shows the beginning.
    m_addressEdit->setCursorPosition(0);
    m_addressRow->show();
}

bool YouTubePluginWidget::isAddressShown() const
{
    // isVisibleTo ignores whether the form itself is on screen. It tells whether the row would be
    // visible if the form were, which makes the answer usable before the form is shown.
    return m_addressRow->isVisibleTo(this);
}

QString YouTubePluginWidget::addressText() const
{
    return m_addressEdit->text();
}

void YouTubePluginWidget::showLoggedOut()
{
    m_addressRow->hide();
    m_accountLine->setText(
        LanguageUtilities::getTranslation(QStringLiteral("PleaseLogin"), QStringLiteral("请登录")));
    // accountText prefers the tool tip over the label's text, so a tool tip left from an earlier
    // message would hide the login prompt from it.
    m_accountLine->setToolTip(QString());
    m_logoutButton->hide();
    m_loginButton->show();
}

// Starts a login only when the link reports itself linked but has no email yet. In the other
// states the call does nothing.
void YouTubePluginWidget::doOAuth()
{
    if (m_youTube.getLinkedStatus() && m_youTube.getEmail().isEmpty())
        m_youTube.doOAuth(O2::GrantFlowAuthorizationCode);
}

// Loads a key's stored message into the box. Setting the text fires textChanged, so
// onMessageChanged runs first, writes its own count and emits chatMessageChanged, even though
// nobody typed.
void YouTubePluginWidget::setChatMessage(const QString &text, int length)
{
    m_messageBox->setPlainText(text);
    // Written after the text, because onMessageChanged has just set the counter from the box; the
    // caller's length replaces that. A length of 5 shows as "5/200".
    m_counter->setText(QStringLiteral("%1/%2").arg(length).arg(MaxChatMessageLength));
}

void YouTubePluginWidget::showChatMessageWidget()
{
    m_viewersRow->hide();
    m_viewersResultRow->hide();
    m_messageRow->show();
    m_chatResultRow->show();
}

void YouTubePluginWidget::showViewersCountsWidget()
{
    m_messageRow->hide();
    m_chatResultRow->hide();
    m_viewersRow->show();
    m_viewersResultRow->show();
}

void YouTubePluginWidget::sendChatMessage(const QString &text)
{
    updateChatMessageRequestResult(
        LanguageUtilities::getTranslation(QStringLiteral("ExecutingChatMessageOperationToolTips"),
                                          QStringLiteral("正在执行“聊天消息”操作，请稍候...")));
    // An empty text means that the content of the message box is sent instead.
    const QString message = text.isEmpty() ? m_messageBox->toPlainText() : text;
    m_youTube.sendChatMessage(QString(), message);
}

// Only one request runs at a time: while m_viewersBusy is set, further calls are dropped, not
// queued. updateViewersCountsRequestResult clears the flag.
void YouTubePluginWidget::showViewersCounts()
{
    if (m_viewersBusy)
        return;
    m_viewersBusy = true;
    // Only the visible text changes here. The tool tip keeps the previous result, so
    // viewersResultText returns that one until the new result arrives.
    m_viewersResultLine->setText(
        LanguageUtilities::getTranslation(QStringLiteral("ExecutingViewCountOperationToolTips"),
                                          QStringLiteral("正在执行“观众”操作，请稍候...")));
    m_youTube.getViewersCounts(QString());
}

// Takes the count alone. The busy flag stays as it is, because the result text comes through a
// separate signal and clears it there.
void YouTubePluginWidget::updateViewersCounts(const QString &counts)
{
    m_countLabel->setText(counts);
    emit viewersCountsChanged(counts);
}

// The text is cut for the label's width at the time of the call and is not cut again when the
// label is resized. The tool tip gets the whole text even when nothing was cut, which the getters
// rely on.
void YouTubePluginWidget::setElided(QLabel *label, const QString &text)
{
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, label->width()));
    label->setToolTip(text);
}

void YouTubePluginWidget::updateChatMessageRequestResult(const QString &result)
{
    setElided(m_chatResultLine, result);
}

void YouTubePluginWidget::updateViewersCountsRequestResult(const QString &result)
{
    setElided(m_viewersResultLine, result);
    // A failure text ends the request just as a success text does. Every request has to end in
    // this call, or showViewersCounts would go on ignoring new ones.
    m_viewersBusy = false;
}

void YouTubePluginWidget::updateAccountOAuthRequestResult(const QString &result)
{
    setElided(m_accountLine, result);
}

// Leaves the login and logout buttons as they were and puts the link's own reason on the account
// line, or a fixed text when the link gives none.
void YouTubePluginWidget::onLinkingFailed()
{
    m_addressRow->hide();
    const QString reason = m_youTube.lastLoginFailure();
    updateAccountOAuthRequestResult(reason.isEmpty() ? QStringLiteral("User login failure!")
                                                     : reason);
}

// Nothing changes on this signal; the row turns to its logged-in state when onLoginStatus receives
// a status that is not a progress text.
void YouTubePluginWidget::onLinkingSucceeded() {}

void YouTubePluginWidget::onMessageChanged()
{
    // The limit counts UTF-16 units, so an emoji outside the basic plane takes two. With 250 plain
    // letters in the box, listeners get the first 200 and the counter shows "200/200"; the box
    // itself keeps all 250.
    const QString text = m_messageBox->toPlainText().left(MaxChatMessageLength);
    m_counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(MaxChatMessageLength));
    emit chatMessageChanged(text);
}

// One signal carries two kinds of text, told apart by how they begin. Known progress and error
// texts go to the account line and leave the buttons alone; anything else is taken as the
// logged-in account, so a new progress text must be added to the list below or it will be shown as
// an account.
void YouTubePluginWidget::onLoginStatus(const QString &status)
{
    const QString loggingIn = LanguageUtilities::getTranslation(
        QStringLiteral("LoggingInPleaseWait"), QStringLiteral("正在登录，请稍候..."));
    const bool progress =
        status.startsWith(QLatin1String("Unable to get google user information!")) ||
        status.startsWith(QLatin1String("Account response is undefined or null.")) ||
        (!loggingIn.isEmpty() && status.startsWith(loggingIn)) ||
        status.startsWith(QStringLiteral("正在登录，请稍候...")) ||
        status.startsWith(QLatin1String("Logging in, please wait..."));
    if (progress) {
        updateAccountOAuthRequestResult(status);
        return;
    }
    m_addressRow->hide();
    m_loginButton->hide();
    m_logoutButton->show();
    m_accountLine->setText(status);
    // Drops the tool tip of the last progress text; otherwise accountText would go on returning
    // that instead of the account.
    m_accountLine->setToolTip(QString());
}

QString YouTubePluginWidget::accountText() const
{
    // An elided line keeps its whole text in the tool tip.
    return m_accountLine->toolTip().isEmpty() ? m_accountLine->text() : m_accountLine->toolTip();
}

QString YouTubePluginWidget::chatResultText() const
{
    // The tool tip is read because the label itself may hold a shortened text. It also holds the
    // "in progress" text, since sendChatMessage goes through setElided.
    return m_chatResultLine->toolTip();
}

QString YouTubePluginWidget::viewersResultText() const
{
    return m_viewersResultLine->toolTip();
}

QString YouTubePluginWidget::countText() const
{
    return m_countLabel->text();
}

QString YouTubePluginWidget::counterText() const
{
    return m_counter->text();
}

bool YouTubePluginWidget::isLoggedInShown() const
{
    // The logout button is unhidden only by onLoginStatus, so it stands for the login state; as
    // with the address row, the form need not be on screen.
    return m_logoutButton->isVisibleTo(this);
}
