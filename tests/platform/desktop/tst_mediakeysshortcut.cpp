// Lectoria's custom shortcut in GNOME's keyboard settings, in GSettings kept in a key file of a
// temporary home (the desktop keeps them in dconf; the code does not tell the two apart).
#include "platform/desktop/MediaKeysShortcut.h"

#include <QTemporaryDir>
#include <QTest>

#include <gio/gio.h>

using namespace lectoria;

namespace {

// GSettings accepts only paths that begin and end with a slash, so the last one here matters to
// whatever is built on it.
const QString entriesPath = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");
const QString userEntry = entriesPath + QStringLiteral("custom0/");

// A schema with a fixed path is opened without one; the entry schema is shared by many paths and
// needs it. The caller owns the result and must unref it.
GSettings* open(const QString& schema, const QString& path = {})
{
    return path.isEmpty() ? g_settings_new(qPrintable(schema))
                          : g_settings_new_with_path(qPrintable(schema), qPrintable(path));
}

// A key that was never set, or was reset, gives the schema's default, not an error.
QString string(const QString& path, const char* key)
{
    GSettings* settings = open(MediaKeysShortcut::entrySchema, path);
    gchar* value = g_settings_get_string(settings, key);
    const QString text = QString::fromUtf8(value);
    g_free(value);
    g_object_unref(settings);
    return text;
}

// For schemas with a fixed path only, as no path is passed on to open().
QStringList strings(const QString& schema, const char* key)
{
    GSettings* settings = open(schema);
    gchar** values = g_settings_get_strv(settings, key);
    QStringList list;
    for (gchar** value = values; value && *value; ++value)
        list.append(QString::fromUtf8(*value));
    g_strfreev(values);
    g_object_unref(settings);
    return list;
}

void setStrings(const QString& schema, const char* key, const QStringList& list)
{
    GSettings* settings = open(schema);
    // Holds the UTF-8 text that the pointers in values refer to, so it has to live until the list
    // has been written.
    std::vector<QByteArray> bytes;
    std::vector<const gchar*> values;
    for (const QString& item : list)
        bytes.push_back(item.toUtf8());
    for (const QByteArray& item : bytes)
        values.push_back(item.constData());
    // The array ends at a null pointer, so an empty list becomes a single null and clears the key.
    values.push_back(nullptr);
    g_settings_set_strv(settings, key, values.data());
    g_object_unref(settings);
    // Writes may be queued; this waits until they are done, so the code under test finds them in
    // the store.
    g_settings_sync();
}

// Replaces the whole list with this one entry. The entry's keys are written before it is listed,
// and the sync in setStrings() covers both.
void addUserEntry(const QString& binding, const QString& command)
{
    GSettings* entry = open(MediaKeysShortcut::entrySchema, userEntry);
    g_settings_set_string(entry, "name", "Mine");
    g_settings_set_string(entry, "command", qPrintable(command));
    g_settings_set_string(entry, "binding", qPrintable(binding));
    g_object_unref(entry);
    setStrings(MediaKeysShortcut::schema, "custom-keybindings", { userEntry });
}

// Looking a schema up gives null when it is missing, whereas g_settings_new() would end the
// program. TRUE searches the parent sources too.
bool hasSchema(const char* id)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
    if (schema)
        g_settings_schema_unref(schema);
    // Only compared with null, never dereferenced, so the reference may already have been given
    // back.
    return schema != nullptr;
}

} // namespace

