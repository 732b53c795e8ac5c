// The parts the main window's screens share: the error strip and the rail's icon labels.
#include "Gallery.h"

#include "mainwindow/ErrorStrip.h"
#include "mainwindow/RailIconLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lectoria::gallery {

namespace {

// The three callbacks never change what they do, so a strip built from the result keeps the one
// state it was given. The argument is optional so that no message and an empty message can be told
// apart.
ErrorLine fixedLine(std::optional<QString> message)
{
    ErrorLine line;
    line.message = [message] { return message; };
    line.dismiss = [] {};
    // The callback passed in is dropped and a default-constructed connection is returned, which
    // refers to no signal, so nothing will ever call for a refresh.
    line.observe = [](QObject*, std::function<void()>) { return QMetaObject::Connection(); };
    return line;
}

const Registration errorStripScreen("mainwindow-error-strip",
    [](const Scene&) -> QWidget* {
        // The main window is light in either scheme.
        auto* page = new QWidget;
        page->setPalette(Palette::qtPalette(ColorScheme::light));
        page->setAutoFillBackground(true);
        page->setFixedWidth(620);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 16);
        layout->setSpacing(14);
        layout->addWidget(new ErrorStrip(fixedLine(QStringLiteral("That file could not be read. Try another copy."))));
        layout->addWidget(new ErrorStrip(fixedLine(QStringLiteral(
            "The speech service could not be reached. Check your internet connection, then try again; if the "
            "problem persists, the service may be down for maintenance and will be back shortly. Nothing was "
            "lost: your place in the reading is kept."))));
        // An empty QString still makes an engaged optional, so this strip has a message with no
        // characters, unlike the nullopt one after it.
        layout->addWidget(new ErrorStrip(fixedLine(QString())));
        auto* none = new ErrorStrip(fixedLine(std::nullopt));
        layout->addWidget(none);

        auto* rail = new QHBoxLayout;
        rail->setContentsMargins(16, 0, 16, 0);
        rail->setSpacing(12);
        // The two flags run through their four combinations, false/false, true/false, false/true
        // and true/true, each on a different icon.
        rail->addWidget(new RailIconLabel(AppIcon::documents, false, false));
        rail->addWidget(new RailIconLabel(AppIcon::history, true, false));
        rail->addWidget(new RailIconLabel(AppIcon::add, false, true));
        rail->addWidget(new RailIconLabel(AppIcon::settings, true, true));
        // The stretch takes the spare width, which keeps the labels together at the left.
        rail->addStretch(1);
        layout->addLayout(rail);
        return page;
    },
    { ColorScheme::light });

} // namespace

} // namespace lectoria::gallery
