/*
 * Appends timestamped log lines to a read-only text view, with one paused flag deciding whether a
 * line is kept or dropped: showing the window clears it, hiding or closing the window sets it.
 */
#include "zrdebugger.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QTextEdit>

ZRDebugger::ZRDebugger(QWidget *parent)
    : QMainWindow(parent, Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                              Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Debugger"));
    setMinimumSize(800, 400);
}

void ZRDebugger::buildView()
{
    // Most runs never open the window: its view is made when it first shows.
    m_textView = new QTextEdit(this);
    // Once 1000 paragraphs are held, a new one pushes out the oldest, so a long session does not
    // grow the document without end.
    m_textView->document()->setMaximumBlockCount(MaxParagraphs);
    m_textView->setContextMenuPolicy(Qt::NoContextMenu);
    m_textView->setReadOnly(true);
    setCentralWidget(m_textView);
    setStyleSheet(QStringLiteral(
        "QMainWindow { background-color: rgb(255, 255, 255); }QTextEdit { color: rgb(0, 0, 0); }"));
}

ZRDebugger::~ZRDebugger() = default;

void ZRDebugger::onPrintLog(const QString &text)
{
    // The flag starts true and is cleared after showEvent has built the view, so getting past this
    // test also means m_textView is not null.
    if (m_paused)
        return;
    m_textView->append(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz")) +
        QLatin1Char(' ') + text);
}

void ZRDebugger::showEvent(QShowEvent *event)
{
    if (!m_textView)
        buildView();
    m_paused = false;
    QMainWindow::showEvent(event);
}

void ZRDebugger::hideEvent(QHideEvent *event)
{
    m_paused = true;
    QMainWindow::hideEvent(event);
}

void ZRDebugger::closeEvent(QCloseEvent *event)
{
    m_paused = true;
    QMainWindow::closeEvent(event);
}
