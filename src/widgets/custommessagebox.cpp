/*
 * Builds a modal or free-standing message box from an icon, a text label and a row of standard
 * buttons, and offers static shortcuts around it. The blocking shortcuts go through run(), which
 * makes the box on the stack, executes it and turns the clicked button into a QMessageBox value.
 * The two notice functions instead queue their work to the application object's thread and return
 * at once. A test hook or a presenter, each kept in a function-local static, can take over what a
 * notice does there.
 */
#include "custommessagebox.h"

#include "dialoglook.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QtDebug>

namespace {
// The buttons in the application's dark look, a little tighter than other dialogs'.
const char *MessageBoxButtonStyle =
    "QPushButton {    background-color: rgb(71, 71, 71);   border: 1px solid rgb(122, 122, 122);"
    "   border-radius: 5px 5px 0px 0px;   color: rgb(255, 255, 255);   padding: 1px;}"
    "QPushButton:hover {    background-color: rgb(85, 85, 85);}"
    "QPushButton:focus {    background-color: rgb(60, 60, 60);}";

struct Caption
{
    QMessageBox::StandardButton button;
    QString text;
    // True makes translateUI() move the default button here, over any choice made before.
    bool becomesDefault;
};

// In this order: the last of Yes and Ok that the box holds is its default button.
// The keys stay literal at each lookup, where the translation test finds them.
QList<Caption> captions()
{
    // Built on each call, so a box gets the texts that hold when translateUI() runs.
    return {
        {QMessageBox::Yes,
         LanguageUtilities::getTranslation(QStringLiteral("Yes"), QStringLiteral("是")), true},
        {QMessageBox::No,
         LanguageUtilities::getTranslation(QStringLiteral("No"), QStringLiteral("否")), false},
        {QMessageBox::Ok,
         LanguageUtilities::getTranslation(QStringLiteral("Ok"), QStringLiteral("确定")), true},
        {QMessageBox::Cancel,
         LanguageUtilities::getTranslation(QStringLiteral("Cancel"), QStringLiteral("取消")),
         false},
    };
}
} // namespace

// The button box must exist before setDefaultButton() and translateUI(), since both look buttons
// up in it. The caller's default is applied first and the captions pass follows, so that choice
// lasts only in a box with neither Yes nor Ok, such as No and Cancel.
CustomMessageBox::CustomMessageBox(QWidget *parent, const QString &title, const QString &text,
                                   QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setWindowTitle(title);
    setMinimumSize(200, 80);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setPixmap(QPixmap(QStringLiteral(":/images/information")));
    m_iconLabel->setFixedSize(35, 35);
    m_iconLabel->setScaledContents(true);

    m_textLabel = new QLabel(this);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_textLabel->setOpenExternalLinks(true);
    m_textLabel->setText(text);
    m_textLabel->setWordWrap(true);

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::StandardButtons(int(buttons)), this);
    connect(m_buttonBox, &QDialogButtonBox::clicked, this, &CustomMessageBox::onButtonClicked);

    setDefaultButton(defaultButton);
    translateUI();

    m_layout = new QGridLayout;
    m_layout->addWidget(m_iconLabel, 0, 0, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_layout->addWidget(m_textLabel, 0, 1, 2, 1);
    // Icon and text each span rows 0 and 1, in columns 0 and 1, so rowCount() and columnCount()
    // are both 2 here: the buttons land in row 2 across both columns. Adding them earlier would
    // give other numbers.
    m_layout->addWidget(m_buttonBox, m_layout->rowCount(), 0, 1, m_layout->columnCount());
    // The layout sets no size limits of its own, so the 200 x 80 minimum above stays the lower
    // bound.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_layout->setHorizontalSpacing(10);
    m_layout->setVerticalSpacing(10);
    m_layout->setContentsMargins(10, 10, 10, 10);
    setLayout(m_layout);

    DialogLook::apply(this);
}

CustomMessageBox::~CustomMessageBox() = default;

void CustomMessageBox::setTitle(const QString &title)
{
    setWindowTitle(title);
}

void CustomMessageBox::setText(const QString &text)
{
    m_textLabel->setText(text);
}

// Plain text is for strings that must show literally: tags are not interpreted, and the label can
// only be selected with the mouse. Other formats let the label open links itself.
void CustomMessageBox::setTextFormat(Qt::TextFormat format)
{
    m_textLabel->setTextFormat(format);
    if (format == Qt::PlainText) {
        m_textLabel->setOpenExternalLinks(false);
        m_textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    } else {
        m_textLabel->setOpenExternalLinks(true);
    }
}

void CustomMessageBox::setIcon(const QString &path)
{
    m_iconLabel->setPixmap(QPixmap(path));
}

// Puts the widget in the cells of the text label, which is hidden but kept, so setText() still
// works without showing. The layout makes the widget a child of the dialog, which then deletes it.
void CustomMessageBox::addWidget(QWidget *widget)
{
    m_textLabel->hide();
    m_layout->addWidget(widget, 0, 1, 2, 1);
}

void CustomMessageBox::setDefaultButton(QPushButton *button)
{
    // A null button or one from outside this box changes nothing; this also absorbs NoButton and
    // standard buttons the box does not hold, for which button() gives null.
    if (!button || !m_buttonBox->buttons().contains(button))
        return;
    m_defaultButton = button;
    button->setDefault(true);
    button->setFocus(Qt::OtherFocusReason);
}

void CustomMessageBox::setDefaultButton(QMessageBox::StandardButton button)
{
    setDefaultButton(this->button(button));
}

