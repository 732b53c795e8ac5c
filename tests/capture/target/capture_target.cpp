// A small application that other processes read the selection of. Each mode shows one kind of
// application: one that exposes its selection to accessibility (accessible), one whose text is
// opaque but that has an Edit menu with Copy (opaque), one whose Copy keeps it busy before it copies
// (slow-copy), one with a disabled Copy (disabled-copy), one without a menu that copies on Ctrl+C
// (no-menu), one that offers its selection only as the PRIMARY selection (primary), one that copies
// only when told (late), one that only clears the clipboard
// (clear-only), one whose Copy is bound to Shift+Ctrl+C (shift-copy), a terminal (terminal), one
// without a menu that copies on Ctrl+C but also runs a terminal of its own, holding a pseudo-terminal
// master (pty), an editor whose Copy is enabled only while text is selected, as in real editors
// (editor), and an editor without a menu bar whose Find button can take the focus (plain-editor). With --invisible it
// stays off the accessibility bus, as applications of toolkits without accessibility do. Every key event the X server
// delivers and every clipboard write is logged, one line each, to stdout (or the file given with --log), so that tests
// can assert what reached it.
//
// Lines: "ready", "key-press <keysym> <state>", "key-release <keysym> <state>", "copied <text>",
// "cleared", "pong <word>", "clipboard <text>", "area <x> <y> <width> <height>", "primary ...".
// Commands on stdin:
// "copy" (copy the selection now), "hold <text>" (put other text on the clipboard, as an earlier copy
// of the user's would), "show-clipboard" (log what the clipboard holds now, as a paste here would get
// it), "select" (the editor, or the accessible text, selects the selection's words again, undoing what
// was typed into it, and offers them as the PRIMARY selection as a selection with the mouse does), "unselect" (the
// editor's selection goes, the PRIMARY selection stays with it, as after a click), "hold-primary <text>" (own the
// PRIMARY selection with that text, as a selection made earlier here would), "area" (log where the central widget is on
// the screen), "show-primary" (log "primary own <text>" or "primary other <text>": whose the PRIMARY selection is and
// what a middle click would paste), "focus-find" (the plain editor's Find button takes the focus), "ping <word>"
// (answered after the events the X server sent before it), "quit".

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextCursor>
#include <QThread>
#include <QVBoxLayout>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

QFile logFile;

void logLine(const QString& line)
{
    logFile.write(line.toUtf8() + '\n');
    logFile.flush();
}

// Logs key events as the X server delivers them, before Qt's shortcut handling can swallow them.
class KeyLogger final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & ~0x80;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        Display* display = x11 ? x11->display() : nullptr;
        const KeySym sym = display ? XkbKeycodeToKeysym(display, key->detail, 0, 0) : NoSymbol;
        const char* name = sym != NoSymbol ? XKeysymToString(sym) : nullptr;
        logLine(
            QStringLiteral("%1 %2 0x%3")
                .arg(type == XCB_KEY_PRESS ? QStringLiteral("key-press") : QStringLiteral("key-release"),
                    name ? QString::fromLatin1(name) : QString::number(key->detail), QString::number(key->state, 16)));
        return false;
    }
};

