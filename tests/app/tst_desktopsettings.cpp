/*
 * Checks how the desktop settings are decoded from JSON, brought into range, and loaded and saved
 * by DesktopSettingsStore. The first tests use plain values: decode rejects wrong types but keeps
 * numbers out of range, and sanitized then corrects them. The later ones make a TempHome before
 * the store, put something in the place of the settings file, and look at what load returns or
 * throws and what save leaves in the folder. A recurring rule is that a regular file which load
 * could not use is kept under another name before save writes a new one.
 */
#include "app/DesktopAppSettings.h"
#include "app/DesktopSettingsError.h"
#include "app/DesktopSettingsStore.h"
#include "base/AtomicFile.h"
#include "base/FileError.h"

#include "FilesNotWhatTheyClaim.h"
#include "TempHome.h"

#include <QJsonDocument>
#include <QTest>

using namespace lectoria;

namespace {

// The path is spelled out here and not asked from the store, so that it can serve to check
// fileURL.
QString settingsPath(const test::TempHome& home)
{
    return home.dataHome() + QStringLiteral("/LectoriaMac/desktop-settings.json");
}

// Starts from the defaults, so a test names just the fields that differ and expects the default in
// all the others.
DesktopAppSettings withChange(const std::function<void(DesktopAppSettings&)>& change)
{
    DesktopAppSettings settings;
    change(settings);
    return settings;
}

// Lists names in sorted order, without folders or hidden files. A folder that does not exist gives
// an empty list.
QStringList folderEntries(const QString& path)
{
    return QDir(path).entryList(QDir::Files, QDir::Name);
}

} // namespace

class DesktopSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaults();
    void decoding_data();
    void decoding();
    void decodingFailures_data();
    void decodingFailures();
    void sanitising_data();
    void sanitising();
    void equalityCoversEveryField();
    void noFileLoadsDefaultsAndWritesNothing();
    void loadSanitises();
    void saveWritesEverySortedKeyAndDropsUnknownOnes();
    void undecodableFileIsKeptAsideBeforeTheFirstOverwrite();
    void earlierCopyAsideIsNeverReplaced();
    void unreadableFileAndFailedWrite();
    void fileNotWhatItClaims_data();
    void fileNotWhatItClaims();
    void unavailableFolder();
};

void DesktopSettingsTest::defaults()
{
    // The values are written out because other tests compare with DesktopAppSettings() and would
    // not notice a changed default.
    const DesktopAppSettings settings;
    QCOMPARE(settings.selectedVoiceID, QStringLiteral("af_bella"));
    QCOMPARE(settings.playbackSpeed, 1.0);
    QCOMPARE(settings.followPlayback, true);
    QCOMPARE(settings.readerFontFamily, DesktopReaderFontFamily::sansSerif);
    QCOMPARE(settings.readerFontSize, 17.0);
    QCOMPARE(settings.showFloatingPlayerAfterCapture, true);
    QCOMPARE(settings.isGlobalSelectionHotKeyEnabled, true);
}

void DesktopSettingsTest::decoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<DesktopAppSettings>("expected");
    const DesktopAppSettings defaults;
    QTest::newRow("empty object") << QByteArray("{}") << defaults;
    QTest::newRow("only speed") << QByteArray(R"({"playbackSpeed": 1.5})")
                                << withChange([](auto& s) { s.playbackSpeed = 1.5; });
    // A null counts as a missing key and not as a wrong type, so the whole object decodes to the
    // defaults.
    QTest::newRow("every key null") << QByteArray(R"({"selectedVoiceID": null, "playbackSpeed": null,
        "followPlayback": null, "readerFontFamily": null, "readerFontSize": null,
        "showFloatingPlayerAfterCapture": null, "isGlobalSelectionHotKeyEnabled": null})")
                                    << defaults;
    QTest::newRow("unknown keys ignored")
        << QByteArray(R"({"theme": "dark", "followPlayback": false, "future": {"a": [1]}})")
        << withChange([](auto& s) { s.followPlayback = false; });
    // The expected value is filled by position, so it depends on the order in which the fields are
    // declared: voice, speed, follow, family, size, floating player, hot key.
    QTest::newRow("every key, any order")
        << QByteArray(R"({"isGlobalSelectionHotKeyEnabled": false, "showFloatingPlayerAfterCapture": false,
            "readerFontSize": 20, "readerFontFamily": "charter", "followPlayback": false,
            "playbackSpeed": 0.75, "selectedVoiceID": "bm_george"})")
        << DesktopAppSettings { "bm_george", 0.75, false, DesktopReaderFontFamily::charter, 20, false, false };
    // Decoding alone does not sanitise.
    QTest::newRow("out of range kept") << QByteArray(R"({"playbackSpeed": 3, "selectedVoiceID": "nobody"})")
                                       << withChange([](auto& s) {
                                              s.playbackSpeed = 3;
                                              s.selectedVoiceID = "nobody";
                                          });
    // Takes each family through its name and back, so a family that is in the list but that decode
    // does not know fails in a row of its own.
    for (DesktopReaderFontFamily family : allDesktopReaderFontFamilies()) {
        const QString name = desktopReaderFontFamilyName(family);
        QTest::newRow(qPrintable("family " + name)) << QByteArray(R"({"readerFontFamily": ")" + name.toUtf8() + R"("})")
                                                    << withChange([family](auto& s) { s.readerFontFamily = family; });
    }
}

