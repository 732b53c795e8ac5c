/*
 * Builds the sign-in page once and afterwards only adjusts it to the account's state. The buttons
 * call the account and never switch panes themselves; the account's change signals lead to sync,
 * which reads the whole state again and updates pane, status, buttons and error lines. Because
 * sync keeps no state of its own, the signals may come in any order or repeat. Becoming signed in
 * takes a separate path that closes the window in a later turn of the event loop.
 */
#include "mainwindow/screens/SignInView.h"

#include "BuildConfig.h"
#include "account/AccountManager.h"
#include "mainwindow/screens/SignInArtwork.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/InkButton.h"
#include "ui/kit/MonoLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/UiFont.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lectoria {

namespace {

// Escaping keeps characters such as "<" in the text from being read as markup. Both values go into
// one arg call, so a "%1" inside the text is not taken for a placeholder.
QString colored(const QString& text, const QColor& color)
{
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color.name(), text.toHtmlEscaped());
}

// Line spacing 2 on top of the font's own, for rich-text labels.
QString spaced(const QString& html, const QFont& font)
{
    // The font must be the one the label uses, since the height is absolute: a font with a line
    // spacing of 16 gives 18px. The html is inserted as it is, so callers escape it first, as
    // colored does.
    const int lineHeight = QFontMetrics(font).lineSpacing() + 2;
    return QStringLiteral("<div style=\"line-height:%1px\">%2</div>").arg(lineHeight).arg(html);
}

QLabel* wrappingLabel(const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new QLabel;
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setText(spaced(colored(text, color), font));
    // The label's own text is markup, so the plain wording is given to accessibility separately.
    label->setAccessibleName(text);
    return label;
}

QLabel* titleLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(UiFont::tracked(UiFont::system(28, FontWeight::light), -0.6));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::ink());
    label->setPalette(palette);
    return label;
}

// A plain text button: no frame, underlined, in the secondary ink.
class UnderlinedTextButton : public QPushButton {
public:
    // Has no Q_OBJECT, so it adds no signals of its own and is connected through QPushButton. Its
    // size is fixed to the text's.
    explicit UnderlinedTextButton(const QString& text)
        : QPushButton(text)
    {
        QFont font = UiFont::system(12);
        font.setUnderline(true);
        setFont(font);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The added 2 and 4 leave a little room around the text for the focus frame.
    QSize sizeHint() const override { return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(2, 4); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Painting bypasses the style, so the disabled, pressed and focused looks all have to be
        // drawn here. The opacity also applies to the focus frame.
        painter.setOpacity(isEnabled() ? (isDown() ? 0.7 : 1.0) : 0.4);
        painter.setFont(font());
        painter.setPen(Palette::secondaryInk());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (hasFocus()) {
            painter.setPen(QPen(Palette::accent(), 1));
            // A one-pixel outline reaches one pixel past the rectangle's right and bottom, so it
            // is shrunk to stay inside the widget.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
};

} // namespace

SignInView::SignInView(AccountManager& account, QWidget* parent, const QString& webAddress)
    : QWidget(parent)
    , m_account(account)
{
    const QString address = webAddress.isEmpty() ? QString::fromUtf8(BuildConfig::webDomain) : webAddress;
    setWindowTitle(tr("Sign In"));
    setAccessibleName(tr("Sign In"));
    setFixedSize(kSize);
    // Without this a child widget would not paint its Window colour. Children inherit the palette
    // set below for the roles they don't set themselves.
    setAutoFillBackground(true);
    QPalette page = Palette::qtPalette(ColorScheme::light);
    page.setColor(QPalette::Window, Palette::white());
    page.setColor(QPalette::WindowText, Palette::ink());
    setPalette(page);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makeArtworkPane());

    m_panes = new QStackedWidget;
    m_panes->setFixedWidth(340);
    m_welcome = makeWelcomePane(address);
    m_waiting = makeWaitingPane(address);
    m_panes->addWidget(m_welcome);
    m_panes->addWidget(m_waiting);
    // Beside the 400 wide artwork pane 480 remain, so the stretches centre the 340 wide stack with
    // 70 on each side.
    auto* content = new QWidget;
    auto* centred = new QHBoxLayout(content);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch();
    centred->addWidget(m_panes, 0, Qt::AlignVCenter);
    centred->addStretch();
    row->addWidget(content, 1);

    connect(&m_account, &AccountManager::isAwaitingBrowserSignInChanged, this, &SignInView::sync);
    connect(&m_account, &AccountManager::isWorkingChanged, this, &SignInView::sync);
    connect(&m_account, &AccountManager::lastErrorChanged, this, &SignInView::sync);
    // Only a later change closes the window: opened while signed in, it stays.
    connect(&m_account, &AccountManager::isSignedInChanged, this, [this] {
        // The change can go either way, so the state is checked and a sign-out leaves the window
        // open.
        if (m_account.isSignedIn())
            finishSignIn();
    });
    // Shows the state the account is already in, such as a browser sign-in under way. It must come
    // after the panes are assembled: sync uses their widgets unchecked, and making an error line
    // visible while it has no parent would open it as a window.
    sync();
}

QWidget* SignInView::makeArtworkPane()
{
    auto* pane = new QWidget;
    pane->setFixedWidth(400);
    pane->setAutoFillBackground(true);
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window, Palette::wash());
    pane->setPalette(palette);

