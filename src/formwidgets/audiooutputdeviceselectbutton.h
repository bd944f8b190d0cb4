#pragma once

#include <QAudioDevice>
#include <QIcon>
#include <QPushButton>

class QMenu;

// The soundboard play action's audio output, known by its description (the
// setting "outputType"). The menu is made anew from the present outputs at
// every opening.
class AudioOutputDeviceSelectButton : public QPushButton
{
    Q_OBJECT

public:
    explicit AudioOutputDeviceSelectButton(QWidget *parent = nullptr);
    ~AudioOutputDeviceSelectButton() override;

    static QAudioDevice getDefaultAudioOutputDevice();
    // The output with exactly that description, the default output tried
    // first; the null device when none has it.
    static QAudioDevice findAudioOutputDeviceByName(const QString &name);

    // Shows the output with that description, or the default output when no
    // present output has it. Only shows: the stored choice is the caller's
    // and no signal is sent, so looking at an action never rewrites it.
    void setCurrentDevice(const QString &name);

    void showMenu();
    void updateMenu();
    QMenu *menu() const { return m_menu; }

signals:
    void audioOutputDeviceChanged(QAudioDevice device);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QMenu *m_menu = nullptr;
    QIcon m_checkMark;
};
