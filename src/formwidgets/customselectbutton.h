#pragma once

#include <QIcon>
#include <QList>
#include <QPushButton>
#include <QString>

class QMenu;

// The general menu button of the inspector's forms: shows the current entry
// of a list of texts and, on a left click, opens a menu of all entries just
// below itself. A pick other than the entry shown becomes the button's text
// and is reported by its position.
class CustomSelectButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CustomSelectButton(QWidget *parent = nullptr);
    ~CustomSelectButton() override;

    // Replaces the entries, repeats dropped (the first stays). The current
    // index and the text stay as they were.
    void setItems(QList<QString> items);
    QList<QString> getItems() const;
    bool existItem(QString item, int &index) const;
    void setDefaultItem(QString item);
    void setDefaultItem(int index);
    QString getDefaultItem() const;
    int getDefaultItemIndex() const;
    // Inserts before the entry at index; at or past the end it appends.
    void insertItem(int index, QString item);
    void removeItem(QString item);

    void showMenu();
    QMenu *menu() const { return m_menu; }

signals:
    void sigIndexChanged(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<QString> m_items;
    QMenu *m_menu = nullptr;
    QIcon m_checkMark;
    int m_currentIndex = 0;
};
