/*
 * Runs the update dialog from the check to the start of the installer. A check fetches the update
 * information and keeps it in m_updateInformation, from which the later steps read the version and
 * the addresses. The downloader is created by the first online test, and its signals then drive
 * the progress bar, the error page and the installation. The installer is started only when the
 * announced version is newer and its signature is accepted. Some downloader calls can let events
 * run, so the dialog may be gone when they return; a QPointer to it is tested before members are
 * touched again.
 */
#include "updater.h"

#include "download/downloader.h"
#include "installersignature.h"
#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QMetaEnum>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSettings>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// needToUpdate reads four parts of this string without testing their number, so it must keep four,
// separated by dots.
const QString kVersion = QStringLiteral("2.9.176.112");

// Release notes come from outside: shown as rich text that loads nothing.
class NotesView : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    // The view asks here for images and style sheets that the notes refer to. An empty result
    // means that nothing is fetched from the network or read from the disk for them.
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

// A missing or wrongly typed entry gives an empty object, so callers then read empty strings and
// need no test of their own.
QJsonObject current(const QJsonObject &information)
{
    return information.value(QStringLiteral("CurrentVersion")).toObject();
}

// The address of the update information: "Update/InformationUrl" in the
// settings file when set (a test server), else the edition's.
QString updateAddress()
{
    const QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
    const QString configured =
        settings.value(QStringLiteral("Update/InformationUrl")).toString().trimmed();
    // The configured value was trimmed, so one made of blanks counts as not set.
    return configured.isEmpty() ? ZRCoreConfiguration::getUpdateInformationUrl_Mac().trimmed()
                                : configured;
}

// A button wide enough for its caption in every language.
void fitCaption(QPushButton *button, int width)
{
    // The width passed in is a minimum. With 80, a caption 90 pixels wide gives 102, and one 30
    // pixels wide keeps 80.
    const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 12;
    button->setFixedSize(qMax(width, needed), 24);
}

} // namespace

Updater::Updater(QWidget *parent) : Updater(InstallerSignature::builtInKey(), parent) {}

Updater::Updater(const QByteArray &publicKey, QWidget *parent)
    : QWidget(parent), m_publicKey(publicKey)
{
    build();
}

Updater::~Updater()
{
    if (m_downloader) {
        // Disconnected first, so that signals sent during the cancelling do not reach an object
        // being destroyed. deleteLater leaves the deletion to the event loop, as a call of the
        // downloader may still be on the stack.
        m_downloader->disconnect(this);
        m_downloader->cancelSingleDownload();
        m_downloader->cancelDownload();
        m_downloader->deleteLater();
    }
}

