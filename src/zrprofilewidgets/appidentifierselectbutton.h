#pragma once

#include <QList>
#include <QPushButton>
#include <QString>

class QAction;
class QMenu;

// The application picker of the scene configurator: a button with a drop-down
// menu of entries. In use the entries are the translated "None" text, the
// programs that were running when the settings window was built, and the
// translated "Other..." text, which lets the user choose a program file (or a
// desktop entry that starts one). The entry selected last is shown second in
// the menu, after the first entry. The value chosen goes out as
// sigOptionsChanged: empty for "None", otherwise a program's path.
class AppIdentifierSelectButton : public QPushButton
{
    Q_OBJECT

public:
    explicit AppIdentifierSelectButton(QWidget *parent = nullptr);
    ~AppIdentifierSelectButton() override;

    void setItem(const QList<QString> &items);
    void addItem(const QString &item);
    // Selects an entry: the button shows "None", "Default Scene" (for "*") or
    // the program's name with its path as tooltip.
    void setSelectedItem(const QString &selected);
    // Builds the menu, runs it below the button and takes the choice.
    void showMenu();

    QString selectedItem() const { return m_selected; }
    QList<QString> entries() const { return m_entries; }
    QMenu *menu() const { return m_menu; }
    // Fills the menu from the entries (showMenu() does it before it runs).
    void buildMenu();
    // Takes a chosen menu action as showMenu() does.
    void takeChoice(QAction *chosen);

    // The program a chosen file stands for: the file itself when it is a
    // program, the program a desktop entry starts (found on PATH when not
    // given as a path); empty (logged) otherwise.
    static QString resolveChosenApplication(const QString &path);

signals:
    void sigOptionsChanged(QString item);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString textFor(const QString &entry) const;
    void chooseOtherApplication();

    QString m_selected;
    QList<QString> m_entries;
    QList<QString> m_baseEntries;
    QMenu *m_menu = nullptr;
};