// Text drawn as pixels only: accessibility sees a plain widget without text.
class OpaqueView final : public QWidget {
public:
    OpaqueView(QString text, bool copiesOnKey, std::function<void()> copy)
        : m_text(std::move(text))
        , m_copiesOnKey(copiesOnKey)
        , m_copy(std::move(copy))
    {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(320, 120);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(QRect(10, 40, width() - 20, 24), QColor(0x99, 0xcc, 0xff));
        painter.drawText(QRect(10, 40, width() - 20, 24), Qt::AlignVCenter, m_text);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (m_copiesOnKey && event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
            m_copy();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QString m_text;
    bool m_copiesOnKey;
    std::function<void()> m_copy;
};

class TerminalAccessible final : public QAccessibleWidget {
public:
    explicit TerminalAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Terminal)
    {
    }
};

QAccessibleInterface* terminalFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TerminalView") && object && object->isWidgetType())
        return new TerminalAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

class TerminalView final : public QWidget {
    Q_OBJECT
public:
    TerminalView()
    {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(320, 120);
    }
};

class TargetWindow final : public QMainWindow {
public:
    explicit TargetWindow(const QString& mode, const QString& selection)
        : m_selection(selection)
    {
        setWindowTitle(QStringLiteral("capture_target %1").arg(mode));
        const auto copyNow = [this] { copy(); };
        if (mode == QLatin1String("accessible")) {
            m_editor = new QPlainTextEdit;
            m_editor->setPlainText(editorText());
            QTextCursor cursor = m_editor->textCursor();
            cursor.setPosition(21);
            cursor.setPosition(21 + int(selection.size()), QTextCursor::KeepAnchor);
            m_editor->setTextCursor(cursor);
            setCentralWidget(m_editor);
            addEditMenu(QKeySequence(Qt::CTRL | Qt::Key_C), true, [this] { m_editor->copy(); });
        } else if (mode == QLatin1String("opaque")) {
            setCentralWidget(new OpaqueView(selection, false, copyNow));
            addEditMenu(QKeySequence(Qt::CTRL | Qt::Key_C), true, copyNow);
        } else if (mode == QLatin1String("slow-copy")) {
            // Copy keeps the application busy for a while first: a press answers only afterwards.
            setCentralWidget(new OpaqueView(selection, false, copyNow));
            addEditMenu(QKeySequence(Qt::CTRL | Qt::Key_C), true, [this] {
                QThread::sleep(3);
                copy();
            });
        } else if (mode == QLatin1String("disabled-copy")) {
            setCentralWidget(new OpaqueView(selection, false, copyNow));
            addEditMenu(QKeySequence(Qt::CTRL | Qt::Key_C), false, copyNow);
        } else if (mode == QLatin1String("no-menu")) {
            setCentralWidget(new OpaqueView(selection, true, copyNow));
        } else if (mode == QLatin1String("primary")) {
            // The selection is offered as the PRIMARY selection only; Ctrl+C does nothing.
            setCentralWidget(new OpaqueView(selection, false, copyNow));
            QGuiApplication::clipboard()->setText(selection, QClipboard::Selection);
        } else if (mode == QLatin1String("late")) {
            // Copies only when told on stdin.
            setCentralWidget(new OpaqueView(selection, false, copyNow));
        } else if (mode == QLatin1String("clear-only")) {
            setCentralWidget(new OpaqueView(selection, true, [] {
                QGuiApplication::clipboard()->clear();
                logLine(QStringLiteral("cleared"));
            }));
        } else if (mode == QLatin1String("shift-copy")) {
            setCentralWidget(new OpaqueView(selection, true, copyNow));
            addEditMenu(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), true, copyNow);
        } else if (mode == QLatin1String("terminal")) {
            setCentralWidget(new TerminalView);
        } else if (mode == QLatin1String("pty")) {
            // Looks like any window without a menu, but runs a terminal in the background.
            m_terminalMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (m_terminalMaster < 0)
                qFatal("no pseudo-terminal");
            setCentralWidget(new OpaqueView(selection, true, copyNow));
        } else if (mode == QLatin1String("plain-editor")) {
            // An editor without a menu bar, whose Find button can take the focus: no disabled Copy
            // item tells that nothing is selected.
            auto* central = new QWidget;
            auto* layout = new QVBoxLayout(central);
            m_editor = new QPlainTextEdit;
            m_editor->setPlainText(editorText());
            m_find = new QPushButton(QStringLiteral("Find"));
            layout->addWidget(m_editor);
            layout->addWidget(m_find);
            setCentralWidget(central);
        } else if (mode == QLatin1String("editor")) {
            m_editor = new QPlainTextEdit;
            m_editor->setPlainText(editorText());
            setCentralWidget(m_editor);
            QAction* copyAction = addEditMenu(QKeySequence(Qt::CTRL | Qt::Key_C), false, [this] { m_editor->copy(); });
            connect(m_editor, &QPlainTextEdit::copyAvailable, copyAction, &QAction::setEnabled);
        } else {
            qFatal("unknown mode");
        }
        if (m_editor)
            m_editor->setFocus();
        else
            centralWidget()->setFocus();
    }

    ~TargetWindow() override
    {
        if (m_terminalMaster >= 0)
            ::close(m_terminalMaster);
    }

    void copy()
    {
        QGuiApplication::clipboard()->setText(m_selection);
        logLine(QStringLiteral("copied ") + m_selection);
    }

    void select()
    {
        if (!m_editor)
            return;
        // Keys typed here since are undone.
        if (m_editor->toPlainText() != editorText())
            m_editor->setPlainText(editorText());
        QTextCursor cursor = m_editor->textCursor();
        cursor.setPosition(21);
        cursor.setPosition(21 + int(m_selection.size()), QTextCursor::KeepAnchor);
        m_editor->setTextCursor(cursor);
        QGuiApplication::clipboard()->setText(cursor.selectedText(), QClipboard::Selection);
    }