void Updater::build()
{
    setAttribute(Qt::WA_ShowModal);
    setWindowFlags(Qt::WindowCloseButtonHint);
    setWindowTitle(LanguageUtilities::getTranslation(QStringLiteral("AppUpdates"),
                                                     QStringLiteral("应用更新")));
    setMinimumSize(480, 320);
    setStyleSheet(QStringLiteral(
        "QWidget { background-color: rgb(212, 208, 200); }QLabel { background-color: rgb(212, "
        "208, 200); }QPushButton { background-color: rgb(212, 208, 200); border: 1px solid "
        "rgb(122, 122, 122); border-radius: 5px 5px 0px 0px; }QPushButton:hover { "
        "background-color: rgb(225, 225, 225); }"));

    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    // The label also shows versions and error texts from outside; as plain text they are not read
    // as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(LanguageUtilities::getTranslation(QStringLiteral("HaveNewVersion_"),
                                                       QStringLiteral("检测到新版本：V")));
    m_notes = new NotesView(this);
    m_notes->setObjectName(QStringLiteral("releaseNotes"));
    // A click on a link in the notes neither replaces the notes nor opens a browser.
    m_notes->setOpenLinks(false);
    m_notes->setContextMenuPolicy(Qt::NoContextMenu);
    m_progress = new QProgressBar(this);
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setMinimum(0);
    m_progress->hide();

    // Buttons start hidden; showButtons decides for each page which of them appear. The caption is
    // set before the size is fitted, since the width is measured from it.
    auto makeButton = [this](const char *name, const QString &text, int width) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        fitCaption(button, width);
        button->hide();
        return button;
    };
    m_ok = makeButton(
        "Ok", LanguageUtilities::getTranslation(QStringLiteral("Ok"), QStringLiteral("确定")), 40);
    m_startUpdate = makeButton("StartUpdate",
                               LanguageUtilities::getTranslation(QStringLiteral("StartUpdate"),
                                                                 QStringLiteral("开始更新")),
                               80);
    m_notUpdate = makeButton(
        "NotUpdate",
        LanguageUtilities::getTranslation(QStringLiteral("NotUpdate"), QStringLiteral("暂不更新")),
        80);
    m_redownload = makeButton(
        "Redownload",
        LanguageUtilities::getTranslation(QStringLiteral("Redownload"), QStringLiteral("重新下载")),
        80);
    m_cancel = makeButton(
        "Cancel",
        LanguageUtilities::getTranslation(QStringLiteral("Cancel"), QStringLiteral("取消")), 40);
    connect(m_ok, &QPushButton::clicked, this, &Updater::doNotUpdate);
    connect(m_notUpdate, &QPushButton::clicked, this, &Updater::doNotUpdate);
    connect(m_startUpdate, &QPushButton::clicked, this, &Updater::startUpdate);
    // Downloading again takes the same path as the first start, using the update information that
    // is already held.
    connect(m_redownload, &QPushButton::clicked, this, &Updater::startUpdate);
    connect(m_cancel, &QPushButton::clicked, this, &Updater::cancelUpdate);

    auto *upper = new QVBoxLayout;
    upper->setContentsMargins(0, 0, 0, 0);
    upper->addWidget(m_label);
    upper->addSpacing(5);
    upper->addWidget(m_notes, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {m_ok, m_startUpdate, m_notUpdate, m_redownload, m_cancel})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(upper, 1);
    layout->addSpacing(5);
    layout->addWidget(m_progress);
    layout->addSpacing(5);
    layout->addLayout(buttons);
}

// Each call sets all five buttons, so none is left over from the page before. The error page, for
// instance, passes false three times and then true twice, for downloading again and cancelling.
void Updater::showButtons(bool ok, bool start, bool notUpdate, bool redownload, bool cancel)
{
    m_ok->setVisible(ok);
    m_startUpdate->setVisible(start);
    m_notUpdate->setVisible(notUpdate);
    m_redownload->setVisible(redownload);
    m_cancel->setVisible(cancel);
}

bool Updater::checkIsNetworkOnline()
{
    // The signals are connected only where the downloader is created; connecting them on every
    // check would run each slot several times for one signal. The https rule is set before the
    // first request. m_updateUrl must be set before this is called.
    if (!m_downloader) {
        m_downloader = new Downloader;
        m_downloader->setHttpsOnly(true);
        connect(m_downloader, &Downloader::sigDownloadCompleted, this, &Updater::downloadCompleted);
        connect(m_downloader, &Downloader::sigGetContentLength, this, &Updater::updateTotalLength);
        connect(m_downloader, &Downloader::sigUpdateDownloadProgress, this,
                &Updater::updateDownloadProgress);
        connect(m_downloader, &Downloader::sigDownloadError, this, &Updater::downloadError);
    }
    // The update server itself is asked, not some public host.
    return m_downloader->checkIsNetworkOnline(QUrl(m_updateUrl));
}

bool Updater::isDownloading() const
{
    // There is no downloader before the first online test, which counts as not downloading.
    return m_downloader && m_downloader->isDownloading();
}

void Updater::showMessagePage(const QString &text)
{
    m_label->setText(text);
    m_notes->hide();
    m_progress->hide();
    showButtons(true, false, false, false, false);
    raise();
    show();
}

