/*
 * Builds a window with a search box above a scrolling column, where each icon pack gets a header
 * and a grid that the header opens and closes. The two lists run in parallel: index i names the
 * same pack in both, so additions and removals touch both together. The column's height is fixed
 * by hand, so a change of sections or of their open state ends by recomputing it. Slots that
 * change sections try the lock first and, when it is taken, leave work to a zero timer instead of
 * waiting.
 */
#include "zriconlibrary.h"

#include "language/languageutilities.h"
#include "shellwidgets/zrsearchwidget.h"
#include "utilities/listpictures.h"
#include "utilities/resourcesfolder.h"
#include "widgets/custommessagebox.h"
#include "zriconlibrarycategory.h"
#include "zriconlistwidget/zriconlistwidget.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <tuple>

namespace {

// Shared by every library window in the process, not kept per window.
bool s_quiet = false;
// The header's fixed height and the sum in getCurrentHeight both use this value; they must agree
// or the column is cut off or leaves a gap.
constexpr int HeaderHeight = 50;
// The cell size repeats the 66 by 67 grid size that ZRIconListWidget sets for itself. Change both
// places together, or the computed row count no longer fits the view.
constexpr int CellWidth = 66;
constexpr int CellHeight = 67;

// An unreadable resource gives an empty text, which the constructor takes as the sign to use the
// built-in style for the window.
QString readStyleSheet(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

const char *const LibraryStyle = "QWidget { background-color: rgb(45, 45, 45); }"
                                 "QPushButton:focus { outline: none; }";

} // namespace

ZRIconLibrary::ZRIconLibrary(QWidget *parent) : QWidget(parent)
{
    // CustomizeWindowHint drops the default title bar buttons, so just the hints listed here
    // apply: title, maximise and close, with no minimise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_ShowModal, true);
    setMinimumSize(480, 500);
    setWindowTitle(LanguageUtilities::getTranslation("IconLibrary", QStringLiteral("图标库")));

    search = new ZRSearchWidget(this);
    search->setControllerInterfaceHidden(true);
    search->setFixedHeight(50);
    connect(search, &ZRSearchWidget::sigCancelSearch, this, &ZRIconLibrary::onCancelSearch);
    connect(search, &ZRSearchWidget::sigSearchContentChanged, this,
            &ZRIconLibrary::onSearchContentChanged);

    content = new QWidget(this);
    contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->setAlignment(Qt::AlignTop);

    // The content widget and its layout must exist before this point, because loadIconPack parents
    // headers to the one and adds both widgets to the other. The order of the two calls puts
    // built-in packs above the user's.
    loadIconPacksIn(builtInIconPacksPath(), true);
    loadIconPacksIn(userIconPacksPath(), false);

    scrollArea = new QScrollArea(this);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setContextMenuPolicy(Qt::NoContextMenu);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrollArea->setWidgetResizable(true);
    scrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scrollArea->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(search);
    layout->addWidget(scrollArea);

    const QString libraryStyle = readStyleSheet(QStringLiteral(":/qss/ZRIconLibrary.qss"));
    setStyleSheet(libraryStyle.isEmpty() ? QString::fromLatin1(LibraryStyle) : libraryStyle);
    scrollArea->setStyleSheet(readStyleSheet(QStringLiteral(":/qss/QScrollArea.qss")));
}

ZRIconLibrary::~ZRIconLibrary() = default;

void ZRIconLibrary::setQuietForTesting(bool quiet)
{
    s_quiet = quiet;
}

QString ZRIconLibrary::builtInIconPacksPath()
{
    return ResourcesFolder::filePath(QStringLiteral("icons"));
}

QString ZRIconLibrary::userIconPacksPath()
{
    // AppDataLocation depends on the application and organisation names, so these have to be set
    // before the path is asked for.
    return QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
        QStringLiteral("/icons"));
}

