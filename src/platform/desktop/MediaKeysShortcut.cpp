/*
 * Writes, finds and removes one custom keybinding entry in GNOME's settings through GSettings. The
 * three methods that touch Lectoria's entry first check that the schemas are installed, because
 * GLib aborts the program when settings are created for a missing one. An entry counts only when
 * its path is in the daemon's list, so installing and removing each deal with two places: the
 * relocatable entry and the list. Before anything is written, the other shortcuts are read and
 * their accelerators tested for Super+E. No state is kept between calls; the settings themselves
 * are the record.
 */
#include "platform/desktop/MediaKeysShortcut.h"

#include <QRegularExpression>
#include <QStringList>

#include <gio/gio.h>

#include <memory>

namespace lectoria {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, ObjectUnref>;

struct SchemaUnref {
    void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
using Schema = std::unique_ptr<GSettingsSchema, SchemaUnref>;

// The desktop's other keyboard shortcuts, where Super+E may be taken already.
const char* const keybindingSchemas[] = {
    "org.gnome.settings-daemon.plugins.media-keys",
    "org.gnome.desktop.wm.keybindings",
    "org.gnome.shell.keybindings",
    "org.gnome.mutter.keybindings",
    "org.gnome.mutter.wayland.keybindings",
};

// Null when no schema source exists or the id is not installed. This is the check that must
// precede g_settings_new, which cannot report a missing schema. TRUE extends the search to the
// parent sources, such as the system's folders behind a user's own.
Schema lookUp(const QString& id)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    return Schema(g_settings_schema_source_lookup(source, id.toUtf8().constData(), TRUE));
}

// The entry schema has no path of its own, so each entry is the same schema opened at another
// path. The caller must have made sure that the schema is installed and that the path begins and
// ends with a slash.
Settings entrySettings(const QString& path)
{
    return Settings(
        g_settings_new_with_path(MediaKeysShortcut::entrySchema.toUtf8().constData(), path.toUtf8().constData()));
}

QString stringValue(GSettings* settings, const char* key)
{
    gchar* value = g_settings_get_string(settings, key);
    QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

QStringList listValue(GSettings* settings, const char* key)
{
    gchar** values = g_settings_get_strv(settings, key);
    QStringList list;
    for (gchar** value = values; value && *value; ++value)
        list.append(QString::fromUtf8(*value));
    g_strfreev(values);
    return list;
}

void setList(GSettings* settings, const char* key, const QStringList& list)
{
    // `bytes` owns the UTF-8 text that `values` points into, so it must live until the call
    // returns; the closing null marks the end of the array.
    std::vector<QByteArray> bytes;
    std::vector<const gchar*> values;
    for (const QString& item : list)
        bytes.push_back(item.toUtf8());
    for (const QByteArray& item : bytes)
        values.push_back(item.constData());
    values.push_back(nullptr);
    g_settings_set_strv(settings, key, values.data());
}

// Whether any shortcut other than Lectoria's entry binds Super+E.
bool isSuperETaken(GSettings* mediaKeys)
{
    for (const QString& path : listValue(mediaKeys, MediaKeysShortcut::listKey.toUtf8().constData())) {
        // GSettings aborts the program on a malformed path; the list is the user's to edit.
        if (path == MediaKeysShortcut::entryPath || !path.startsWith(u'/') || !path.endsWith(u'/')
            || path.contains(QLatin1String("//")))
            continue;
        const Settings entry = entrySettings(path);
        if (MediaKeysShortcut::isSuperE(stringValue(entry.get(), "binding")))
            return true;
    }
    // The media-keys schema is read here as well. Its list of custom paths does no harm: a path
    // has no "<Super>" in front and never matches.
    for (const char* id : keybindingSchemas) {
        const Schema schema = lookUp(QString::fromLatin1(id));
        if (!schema)
            continue;
        const Settings settings(g_settings_new_full(schema.get(), nullptr, nullptr));
        gchar** keys = g_settings_schema_list_keys(schema.get());
        for (gchar** key = keys; key && *key; ++key) {
            GVariant* value = g_settings_get_value(settings.get(), *key);
            QStringList accelerators;
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
                // Only the array is allocated here; the strings still belong to `value`. They are
                // therefore copied before the unref, and the array alone is freed.
                const gchar** strings = g_variant_get_strv(value, nullptr);
                for (const gchar** string = strings; string && *string; ++string)
                    accelerators.append(QString::fromUtf8(*string));
                g_free(strings);
            } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
                accelerators.append(QString::fromUtf8(g_variant_get_string(value, nullptr)));
            }
            g_variant_unref(value);
            for (const QString& accelerator : accelerators) {
                if (MediaKeysShortcut::isSuperE(accelerator)) {
                    g_strfreev(keys);
                    return true;
                }
            }
        }
        g_strfreev(keys);
    }
    return false;
}

} // namespace

