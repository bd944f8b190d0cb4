/*
 * Shows a button with a drop-down list of applications and reports the entry the user picks.
 * Releasing the left button rebuilds the menu from m_entries, runs it and passes the chosen action
 * to takeChoice, which finds the entry again by an index stored on the action. The first entry
 * counts as the empty choice and the last one leads to a file dialog, whose result is resolved to
 * an executable before it is selected. m_baseEntries keeps the list as supplied, while m_entries
 * is a working copy that setSelectedItem reorders.
 */
#include "appidentifierselectbutton.h"

#include "language/languageutilities.h"
#include "utilities/utilities.h"

#include <QAction>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace {

const char *const kPickerStyle =
    "QPushButton { background-color: rgb(61, 61, 61); "
    "background-image: url(:/images/arrow_down_icon.png); background-position: right; "
    "background-origin: content; background-repeat: no-repeat; "
    "border: 1px solid rgb(122, 122, 122); padding-right: 4px; padding-left: 2px; "
    "text-align: left; font-size: 12px; color: rgb(255, 255, 255); }"
    "QPushButton:hover { background-color: rgb(71, 71, 71); }";

const char *const kPickerMenuStyle =
    "QMenu { background-color: rgb(71, 71, 71); padding: 4px; }"
    "QMenu::item { color: rgb(255, 255, 255); background-color: rgb(71, 71, 71); padding: 3px; }"
    "QMenu::item:selected { background-color: rgb(0, 120, 255); }";

// Carries the position in m_entries from buildMenu to takeChoice. The menu text could not serve,
// since it may be a translation or a bare file name.
const char *const kEntryIndexProperty = "entryIndex";

QString defaultSceneText()
{
    return LanguageUtilities::getTranslation(QStringLiteral("DefaultScene"),
                                             QStringLiteral("默认场景"));
}

// The program of a desktop entry's "Exec" line in its "[Desktop Entry]" group.
QString desktopEntryProgram(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inEntryGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other header closes the group again, so an Exec line under a later group such as
            // "[Desktop Action new]" is not taken.
            inEntryGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntryGroup || !line.startsWith(QLatin1String("Exec")))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The prefix test above also lets through longer keys that begin with "Exec", so the whole
        // key is compared here. Trimming it accepts "Exec = app" as well.
        if (equals < 0 || line.left(equals).trimmed() != QLatin1String("Exec"))
            continue;
        // Splitting respects quotes: "/opt/my app/run" in quotes followed by %U gives /opt/my
        // app/run, and the arguments are dropped.
        const QStringList words = QProcess::splitCommand(line.mid(equals + 1).trimmed());
        return words.isEmpty() ? QString() : words.first();
    }
    return {};
}

} // namespace

AppIdentifierSelectButton::AppIdentifierSelectButton(QWidget *parent)
    : QPushButton(parent), m_menu(new QMenu(this))
{
    setStyleSheet(QString::fromLatin1(kPickerStyle));
    m_menu->setStyleSheet(QString::fromLatin1(kPickerMenuStyle));
}

AppIdentifierSelectButton::~AppIdentifierSelectButton()
{
    m_menu->clear(); // the menu itself goes with its parent
}

void AppIdentifierSelectButton::setItem(const QList<QString> &items)
{
    // Both lists are replaced but m_selected and the button text stay, so an earlier selection
    // takes second place again only after another setSelectedItem call.
    m_baseEntries = items;
    m_entries = items;
}

void AppIdentifierSelectButton::addItem(const QString &item)
{
    m_baseEntries.append(item);
    m_entries.append(item);
}

void AppIdentifierSelectButton::setSelectedItem(const QString &selected)
{
    if (selected.isEmpty())
        return;
    // Starting from the supplied list puts the previous selection back in its place and drops a
    // program that came only from the file dialog. With [None, a, b, Other], selecting b gives
    // [None, b, a, Other]; selecting a next gives [None, a, b, Other].
    m_entries = m_baseEntries;
    m_selected = selected;
    if (!m_baseEntries.isEmpty() && selected == m_baseEntries.first()) {
        setText(selected);
        setToolTip(QString());
        return;
    }
    // Removed before it is inserted, so the selection appears once. The qMin keeps the insertion
    // in range when the list is empty, where position 1 would not exist.
    m_entries.removeAll(selected);
    m_entries.insert(qMin<qsizetype>(1, m_entries.size()), selected);
    if (selected == QLatin1String("*")) {
        setText(defaultSceneText());
        setToolTip(QString());
    } else {
        setText(Utilities::getApplicationFileName(selected));
        setToolTip(selected);
    }
}

QString AppIdentifierSelectButton::textFor(const QString &entry) const
{
    if (entry == QLatin1String("*"))
        return defaultSceneText();
    if (!m_entries.isEmpty() && entry == m_entries.first())
        return entry;
    return Utilities::getApplicationFileName(entry);
}

