/*
 * Fills the empty reader with an icon, a title and a hint, and swaps only the hint when the
 * shortcut changes. Both the settings observer and the shortcut follower call sync, which compares
 * the hot-key setting and the key labels with the pair the current hint was built for. If either
 * differs, makeHint builds a new widget that takes the old one's place in the layout. shownTexts
 * and keyCaps read the live widgets, so they reflect the latest hint.
 */
#include "player/MiniPlayerIdleContent.h"

#include "player/MiniPlayerColors.h"
#include "player/PreviewKeyCap.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/UiFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lectoria {

namespace {

QLabel* makeText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

MiniPlayerIdleContent::MiniPlayerIdleContent(PlayerEnvironment environment, ColorScheme scheme, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_scheme(scheme)
{
    const MiniPlayerColors colors = miniPlayerColors(scheme);
    auto* icon = new IconImage(AppIcon::scanText, 32, this);
    icon->setColor(colors.muted);
    auto* title
        = makeText(QStringLiteral("Ready when you are"), UiFont::system(14, FontWeight::semibold), colors.strong, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(12);
    // This stretch and the one added last share the free height equally, which keeps the content
    // vertically centred.
    layout->addStretch(1);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addStretch(1);

    m_environment.observeSettings(this, [this] { sync(); });
    m_environment.shortcutTrigger.follow(this, [this] { sync(); });
    // The pair recorded here is what sync compares against, so it has to match the hint built from
    // it just below.
    m_hintForHotKey = m_environment.settings().isGlobalSelectionHotKeyEnabled;
    m_hintKeys = shortcutKeys();
    m_hint = makeHint(m_hintForHotKey, m_hintKeys);
    // The layout holds stretch, icon, title, stretch at 0 to 3, so index 3 puts the hint after the
    // title and pushes the lower stretch to 4.
    layout->insertWidget(3, m_hint);
}

QStringList MiniPlayerIdleContent::shortcutKeys() const
{
    return m_environment.shortcutTrigger.keys();
}

void MiniPlayerIdleContent::sync()
{
    const bool hotKey = m_environment.settings().isGlobalSelectionHotKeyEnabled;
    const QStringList keys = shortcutKeys();
    // Settings changes that touch neither value end here, and the existing widgets stay.
    if (hotKey == m_hintForHotKey && keys == m_hintKeys)
        return;
    m_hintForHotKey = hotKey;
    m_hintKeys = keys;
    QWidget* hint = makeHint(hotKey, keys);
    // replaceWidget hands back the old layout item, which the caller owns. Deleting it frees the
    // item but not the widget, so the old hint is deleted separately.
    delete layout()->replaceWidget(m_hint, hint);
    delete m_hint;
    m_hint = hint;
}

QWidget* MiniPlayerIdleContent::makeHint(bool hotKeyEnabled, const QStringList& keyLabels)
{
    const MiniPlayerColors colors = miniPlayerColors(m_scheme);
    const QFont font = UiFont::system(12, FontWeight::medium);
    // No keys reach the shortcut yet: none is named.
    if (!hotKeyEnabled || keyLabels.isEmpty())
        return makeText(
            QStringLiteral("Highlight text in any app, then click Read to start."), font, colors.muted, this);

    // The labels and key caps below are children of this widget, so deleting the hint in sync
    // removes them with it.
    auto* hint = new QWidget(this);
    auto* column = new QVBoxLayout(hint);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    column->addWidget(makeText(QStringLiteral("Highlight text in any app, then click Read"), font, colors.muted, hint));
    auto* keys = new QHBoxLayout;
    keys->setSpacing(5);
    // With the matching stretch after the caps, this centres the row.
    keys->addStretch(1);
    QLabel* orPress = makeText(QStringLiteral("or press"), font, colors.muted, hint);
    // Wrapping is turned off so that the phrase stays on one line beside the caps.
    orPress->setWordWrap(false);
    keys->addWidget(orPress, 0, Qt::AlignVCenter);
    for (const QString& key : keyLabels)
        keys->addWidget(new PreviewKeyCap(key, m_scheme, hint), 0, Qt::AlignVCenter);
    keys->addStretch(1);
    column->addLayout(keys);
    return hint;
}

QStringList MiniPlayerIdleContent::shownTexts() const
{
    QStringList texts;
    // Layout order is reading order: walk the layouts depth first.
    const std::function<void(QLayout*)> walk = [&](QLayout* layout) {
        // Stretches are neither widget nor layout and are passed over. A widget that is no label
        // or cap but has a layout, such as the two-part hint, is entered. With one key the result
        // is the title, the Read line, "or press" and the key's label.
        for (int index = 0; index < layout->count(); ++index) {
            QLayoutItem* item = layout->itemAt(index);
            if (QWidget* widget = item->widget()) {
                if (auto* label = qobject_cast<QLabel*>(widget))
                    texts << label->text();
                else if (auto* cap = qobject_cast<PreviewKeyCap*>(widget))
                    texts << cap->label();
                else if (widget->layout())
                    walk(widget->layout());
            } else if (QLayout* inner = item->layout()) {
                walk(inner);
            }
        }
    };
    walk(layout());
    return texts;
}

QList<QWidget*> MiniPlayerIdleContent::keyCaps() const
{
    QList<QWidget*> caps;
    // The search is recursive, since the caps sit inside the hint; makeHint creates them from left
    // to right under one parent, and findChildren keeps that order.
    for (PreviewKeyCap* cap : findChildren<PreviewKeyCap*>())
        caps << cap;
    return caps;
}

} // namespace lectoria
