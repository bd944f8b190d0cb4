#include "zrcontrollerbutton.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

const char SelectedStyle[] =
    "QPushButton { border: none; border-radius: 10px; background-color: rgb(55, 55, 55); color: "
    "rgb(150, 150, 150); }QPushButton:hover { border: none; border-radius: 10px; "
    "background-color: rgb(55, 55, 55); color: rgb(150, 150, 150); }QLabel { border: none; "
    "background-color: transparent; color: rgb(150, 150, 150); }QLabel:hover { border: none; "
    "background-color: transparent; color: rgb(150, 150, 150); }";

const char UnselectedStyle[] =
    "QPushButton { border: none; border-radius: 10px; background-color: %1; color: rgb(150, 150, "
    "150); }QPushButton:hover { border: none; border-radius: 10px; background-color: rgb(55, 55, "
    "55); color: rgb(170, 170, 170); }QLabel { border: none; background-color: transparent; "
    "color: rgb(150, 150, 150); }QLabel:hover { border: none; background-color: transparent; "
    "color: rgb(170, 170, 170); }";

} // namespace

ZRControllerButton::ZRControllerButton(QWidget *parent)
    : QPushButton(parent), m_iconLabel(new QLabel(this)), m_textLabel(new QLabel(this)),
      // The tabs sit on the search widget's background.
      m_backgroundColor(QStringLiteral("transparent"))
{
    m_iconLabel->hide();
    m_textLabel->setWordWrap(true);
    m_textLabel->hide();
    auto *layout = new QHBoxLayout(this);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_iconLabel);
    layout->addWidget(m_textLabel);
}

ZRControllerButton::~ZRControllerButton() = default;

void ZRControllerButton::changeStyles(bool selected)
{
    m_onClickStyles = selected;
    setStyleSheet(selected ? QString::fromLatin1(SelectedStyle)
                           : QString::fromLatin1(UnselectedStyle).arg(m_backgroundColor));
}

void ZRControllerButton::setDisplayIcon(const QString &path)
{
    const QPixmap picture(path);
    m_iconLabel->setPixmap(picture);
    m_iconLabel->setVisible(!picture.isNull());
}

QPixmap ZRControllerButton::displayIcon() const
{
    return m_iconLabel->pixmap();
}

void ZRControllerButton::setDisplayText(const QString &text)
{
    m_textLabel->setText(text);
    m_textLabel->setToolTip(text);
    m_textLabel->setVisible(!text.isEmpty());
}

QString ZRControllerButton::displayText() const
{
    return m_textLabel->text();
}