void AppIdentifierSelectButton::buildMenu()
{
    m_menu->clear();
    // Decides where the separator goes: after row 0 when the first entry is selected, otherwise
    // after row 1, so the current selection sits above the line.
    const bool selectedIsFirst = !m_entries.isEmpty() && m_selected == m_entries.first();
    QString longest;
    for (int i = 0; i < m_entries.size(); ++i) {
        const QString &entry = m_entries.at(i);
        QAction *action = nullptr;
        if (entry == QLatin1String("*")) {
            action =
                m_menu->addAction(QIcon(QStringLiteral(":/images/app.png")), defaultSceneText());
        } else if (i != 0 && QFileInfo::exists(entry)) {
            // The first entry is never tried as a path. Text that names no existing file, such as
            // the last entry, gets a plain row without an icon.
            action = m_menu->addAction(QIcon(Utilities::getApplicationIcon(entry)),
                                       Utilities::getApplicationFileName(entry));
        } else {
            action = m_menu->addAction(entry);
        }
        action->setProperty(kEntryIndexProperty, i);
        if (action->text().size() > longest.size())
            longest = action->text();
        if ((selectedIsFirst && i == 0) || (!selectedIsFirst && i == 1))
            m_menu->addSeparator();
    }
    if (!m_selected.isEmpty())
        setText(selectedIsFirst ? m_selected : textFor(m_selected));
    // The longest text is picked by character count and measured in pixels only here.
    const int textWidth = 64 + QFontMetrics(m_menu->font()).horizontalAdvance(longest);
    m_menu->setMinimumWidth(qMax(width(), textWidth));
}

void AppIdentifierSelectButton::showMenu()
{
    if (m_entries.isEmpty())
        return;
    buildMenu();
    // Blocks until the menu closes and returns null when it is dismissed, which takeChoice
    // accepts.
    QAction *chosen = m_menu->exec(mapToGlobal(QPoint(0, height())));
    takeChoice(chosen);
}

void AppIdentifierSelectButton::takeChoice(QAction *chosen)
{
    if (!chosen || chosen->text() == text())
        return;
    bool ok = false;
    const int index = chosen->property(kEntryIndexProperty).toInt(&ok);
    if (!ok || index < 0 || index >= m_entries.size())
        return;
    // Copied rather than referenced, because setSelectedItem reassigns m_entries while the entry
    // is still needed for the signal.
    const QString entry = m_entries.at(index);
    // Tested before the last position, so the only entry of a one-entry list counts as the empty
    // choice and opens no dialog.
    if (index == 0) {
        setSelectedItem(entry);
        emit sigOptionsChanged(QString());
    } else if (index == m_entries.size() - 1) {
        chooseOtherApplication();
    } else {
        setSelectedItem(entry);
        emit sigOptionsChanged(entry);
    }
}

void AppIdentifierSelectButton::chooseOtherApplication()
{
    const QString file = QFileDialog::getOpenFileName(
        nullptr,
        LanguageUtilities::getTranslation(QStringLiteral("SelectApp"), QStringLiteral("选择应用")),
        Utilities::getOpenFilePath(),
        LanguageUtilities::getTranslation(QStringLiteral("All"), QStringLiteral("全部")) +
            QStringLiteral(" (*)"));
    if (file.isEmpty())
        return;
    // The folder is remembered even if the file then turns out not to be a program.
    Utilities::saveOpenFilePath(QFileInfo(file).path());
    const QString application = resolveChosenApplication(file);
    if (application.isEmpty())
        return;
    // Selected before the signal, so a listener that asks for selectedItem() gets the new path.
    setSelectedItem(application);
    emit sigOptionsChanged(application);
}

QString AppIdentifierSelectButton::resolveChosenApplication(const QString &path)
{
    const QFileInfo chosen(path);
    QString program;
    if (chosen.suffix() == QLatin1String("desktop") && chosen.isFile()) {
        program = desktopEntryProgram(chosen.absoluteFilePath());
        // A bare name such as "firefox" is looked up on PATH. A failed lookup gives an empty
        // string, which the check below rejects.
        if (!program.isEmpty() && !QFileInfo(program).isAbsolute())
            program = QStandardPaths::findExecutable(program);
    } else {
        program = chosen.absoluteFilePath();
    }
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isFile() || !info.isExecutable()) {
        qWarning().noquote() << "Not a program, and no desktop entry that starts one:" << path;
        return {};
    }
    // The form in which the desktop reports the program in front.
    return info.canonicalFilePath();
}

void AppIdentifierSelectButton::mousePressEvent(QMouseEvent *event)
{
    // Neither mouse handler calls the QPushButton one, so a mouse click opens the menu without
    // emitting clicked().
    if (event->button() == Qt::LeftButton && m_menu->minimumWidth() != width())
        m_menu->setMinimumWidth(width());
}

void AppIdentifierSelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        showMenu();
}