void ZRIconLibrary::loadIconPacksIn(const QString &folder, bool isPrivate)
{
    const QDir dir(folder);
    // A missing folder counts as one without packs and is not logged.
    if (!dir.exists())
        return;
    // This name order, which ignores case, decides between packs with equal creation times, since
    // the stable sort below keeps it for ties.
    QFileInfoList packs =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // Oldest first; where the file system keeps no creation time, the name
    // order stands.
    std::stable_sort(packs.begin(), packs.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime bornA = a.birthTime();
        const QDateTime bornB = b.birthTime();
        if (!bornA.isValid() || !bornB.isValid())
            return false;
        return bornA < bornB;
    });
    for (const QFileInfo &pack : std::as_const(packs))
        loadIconPack(pack.fileName(), folder, isPrivate);
}

// Adds one closed section at the end of the column. The constructor reaches it through
// loadIconPacksIn, and it is also a slot for packs that arrive while the window lives.
void ZRIconLibrary::loadIconPack(const QString &iconPackName, const QString &iconPackPath,
                                 bool isPrivate)
{
    qInfo() << "loadIconPack" << iconPackPath << iconPackName;
    // A plain lock would deadlock here: QMutex is not recursive, and a nested call comes from the
    // thread that already holds it.
    std::unique_lock<QMutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        // The strings are captured by value because the caller's references may be gone when the
        // timer fires. Passing this as context cancels the call if the library is destroyed first.
        QTimer::singleShot(0, this, [this, iconPackName, iconPackPath, isPrivate] {
            loadIconPack(iconPackName, iconPackPath, isPrivate);
        });
        return;
    }
    // Checked before any widget is created, so a refused name leaves both lists unchanged.
    if (!ZRIconListWidget::isValidIconPackFileName(iconPackName)) {
        qWarning().noquote()
            << QStringLiteral("\"%1\" is no icon pack folder name: skipped").arg(iconPackName);
        return;
    }
    auto *grid = new ZRIconListWidget(this);
    // Has to come before the header is filled: the title, the icon count and the header picture
    // are all read from what this call loads.
    grid->initIconListWidget(iconPackName, iconPackPath);
    grid->setIsPrivateIconPack(isPrivate);
    // The explicit hide keeps the pack closed when it is added to a window already on screen;
    // otherwise the layout would show the new grid.
    grid->hide();
    connect(grid, &ZRIconListWidget::sigSelectIcon, this, &ZRIconLibrary::sigUpdateActionIcon);
    connect(grid, &ZRIconListWidget::sigUninstallIconPack, this, &ZRIconLibrary::uninstallIconPack);
    iconListWidgets.append(grid);

    auto *header = new ZRIconLibraryCategory(content);
    header->setFixedHeight(HeaderHeight);
    // The count covers accepted icons only. A pack listing three icons, one with a refused path,
    // is titled "Name (2)".
    header->setCategory(grid->getIconPackName() +
                        QStringLiteral(" (%1)").arg(grid->getItemsList().size()));
    const QString headerIcon = grid->getIconPackIconFilePath();
    if (!headerIcon.isEmpty())
        header->setIcon(ListPictures::of(headerIcon));
    connect(header, &ZRIconLibraryCategory::clicked, this,
            &ZRIconLibrary::updateIconPackWidgetDisplayState);
    categoryList.append(header);

    contentLayout->addWidget(header);
    contentLayout->addWidget(grid);
    updateContentHeight();
}

// Fixes the grid's height so that all its rows fit without a scroll bar of its own. The header's
// width is used because a closed grid may still have an old width. With a header 480 wide and 20
// icons: 478 / 66 gives 7 columns, (20 + 6) / 7 gives 3 rows, and the height is 3 * 67 + 2 = 203.
void ZRIconLibrary::setGridHeight(int index)
{
    ZRIconListWidget *grid = iconListWidgets.at(index);
    // At least one column, so that a header not yet laid out cannot cause a division by zero
    // below.
    const int columns = qMax(1, (categoryList.at(index)->width() - 2) / CellWidth);
    const int cells = int(grid->getItemsList().size());
    const int rows = (cells + columns - 1) / columns;
    grid->setFixedHeight(rows * CellHeight + 2);
}