void DesktopSettingsTest::decoding()
{
    QFETCH(QByteArray, json);
    QFETCH(DesktopAppSettings, expected);
    QCOMPARE(DesktopAppSettings::decode(json), expected);
}

void DesktopSettingsTest::decodingFailures_data()
{
    // One bad key fails the whole decode; its field does not fall back to the default. Types are
    // not converted either: 1 is no Boolean, true is no number and "1.5" is no speed.
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("voice as number") << QByteArray(R"({"selectedVoiceID": 3})");
    QTest::newRow("speed as string") << QByteArray(R"({"playbackSpeed": "1.5"})");
    QTest::newRow("follow as number") << QByteArray(R"({"followPlayback": 1})");
    QTest::newRow("family as number") << QByteArray(R"({"readerFontFamily": 2})");
    // An unknown family is an error, unlike an unknown voice, which decodes and is replaced when
    // the settings are sanitised.
    QTest::newRow("unknown family") << QByteArray(R"({"readerFontFamily": "comicSans"})");
    QTest::newRow("family in other case") << QByteArray(R"({"readerFontFamily": "SansSerif"})");
    QTest::newRow("font size as Boolean") << QByteArray(R"({"readerFontSize": true})");
    QTest::newRow("floating player as string") << QByteArray(R"({"showFloatingPlayerAfterCapture": "yes"})");
    QTest::newRow("hot key as object") << QByteArray(R"({"isGlobalSelectionHotKeyEnabled": {}})");
    QTest::newRow("array") << QByteArray("[]");
    QTest::newRow("not JSON") << QByteArray("{\"playbackSpeed\": ");
    // No bytes at all are an error for decode, whereas a file that does not exist makes load
    // return the defaults.
    QTest::newRow("empty file") << QByteArray();
}

void DesktopSettingsTest::decodingFailures()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(DecodingError, DesktopAppSettings::decode(json));
}

void DesktopSettingsTest::sanitising_data()
{
    QTest::addColumn<DesktopAppSettings>("stored");
    QTest::addColumn<DesktopAppSettings>("expected");
    // The three helpers change one field each, so every other field of the row has to come through
    // sanitized as it was.
    const auto speed = [](double value) { return withChange([value](auto& s) { s.playbackSpeed = value; }); };
    const auto size = [](double value) { return withChange([value](auto& s) { s.readerFontSize = value; }); };
    const auto voice = [](const char* id) { return withChange([id](auto& s) { s.selectedVoiceID = id; }); };
    // The speed is held between 0.5 and 2 and the font size between 12 and 24, both ends included.
    // A speed of 3 becomes 2, and a size of 8 becomes 12.
    QTest::newRow("speed 3") << speed(3) << speed(2);
    QTest::newRow("speed 0.25") << speed(0.25) << speed(0.5);
    QTest::newRow("speed 0.5") << speed(0.5) << speed(0.5);
    QTest::newRow("speed 2") << speed(2) << speed(2);
    // NaN compares false with both limits, so a plain clamp would let it through, and settings
    // holding it would not even equal themselves. It has to come out as the lower limit.
    QTest::newRow("speed NaN") << speed(qQNaN()) << speed(0.5);
    QTest::newRow("size 40") << size(40) << size(24);
    QTest::newRow("size 8") << size(8) << size(12);
    QTest::newRow("size 12") << size(12) << size(12);
    QTest::newRow("size 24") << size(24) << size(24);
    QTest::newRow("unknown voice") << voice("nobody") << voice("af_bella");
    // IDs are compared exactly. An ID in the wrong case is replaced by the default voice and not
    // turned into lower case.
    QTest::newRow("voice in upper case") << voice("BM_GEORGE") << voice("af_bella");
    QTest::newRow("catalogue voice") << voice("bm_george") << voice("bm_george");
    const DesktopAppSettings inRange { "jf_alpha", 1.25, false, DesktopReaderFontFamily::avenir, 21, false, true };
    QTest::newRow("already in range") << inRange << inRange;
}