bool MediaKeysShortcut::isAvailable()
{
    return lookUp(schema) && lookUp(entrySchema);
}

// Safe to repeat: the conflict check skips Lectoria's own entry, so a second call rewrites the
// command and leaves the list as it is.
MediaKeysShortcut::Outcome MediaKeysShortcut::install(const QString& command)
{
    if (!isAvailable())
        return Outcome::unavailable;
    const Settings mediaKeys(g_settings_new(schema.toUtf8().constData()));
    if (isSuperETaken(mediaKeys.get()))
        return Outcome::keysTaken;
    // The entry first, then the list: the daemon reads the entry when it sees it listed.
    const Settings entry = entrySettings(entryPath);
    g_settings_set_string(entry.get(), "name", entryName.toUtf8().constData());
    g_settings_set_string(entry.get(), "command", command.toUtf8().constData());
    g_settings_set_string(entry.get(), "binding", binding.toUtf8().constData());
    QStringList list = listValue(mediaKeys.get(), listKey.toUtf8().constData());
    if (!list.contains(entryPath)) {
        list.append(entryPath);
        setList(mediaKeys.get(), listKey.toUtf8().constData(), list);
    }
    // GSettings writes are asynchronous; this waits until they have been handed on, so they are
    // not lost if the process ends right after.
    g_settings_sync();
    return Outcome::installed;
}

// Clears both places independently, so an entry left unlisted, or listed without values, is still
// cleaned up. `removeAll` also drops duplicates of the path.
bool MediaKeysShortcut::remove()
{
    if (!isAvailable())
        return false;
    const Settings mediaKeys(g_settings_new(schema.toUtf8().constData()));
    QStringList list = listValue(mediaKeys.get(), listKey.toUtf8().constData());
    const bool listed = list.removeAll(entryPath) > 0;
    if (listed)
        setList(mediaKeys.get(), listKey.toUtf8().constData(), list);
    const Settings entry = entrySettings(entryPath);
    // Read before the reset below, which would empty both values.
    const bool written
        = !stringValue(entry.get(), "command").isEmpty() || !stringValue(entry.get(), "binding").isEmpty();
    for (const char* key : { "name", "command", "binding" })
        g_settings_reset(entry.get(), key);
    g_settings_sync();
    return listed || written;
}

std::optional<QString> MediaKeysShortcut::installedCommand()
{
    if (!isAvailable())
        return std::nullopt;
    const Settings mediaKeys(g_settings_new(schema.toUtf8().constData()));
    if (!listValue(mediaKeys.get(), listKey.toUtf8().constData()).contains(entryPath))
        return std::nullopt;
    // A listed entry without a command gives an empty string, not nullopt.
    return stringValue(entrySettings(entryPath).get(), "command");
}

// A program with other characters than the plain ones, or an empty one, is put in single quotes:
// `/opt/my app/run` becomes `'/opt/my app/run'`, and a quote inside it becomes `'\''`. The
// argument is appended as it stands, so it must need no quoting.
QString MediaKeysShortcut::commandLine(const QString& program, const QString& argument)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    QString quoted = program;
    if (!plain.match(program).hasMatch())
        quoted = u'\'' + QString(program).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    return quoted + u' ' + argument;
}

// Reads the modifiers from the front, each starting where the last ended. For "<Super>e", `end`
// becomes 7 and the rest, "e", matches. "<Shift><Super>e" fails at its first modifier, and a bare
// "e" fails because `super` stays false.
bool MediaKeysShortcut::isSuperE(const QString& accelerator)
{
    static const QRegularExpression modifier(QStringLiteral("<([^>]*)>"));
    bool super = false;
    qsizetype end = 0;
    for (auto match = modifier.globalMatch(accelerator); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        if (found.capturedStart() != end)
            return false;
        end = found.capturedEnd();
        const QString name = found.captured(1).toLower();
        if (name == QLatin1String("super") || name == QLatin1String("mod4"))
            super = true;
        else
            return false;
    }
    return super && accelerator.mid(end).compare(QLatin1String("e"), Qt::CaseInsensitive) == 0;
}

} // namespace lectoria