int ZRIconLibrary::getCurrentHeight() const
{
    // Three packs with one open grid of 203 give 3 * 50 + 203 = 353.
    int height = HeaderHeight * int(categoryList.size());
    for (const ZRIconListWidget *grid : iconListWidgets) {
        // isVisibleTo counts an open grid even while the window itself is not on screen, when
        // isVisible would be false.
        if (grid->isVisibleTo(const_cast<ZRIconLibrary *>(this)) || grid->isVisible())
            height += grid->height();
    }
    return height;
}

void ZRIconLibrary::updateContentHeight()
{
    content->setFixedHeight(getCurrentHeight());
}

void ZRIconLibrary::updateIconPackWidgetDisplayState()
{
    std::unique_lock<QMutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        // The click itself is not repeated later: sender() is only valid during the signal's own
        // call, so just the height is refreshed.
        QTimer::singleShot(0, this, [this] { updateContentHeight(); });
        return;
    }
    // The header is found through sender(), so this slot has to be reached by a header's signal.
    // Any other call gives index -1 and toggles nothing.
    const int index = int(categoryList.indexOf(qobject_cast<ZRIconLibraryCategory *>(sender())));
    if (index < 0) {
        updateContentHeight();
        return;
    }
    ZRIconListWidget *grid = iconListWidgets.at(index);
    if (grid->isVisibleTo(this)) {
        grid->hide();
    } else {
        // Computed at each opening, since the window may have been resized while the grid was
        // closed.
        setGridHeight(index);
        grid->show();
    }
    categoryList.at(index)->onChlicked(grid->isVisibleTo(this));
    updateContentHeight();
}

// Opens the packs that have an icon with a matching tag and hides the others along with their
// headers. A tag matches when it contains the text in the same case: "ar" finds "star", "Ar" does
// not.
void ZRIconLibrary::onSearchContentChanged(const QString &searchContent)
{
    std::unique_lock<QMutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        QTimer::singleShot(0, this,
                           [this, searchContent] { onSearchContentChanged(searchContent); });
        return;
    }
    setUpdatesEnabled(false);
    for (int i = 0; i < iconListWidgets.size(); ++i) {
        ZRIconListWidget *grid = iconListWidgets.at(i);
        ZRIconLibraryCategory *header = categoryList.at(i);
        // Only the first search after a cancel records which packs were open. Typing "s" and then
        // "st" records at "s"; recording again would save the state the search itself made.
        if (isRecording)
            grid->setIsVisibleBefaultSearch(grid->isVisibleTo(this));
        bool matched = false;
        for (QListWidgetItem *item : grid->getItemsList()) {
            const QJsonArray tags = item->data(Qt::UserRole + 2).toJsonArray();
            for (const QJsonValue &tag : tags) {
                if (tag.toString().contains(searchContent, Qt::CaseSensitive)) {
                    item->setHidden(false);
                    matched = true;
                    // One matching tag is enough, and stopping here keeps a later tag from hiding
                    // the icon again. With the tags "arrow" and "star", a search for "star" hides
                    // the icon at the first tag and shows it at the second.
                    break;
                }
                item->setHidden(true);
            }
        }
        if (matched) {
            setGridHeight(i);
            grid->show();
            header->show();
        } else {
            grid->hide();
            header->hide();
        }
        header->onChlicked(grid->isVisibleTo(this));
    }
    setUpdatesEnabled(true);
    updateContentHeight();
    // Cleared after the loop, so that the first search records every pack and not just the first
    // one.
    isRecording = false;
}

// Undoes a search: shows all icons and headers again and returns each grid to the open state
// recorded when the search began.
void ZRIconLibrary::onCancelSearch()
{
    std::unique_lock<QMutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        QTimer::singleShot(0, this, [this] { onCancelSearch(); });
        return;
    }
    setUpdatesEnabled(false);
    for (int i = 0; i < iconListWidgets.size(); ++i) {
        ZRIconListWidget *grid = iconListWidgets.at(i);
        for (QListWidgetItem *item : grid->getItemsList())
            item->setHidden(false);
        setGridHeight(i);
        grid->setVisible(grid->isVisibleBefaultSearch());
        categoryList.at(i)->onChlicked(grid->isVisibleTo(this));
        categoryList.at(i)->show();
    }
    setUpdatesEnabled(true);
    updateContentHeight();
    isRecording = true;
}