void DesktopSettingsTest::sanitising()
{
    QFETCH(DesktopAppSettings, stored);
    QFETCH(DesktopAppSettings, expected);
    QCOMPARE(stored.sanitized(), expected);
}

void DesktopSettingsTest::equalityCoversEveryField()
{
    // The other tests compare whole settings with one QCOMPARE, so a field missing from the
    // comparison would escape them. Each change below moves one field away from its default, such
    // as the size from 17 to 18. A new field needs an entry here as well.
    const DesktopAppSettings base;
    const std::function<void(DesktopAppSettings&)> changes[] = {
        [](auto& s) { s.selectedVoiceID = "bm_george"; },
        [](auto& s) { s.playbackSpeed = 1.25; },
        [](auto& s) { s.followPlayback = false; },
        [](auto& s) { s.readerFontFamily = DesktopReaderFontFamily::serif; },
        [](auto& s) { s.readerFontSize = 18; },
        [](auto& s) { s.showFloatingPlayerAfterCapture = false; },
        [](auto& s) { s.isGlobalSelectionHotKeyEnabled = false; },
    };
    for (const auto& change : changes)
        QVERIFY(withChange(change) != base);
    // The counterpart: without it, an operator that finds all settings different would pass the
    // loop.
    QVERIFY(DesktopAppSettings() == base);
}

void DesktopSettingsTest::noFileLoadsDefaultsAndWritesNothing()
{
    test::TempHome home;
    DesktopSettingsStore store;
    // The store knows its path before any file is there.
    QCOMPARE(store.fileURL(), std::optional(settingsPath(home)));
    QCOMPARE(store.lastPersistenceError(), std::nullopt);
    QCOMPARE(store.load(), DesktopAppSettings());
    // Loading must not create the file, so a first start leaves the disk as it was until something
    // is saved.
    QVERIFY(!QFileInfo::exists(settingsPath(home)));
}

void DesktopSettingsTest::loadSanitises()
{
    test::TempHome home;
    DesktopSettingsStore store;
    writeFileAtomically(*store.fileURL(),
        R"({"playbackSpeed": 3, "readerFontSize": 8, "selectedVoiceID": "AF_HEART", "followPlayback": false})");
    // Speed 3 becomes 2, size 8 becomes 12 and AF_HEART becomes af_bella, while the valid false
    // stays. The last two fields are left out and take their defaults. The parentheses are needed
    // because the preprocessor would split the macro's arguments at the commas inside the braces.
    QCOMPARE(store.load(), (DesktopAppSettings { "af_bella", 2.0, false, DesktopReaderFontFamily::sansSerif, 12 }));
}

