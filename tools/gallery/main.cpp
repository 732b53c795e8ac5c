// lectoria-gallery: draws every registered screen in each of its colour schemes to PNG files, so
// a person can look at the whole interface at once. Not a test: it compares nothing.
//
//     lectoria-gallery [--out DIR] [--list] [NAME-PREFIX...]
#include "Gallery.h"

#include "ui/kit/AppIcons.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Preferences.h"
#include "ui/kit/WindowOpener.h"
#include "ui/kit/WindowPaletteFollower.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLocale>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

using namespace lectoria;

namespace {

// Lets renderers hold a real opener pointer while a request to open a window does nothing.
class QuietWindowOpener final : public WindowOpener {
public:
    void openWindow(const QString&) override { }
    void activateApplication() override { }
};

// One matching prefix is enough and case counts: "kit-" picks kit-palette but not signin-welcome.
bool wanted(const QString& name, const QStringList& prefixes)
{
    if (prefixes.isEmpty())
        return true;
    for (const QString& prefix : prefixes) {
        if (name.startsWith(prefix))
            return true;
    }
    return false;
}

QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen and at twice the logical resolution, so the pictures are sharp and need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    // QApplication reads both variables as it starts, so they must be set above. A value already
    // in the environment wins.
    QApplication app(argc, argv);
    // As the application: Fusion, a dark application palette, light windows light by their own.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // This palette is also what the loop below compares with to find widgets that set no colours
    // of their own.
    QApplication::setPalette(Palette::qtPalette(ColorScheme::dark));
    WindowPaletteFollower::install(app);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The grab follows a single pass over the events, so a running transition would be caught
    // midway.
    Motion::setAnimationsEnabled(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws the interface's screens to PNG files."));
    parser.addHelpOption();
    QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder for the pictures."),
        QStringLiteral("dir"), QStringLiteral("build-shots"));
    QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("List the screens and exit."));
    parser.addOption(outOption);
    parser.addOption(listOption);
    parser.addPositionalArgument(QStringLiteral("prefix"), QStringLiteral("Only screens whose names start so."));
    // Prints the help or an unknown-option error and ends the program itself, so the code below
    // sees only valid options.
    parser.process(app);

    QTextStream out(stdout);
    if (parser.isSet(listOption)) {
        for (const gallery::Screen& screen : gallery::screens())
            out << screen.name << '\n';
        return 0;
    }

    const QDir folder(parser.value(outOption));
    // Creates missing parent folders too, and succeeds when the folder already exists.
    if (!QDir().mkpath(folder.path())) {
        QTextStream(stderr) << "cannot create " << folder.path() << '\n';
        return 1;
    }

    // Declared before the preferences, so the folder is removed only after the settings object
    // that uses its file is gone.
    QTemporaryDir settingsFolder;
    Preferences preferences(
        std::make_unique<QSettings>(settingsFolder.filePath(QStringLiteral("Lectoria.conf")), QSettings::IniFormat));
    AppIcons appIcons([](const QString&) { return std::optional<QIcon>(); });
    QuietWindowOpener windowOpener;

    int written = 0;
    for (const gallery::Screen& screen : gallery::screens()) {
        if (!wanted(screen.name, parser.positionalArguments()))
            continue;
        for (ColorScheme scheme : screen.schemes) {
            // The context holds plain pointers to locals of main, which outlive the widget of this
            // pass.
            UiContext context;
            context.preferences = &preferences;
            context.appIcons = &appIcons;
            context.windowOpener = &windowOpener;
            // The loop owns the result and deletes it at the end of the pass, so a renderer must
            // return a widget without a parent.
            std::unique_ptr<QWidget> widget(screen.render({ scheme, context }));
            if (!widget)
                continue;
            // A palette equal to the application's means the renderer chose none, so the scheme's
            // is applied here. Otherwise a light picture would come out in dark colours.
            if (widget->palette() == QApplication::palette()) {
                widget->setPalette(Palette::qtPalette(scheme));
                widget->setAutoFillBackground(true);
            }
            // The widget's own limits beat the requested size or hint: kit-popover fixes 640 by
            // 300 and gets exactly that, while kit-buttons gets a width of at least 560.
            QSize size = (screen.size.isEmpty() ? widget->sizeHint() : screen.size)
                             .expandedTo(widget->minimumSize())
                             .boundedTo(widget->maximumSize());
            // Wrapping text needs the height its width gives it.
            if (screen.size.isEmpty() && widget->hasHeightForWidth())
                size.setHeight(std::max(size.height(), widget->heightForWidth(size.width())));
            widget->resize(size);
            widget->show();
            // Delivers the pending show and layout events, so the children have their final places
            // before the grab.
            QApplication::processEvents();
            const QString path
                = folder.filePath(screen.name + QLatin1Char('-') + schemeName(scheme) + QStringLiteral(".png"));
            // The first failed write ends the run; pictures already saved stay on disk.
            if (!widget->grab().save(path)) {
                QTextStream(stderr) << "cannot write " << path << '\n';
                return 1;
            }
            out << path << '\n';
            ++written;
        }
    }
    out << written << " pictures\n";
    // Prefixes that match nothing leave the count at 0 and make the run fail.
    return written > 0 ? 0 : 1;
}
