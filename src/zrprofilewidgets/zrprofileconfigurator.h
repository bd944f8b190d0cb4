#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class AppIdentifierSelectButton;
class QCheckBox;
class QLabel;

// The panel beside the scene list of the settings window that shows and
// changes the binding of the selected scene: the program whose coming to the
// front shows the scene while the main window is closed, or the mark that
// makes it the pad model's default scene. It only reports the value chosen
// (sigAppIdentifierChanged); the scene list stores it.
class ZRProfileConfigurator : public QWidget
{
    Q_OBJECT

public:
    explicit ZRProfileConfigurator(QWidget *parent = nullptr);

    // Fills the picker once: "None", the given programs that can be run
    // (this application's own files left out), "Other...".
    void initAppIdentifier(const QList<QString> &paths);
    void showProfileConfigurator(const QString &appIdentifier);
    void showSelectProfileTips();

    AppIdentifierSelectButton *picker() const { return m_picker; }
    QCheckBox *defaultSceneCheckBox() const { return m_defaultCheckBox; }
    QLabel *warningText() const { return m_warningText; }
    QLabel *hintLabel() const { return m_hintLabel; }
    QWidget *container() const { return m_container; }

signals:
    void sigAppIdentifierChanged(QString appIdentifier);

public slots:
    void onSelectAppIdentifier(const QString &appIdentifier);
    void onDefaultProfileCheckBoxStateChanged(int newState);
    void onConflictDetected(const QString &message);

private:
    QString noneText() const;
    void setWarningVisible(bool visible);

    QLabel *m_hintLabel = nullptr;
    QWidget *m_container = nullptr;
    QLabel *m_explanationLabel = nullptr;
    QLabel *m_appLabel = nullptr;
    AppIdentifierSelectButton *m_picker = nullptr;
    QLabel *m_warningIcon = nullptr;
    QLabel *m_warningText = nullptr;
    QCheckBox *m_defaultCheckBox = nullptr;
    QLabel *m_defaultExplanation = nullptr;
};