void DesktopSettingsTest::saveWritesEverySortedKeyAndDropsUnknownOnes()
{
    test::TempHome home;
    DesktopSettingsStore store;
    // One key is unknown and one is known with a value other than the default, so the save below
    // has something to drop and something to carry over.
    writeFileAtomically(*store.fileURL(), R"({"theme": "dark", "readerFontFamily": "newYork"})");
    const DesktopAppSettings loaded = store.load();
    QCOMPARE(loaded.readerFontFamily, DesktopReaderFontFamily::newYork);

    // Plants an old error, because a save that succeeds has to clear it.
    store.setLastPersistenceError(QStringLiteral("earlier failure"));
    DesktopAppSettings changed = loaded;
    changed.playbackSpeed = 5; // written sanitised
    QVERIFY(store.save(changed));
    QCOMPARE(store.lastPersistenceError(), std::nullopt);

    const QByteArray written = readWholeFile(*store.fileURL());
    const QJsonObject object = QJsonDocument::fromJson(written).object();
    // QJsonObject returns its keys sorted whatever the text looks like, so this proves which keys
    // are there; the order in the file is checked on the text further down.
    QCOMPARE(object.keys(),
        (QStringList { "followPlayback", "isGlobalSelectionHotKeyEnabled", "playbackSpeed", "readerFontFamily",
            "readerFontSize", "selectedVoiceID", "showFloatingPlayerAfterCapture" }));
    // Compact JSON would have no line break, so this shows that the file is written indented.
    QVERIFY(written.contains('\n'));
    // Keys appear in sorted order in the text itself.
    QVERIFY(written.indexOf("followPlayback") < written.indexOf("isGlobalSelectionHotKeyEnabled"));
    QVERIFY(written.indexOf("selectedVoiceID") < written.indexOf("showFloatingPlayerAfterCapture"));
    QCOMPARE(object.value("readerFontFamily").toString(), QStringLiteral("newYork"));
    // The speed of 5 was written as 2, so the file matches the sanitised settings and not the ones
    // handed to save.
    QCOMPARE(store.load(), changed.sanitized());
    // Nothing was kept aside: the file decoded.
    QCOMPARE(folderEntries(home.dataHome() + "/LectoriaMac"), QStringList { "desktop-settings.json" });
}

void DesktopSettingsTest::undecodableFileIsKeptAsideBeforeTheFirstOverwrite()
{
    test::TempHome home;
    DesktopSettingsStore store;
    // The speed alone would decode, but the unknown family makes the whole file undecodable, and
    // saving over it would lose the 1.5 as well.
    const QByteArray newer = R"({"readerFontFamily": "handwriting", "playbackSpeed": 1.5})";
    writeFileAtomically(*store.fileURL(), newer);
    QVERIFY_THROWS_EXCEPTION(DecodingError, store.load());
    // Loading leaves the file as it is.
    QCOMPARE(readWholeFile(*store.fileURL()), newer);

    QVERIFY(store.save(DesktopAppSettings()));
    const QString folder = home.dataHome() + "/LectoriaMac";
    QStringList entries = folderEntries(folder);
    QCOMPARE(entries.size(), 2);
    // With the settings file taken out, the one name left is the copy. The calls of value(0) below
    // give an empty string if nothing is left, so the test fails there without an out-of-range
    // access.
    entries.removeOne("desktop-settings.json");
    // The time in the name has hyphens where ISO 8601 has colons, as in
    // desktop-settings.unreadable-2025-03-14T09-26-53Z.json.
    const QRegularExpression asideName(
        QStringLiteral(R"(^desktop-settings\.unreadable-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ\.json$)"));
    QVERIFY2(asideName.match(entries.value(0)).hasMatch(), qPrintable(entries.value(0)));
    // The copy has to hold the original bytes, not a version that was decoded and written again.
    QCOMPARE(readWholeFile(folder + u'/' + entries.value(0)), newer);
    QCOMPARE(store.load(), DesktopAppSettings());

    // Only before the first overwrite.
    QVERIFY(store.save(withChange([](auto& s) { s.followPlayback = false; })));
    // Still the settings file and one copy: the second save replaced a file that the store itself
    // had written, which needs no keeping.
    QCOMPARE(folderEntries(folder).size(), 2);
}

void DesktopSettingsTest::earlierCopyAsideIsNeverReplaced()
{
    test::TempHome home;
    // A fixed clock makes the name of the copy predictable, so the test can occupy it beforehand.
    const QDateTime now(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC);
    DesktopSettingsStore store([now] { return now; });
    const QString folder = home.dataHome() + "/LectoriaMac";
    const QString earlier = folder + "/desktop-settings.unreadable-2025-03-14T09-26-53Z.json";
    writeFileAtomically(earlier, "earlier");
    // An array is valid JSON but no settings object, so the load fails and the save has to look
    // for a free name.
    writeFileAtomically(*store.fileURL(), "[]");
    QVERIFY_THROWS_EXCEPTION(DecodingError, store.load());
    QVERIFY(store.save(DesktopAppSettings()));
    QCOMPARE(readWholeFile(earlier), QByteArray("earlier"));
    // When the name is taken, -2 is added after the time and before the extension.
    QCOMPARE(readWholeFile(folder + "/desktop-settings.unreadable-2025-03-14T09-26-53Z-2.json"), QByteArray("[]"));
}

