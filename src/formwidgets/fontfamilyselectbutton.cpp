/*
 * Registers the built-in font files with Qt and offers their families in a drop-down button.
 * initExternalFont has to run first: it fills the static externalFonts list and defaultFontID,
 * which every button reads in its constructor, so a button built earlier keeps the list it found
 * then. A left press fits the menu's width, and the release takes the button's text as the current
 * family, rebuilds the menu and runs it. Picking a different family emits selectFontFamily. The
 * button's text is thus the value that outside code may set between two openings.
 */
#include "fontfamilyselectbutton.h"

#include "formwidgets/formlooks.h"
#include "language/languageutilities.h"
#include "utilities/resourcesfolder.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>

QList<QPair<int, QString>> FontFamilySelectButton::externalFonts;
// Holds 0 until initExternalFont runs and -1 if the default file failed to register. With no font
// under the id, getDefaultFontFamilyName falls back to the application font.
int FontFamilySelectButton::defaultFontID = 0;

namespace {
// Position of the default font in builtInFontFiles().
constexpr int kDefaultFontPosition = 3;
} // namespace

QStringList FontFamilySelectButton::builtInFontFiles()
{
    QStringList files;
    // The order counts: kDefaultFontPosition is an index into this list, counted from 0, so 3
    // picks the fourth name. Inserting a name before it moves the default unless the constant
    // moves too.
    const QStringList names = {
        QStringLiteral("Remem/Remem-Regular.ttf"),
        QStringLiteral("Quicksand/Quicksand-Regular.ttf"),
        QStringLiteral("Merienda/Merienda-Regular.ttf"),
        QStringLiteral("HarmonyOS Sans/HarmonyOS_Sans/HarmonyOS_Sans_Regular.ttf"),
        QStringLiteral("FZFreeFont/FZFangSong-Z02S.ttf"),
        QStringLiteral("FZFreeFont/FZHei-B01S.ttf"),
        QStringLiteral("FZFreeFont/FZKai-Z03S.ttf"),
        QStringLiteral("FZFreeFont/FZShuSong-Z01S.ttf"),
        QStringLiteral("Erial.ttf"),
        QStringLiteral("Comfortaa/Comfortaa-Regular.ttf"),
        QStringLiteral("Chromate.ttf"),
        QStringLiteral("Archivo/Archivo-Regular.ttf")};
    for (const QString &name : names)
        files << ResourcesFolder::filePath(QStringLiteral("fonts/") + name);
    return files;
}

QStringList FontFamilySelectButton::builtInFontFamilies()
{
    // The free fonts of the distribution shipped under those paths (README).
    return {QStringLiteral("League Spartan"),
            QStringLiteral("Quicksand"),
            QStringLiteral("Dancing Script"),
            QStringLiteral("Open Sans"),
            QStringLiteral("AR PL SungtiL GB"),
            QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("AR PL KaitiM GB"),
            QStringLiteral("DejaVu Serif"),
            QStringLiteral("DejaVu Sans"),
            QStringLiteral("Comfortaa"),
            QStringLiteral("Jura"),
            QStringLiteral("Cantarell")};
}

QStringList FontFamilySelectButton::systemFontFamilies()
{
    QStringList families;
    const QStringList installed = QFontDatabase::families();
    // The first pass sets the order. With "A", "Jura" and "Quicksand" installed it takes
    // Quicksand, then Jura, as builtInFontFamilies lists them; the second pass appends "A".
    for (const QString &family : builtInFontFamilies()) {
        if (installed.contains(family) && !QFontDatabase::isPrivateFamily(family))
            families << family;
    }
    for (const QString &family : installed) {
        if (!families.contains(family) && !QFontDatabase::isPrivateFamily(family))
            families << family;
    }
    return families;
}

void FontFamilySelectButton::initExternalFont()
{
    // Empties this list only; fonts registered with Qt by an earlier run are not removed there.
    externalFonts.clear();
    const QStringList files = builtInFontFiles();
    QStringList missing;
    for (int position = 0; position < files.size(); ++position) {
        const int id = QFontDatabase::addApplicationFont(files.at(position));
        // Stored before the failure check, so that a failed default leaves -1 here rather than the
        // id of an earlier run.
        if (position == kDefaultFontPosition)
            defaultFontID = id;
        if (id < 0) {
            missing << files.at(position);
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            externalFonts.append(qMakePair(id, families.constFirst()));
    }
    if (!missing.isEmpty())
        qWarning().noquote() << "Title fonts: cannot register" << missing.join(QStringLiteral(", "))
                             << "(the build copies them into the Resources folder)";
}

QString FontFamilySelectButton::getDefaultFontFamilyName()
{
    const QStringList families = QFontDatabase::applicationFontFamilies(defaultFontID);
    if (!families.isEmpty())
        return families.constFirst();
    return QApplication::font().family();
}

int FontFamilySelectButton::getDefaultFontID()
{
    return defaultFontID;
}

// The menu is created without a parent, so the destructor has to delete it.
FontFamilySelectButton::FontFamilySelectButton(QWidget *parent)
    : QPushButton(parent), m_menu(new QMenu), m_checkMark(FormLooks::checkMarkPath())
{
    m_menu->setStyleSheet(FormLooks::menuStyle());
    for (const auto &font : std::as_const(externalFonts))
        m_families << font.second;
    if (m_families.isEmpty()) {
        // No built-in font: the system's own, so that the chooser offers
        // something on a desktop without Chinese fonts as well.
        m_families = systemFontFamilies();
        if (m_families.isEmpty())
            qWarning().noquote() << "Title font chooser: the system lists no font family";
    }
    // This family need not be in m_families, for instance when the default file failed and others
    // registered. The menu then opens without a check mark.
    m_currentFamily = getDefaultFontFamilyName();
    setStyleSheet(FormLooks::dropDownStyle());
    setToolTip(
        LanguageUtilities::getTranslation(QStringLiteral("FontFamily"), QStringLiteral("字体族")));
    setText(m_currentFamily);
}

FontFamilySelectButton::~FontFamilySelectButton()
{
    m_menu->clear();
    delete m_menu;
}

void FontFamilySelectButton::refreshMenuBar()
{
    FormLooks::clearMenu(m_menu);
    QAction *current = nullptr;
    for (const QString &family : std::as_const(m_families)) {
        QAction *entry = m_menu->addAction(family);
        // Two files may carry the same family name; only the first such entry is marked.
        if (!current && family == m_currentFamily)
            current = entry;
    }
    FormLooks::markEntry(m_menu, current, m_checkMark);

    QAction *picked = FormLooks::runBelow(m_menu, this);
    // Picking the current family again reports nothing.
    if (picked && picked->text() != m_currentFamily) {
        m_currentFamily = picked->text();
        // Slots must take the family from the argument, because the button's text changes only
        // after the signal returns.
        emit selectFontFamily(m_currentFamily);
    }
    setText(m_currentFamily);
}

void FontFamilySelectButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Done on each press because a layout may have resized the button since the last one. It is a
    // minimum, so long family names can still widen the menu.
    if (m_menu->width() != width())
        m_menu->setMinimumWidth(width());
}

void FontFamilySelectButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // FontStyleWidget::initControlState changes the family through setText alone, which leaves
    // m_currentFamily behind. Reading the text back here makes the menu mark the family on
    // display.
    m_currentFamily = text();
    refreshMenuBar();
}
