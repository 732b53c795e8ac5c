// The draft handed to the desktop's own xdg-email, as installed: the script parses the arguments and
// hands its mailto: link to the mail program the user chose, here a stand-in named by $MAILER that
// writes down what it receives.
#include "TaskRunner.h"

#include "platform/desktop/MailComposer.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QTest>

using namespace lectoria;

class DesktopMailComposerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void theMailProgramGetsTheWholeDraft_data();
    void theMailProgramGetsTheWholeDraft();
    void aMissingAttachmentIsRefused();

private:
    // What the mail program received: one mailto: link per call.
    QStringList received() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_savedMailer;
};

void DesktopMailComposerTest::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
        QSKIP("Needs xdg-email (xdg-utils, scripts/install-deps.sh).");
}

void DesktopMailComposerTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString mailer = m_dir->filePath(QStringLiteral("mailer"));
    QFile script(mailer);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"${0%/*}/received\"\n");
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    // xdg-email runs $MAILER with the link whatever the desktop; the path holds no ':', its separator.
    QVERIFY(!mailer.contains(u':'));
    m_savedMailer = qgetenv("MAILER");
    qputenv("MAILER", QFile::encodeName(mailer));
}

void DesktopMailComposerTest::cleanup()
{
    if (m_savedMailer.isNull())
        qunsetenv("MAILER");
    else
        qputenv("MAILER", m_savedMailer);
}

QStringList DesktopMailComposerTest::received() const
{
    QFile file(m_dir->filePath(QStringLiteral("received")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void DesktopMailComposerTest::theMailProgramGetsTheWholeDraft_data()
{
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("attachments"); // names of files made in a folder with a space

    QTest::newRow("the support mail with its report")
        << "help@lectoria.example"
        << "Lectoria for Linux"
        << "It stops.\n\n\u2014\nLectoria 1.0 \u00B7 Debian GNU/Linux 12 (bookworm)"
        << QStringList { "Lectoria Diagnostics.json" };
    QTest::newRow("no attachment") << "help@lectoria.example"
                                   << "Lectoria for Linux"
                                   << "Hi" << QStringList {};
    // Each of these would be an option, or an answer of the script's own, as a bare argument.
    QTest::newRow("dashes everywhere") << "-oProxyCommand@lectoria.example"
                                       << "--help"
                                       << "-n\n--version\n--attach /etc/passwd" << QStringList { "-report.json" };
    QTest::newRow("the link's own characters") << "help+linux@lectoria.example"
                                               << "a&b=c?d#e%f"
                                               << "50% & more; 'quotes' \"too\" \\ back" << QStringList {};
}

void DesktopMailComposerTest::theMailProgramGetsTheWholeDraft()
{
    QFETCH(QString, recipient);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QStringList, attachments);

    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/Lectoria support XXXXXX"));
    QStringList paths;
    for (const QString& name : attachments) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{}");
        paths << file.fileName();
    }

    DesktopMailComposer composer;
    QVERIFY(test::run(composer.compose(MailDraft { recipient, subject, body, paths })));
    const QStringList links = received();
    QCOMPARE(links.size(), qsizetype(1));
    const QUrl link(links.first(), QUrl::StrictMode);
    QVERIFY2(link.isValid(), qPrintable(links.first()));
    QCOMPARE(link.scheme(), QStringLiteral("mailto"));
    QCOMPARE(link.path(QUrl::FullyDecoded), recipient);
    const QUrlQuery fields(link);
    QCOMPARE(fields.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);
    // The script may end lines in CR LF, as mail does.
    QString shownBody = fields.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    shownBody.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(shownBody, body);
    QCOMPARE(fields.allQueryItemValues(QStringLiteral("attach"), QUrl::FullyDecoded), paths);
}

// The report went missing before the mail program was asked: the draft is refused, so the caller
// opens the plain link and shows the report's folder instead.
void DesktopMailComposerTest::aMissingAttachmentIsRefused()
{
    DesktopMailComposer composer;
    const MailDraft draft { QStringLiteral("help@lectoria.example"), QStringLiteral("Lectoria for Linux"),
        QStringLiteral("Hi"), { m_dir->filePath(QStringLiteral("gone.json")) } };
    QVERIFY(!test::run(composer.compose(draft)));
    QVERIFY(received().isEmpty());
}

QTEST_GUILESS_MAIN(DesktopMailComposerTest)
#include "tst_desktopmailcomposer.moc"
