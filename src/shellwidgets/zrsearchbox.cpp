/*
 * Extends a line edit with a leading icon and a clear button laid over its right end. Each text
 * change passes through one slot, which shows or hides the button and then emits either the new
 * text or a cancel signal.
 */
#include "zrsearchbox.h"

#include "language/languageutilities.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

namespace {
const QString ClearIcon = QStringLiteral(":/images/cancel_icon_e6e6e6.png");
const QString ClearIconHover = QStringLiteral(":/images/cancel_icon_ffffff.png");
} // namespace

ZRSearchBox::ZRSearchBox(QWidget *parent) : QLineEdit(parent), m_clearButton(new QPushButton(this))
{
    QAction *search = addAction(QIcon(QStringLiteral(":/images/search_icon_646464.png")),
                                QLineEdit::LeadingPosition);
    search->setVisible(true);
    // Disabled, the action is just a picture: clicking it triggers nothing.
    search->setEnabled(false);

    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    m_clearButton->setIcon(QIcon(ClearIcon));
    // Without this, clicking the button would take the keyboard focus away from the field.
    m_clearButton->setFocusPolicy(Qt::NoFocus);
    m_clearButton->setCursor(Qt::ArrowCursor);
    m_clearButton->hide();
    m_clearButton->installEventFilter(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(m_clearButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(m_clearButton, &QPushButton::clicked, this, &QLineEdit::clear);

    setPlaceholderText(
        LanguageUtilities::getTranslation(QStringLiteral("Search"), QStringLiteral("搜索")));
    setStyleSheet(QStringLiteral(
        "QLineEdit {    background-color: rgb(59, 59, 59);   border-width: 1px;   border-style: "
        "solid;   border-color: rgb(59, 59, 59);   border-radius: 6px;   color: rgb(150, 150, "
        "150);   font-size: 13px;}QPushButton { background-color: rgb(59, 59, 59); border: none; "
        "}"));
    connect(this, &QLineEdit::textChanged, this, &ZRSearchBox::onSearchContentChanged);
}

ZRSearchBox::~ZRSearchBox() = default;

void ZRSearchBox::onSearchContentChanged(const QString &text)
{
    // isHidden() reads the button's own flag, while isVisible() would also be false as long as the
    // window is not shown. The button therefore follows text that is set before the first show.
    if (!text.isEmpty() && m_clearButton->isHidden()) {
        m_clearButton->show();
        // Reserves the button's width so that long text does not run beneath it.
        setTextMargins(0, 0, m_clearButton->width(), 0);
    } else if (text.isEmpty() && !m_clearButton->isHidden()) {
        m_clearButton->hide();
    }
    // An empty text is never sent as a search: typing "a" and deleting it emits
    // sigSearchContentChanged("a"), then sigCancelSearch().
    if (text.isEmpty())
        emit sigCancelSearch();
    else
        emit sigSearchContentChanged(text);
}

bool ZRSearchBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_clearButton) {
        if (event->type() == QEvent::Enter)
            m_clearButton->setIcon(QIcon(ClearIconHover));
        else if (event->type() == QEvent::Leave)
            m_clearButton->setIcon(QIcon(ClearIcon));
    }
    // Hover events are just observed here; returning the base result lets the button still handle
    // them.
    return QLineEdit::eventFilter(watched, event);
}
