/*
 * Keeps the labels of two buttons in step with two stored booleans. A click only flips the stored
 * value; the label follows when Preferences reports the change and sync reads both values again. A
 * change made elsewhere therefore updates the buttons by the same path.
 */
#include "mainwindow/LibraryPanelToggles.h"

#include "mainwindow/RailButton.h"
#include "ui/kit/Preferences.h"

namespace lectoria {

LibraryPanelToggles::LibraryPanelToggles(Preferences& preferences, QWidget* buttonParent)
    : QObject(buttonParent)
    , m_preferences(preferences)
    , m_list(new RailButton(AppIcon::sidebarLeft, QString(), false, buttonParent))
    , m_details(new RailButton(AppIcon::sidebarRight, QString(), false, buttonParent))
{
    for (RailButton* button : { m_list, m_details }) {
        // Invisible, the buttons keep their places.
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
    }
    connect(m_list, &QAbstractButton::clicked, this, [this] {
        m_preferences.setValue(
            Preferences::libraryListIsCollapsed, !m_preferences.value(Preferences::libraryListIsCollapsed));
    });
    connect(m_details, &QAbstractButton::clicked, this, [this] {
        m_preferences.setValue(
            Preferences::libraryShowsDetails, !m_preferences.value(Preferences::libraryShowsDetails));
    });
    // sync takes no key, so a change of any preference refreshes both labels.
    connect(&m_preferences, &Preferences::changed, this, &LibraryPanelToggles::sync);
    // The buttons are created with empty texts; this first call labels them before any preference
    // changes.
    sync();
}

void LibraryPanelToggles::setShown(bool shown)
{
    // Visibility is stored rather than applied here, because sync sets it again on each preference
    // change and would otherwise not know the wanted state.
    m_shown = shown;
    sync();
}

void LibraryPanelToggles::sync()
{
    m_list->setText(m_preferences.value(Preferences::libraryListIsCollapsed) ? QStringLiteral("Expand List")
                                                                             : QStringLiteral("Collapse List"));
    m_details->setText(m_preferences.value(Preferences::libraryShowsDetails) ? QStringLiteral("Hide Details")
                                                                             : QStringLiteral("Show Details"));
    m_list->setVisible(m_shown);
    m_details->setVisible(m_shown);
}

} // namespace lectoria
