#pragma once

#include "ui/kit/ColorScheme.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QPushButton;

namespace lectoria {

// The text reader's find bar: a search field that searches as one types, "n of m", previous and
// next (both wrap), and Done. Escape closes it. It only shows and reports; the reader searches.
class ReaderFindBar : public QWidget {
    Q_OBJECT
public:
    explicit ReaderFindBar(QWidget* parent = nullptr);

    QString searchText() const;
    void setSearchText(const QString& text);
    // Focuses the field with its text selected, for typing a new search.
    void focusField();
    // `current` counts from 1; 0 matches with a search shows "Not found".
    void setMatchStatus(int current, int total);
    QString statusText() const;
    void setScheme(ColorScheme scheme);

    QLineEdit* field() const { return m_field; }

Q_SIGNALS:
    void searchTextChanged(const QString& text);
    void nextRequested();
    void previousRequested();
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_field;
    QLabel* m_status;
    QToolButton* m_previous;
    QToolButton* m_next;
    QPushButton* m_done;
    ColorScheme m_scheme = ColorScheme::light;
};

} // namespace lectoria