// Every test starts from the settings init() has emptied, calls MediaKeysShortcut's static
// functions, and reads the result back through GSettings with the helpers above. The store
// outlives a single test, so whatever a test writes has to be reset either by init() or by the
// test itself.
class MediaKeysShortcutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Before the first use of GSettings, which picks its store then.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        // The key file is kept under the config home, so the settings of the user running the
        // tests are not touched.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
        if (!MediaKeysShortcut::isAvailable())
            QSKIP("GNOME's keyboard-settings schemas are not installed (gnome-settings-daemon-common)");
    }

    void init()
    {
        // The result is ignored: with nothing installed, remove() returns false, which is the
        // usual case here.
        MediaKeysShortcut::remove();
        setStrings(MediaKeysShortcut::schema, "custom-keybindings", {});
        for (const char* key : { "name", "command", "binding" }) {
            GSettings* entry = open(MediaKeysShortcut::entrySchema, userEntry);
            g_settings_reset(entry, key);
            g_object_unref(entry);
        }
        // One data row below writes this key, and a failed comparison there returns before that
        // test's own reset.
        GSettings* mediaKeys = open(MediaKeysShortcut::schema);
        g_settings_reset(mediaKeys, "home");
        g_object_unref(mediaKeys);
        g_settings_sync();
    }

    void installsBesideTheUsersShortcutsAndRemovesOnlyItsOwn()
    {
        addUserEntry(QStringLiteral("<Primary><Alt>t"), QStringLiteral("gnome-terminal"));
        const QString command = QStringLiteral("/opt/lectoria/lectoria --read-selection");
        QCOMPARE(MediaKeysShortcut::install(command), MediaKeysShortcut::Outcome::installed);
        // The user's entry stays first and Lectoria's is added after it.
        QCOMPARE(strings(MediaKeysShortcut::schema, "custom-keybindings"),
            (QStringList { userEntry, MediaKeysShortcut::entryPath }));
        QCOMPARE(string(MediaKeysShortcut::entryPath, "name"), QStringLiteral("Lectoria: Read Selected Text"));
        QCOMPARE(string(MediaKeysShortcut::entryPath, "binding"), QStringLiteral("<Super>e"));
        QCOMPARE(string(MediaKeysShortcut::entryPath, "command"), command);
        QCOMPARE(MediaKeysShortcut::installedCommand(), command);

        // The program moved: the same entry runs it from its new place.
        const QString moved = QStringLiteral("/usr/bin/lectoria --read-selection");
        // The entry already holds <Super>e itself. That must not count as keys taken, and the path
        // must not be listed a second time.
        QCOMPARE(MediaKeysShortcut::install(moved), MediaKeysShortcut::Outcome::installed);
        QCOMPARE(strings(MediaKeysShortcut::schema, "custom-keybindings"),
            (QStringList { userEntry, MediaKeysShortcut::entryPath }));
        QCOMPARE(string(MediaKeysShortcut::entryPath, "command"), moved);

        QVERIFY(MediaKeysShortcut::remove());
        QCOMPARE(strings(MediaKeysShortcut::schema, "custom-keybindings"), QStringList { userEntry });
        // Taking the path off the list is not enough, the entry's own keys are cleared too. An
        // empty string from GSettings equals a null QString.
        QCOMPARE(string(MediaKeysShortcut::entryPath, "command"), QString());
        QCOMPARE(MediaKeysShortcut::installedCommand(), std::nullopt);
        QCOMPARE(string(userEntry, "command"), QStringLiteral("gnome-terminal"));
        QVERIFY(!MediaKeysShortcut::remove());
    }

    void malformedEntriesOfTheUserAreSkipped()
    {
        // GSettings would end the program on such a path.
        setStrings(MediaKeysShortcut::schema, "custom-keybindings",
            { QStringLiteral("custom9"), QStringLiteral("/a//b/"), QStringLiteral("/no/slash") });
        // One path lacks the leading slash, one has a double slash and one lacks the trailing
        // slash. Installing has to get past all three while it looks for keys already in use.
        QCOMPARE(MediaKeysShortcut::install(QStringLiteral("/usr/bin/lectoria --read-selection")),
            MediaKeysShortcut::Outcome::installed);
        QCOMPARE(strings(MediaKeysShortcut::schema, "custom-keybindings").constLast(), MediaKeysShortcut::entryPath);
    }

    // An empty schema means the accelerator goes into the user's own custom entry; otherwise it is
    // written to the named key, which holds a list of strings.
    void superETakenElsewhereIsLeftAlone_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("accelerator");
        QTest::newRow("the user's own shortcut") << QString() << QString() << QStringLiteral("<Super>e");
        QTest::newRow("the user's own, another spelling") << QString() << QString() << QStringLiteral("<Mod4>E");
        QTest::newRow("the desktop's Home folder key")
            << MediaKeysShortcut::schema << QStringLiteral("home") << QStringLiteral("<Super>e");
        // Without this check, opening the schema would end the whole test program on a system that
        // does not have it.
        if (hasSchema("org.gnome.desktop.wm.keybindings"))
            QTest::newRow("a window-manager key") << QStringLiteral("org.gnome.desktop.wm.keybindings")
                                                  << QStringLiteral("show-desktop") << QStringLiteral("<Super>e");
    }

    void superETakenElsewhereIsLeftAlone()
    {
        QFETCH(QString, schema);
        QFETCH(QString, key);
        QFETCH(QString, accelerator);
        if (schema.isEmpty()) {
            addUserEntry(accelerator, QStringLiteral("nautilus"));
        } else {
            setStrings(schema, qPrintable(key), { accelerator });
        }
        // Taken after the accelerator is in place, so the user's entry is part of what must stay
        // unchanged.
        const QStringList before = strings(MediaKeysShortcut::schema, "custom-keybindings");
        QCOMPARE(MediaKeysShortcut::install(QStringLiteral("/usr/bin/lectoria --read-selection")),
            MediaKeysShortcut::Outcome::keysTaken);
        QCOMPARE(strings(MediaKeysShortcut::schema, "custom-keybindings"), before);
        // Nothing may be left under Lectoria's path either, even though the list does not name it.
        QCOMPARE(string(MediaKeysShortcut::entryPath, "command"), QString());
        if (schema.isEmpty())
            QCOMPARE(string(userEntry, "binding"), accelerator);
        else
            QCOMPARE(strings(schema, qPrintable(key)), QStringList { accelerator });
        // These keys lie outside the custom list. Left set, <Super>e would still be taken in the
        // tests that follow.
        if (!schema.isEmpty()) {
            GSettings* settings = open(schema);
            g_settings_reset(settings, qPrintable(key));
            g_object_unref(settings);
            g_settings_sync();
        }
    }

    void superE_data()
    {
        QTest::addColumn<QString>("accelerator");
        QTest::addColumn<bool>("isSuperE");
        QTest::newRow("<Super>e") << QStringLiteral("<Super>e") << true;
        QTest::newRow("<super>E") << QStringLiteral("<super>E") << true;
        QTest::newRow("<Mod4>e") << QStringLiteral("<Mod4>e") << true;
        // One modifier more makes it another shortcut, so containing <Super> and ending in e is
        // not enough.
        QTest::newRow("<Super><Shift>e") << QStringLiteral("<Super><Shift>e") << false;
        QTest::newRow("<Primary>e") << QStringLiteral("<Primary>e") << false;
        QTest::newRow("<Super>r") << QStringLiteral("<Super>r") << false;
        QTest::newRow("e") << QStringLiteral("e") << false;
        // The key's whole name counts: Eject begins with an E but is a different key.
        QTest::newRow("<Super>eject") << QStringLiteral("<Super>Eject") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void superE()
    {
        QFETCH(QString, accelerator);
        QFETCH(bool, isSuperE);
        QCOMPARE(MediaKeysShortcut::isSuperE(accelerator), isSuperE);
    }

    void commandLine_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QStringLiteral("/usr/bin/lectoria")
                               << QStringLiteral("/usr/bin/lectoria --read-selection");
        QTest::newRow("space") << QStringLiteral("/home/ada/My Apps/lectoria")
                               << QStringLiteral("'/home/ada/My Apps/lectoria' --read-selection");
        // A single quote cannot stand inside single quotes, so it closes them, adds an escaped
        // quote and opens them again: /opt/it's becomes '/opt/it'\''s once the C++ escapes are
        // read.
        QTest::newRow("quote") << QStringLiteral("/opt/it's/lectoria")
                               << QStringLiteral("'/opt/it'\\''s/lectoria' --read-selection");
    }

    void commandLine()
    {
        QFETCH(QString, program);
        QFETCH(QString, line);
        QCOMPARE(MediaKeysShortcut::commandLine(program, QStringLiteral("--read-selection")), line);
        // As the desktop splits it.
        gchar** argv = nullptr;
        // Parsing the expected line back shows that it really names the program, not just that
        // both strings agree. The argument count and the error are not asked for; argv is ours to
        // free.
        QVERIFY(g_shell_parse_argv(qPrintable(line), nullptr, &argv, nullptr));
        QCOMPARE(QString::fromUtf8(argv[0]), program);
        g_strfreev(argv);
    }

private:
    // Lives as long as the test object, since the settings store stays inside it for the whole
    // run, and is deleted with its contents afterwards.
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(MediaKeysShortcutTest)
#include "tst_mediakeysshortcut.moc"