    auto* column = new QVBoxLayout(pane);
    // The side margins leave 320 for the content, a little more than the artwork's 300, so the
    // artwork's height is held by its cap.
    column->setContentsMargins(40, 56, 40, 32);
    column->setSpacing(0);

    auto* logoRow = new QHBoxLayout;
    logoRow->setSpacing(8);
    logoRow->addWidget(new LectoriaLogo(22));
    auto* name = new QLabel(QStringLiteral("Lectoria"));
    name->setFont(UiFont::system(15, FontWeight::medium));
    logoRow->addWidget(name);
    logoRow->addStretch();
    column->addLayout(logoRow);

    column->addSpacing(36);
    const QFont taglineFont = UiFont::tracked(UiFont::system(30, FontWeight::light), -0.7);
    auto* tagline = new QLabel;
    tagline->setFont(taglineFont);
    tagline->setWordWrap(true);
    tagline->setTextFormat(Qt::RichText);
    const QString first = tr("Listen to anything.");
    const QString second = tr(" Pick up right where you left off.");
    // Both sentences go into one block so that they wrap as a single paragraph; the space between
    // them is the one that opens the second.
    tagline->setText(spaced(colored(first, Palette::ink()) + colored(second, Palette::mutedInk()), taglineFont));
    tagline->setAccessibleName(first + second);
    column->addWidget(tagline);

    column->addStretch(1);
    auto* artwork = new SignInArtwork(300);
    artwork->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(artwork);
    return pane;
}

// Returns the whole line and hands its label back through `text`, so that sync can fill the one
// and show or hide the other. The line has no parent until the caller adds it to a layout, and its
// label stays empty until sync runs.
QWidget* SignInView::makeErrorLine(QLabel*& text)
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 14, 0, 0); // the gap above, shown and hidden with the line
    row->setSpacing(8);
    auto* icon = new IconImage(AppIcon::warning, 15);
    icon->setColor(Palette::warning());
    row->addWidget(icon, 0, Qt::AlignTop);
    text = new QLabel;
    // Error messages are shown literally, never read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(UiFont::system(12));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, Palette::ink());
    text->setPalette(palette);
    row->addWidget(text, 1);
    return line;
}

QWidget* SignInView::makeWelcomePane(const QString& webAddress)
{
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Together with the stretch at the end this centres the column vertically, and it stays
    // centred when the error line appears.
    column->addStretch();
    column->addWidget(new MonoLabel(tr("Sign in"), Palette::secondaryInk()));
    column->addSpacing(8);
    column->addWidget(titleLabel(tr("Welcome to Lectoria.")));
    column->addSpacing(10);
    // The address is joined in as plain text; wrappingLabel escapes the finished sentence.
    column->addWidget(wrappingLabel(tr("Sign in or create your account on ") + webAddress
            + tr(" with email, Google or Apple. Lectoria signs in automatically when you're done."),
        UiFont::system(13), Palette::secondaryInk()));
    m_welcomeError = makeErrorLine(m_welcomeErrorText);
    column->addWidget(m_welcomeError);
    column->addSpacing(22);
    m_signIn = new InkButton(tr("Sign in"), InkButtonStyle { InkButtonSize::large });
    m_signIn->setAccessibleName(tr("Sign in"));
    // Only starts the sign-in. The waiting pane appears once the account reports that it awaits
    // the browser.
    connect(m_signIn, &QPushButton::clicked, this, [this] { m_account.beginBrowserSignIn(BrowserSignInMode::signIn); });
    column->addWidget(m_signIn);
    column->addSpacing(10);
    m_createAccount = new InkButton(tr("Create an account"), OutlineButtonStyle { InkButtonSize::large });
    m_createAccount->setAccessibleName(tr("Create an account"));
    connect(m_createAccount, &QPushButton::clicked, this,
        [this] { m_account.beginBrowserSignIn(BrowserSignInMode::createAccount); });
    column->addWidget(m_createAccount);
    column->addStretch();
    return pane;
}

