/*
 * Builds a centred row of four icon buttons and connects each to its effect. The forum button
 * opens a web page chosen by language; the other three emit signals and leave the opening to the
 * receiver. The forum host is read from the settings file, and the path is added per language.
 */
#include "zrtoolbarwidget.h"

#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStyleOption>

namespace {

// The forum hosts are settings, so an edition can point at its own forums.
QString forumHost(bool chinese)
{
    // The file is opened on each call, so a changed host is used at the next click. A missing key
    // falls back to the built-in host.
    const QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
    return chinese ? settings
                         .value(QStringLiteral("Forum/ChineseHost"),
                                QStringLiteral("https://forum.corvalinth.cn"))
                         .toString()
                   : settings
                         .value(QStringLiteral("Forum/InternationalHost"),
                                QStringLiteral("https://forum.corvalinth.com"))
                         .toString();
}

// %1 is the background of the bar and %2 that of the buttons.
const char ToolbarStyle[] =
    "QWidget {    color: rgb(255, 255, 255);     background-color: %1;     border: 1px 1px 1px "
    "1px;     border-style: solid;     border-color: rgb(35, 35, 35); }QPushButton {    color: "
    "rgb(255, 255, 255);    background-color: %2;    border: 1px solid rgb(71, 71, 71);    "
    "border-radius: 5px 5px 0px 0px;}QPushButton:hover { background-color: rgb(60, 60, 60); "
    "}QPushButton:focus { outline: none; }";

} // namespace

ZRToolbarWidget::ZRToolbarWidget(QWidget *parent) : QWidget(parent)
{
    const QString background =
        ZRCoreConfiguration::getSoftwareUUID() == QLatin1String("VELDRIN_REVA")
            ? QStringLiteral("#2c2d31")
            : QStringLiteral("#2D2D2D");
    // The button's parent is this widget, which therefore deletes it. The object name stays the
    // same in each language, while the tooltip is translated.
    const auto makeButton = [this](const QString &name, const QString &tip, const QString &icon) {
        auto *button = new QPushButton(this);
        button->setObjectName(name);
        button->setFixedSize(32, 32);
        button->setToolTip(tip);
        button->setIcon(QIcon(icon));
        return button;
    };
    m_forumButton = makeButton(
        QStringLiteral("Forum"),
        LanguageUtilities::getTranslation(QStringLiteral("Forum"), QStringLiteral("论坛")),
        QStringLiteral(":/images/forum.png"));
    // Kept as a local, as is the setting button: neither is needed after the constructor, unlike
    // the two that can be hidden later.
    QPushButton *store = makeButton(
        QStringLiteral("Store"),
        LanguageUtilities::getTranslation(QStringLiteral("Store"), QStringLiteral("商店")),
        QStringLiteral(":/images/Store/store.png"));
    m_tutorialsButton = makeButton(
        QStringLiteral("Tutorials"),
        LanguageUtilities::getTranslation(QStringLiteral("Tutorials"), QStringLiteral("教程")),
        QStringLiteral(":/images/question_icon.png"));
    QPushButton *setting = makeButton(
        QStringLiteral("Setting"),
        LanguageUtilities::getTranslation(QStringLiteral("Setting"), QStringLiteral("设置")),
        QStringLiteral(":/images/setting.png"));

    // The language is asked for at the click, not when the button is made.
    connect(m_forumButton, &QPushButton::clicked, this,
            [] { Utilities::openWebUrl(forumAddress(Utilities::getLanguage())); });
    // Store and tutorials share one signal; its text, "discover" or "tutorials", tells the
    // receiver which page to display first.
    connect(store, &QPushButton::clicked, this,
            [this] { emit sigShowCorvalinthStoreInterface(QStringLiteral("discover")); });
    connect(m_tutorialsButton, &QPushButton::clicked, this,
            [this] { emit sigShowCorvalinthStoreInterface(QStringLiteral("tutorials")); });
    connect(setting, &QPushButton::clicked, this,
            &ZRToolbarWidget::sigShowCorvalinthSettingInterface);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Keeps the row at its natural width in the middle of the bar: four buttons of 32 and three
    // gaps of 10 make 158 pixels. With one button hidden it is 116, and the rest move together.
    row->setAlignment(Qt::AlignCenter);
    for (QPushButton *button : {m_forumButton, store, m_tutorialsButton, setting})
        row->addWidget(button);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignCenter);
    column->addLayout(row);

    // The two-argument arg() fills both places in one pass, here with the same colour. The sheet
    // is inherited by the buttons made above.
    setStyleSheet(QString::fromLatin1(ToolbarStyle).arg(background, background));
    setFixedHeight(50);
}

ZRToolbarWidget::~ZRToolbarWidget() = default;

void ZRToolbarWidget::setForumButtonHidden(bool hidden)
{
    m_forumButton->setHidden(hidden);
}

void ZRToolbarWidget::setTutorialsButtonHidden(bool hidden)
{
    m_tutorialsButton->setHidden(hidden);
}

QString ZRToolbarWidget::forumAddress(int languageIndex)
{
    // Index 5, for example, gives the international host followed by "/?lang=de". An index without
    // a case of its own, such as 1 or a negative one, gets the English page.
    switch (languageIndex) {
    case 0:
        return forumHost(true) + QStringLiteral("/index.php");
    case 2:
        return forumHost(false) + QStringLiteral("/?lang=pt");
    case 5:
        return forumHost(false) + QStringLiteral("/?lang=de");
    case 6:
        return forumHost(false) + QStringLiteral("/?lang=fr");
    case 7:
        return forumHost(false) + QStringLiteral("/?lang=ja");
    default:
        return forumHost(false) + QStringLiteral("/?lang=en");
    }
}

void ZRToolbarWidget::paintEvent(QPaintEvent *event)
{
    // Needed for the sheet's background and border to appear, since a plain QWidget subclass does
    // not paint them itself.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
