#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QString>

// Runs AppleScript texts through the script interpreter the platform names
// (started by its absolute path, the script on its standard input) and builds
// the small scripts the system sends: tell blocks, key codes with modifier
// lists and typed texts. Also holds the key table of the key code command,
// the fifteen modifier phrases and ready-made media and editing keys.
//
// One object is used on the thread that made it; its runs follow each other.
class AppleScriptControl : public QObject
{
    Q_OBJECT

public:
    explicit AppleScriptControl(QObject *parent = nullptr);
    ~AppleScriptControl() override;

    // Runs one script and waits for the interpreter to end, at most
    // Timings::ScriptRun (then it is stopped). False, with the reason logged,
    // when the interpreter cannot start, times out or ends with an error.
    [[nodiscard]] bool writeDataToAppleScript(QString &script);

    static QString getKeyboardInputAppleScriptCommand(unsigned int keyCode,
                                                      const QString &modifiers);
    static QString getKeyboardInputAppleScriptCommand(const QString &text,
                                                      const QString &modifiers);
    // The application or process name goes in as a string literal, quoted and
    // escaped; quotes around it given by the caller are taken as its own.
    static QString getApplicationAppleScriptCommand(const QString &application,
                                                    const QString &body);
    static QString getProcessAppleScriptCommand(const QString &process, const QString &body);
    static QString getWindowAppleScriptCommand(unsigned int window, const QString &body);
    // The content of an AppleScript string literal: backslash and double quote escaped.
    static QString escapeStringLiteral(const QString &text);

    void initVirtualKey_Show_Decimal();
    // 0 (also the code of "A") for an unknown name.
    unsigned int getValue_Show_Demical(const QString &name) const;
    QString getKey_Show_Demical(const unsigned int &code) const;

    QString getCommandModifierKeys() const { return m_command; }
    QString getOptionModifierKeys() const { return m_option; }
    QString getControlModifierKeys() const { return m_control; }
    QString getShiftModifierKeys() const { return m_shift; }
    QString getCommandOptionModifierKeys() const { return m_commandOption; }
    QString getCommandControlModifierKeys() const { return m_commandControl; }
    QString getCommandShiftModifierKeys() const { return m_commandShift; }
    QString getOptionControlModifierKeys() const { return m_optionControl; }
    QString getOptionShiftModifierKeys() const { return m_optionShift; }
    QString getControlShiftModifierKeys() const { return m_controlShift; }
    QString getCommandOptionControlModifierKeys() const { return m_commandOptionControl; }
    QString getCommandOptionShiftModifierKeys() const { return m_commandOptionShift; }
    QString getCommandControlShiftModifierKeys() const { return m_commandControlShift; }
    QString getOptionControlShiftModifierKeys() const { return m_optionControlShift; }
    QString getCommandOptionControlShiftModifierKeys() const { return m_commandOptionControlShift; }

    // The target application of the ready-made actions, with its quotes.
    QString targetApplication() const { return m_systemEvents; }

    void appleScriptPlaypause();
    void appleScriptPreviousTrack();
    void appleScriptNextTrack();
    void appleScriptStop();
    void appleScriptFastForward();
    void appleScriptFastRewind();
    void appleScriptVolumeUp();
    void appleScriptVolumeDown();
    void appleScriptMute();
    void appleScriptEject();
    void enterKeyInput();
    void appleScriptSelectAll();
    void appleScriptRevoke();
    void appleScriptCut();
    void appleScriptCopy();
    void appleScriptPaste();

private slots:
    void onProcessError(QProcess::ProcessError error);

private:
    void pressKey(const QString &name, const QString &modifiers);

    QHash<QString, quint32> m_keyTable;
    QString m_command, m_option, m_control, m_shift;
    QString m_commandOption, m_commandControl, m_commandShift, m_optionControl, m_optionShift,
        m_controlShift;
    QString m_commandOptionControl, m_commandOptionShift, m_commandControlShift,
        m_optionControlShift;
    QString m_commandOptionControlShift;
    QString m_systemEvents;
    // Volume and process scripts kept with the class; no operation runs them.
    QString m_volumeSettings, m_allVolumes, m_outputVolume, m_inputVolume, m_alertVolume,
        m_outputMuted, m_toggleMute, m_volumeStepDown, m_volumeStepUp, m_setOutputVolume,
        m_setAlertVolume, m_setInputVolume, m_listProcesses;
    QProcess *m_process;
    QMutex m_runLock;
};
