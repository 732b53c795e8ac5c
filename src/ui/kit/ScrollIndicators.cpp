/*
 * Gives scroll areas slim scroll bars without arrow buttons, in colours that suit the scheme. One
 * function builds the style sheet as text and the other sets it on both bars of an area. The
 * colours are fixed in the text, so a change of scheme needs another call.
 */
#include "ui/kit/ScrollIndicators.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QString>

namespace lectoria {

QString scrollIndicatorStyleSheet(ColorScheme scheme)
{
    const QString thumb
        = scheme == ColorScheme::dark ? QStringLiteral("rgba(255, 255, 255, 90)") : QStringLiteral("rgba(0, 0, 0, 80)");
    const QString pressed = scheme == ColorScheme::dark ? QStringLiteral("rgba(255, 255, 255, 140)")
                                                        : QStringLiteral("rgba(0, 0, 0, 130)");
    // The bar is 10 pixels thick and the handle's margins take 2 from each side, leaving a thumb
    // of 6 whose radius of 3 makes its ends fully round. The 32 pixel minimum keeps the thumb
    // large enough to grab in a long document.
    return QStringLiteral("QScrollBar { background: transparent; border: none; }"
                          "QScrollBar:vertical { width: 10px; margin: 2px 0 2px 0; }"
                          "QScrollBar:horizontal { height: 10px; margin: 0 2px 0 2px; }"
                          "QScrollBar::handle { background: %1; border-radius: 3px; }"
                          "QScrollBar::handle:pressed { background: %2; }"
                          "QScrollBar::handle:vertical { min-height: 32px; margin: 0 2px 0 2px; }"
                          "QScrollBar::handle:horizontal { min-width: 32px; margin: 2px 0 2px 0; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(thumb, pressed);
}

void useScrollIndicators(QAbstractScrollArea* area, ColorScheme scheme)
{
    if (!area)
        return;
    const QString sheet = scrollIndicatorStyleSheet(scheme);
    area->verticalScrollBar()->setStyleSheet(sheet);
    area->horizontalScrollBar()->setStyleSheet(sheet);
}

} // namespace lectoria
