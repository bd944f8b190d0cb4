#pragma once

#include <QLineEdit>

class QPushButton;

// The search field above the action palette, with a clear button that shows
// while there is text.
class ZRSearchBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit ZRSearchBox(QWidget *parent = nullptr);
    ~ZRSearchBox() override;

signals:
    void sigSearchContentChanged(const QString &searchContent);
    void sigCancelSearch();

public slots:
    void onSearchContentChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *m_clearButton = nullptr;
};
