/*
 * Shows a main profile's pages as a row of numbered buttons and moves between them. initPageWidget
 * loads the page object and tags the buttons with page ids; from then on the tag, not the number
 * on the button, decides which page a click opens. The navigation methods click a button too, so
 * mouse and key changes share onPageClicked, which marks the page, stores it and emits
 * sigPageChanged. The tags belong to the profile that was current at loading, so initPageWidget
 * has to run again when the main profile changes.
 */
#include "zrpages.h"

#include "utilities/utilities.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Dynamic property that ties a button to its page: initPageWidget writes it and pageIdOf reads it.
const char *const kPageIdProperty = "PageID";

const char *const kPageBarStyle =
    "QWidget { background-color: rgb(45, 45, 45); }"
    "QPushButton {  color: rgb(150, 150, 150); background-color: rgb(50, 50, 50); border: 1px "
    "solid rgb(71, 71, 71); border-radius: 5px 5px 0px 0px;}"
    "QPushButton:hover { background-color: rgb(60, 60, 60); }"
    "QPushButton:focus { outline: none; }";

const char *const kCurrentPageStyle =
    "QPushButton {  color: rgb(45, 45, 45); background-color: rgb(200, 200, 200); border: 1px "
    "solid rgb(71, 71, 71); border-radius: 5px 5px 0px 0px; }"
    "QPushButton:focus { outline: none; }";

// A button's own style sheet wins over the bar's, so a button that stops being current needs these
// rules set explicitly.
const char *const kOtherPageStyle =
    "QPushButton {  color: rgb(150, 150, 150); background-color: rgb(50, 50, 50); border: 1px "
    "solid rgb(71, 71, 71); border-radius: 5px 5px 0px 0px;}"
    "QPushButton:hover { background-color: rgb(60, 60, 60); }"
    "QPushButton:focus { outline: none; }";

} // namespace

ZRPages::ZRPages(QWidget *parent) : QWidget(parent)
{
    m_rowLayout = new QHBoxLayout;
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(10);
    m_rowLayout->addStretch();
    for (int n = 1; n <= PageCount; ++n) {
        auto *button = new QPushButton(QStringLiteral("%1").arg(n), this);
        button->setFixedSize(32, 32);
        connect(button, &QPushButton::clicked, this, &ZRPages::onPageClicked);
        m_rowLayout->addWidget(button);
        m_pageButtons.append(button);
    }
    m_rowLayout->addStretch();

    m_outerLayout = new QVBoxLayout(this);
    m_outerLayout->addLayout(m_rowLayout);
    m_outerLayout->addSpacing(15);
    setStyleSheet(QString::fromLatin1(kPageBarStyle));
}

QString ZRPages::pageIdOf(const QPushButton *button)
{
    // An unset property reads as an empty string, so before initPageWidget has run the buttons
    // count as having no page.
    return button->property(kPageIdProperty).toString();
}

QJsonObject ZRPages::getPages() const
{
    return ZRProfileManager::instance()->getProfilePages(
        ZRProfileManager::getCurrentMainZRProfileName(),
        ZRProfileManager::getCurrentMainZRProfilePath());
}

bool ZRPages::updatePages(const QJsonObject &pages)
{
    return ZRProfileManager::instance()->saveProfilePages(
        pages, ZRProfileManager::getCurrentMainZRProfileName(),
        ZRProfileManager::getCurrentMainZRProfilePath());
}

void ZRPages::initPageWidget()
{
    // The pages the profile lacks (all on its first use, else those whose
    // folder is missing) are made, all or none, and the object is stored.
    const QString mainName = ZRProfileManager::getCurrentMainZRProfileName();
    QJsonObject pages = ZRProfileManager::instance()->createProfilePages(
        Utilities::getCurrentDevice(), mainName, ZRProfileManager::getCurrentMainZRProfilePath());
    if (pages.isEmpty()) {
        qWarning().noquote() << "The pages of the profile could not be made; page 1 only:"
                             << mainName;
        // Same keys as the stored object, so the code below needs no special case. This stand-by
        // object is not saved here.
        pages.insert(QStringLiteral("Current"), mainName);
        pages.insert(QStringLiteral("Pages"), QJsonArray{mainName});
    }
    m_currentPageID = pages.value(QLatin1String("Current")).toString();
    const QJsonArray ids = pages.value(QLatin1String("Pages")).toArray();
    // Buttons beyond the profile's pages are cleared: they must never keep a
    // page of the profile shown before.
    for (int i = 0; i < m_pageButtons.size(); ++i)
        m_pageButtons.at(i)->setProperty(kPageIdProperty,
                                         i < ids.size() ? ids.at(i).toString() : QString());
    // Needs the new tags and the new current id. The signal comes last, so listeners already find
    // both in place.
    changedCurrentPageButtonStyle();
    emit sigPageChanged(m_currentPageID);
}

void ZRPages::onPageClicked()
{
    // sender() is null when the slot is called directly and not through a signal.
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const QString pageId = pageIdOf(button);
    if (pageId.isEmpty() || pageId == m_currentPageID)
        return; // a button without a page, or the page shown
    m_currentPageID = pageId;
    changedCurrentPageButtonStyle();
    // The whole object is read again and only "Current" is replaced, so the page list is written
    // back as stored. A failed write is logged, but the page still changes on screen.
    QJsonObject pages = getPages();
    pages.insert(QStringLiteral("Current"), m_currentPageID);
    if (!updatePages(pages))
        qWarning().noquote() << "The page shown was not stored:" << m_currentPageID;
    emit sigPageChanged(m_currentPageID);
}

void ZRPages::setClickStyle(QPushButton *button)
{
    if (button)
        button->setStyleSheet(QString::fromLatin1(kCurrentPageStyle));
}

void ZRPages::setReleaseStyle(QPushButton *button)
{
    if (button)
        button->setStyleSheet(QString::fromLatin1(kOtherPageStyle));
}

void ZRPages::changedCurrentPageButtonStyle()
{
    for (QPushButton *button : std::as_const(m_pageButtons)) {
        // Without the empty check, an empty current id would match the buttons that have no page.
        if (!m_currentPageID.isEmpty() && pageIdOf(button) == m_currentPageID)
            setClickStyle(button);
        else
            setReleaseStyle(button);
    }
}

void ZRPages::stepPage(int step)
{
    // Over the buttons that have a page: fewer than six pages wrap too.
    QList<QPushButton *> withPage;
    for (QPushButton *button : std::as_const(m_pageButtons)) {
        if (!pageIdOf(button).isEmpty())
            withPage.append(button);
    }
    const int count = int(withPage.size());
    for (int i = 0; i < count; ++i) {
        if (pageIdOf(withPage.at(i)) == m_currentPageID) {
            // Adding count before the second modulo keeps the index from going negative: with 3
            // pages, i = 0 and step = -1 give (-1 + 3) % 3 = 2, the last page. With a single page
            // the click lands on the page shown, which onPageClicked ignores.
            withPage.at(((i + step) % count + count) % count)->click();
            return;
        }
    }
}

void ZRPages::previousPage()
{
    stepPage(-1);
}

void ZRPages::nextPage()
{
    stepPage(1);
}

void ZRPages::gotoPage(int index)
{
    // Index 1 is the first button; 0 or 7 does nothing. A number whose button has no page is
    // clicked but ignored by onPageClicked.
    if (index >= 1 && index <= m_pageButtons.size())
        m_pageButtons.at(index - 1)->click();
}
