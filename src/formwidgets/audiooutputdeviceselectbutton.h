#pragma once

#include <QIcon>
#include <QPushButton>

class QMenu;

// The soundboard play action's audio output, known by its description (the
// setting "outputType"). The menu is made anew from the present outputs at
// every opening (the first opening or shown choice loads the sound module).
class AudioOutputDeviceSelectButton : public QPushButton
{
    Q_OBJECT

public:
    explicit AudioOutputDeviceSelectButton(QWidget *parent = nullptr);
    ~AudioOutputDeviceSelectButton() override;

    // The default output's description; empty without the sound module.
    static QString getDefaultAudioOutputDevice();
    // Whether a present output (the default one included) has exactly that
    // description.
    static bool hasAudioOutputDevice(const QString &name);

    // Shows the output with that description, or the default output when no
    // present output has it. Only shows: the stored choice is the caller's
    // and no signal is sent, so looking at an action never rewrites it.
    void setCurrentDevice(const QString &name);

    void showMenu();
    void updateMenu();
    QMenu *menu() const { return m_menu; }

signals:
    // The description of the output picked.
    void audioOutputDeviceChanged(const QString &description);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QMenu *m_menu = nullptr;
    QIcon m_checkMark;
};
