#pragma once

#include "language/languageutilities.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>

class QAbstractButton;
class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QPushButton;

// The application's message box: an icon, a word-wrapped text and standard
// buttons captioned from the translation tables. The four static functions
// show one modally and return the standard button clicked (NoButton when the
// box was closed without one).
//
// The text may hold links, which open in the browser. Text that comes from
// outside (a web page, a plugin) must be shown with Qt::PlainText: then it is
// shown as it stands, without markup or links.
class CustomMessageBox : public QDialog
{
    Q_OBJECT

public:
    explicit CustomMessageBox(QWidget *parent = nullptr,
                              const QString &title = LanguageUtilities::getTranslation(
                                  QStringLiteral("Tips"), QStringLiteral("提示")),
                              const QString &text = QString(),
                              QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                              QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    ~CustomMessageBox() override;

    void setTitle(const QString &title);
    void setText(const QString &text);
    // Qt::AutoText (the default) or Qt::RichText may show links; Qt::PlainText shows none.
    void setTextFormat(Qt::TextFormat format);
    void setIcon(const QString &path);
    // Shows the widget in place of the text.
    void addWidget(QWidget *widget);

    // Ignored for a button that is not one of the box's.
    void setDefaultButton(QPushButton *button);
    void setDefaultButton(QMessageBox::StandardButton button);
    QPushButton *defaultButton() const { return m_defaultButton; }
    QPushButton *button(QMessageBox::StandardButton which) const;

    QAbstractButton *clickedButton() const;
    QMessageBox::StandardButton standardButton(QAbstractButton *button) const;
    QMessageBox::StandardButton execReturnCode(QAbstractButton *button) const;

    void translateUI();

    static QMessageBox::StandardButton error(
        QWidget *parent, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
        Qt::TextFormat textFormat = Qt::AutoText);
    static QMessageBox::StandardButton information(
        QWidget *parent, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
        Qt::TextFormat textFormat = Qt::AutoText);
    static QMessageBox::StandardButton warning(
        QWidget *parent, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
        Qt::TextFormat textFormat = Qt::AutoText);
    static QMessageBox::StandardButton showQuestionMessageBox(
        QWidget *parent, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
        Qt::TextFormat textFormat = Qt::AutoText);

    // A short notice with the information icon and an Ok button that does
    // not wait: shown on the GUI thread (from any thread), gone when closed.
    // The text is shown as plain text.
    static void showNotice(const QString &text);
    // Test-only: notices go to the hook instead of a box (null: boxes again).
    static void setNoticeHookForTesting(std::function<void(const QString &)> hook);
    // A notice for what a pad press did not do: logged in one line and handed
    // to the presenter (the tray's message), never a window that takes the
    // focus or stands in the middle of the screen. Any thread.
    static void showPassingNotice(const QString &text);
    // Who shows passing notices from now on (null: they are only logged).
    static void setPassingNoticePresenter(std::function<void(const QString &)> presenter);

public slots:
    void onButtonClicked(QAbstractButton *button);

private:
    static QMessageBox::StandardButton run(const QString &icon, QWidget *parent,
                                           const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton,
                                           Qt::TextFormat textFormat);

    QLabel *m_iconLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    QGridLayout *m_layout = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
    QAbstractButton *m_clickedButton = nullptr;
    QPushButton *m_defaultButton = nullptr;
};