QPushButton *CustomMessageBox::button(QMessageBox::StandardButton which) const
{
    if (which == QMessageBox::NoButton)
        return nullptr;
    // The cast relies on both Qt enums using the same values: Ok is 0x400 in each.
    return m_buttonBox->button(QDialogButtonBox::StandardButton(int(which)));
}

QAbstractButton *CustomMessageBox::clickedButton() const
{
    return m_clickedButton;
}

QMessageBox::StandardButton CustomMessageBox::standardButton(QAbstractButton *button) const
{
    if (!button)
        return QMessageBox::NoButton;
    return QMessageBox::StandardButton(int(m_buttonBox->standardButton(button)));
}

QMessageBox::StandardButton CustomMessageBox::execReturnCode(QAbstractButton *button) const
{
    return standardButton(button);
}

void CustomMessageBox::onButtonClicked(QAbstractButton *button)
{
    // Stored before done(), because done() ends exec() and emits finished(), after which callers
    // ask for clickedButton().
    m_clickedButton = button;
    // The result code is the button's own value, 1024 for Ok, not QDialog::Accepted. Listeners
    // should therefore use finished(), as accepted() is not emitted for it.
    done(int(standardButton(button)));
}

// Buttons outside captions() keep the text Qt gave them. Calling this again also sets the default
// button again, undoing a setDefaultButton() made in between.
void CustomMessageBox::translateUI()
{
    for (const Caption &caption : captions()) {
        QPushButton *pushButton = button(caption.button);
        if (!pushButton)
            continue;
        pushButton->setMinimumWidth(40);
        pushButton->setFixedHeight(24);
        pushButton->setText(caption.text);
        pushButton->setStyleSheet(QString::fromLatin1(MessageBoxButtonStyle));
        if (caption.becomesDefault)
            setDefaultButton(pushButton);
    }
}

QMessageBox::StandardButton CustomMessageBox::run(const QString &icon, QWidget *parent,
                                                  const QString &title, const QString &text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton,
                                                  Qt::TextFormat textFormat)
{
    CustomMessageBox box(parent, title, text, buttons, defaultButton);
    box.setTextFormat(textFormat);
    box.setIcon(icon);
    // Escape or the title bar's close button ends exec() with 0, not -1, so dismissing the box
    // does not take this branch.
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

namespace {
std::function<void(const QString &)> &noticeHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}
} // namespace

void CustomMessageBox::setNoticeHookForTesting(std::function<void(const QString &)> hook)
{
    // An empty function brings the real box back.
    noticeHook() = std::move(hook);
}

namespace {
std::function<void(const QString &)> &passingNoticePresenter()
{
    static std::function<void(const QString &)> presenter;
    return presenter;
}
} // namespace

void CustomMessageBox::setPassingNoticePresenter(std::function<void(const QString &)> presenter)
{
    passingNoticePresenter() = std::move(presenter);
}

// The text is logged at once on the calling thread, so it is recorded even with no application
// object or no presenter.
void CustomMessageBox::showPassingNotice(const QString &text)
{
    qInfo().noquote() << text;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [text] {
            // Looked up when the queued call runs, not when it was posted, so a presenter set in
            // the meantime is used.
            if (passingNoticePresenter())
                passingNoticePresenter()(text);
        },
        Qt::QueuedConnection);
}

// May be called from a thread that must not touch widgets: the box is created in the queued call,
// once the application's event loop reaches it. The text is captured by value because the caller
// has returned by then. Without an application object the notice is dropped.
void CustomMessageBox::showNotice(const QString &text)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [text] {
            if (noticeHook()) {
                noticeHook()(text);
                return;
            }
            auto *box = new CustomMessageBox(nullptr);
            box->setText(text);
            box->setTextFormat(Qt::PlainText);
            box->setIcon(QStringLiteral(":/images/information"));
            // The box has no parent and nobody keeps the pointer, so it deletes itself when
            // finished, whether by a button or by closing the window.
            QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
            box->setModal(false);
            box->show();
        },
        Qt::QueuedConnection);
}

// Blocks until the box is closed, like the three functions below, which differ from it only in the
// icon they pass to run().
QMessageBox::StandardButton CustomMessageBox::error(QWidget *parent, const QString &title,
                                                    const QString &text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton,
                                                    Qt::TextFormat textFormat)
{
    return run(QStringLiteral(":/images/error"), parent, title, text, buttons, defaultButton,
               textFormat);
}

QMessageBox::StandardButton CustomMessageBox::information(QWidget *parent, const QString &title,
                                                          const QString &text,
                                                          QMessageBox::StandardButtons buttons,
                                                          QMessageBox::StandardButton defaultButton,
                                                          Qt::TextFormat textFormat)
{
    return run(QStringLiteral(":/images/information"), parent, title, text, buttons, defaultButton,
               textFormat);
}

QMessageBox::StandardButton CustomMessageBox::warning(QWidget *parent, const QString &title,
                                                      const QString &text,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton defaultButton,
                                                      Qt::TextFormat textFormat)
{
    return run(QStringLiteral(":/images/warning"), parent, title, text, buttons, defaultButton,
               textFormat);
}

QMessageBox::StandardButton CustomMessageBox::showQuestionMessageBox(
    QWidget *parent, const QString &title, const QString &text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
    Qt::TextFormat textFormat)
{
    return run(QStringLiteral(":/images/question"), parent, title, text, buttons, defaultButton,
               textFormat);
}
