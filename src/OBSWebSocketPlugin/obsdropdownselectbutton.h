#pragma once

#include <QIcon>
#include <QList>
#include <QPushButton>
#include <QString>

class QMenu;

// A push button that shows the current choice and, on a left click, opens a
// menu of names with the current one marked. A pick of another name is
// reported by selectChange. Knows nothing of OBS: the panel fills the names.
// GUI thread only; the menu runs its own event loop while it is open.
class OBSDropDownSelectButton : public QPushButton
{
    Q_OBJECT

public:
    explicit OBSDropDownSelectButton(QWidget *parent = nullptr);
    ~OBSDropDownSelectButton() override;

    void insertOBSOperation(const QString &name);
    void insertOBSOperation(const QList<QString> &names);
    void removeOBSOperation(const QString &name);
    void clearOBSOperation();
    QList<QString> operations() const { return m_names; }
    // Rebuilds the menu from the names and runs it under the button.
    void refreshMenuBar();
    // The menu (for tests that pick from it while it is open).
    QMenu *menu() const { return m_menu; }

signals:
    void selectChange(const QString &text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QMenu *m_menu = nullptr;
    QIcon m_checkIcon;
    QString m_current;
    QList<QString> m_names;
};
