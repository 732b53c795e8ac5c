/*
 * Checks the round portraits of the voices. One test walks the whole catalogue and requires an
 * existing resource and a distinct picture for each voice, the other looks at the size and
 * transparency of one portrait.
 */
#include "ui/kit/VoiceAvatar.h"

#include <QFile>
#include <QTest>

using namespace lectoria;

class VoiceAvatarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyVoiceHasItsPortrait();
    void portraitIsRoundWithAFaintRing();
};

void VoiceAvatarTest::everyVoiceHasItsPortrait()
{
    // Equal colours collapse into one entry, so the set reaches the catalogue's size only when no
    // two voices share a colour at the sampled point.
    QSet<QRgb> centres;
    for (const DesktopVoice& voice : DesktopVoice::catalog()) {
        const QString path = VoiceAvatar::resourcePath(voice);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QCOMPARE(path, QStringLiteral(":/voices/VoiceAvatar_") + voice.id + QStringLiteral(".svg"));
        // Each portrait is its own picture: the background at the top differs from voice to voice.
        const QImage image = VoiceAvatar::pixmap(voice, 44, 1.0).toImage();
        centres.insert(image.pixel(22, 4));
    }
    QCOMPARE(centres.size(), DesktopVoice::catalog().size());
}

void VoiceAvatarTest::portraitIsRoundWithAFaintRing()
{
    const DesktopVoice& bella = DesktopVoice::voiceForID(u"af_bella");
    VoiceAvatar avatar(bella, 26);
    QCOMPARE(avatar.size(), QSize(26, 26));
    QCOMPARE(avatar.accessibleName(), QStringLiteral("Bella"));
    const QImage image = VoiceAvatar::pixmap(bella, 26, 2.0).toImage();
    // 26 points at a device pixel ratio of 2 make 52 pixels.
    QCOMPARE(image.size(), QSize(52, 52));
    // Corners lie outside the circle; the centre is opaque.
    QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
    // This pixel is about 34 from the centre at (26, 26), well beyond the radius of 26.
    QCOMPARE(image.pixelColor(50, 50).alpha(), 0);
    QCOMPARE(image.pixelColor(26, 26).alpha(), 255);
}

QTEST_MAIN(VoiceAvatarTest)
#include "tst_voiceavatar.moc"