void DesktopSettingsTest::unreadableFileAndFailedWrite()
{
    test::TempHome home;
    DesktopSettingsStore store;
    QDir().mkpath(*store.fileURL()); // a folder where the file should be cannot be read
    // The failure to read is a FileError, distinct from the DecodingError for content that was
    // read but made no sense.
    QVERIFY_THROWS_EXCEPTION(FileError, store.load());
    // A failed write is kept as the store's last persistence error.
    QVERIFY(!store.save(DesktopAppSettings()));
    QVERIFY(store.lastPersistenceError());
    // The folder has to survive the failed save; it is not removed to make room for the file.
    QVERIFY(QFileInfo(*store.fileURL()).isDir());
}

// Test columns of this type go through Qt's meta-type system. The macro has to stand at global
// scope and before the type's first use in a column.
Q_DECLARE_METATYPE(test::NotWhatItClaims)

void DesktopSettingsTest::fileNotWhatItClaims_data()
{
    QTest::addColumn<test::NotWhatItClaims>("shape");
    QTest::newRow("a link to /dev/zero") << test::NotWhatItClaims::linkToDevZero;
    QTest::newRow("a FIFO") << test::NotWhatItClaims::fifo;
    QTest::newRow("a file far larger than settings") << test::NotWhatItClaims::sparseGiant;
}

// What stands in the settings file's place is not read: the defaults load at once, and the first
// save writes a settings file there, keeping a regular file aside and nothing else.
void DesktopSettingsTest::fileNotWhatItClaims()
{
    QFETCH(test::NotWhatItClaims, shape);
    test::TempHome home;
    DesktopSettingsStore store;
    // The shift gives 67,108,864 bytes, which is 64 MiB.
    QVERIFY(test::makeNotWhatItClaims(*store.fileURL(), shape, qint64(64) << 20));
    // Reading /dev/zero does not come to an end, and opening a FIFO for reading can block until
    // somebody writes to it. The watchdog is a local object, so it stays on guard through the load
    // and the save up to the end of the test.
    const test::Watchdog watchdog("loading settings that are not what they claim");
    QVERIFY_THROWS_EXCEPTION(FileError, store.load());

    const DesktopAppSettings changed = withChange([](auto& s) { s.followPlayback = false; });
    QVERIFY(store.save(changed));
    // isFile follows a link to its target, so the link itself has to be ruled out separately.
    QVERIFY(QFileInfo(*store.fileURL()).isFile() && !QFileInfo(*store.fileURL()).isSymLink());
    QCOMPARE(store.load(), changed.sanitized());
    const QStringList kept
        = QDir(home.dataHome() + "/LectoriaMac").entryList({ "desktop-settings.unreadable-*" }, QDir::Files);
    // The giant is a regular file and might be of use to the user, so one copy is expected. A link
    // or a FIFO has no content of its own to keep.
    QCOMPARE(kept.size(), shape == test::NotWhatItClaims::sparseGiant ? 1 : 0);
}

void DesktopSettingsTest::unavailableFolder()
{
    test::TempHome home;
    // A path that leads through a regular file cannot be created, whatever the rights of the user
    // who runs the test; removing write permission would not stop root.
    writeFileAtomically(home.path() + "/blocker", "a file, not a folder");
    // Has to be set before the store is made, since the store is expected to know right after
    // construction that it has no folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/blocker/data"));
    DesktopSettingsStore store;
    QCOMPARE(store.fileURL(), std::nullopt);
    // The reason is there before any load or save has been tried.
    QVERIFY(store.lastPersistenceError());
    QVERIFY(!store.lastPersistenceError()->isEmpty());
    // A try block is used because the content of the error is checked too. QFAIL returns from the
    // test if load does not throw.
    try {
        store.load();
        QFAIL("load succeeded without a folder");
    } catch (const DesktopSettingsError& error) {
        QCOMPARE(error.errorCase(), DesktopSettingsError::Case::unavailable);
        // The error carries the same text that the store reports, so both ways of asking give one
        // explanation.
        QCOMPARE(error.reason(), *store.lastPersistenceError());
        QCOMPARE(error.userFacingDescription(), std::optional(*store.lastPersistenceError()));
    }
    // Without a folder save reports failure by its result and does not throw, unlike load.
    QVERIFY(!store.save(DesktopAppSettings()));
    QVERIFY(!QFileInfo::exists(home.path() + "/blocker/data"));
}

QTEST_GUILESS_MAIN(DesktopSettingsTest)
#include "tst_desktopsettings.moc"