void Updater::checkForUpdates(bool inBackground)
{
    qInfo() << "checkForUpdates";
    // A second check during a running one would replace m_updateInformation under it; during a
    // download it would do so under the installation, which still reads the version and the
    // signature's address from there.
    if (m_checking || isDownloading())
        return;
    m_updateUrl = updateAddress();
    // An update this build could never install is not offered, nor looked for.
    const bool installs = InstallerSignature(m_publicKey).hasKey();
    if (!installs || m_updateUrl.isEmpty()) {
        qInfo() << "update check:"
                << (installs ? "this edition has no update service"
                             : "this build has no key to check installers with");
        if (!inBackground)
            showMessagePage(LanguageUtilities::getTranslation(
                QStringLiteral("NoUpdateService"),
                QStringLiteral("此版本没有更新服务，请手动获取新版本。")));
        return;
    }
    // The calls below can let events run, and the dialog may be destroyed meanwhile. The guard
    // declared next holds its own copy of this pointer, so it does not write to a destroyed object
    // either.
    QPointer<Updater> self(this);
    m_checking = true;
    // Every way out of the check, a failed or stalled one included, allows the next one.
    const auto checked = qScopeGuard([self] {
        if (self)
            self->m_checking = false;
    });
    // m_downloader exists from here on, so the code below uses it without a null test.
    const bool online = checkIsNetworkOnline();
    if (!self)
        return;
    if (!online) {
        qWarning() << "update check: the update server cannot be reached:"
                   << m_downloader->errorString();
        // A background check leaves failures to the log; one the user asked for shows them.
        if (!inBackground)
            CustomMessageBox::error(
                nullptr,
                LanguageUtilities::getTranslation(QStringLiteral("Error"), QStringLiteral("错误")),
                LanguageUtilities::getTranslation(QStringLiteral("NoNetwork"),
                                                  QStringLiteral("无法连接到网络！")),
                QMessageBox::Ok);
        return;
    }
    const QByteArray information = m_downloader->downloadAppInformation(m_updateUrl, true);
    if (!self)
        return;
    // Text that is not valid JSON gives a null document and so an empty object. The version is
    // then empty, and failed downloads and unreadable answers both end in the branch below.
    const QJsonDocument document = QJsonDocument::fromJson(information);
    m_updateInformation = document.object();
    const QString version =
        current(m_updateInformation).value(QStringLiteral("Version")).toString();
    if (version.isEmpty()) {
        // Not read, or read and not understood: never shown as "the latest version".
        const QString reason =
            !m_downloader->errorString().isEmpty()
                ? m_downloader->errorString()
                : LanguageUtilities::getTranslation(QStringLiteral("UpdateInformationUnreadable"),
                                                    QStringLiteral("更新信息无法读取")) +
                      QStringLiteral(" (") + m_updateUrl + QLatin1Char(')');
        qWarning() << "update check failed:" << reason;
        // simplified() turns line breaks and runs of blanks in the reason into single blanks,
        // which suits the one-line page.
        if (!inBackground)
            showMessagePage(LanguageUtilities::getTranslation(QStringLiteral("UpdateCheckFailed"),
                                                              QStringLiteral("检查更新失败：%1"))
                                .arg(reason.simplified()));
        return;
    }
    if (needToUpdate(version)) {
        const QJsonObject notes =
            current(m_updateInformation).value(QStringLiteral("ReleaseNotes")).toObject();
        // Notes are looked up by the interface language first, then in English. With neither,
        // nothing is fetched and the update is offered with an empty notes view.
        QString notesUrl = notes.value(Utilities::getLanguageString()).toString();
        if (notesUrl.isEmpty())
            notesUrl = notes.value(QStringLiteral("en")).toString();
        const QByteArray body = notesUrl.isEmpty()
                                    ? QByteArray()
                                    : m_downloader->downloadAppInformation(notesUrl, true);
        // Tested again because fetching the notes is one more call during which the dialog can go
        // away.
        if (!self)
            return;
        isShowUpdateWidget(true, version, QString::fromUtf8(body));
        raise();
        show();
    } else if (!inBackground) {
        // Both values go into one arg() call, which replaces the markers in a single pass, so a
        // percent sign in the product name is not taken for a marker.
        showMessagePage(
            LanguageUtilities::getTranslation(
                QStringLiteral("AlreadyIsLastVersion"),
                QStringLiteral("你当前使用的版本已经是最新版本了！\n%1 %2 是最新版本。"))
                .arg(ZRCoreConfiguration::getSoftwareName(), kVersion));
    }
}