// The caller holds the lock, passes a valid index and updates the content height afterwards.
void ZRIconLibrary::removeSection(int index)
{
    ZRIconListWidget *grid = iconListWidgets.takeAt(index);
    ZRIconLibraryCategory *header = categoryList.takeAt(index);
    grid->hide();
    header->hide();
    // Deletion waits for the event loop because an uninstall from the grid's own menu arrives here
    // through the grid's signal, with the grid's code still on the call stack.
    grid->deleteLater();
    header->deleteLater();
}

void ZRIconLibrary::uninstallIconPack()
{
    // The sender is resolved here and passed on as an argument, so that a postponed attempt still
    // knows its grid.
    uninstallIconPackOf(qobject_cast<ZRIconListWidget *>(sender()));
}

void ZRIconLibrary::uninstallIconPackOf(ZRIconListWidget *grid)
{
    std::unique_lock<QMutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        // The grid may be deleted before the timer fires; the QPointer then turns null and the
        // request lapses.
        QPointer<ZRIconListWidget> later(grid);
        QTimer::singleShot(0, this, [this, later] {
            if (later)
                uninstallIconPackOf(later);
        });
        return;
    }
    QString removedName;
    QString failedName;
    {
        const int index = int(iconListWidgets.indexOf(grid));
        if (index < 0)
            return;
        // The folder goes first: a pack whose folder stays keeps its section,
        // and the store is not told of an uninstall that did not happen.
        if (grid->uninstallThisIconPack()) {
            removedName = grid->getIconPackFileName();
            removeSection(index);
        } else {
            failedName = grid->getIconPackName().isEmpty() ? grid->getIconPackFileName()
                                                           : grid->getIconPackName();
        }
        updateContentHeight();
    }
    // Released before the signal, so that a receiver calling straight back into the library is
    // served at once rather than put off.
    lock.unlock();
    if (!removedName.isEmpty())
        emit sigUninstallIconLibrary(QStringLiteral("icons"), removedName);
    if (!failedName.isEmpty() && !s_quiet)
        CustomMessageBox::error(
            nullptr, LanguageUtilities::getTranslation("Error", QStringLiteral("错误")),
            LanguageUtilities::getTranslation("UninstallIconLibraryFailed",
                                              QStringLiteral("无法删除图标库“%1”。"))
                .arg(failedName),
            QMessageBox::Ok);
}

// Handles an uninstall asked for from outside, so it emits no uninstall signal and opens no
// message box. A postponed request returns true, which means accepted and not yet done.
bool ZRIconLibrary::requestUninstallIconPack(const QString &iconPackName,
                                             const QString &iconPackPath)
{
    std::unique_lock<QMutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        // Came back while a change of the sections runs: done next turn.
        QTimer::singleShot(0, this, [this, iconPackName, iconPackPath] {
            std::ignore = requestUninstallIconPack(iconPackName, iconPackPath);
        });
        return true;
    }
    bool removed = false;
    if (!ZRIconListWidget::isValidIconPackFileName(iconPackName)) {
        qWarning().noquote()
            << QStringLiteral("Refused to uninstall the icon pack \"%1\"").arg(iconPackName);
    } else {
        // Separators are made uniform on both sides before comparing. The folder is compared as
        // well as the name, because the built-in and user folders can hold packs of the same name.
        const QString path = QDir::toNativeSeparators(iconPackPath);
        int index = -1;
        for (int i = 0; i < iconListWidgets.size(); ++i) {
            const ZRIconListWidget *grid = iconListWidgets.at(i);
            if (grid->getIconPackFileName() == iconPackName &&
                QDir::toNativeSeparators(grid->getIconPackFilePath()) == path) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            qWarning().noquote() << QStringLiteral("The icon pack %1 in %2 is not listed")
                                        .arg(iconPackName, iconPackPath);
        } else if (iconListWidgets.at(index)->uninstallThisIconPack()) {
            removeSection(index);
            removed = true;
        }
    }
    updateContentHeight();
    return removed;
}

void ZRIconLibrary::paintEvent(QPaintEvent * /*event*/)
{
    QStyleOption option;
    // A QWidget subclass has to draw this primitive itself for its style sheet background to
    // appear.
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