QWidget* SignInView::makeWaitingPane(const QString& webAddress)
{
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch();
    column->addWidget(new MonoLabel(tr("Continue in your browser"), Palette::secondaryInk()));
    column->addSpacing(8);
    column->addWidget(titleLabel(tr("Finish in your browser.")));
    column->addSpacing(10);
    column->addWidget(wrappingLabel(tr("We opened ") + webAddress
            + tr(". Sign in or create your account there, and Lectoria will sign in automatically."),
        UiFont::system(13), Palette::secondaryInk()));
    column->addSpacing(22);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(10);
    statusRow->addWidget(new Spinner(16));
    // Left empty here; sync chooses between the waiting and the signing-in wording.
    m_status = new QLabel;
    m_status->setFont(UiFont::system(13));
    QPalette secondary = m_status->palette();
    secondary.setColor(QPalette::WindowText, Palette::secondaryInk());
    m_status->setPalette(secondary);
    statusRow->addWidget(m_status, 1);
    column->addLayout(statusRow);
    m_waitingError = makeErrorLine(m_waitingErrorText);
    column->addWidget(m_waitingError);
    column->addSpacing(22);
    m_reopen = new InkButton(tr("Open browser again"), OutlineButtonStyle { InkButtonSize::large });
    m_reopen->setAccessibleName(tr("Open browser again"));
    connect(m_reopen, &QPushButton::clicked, this, [this] { m_account.reopenBrowserSignIn(); });
    column->addWidget(m_reopen);
    column->addSpacing(14);
    m_cancel = new UnderlinedTextButton(tr("Cancel"));
    // The member is a plain QWidget pointer because the button's class is local to this file. The
    // cast holds as long as the line above assigns a QPushButton.
    connect(
        static_cast<QPushButton*>(m_cancel), &QPushButton::clicked, this, [this] { m_account.cancelBrowserSignIn(); });
    column->addWidget(m_cancel, 0, Qt::AlignLeft);
    column->addStretch();
    return pane;
}

bool SignInView::showsWaitingPane() const
{
    return m_panes->currentWidget() == m_waiting;
}

void SignInView::sync()
{
    m_panes->setCurrentWidget(m_account.isAwaitingBrowserSignIn() ? m_waiting : m_welcome);
    const bool working = m_account.isWorking();
    m_status->setText(working ? tr("Signing in…") : tr("Waiting for your browser…"));
    m_status->setAccessibleName(m_status->text());
    // While the account is working, the sign-in can be neither reopened nor cancelled from here;
    // both buttons return once work ends.
    m_reopen->setEnabled(!working);
    m_cancel->setEnabled(!working);

    const std::optional<QString>& error = m_account.lastError();
    // Both panes get the same error, so it stays in view when the account switches from one to the
    // other. With no error the texts are cleared and the lines hidden.
    for (auto [line, text] :
        { std::pair { m_welcomeError, m_welcomeErrorText }, std::pair { m_waitingError, m_waitingErrorText } }) {
        text->setText(error.value_or(QString()));
        text->setAccessibleName(error.value_or(QString()));
        line->setVisible(error.has_value());
    }
}

void SignInView::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return and the keypad's Enter press the sign-in button through its normal click, so the same
    // handler runs. On the waiting pane, or with the button disabled, the key goes on to the base
    // class.
    if (isReturn && !showsWaitingPane() && m_signIn->isEnabled()) {
        m_signIn->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SignInView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Deferred to a later turn: the window manager has to have mapped the window first.
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        // By the time this runs the view may have been deleted or hidden again; a hidden one must
        // not pull its window forward.
        if (!self || !self->isVisible())
            return;
        QWidget* top = self->window();
        top->raise();
        top->activateWindow();
    });
}

void SignInView::finishSignIn()
{
    // The close waits for a later turn so that the account's signal has finished reaching its
    // receivers before the window goes, even if closing it deletes this view. It closes the
    // top-level window, also when the view is embedded in another.
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (self)
            self->window()->close();
    });
}

} // namespace lectoria