// Compares the first four parts as numbers, from left to right; parts after the fourth are
// ignored. An equal version is not an update. Both the check and the installation ask here, so a
// change affects what is offered as well as what may be started.
bool Updater::needToUpdate(const QString &version)
{
    if (version.isEmpty())
        return false;
    const QStringList local = kVersion.split(QLatin1Char('.'));
    const QStringList remote = version.split(QLatin1Char('.'));
    // A version of fewer than four parts is not read as an update.
    if (remote.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // The first three parts are read as int and the fourth as a 64-bit number, so the last may
        // be much larger.
        qint64 l = i < 3 ? qint64(local.at(i).toInt(&ok)) : local.at(i).toLongLong(&ok);
        if (!ok)
            l = 0;
        qint64 r = i < 3 ? qint64(remote.at(i).toInt(&ok)) : remote.at(i).toLongLong(&ok);
        if (!ok)
            r = 0;
        if (r != l)
            return r > l;
    }
    return false;
}

void Updater::isShowUpdateWidget(bool show, const QString &version, const QString &notes)
{
    if (show) {
        m_label->setText(LanguageUtilities::getTranslation(QStringLiteral("HaveNewVersion_"),
                                                           QStringLiteral("检测到新版本：V")) +
                         version);
        m_notes->setHtml(notes);
        m_notes->show();
        m_progress->hide();
        m_startUpdate->setText(LanguageUtilities::getTranslation(QStringLiteral("StartUpdate"),
                                                                 QStringLiteral("开始更新")));
        m_notUpdate->setText(LanguageUtilities::getTranslation(QStringLiteral("NotUpdate"),
                                                               QStringLiteral("暂不更新")));
        // The captions were just set again, perhaps in another language, and the buttons have a
        // fixed size, so the widths must be worked out anew.
        fitCaption(m_startUpdate, 80);
        fitCaption(m_notUpdate, 80);
        showButtons(false, true, true, false, false);
    } else {
        m_notes->hide();
        m_progress->hide();
        showButtons(true, false, false, false, false);
    }
}

QString Updater::getFileName(const QString &url)
{
    // Only the last segment of the address path is taken, without the query: an address ending in
    // "/a/setup.run?x=1" gives "setup.run". Names that would mean a folder, and those with a
    // backslash, give an empty result.
    const QString name = QUrl(url).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('\\')))
        return QString();
    const QString folder = Utilities::getCorvalinthUpdatePath();
    // mkdir makes one level only, so the folder above must already exist.
    if (!QDir(folder).exists())
        QDir().mkdir(folder);
    return QDir::toNativeSeparators(folder + QLatin1Char('/')) + name;
}

void Updater::startUpdate()
{
    m_label->setText(LanguageUtilities::getTranslation(QStringLiteral("TryToConnectToServer"),
                                                       QStringLiteral("尝试连接到服务器...")));
    // Set back to the start, because after a failed attempt the bar still shows the old progress.
    m_progress->setValue(0);
    m_progress->show();
    showButtons(false, false, false, false, true);
    if (!m_downloader)
        return;
    const QString path =
        getFileName(current(m_updateInformation).value(QStringLiteral("fileURL")).toString());
    if (path.isEmpty())
        return;
    // Progress, completion and errors come back through the signals connected in
    // checkIsNetworkOnline.
    std::ignore = m_downloader->readyToDownload(
        current(m_updateInformation).value(QStringLiteral("downloadURL")).toString(), path, 8,
        true);
}

void Updater::updateTotalLength(qint64 length)
{
    m_totalLength = length;
    m_label->setText(LanguageUtilities::getTranslation(
        QStringLiteral("DwonloadingNewVersion"), QStringLiteral("正在下载新版本，请稍候...")));
    // The bar counts in KiB so that large files fit its int range.
    m_progress->setMaximum(int(qMin<qint64>(length / 1024, INT_MAX)));
}

void Updater::updateDownloadProgress(qint64 value)
{
    // Uses the same unit as the maximum, or the bar would show a wrong share: 5242880 bytes become
    // 5120, which is half of a maximum of 10240.
    m_progress->setValue(int(qMin<qint64>(value / 1024, INT_MAX)));
}

// Also called by install when the installer cannot be started, so the error does not always come
// from the network. Both cases lead to the page that offers another download.
void Updater::downloadError(QNetworkReply::NetworkError error)
{
    qCritical() << "downloadError"
                << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    m_label->setText(LanguageUtilities::getTranslation(
        QStringLiteral("DwonloadError"),
        QStringLiteral("下载新版本时出现错误，请确保网络已连接！")));
    showButtons(false, false, false, true, true);
}

