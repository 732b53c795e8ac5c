#pragma once

#include <QWidget>

namespace lectoria {

class Preferences;
class RailButton;

// The library's two toolbar buttons: collapse or expand the list, show or hide the details. They
// only write the stored preferences. While the library section is not shown they keep their places
// but are invisible, take no clicks and are hidden from assistive technologies.
class LibraryPanelToggles : public QObject {
    Q_OBJECT
public:
    LibraryPanelToggles(Preferences& preferences, QWidget* buttonParent);

    RailButton* listToggle() const { return m_list; }
    RailButton* detailsToggle() const { return m_details; }
    bool isShown() const { return m_shown; }
    void setShown(bool shown);

private:
    void sync();

    Preferences& m_preferences;
    RailButton* m_list;
    RailButton* m_details;
    bool m_shown = true;
};

} // namespace lectoria