    void focusFind()
    {
        if (m_find)
            m_find->setFocus();
    }

    void unselect()
    {
        if (!m_editor)
            return;
        QTextCursor cursor = m_editor->textCursor();
        cursor.clearSelection();
        m_editor->setTextCursor(cursor);
    }

    QString editorText() const
    {
        return QStringLiteral("Before the selection.") + m_selection + QStringLiteral("After it.");
    }

    void logArea()
    {
        const QRect area(centralWidget()->mapToGlobal(QPoint(0, 0)), centralWidget()->size());
        logLine(QStringLiteral("area %1 %2 %3 %4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()));
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && !m_announced) {
            m_announced = true;
            logLine(QStringLiteral("ready"));
        }
        return QMainWindow::event(event);
    }

private:
    QAction* addEditMenu(const QKeySequence& copyKeys, bool enabled, std::function<void()> onCopy)
    {
        QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
        file->addAction(QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), qApp, &QApplication::quit);
        QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
        QAction* undo = edit->addAction(QStringLiteral("&Undo"));
        undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
        undo->setEnabled(false);
        QAction* copyAction = edit->addAction(QStringLiteral("&Copy"));
        copyAction->setShortcut(copyKeys);
        copyAction->setEnabled(enabled);
        connect(copyAction, &QAction::triggered, this, [onCopy] { onCopy(); });
        edit->addAction(QStringLiteral("Select &All"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
        return copyAction;
    }

    QString m_selection;
    bool m_announced = false;
    QPlainTextEdit* m_editor = nullptr;
    QPushButton* m_find = nullptr;
    int m_terminalMaster = -1;
};

} // namespace

int main(int argc, char** argv)
{
    bool invisible = false;
    for (int i = 1; i < argc; ++i)
        invisible = invisible || qstrcmp(argv[i], "--invisible") == 0;
    if (invisible) {
        // No session bus, so no accessibility bus either; the display is all it has.
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        qunsetenv("AT_SPI_BUS_ADDRESS");
    } else {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("invisible"), QStringLiteral("Stay off the accessibility bus.") });
    parser.addOption(
        { QStringLiteral("mode"), QStringLiteral("What kind of application to be."), QStringLiteral("mode") });
    parser.addOption({ QStringLiteral("text"), QStringLiteral("The selected text."), QStringLiteral("text"),
        QStringLiteral("  The selected words  ") });
    parser.addOption(
        { QStringLiteral("log"), QStringLiteral("Log to this file instead of stdout."), QStringLiteral("file") });
    parser.process(app);

    if (parser.isSet(QStringLiteral("log"))) {
        logFile.setFileName(parser.value(QStringLiteral("log")));
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append))
            return 2;
    } else if (!logFile.open(stdout, QIODevice::WriteOnly)) {
        return 2;
    }

    QAccessible::installFactory(terminalFactory);
    KeyLogger keyLogger;
    app.installNativeEventFilter(&keyLogger);

    TargetWindow window(parser.value(QStringLiteral("mode")), parser.value(QStringLiteral("text")));
    window.resize(480, 240);
    window.show();
    window.raise();
    window.activateWindow();

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            commands.setEnabled(false);
            return;
        }
        pending.append(buffer, count);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command == "copy")
                window.copy();
            else if (command.startsWith("hold "))
                QGuiApplication::clipboard()->setText(QString::fromUtf8(command.mid(5)));
            else if (command == "show-clipboard")
                logLine(QStringLiteral("clipboard ") + QGuiApplication::clipboard()->text());
            else if (command == "select")
                window.select();
            else if (command == "unselect")
                window.unselect();
            else if (command == "focus-find")
                window.focusFind();
            else if (command.startsWith("hold-primary "))
                QGuiApplication::clipboard()->setText(QString::fromUtf8(command.mid(13)), QClipboard::Selection);
            else if (command == "area")
                window.logArea();
            else if (command == "show-primary")
                logLine((QGuiApplication::clipboard()->ownsSelection() ? QStringLiteral("primary own ")
                                                                       : QStringLiteral("primary other "))
                    + QGuiApplication::clipboard()->text(QClipboard::Selection));
            else if (command.startsWith("ping ")) {
                // A round trip to the X server first: whatever it sent before is then read, and handled.
                if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
                    xcb_connection_t* connection = x11->connection();
                    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
                    QCoreApplication::processEvents();
                }
                logLine(QStringLiteral("pong ") + QString::fromUtf8(command.mid(5)));
            } else if (command == "quit")
                app.quit();
        }
    });

    return app.exec();
}

#include "capture_target.moc"