void Updater::downloadCompleted(const QString &path)
{
    m_label->setText(
        LanguageUtilities::getTranslation(QStringLiteral("DownloadFinishedAndStartInstall"),
                                          QStringLiteral("新版本下载完成，开始安装...")));
    showButtons(false, false, false, false, true);
    // Checked once the download's own wait has ended.
    QPointer<Updater> self(this);
    // With a delay of 0 the call runs from the event loop, after the code that sent the signal has
    // returned. The path is copied into the lambda because the reference may no longer be valid by
    // then.
    QTimer::singleShot(0, this, [self, path] {
        if (self)
            self->install(path);
    });
}

void Updater::install(const QString &path)
{
    if (!m_downloader)
        return;
    const QString version =
        current(m_updateInformation).value(QStringLiteral("Version")).toString();
    // The signature lies beside the installer, so its address is the download address with ".sig"
    // added: "setup.run" is followed by "setup.run.sig".
    const QString signatureUrl =
        current(m_updateInformation).value(QStringLiteral("downloadURL")).toString() +
        QStringLiteral(".sig");
    QPointer<Updater> self(this);
    // A failed fetch needs no branch of its own: empty data is refused by verify as a missing
    // signature.
    const QByteArray signature = m_downloader->downloadAppInformation(signatureUrl, true);
    if (!self)
        return;
    // The signature names the version it installs: the one announced, which must be newer.
    QString reason;
    if (!needToUpdate(version))
        reason = QStringLiteral("the version %1 is not newer than %2").arg(version, kVersion);
    else
        std::ignore = InstallerSignature(m_publicKey).verify(path, version, signature, &reason);
    // An empty reason is the sign of acceptance, as the result of verify is dropped. Each refusal
    // there writes a text; a new one must do so too, or its file would be started.
    if (!reason.isEmpty()) {
        qCritical() << "downloadCompleted: the installer" << path << "was not started:" << reason;
        // The refused file is removed, so it does not stay in the update folder, and the page
        // offers a new download.
        QFile::remove(path);
        m_label->setText(LanguageUtilities::getTranslation(
            QStringLiteral("UpdateSignatureRefused"),
            QStringLiteral("下载的安装程序未通过签名校验，未启动。")));
        showButtons(false, false, false, true, true);
        return;
    }
    // The owner's execute bit is added to the permissions the file already has, since starting it
    // needs that bit. This comes after the signature check, so a refused file does not get it.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    const QString folder = QFileInfo(path).canonicalPath();
    // A detached process goes on after the application has ended, which the installer needs. Its
    // working folder is the one that holds it.
    if (!QProcess::startDetached(path, {}, folder)) {
        qCritical() << "downloadCompleted"
                    << "文件打开失败：" << path;
        downloadError(QNetworkReply::UnknownContentError);
        return;
    }
    // Sent only after a successful start, so a failed one leaves the application running.
    emit sigStartInstallNewVersion();
}

void Updater::cancelUpdate()
{
    const QMessageBox::StandardButton answer = CustomMessageBox::error(
        nullptr,
        LanguageUtilities::getTranslation(QStringLiteral("CancelDownload"),
                                          QStringLiteral("取消下载")),
        LanguageUtilities::getTranslation(QStringLiteral("SureCancelDownload"),
                                          QStringLiteral("确定要取消下载？")),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
    // The dialog may have been closed while the question was open; then the answer no longer
    // matters. Anything but Ok lets the download go on.
    if (!isVisible() || answer != QMessageBox::Ok)
        return;
    if (m_downloader) {
        m_downloader->cancelSingleDownload();
        m_downloader->cancelDownload();
    }
    close();
}

void Updater::doNotUpdate()
{
    // Closing passes through closeEvent, so the downloads are cancelled there.
    close();
}

void Updater::closeEvent(QCloseEvent *event)
{
    // Covers each way of closing, the window's own button included, so that no download goes on
    // behind a closed dialog. The downloader itself is kept for the next check.
    if (m_downloader) {
        m_downloader->cancelSingleDownload();
        m_downloader->cancelDownload();
    }
    QWidget::closeEvent(event);
}
