#pragma once

#include <QWidget>

class QPushButton;

// The row of icon buttons at the top of the main window's left column:
// Forum, Store, Tutorials and Setting.
class ZRToolbarWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZRToolbarWidget(QWidget *parent = nullptr);
    ~ZRToolbarWidget() override;

    void setForumButtonHidden(bool hidden);
    void setTutorialsButtonHidden(bool hidden);

    // The forum page for a language index of the settings file: the Chinese
    // forum for 0, the international one in the page's language otherwise.
    static QString forumAddress(int languageIndex);

signals:
    void sigShowCorvalinthStoreInterface(const QString &defaultDisplay);
    void sigShowCorvalinthSettingInterface();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_forumButton = nullptr;
    QPushButton *m_tutorialsButton = nullptr;
};
