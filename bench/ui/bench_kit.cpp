// The kit's drawing costs that repeat per spoken word or per row: tinted icons, the glass card
// under a moving progress track, shortened labels.
#include "base/AppIcon.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiFont.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace lectoria;

static void BM_IconPixmapCached(benchmark::State& state)
{
    IconImage::pixmap(AppIcon::checkmark, 14, Palette::ink(), 2.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(IconImage::pixmap(AppIcon::checkmark, 14, Palette::ink(), 2.0));
}
BENCHMARK(BM_IconPixmapCached);

static void BM_IconPixmapRendered(benchmark::State& state)
{
    // A new colour each time: every call renders the SVG and tints it.
    int shade = 0;
    for (auto _ : state) {
        shade = (shade + 1) % (1 << 24);
        benchmark::DoNotOptimize(IconImage::pixmap(AppIcon::settings, 18, QColor::fromRgb(QRgb(shade)), 2.0));
    }
}
BENCHMARK(BM_IconPixmapRendered);

static void BM_GlassCardPaint(benchmark::State& state)
{
    // One repaint of a 640 × 76 player card at twice the resolution, shadow from the cache.
    const QMargins margins = GlassCard::shadowMargins();
    QImage target((640 + margins.left() + margins.right()) * 2, (76 + margins.top() + margins.bottom()) * 2,
        QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2.0);
    for (auto _ : state) {
        QPainter painter(&target);
        GlassCard::paint(
            painter, QRectF(QPointF(margins.left(), margins.top()), QSizeF(640, 76)), 20, ColorScheme::light);
    }
}
BENCHMARK(BM_GlassCardPaint)->Unit(benchmark::kMicrosecond);

static void BM_GlassCardShadowBuilt(benchmark::State& state)
{
    // A window resize: a new card width each time, so the shadow is blurred anew.
    int width = 400;
    for (auto _ : state) {
        width = width >= 900 ? 400 : width + 1;
        benchmark::DoNotOptimize(GlassCard::shadowImage(QSizeF(width, 76), 20, ColorScheme::light, 2.0));
    }
}
BENCHMARK(BM_GlassCardShadowBuilt)->Unit(benchmark::kMicrosecond);

static void BM_ElidedLabelMiddleTwoLines(benchmark::State& state)
{
    const QString fileName = QStringLiteral("Quarterly report of the northern region, final revised edition.pdf");
    const QFont font = UiFont::system(12);
    for (auto _ : state)
        benchmark::DoNotOptimize(ElidedLabel::layoutText(fileName, font, 180, 2, Qt::ElideMiddle));
}
BENCHMARK(BM_ElidedLabelMiddleTwoLines)->Unit(benchmark::kMicrosecond);

static void BM_ElidedLabelTailTwoLines(benchmark::State& state)
{
    const QString preview = QString(40, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("word "));
    const QFont font = UiFont::system(13);
    for (auto _ : state)
        benchmark::DoNotOptimize(ElidedLabel::layoutText(preview, font, 220, 2, Qt::ElideRight));
}
BENCHMARK(BM_ElidedLabelTailTwoLines)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
