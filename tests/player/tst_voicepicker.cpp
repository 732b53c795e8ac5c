/*
 * Checks the scrolling voice list: its grouping by language, the text of its rows, the mark on the
 * selected voice and what a click reports. The tests build a picker from a voice id and a
 * callback, then walk its sections and read the row buttons through their accessible texts and
 * checked state. The mark comes from the id given at construction, while a click only calls the
 * callback, so a caller that wants the mark moved has to do more than wait for it.
 */
#include "player/VoicePicker.h"
#include "ui/kit/MonoLabel.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <QTest>

using namespace lectoria;

class VoicePickerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groupsByLanguage();
    void onlyBellaIsRecommended();
    void marksTheSelectedVoice_data();
    void marksTheSelectedVoice();
    void aClickSelectsAndNothingElse();
};

void VoicePickerTest::groupsByLanguage()
{
    // Nothing is clicked here, so the callback can stay empty.
    VoicePicker picker(QStringLiteral("af_bella"), {});
    picker.show();
    QList<QPair<QString, int>> sections;
    QStringList headers;
    for (const VoicePicker::Section& section : picker.sections()) {
        sections.append({ section.language, static_cast<int>(section.rows.size()) });
        headers.append(section.header->text());
    }
    // The lists are compared in order, so moving a language fails as surely as a wrong count. The
    // counts add up to 27 voices.
    const QList<QPair<QString, int>> expected { { "American English", 8 }, { "British English", 6 }, { "Japanese", 2 },
        { "Mandarin Chinese", 2 }, { "Spanish", 2 }, { "French", 1 }, { "Hindi", 2 }, { "Italian", 2 },
        { "Brazilian Portuguese", 2 } };
    QCOMPARE(sections, expected);
    // The header shows capitals while the section's language keeps its normal spelling, as
    // compared above.
    QCOMPARE(headers.first(), QStringLiteral("AMERICAN ENGLISH"));
    QCOMPARE(headers.last(), QStringLiteral("BRAZILIAN PORTUGUESE"));
    // Rows in catalogue order.
    QCOMPARE(picker.sections().first().rows.first()->accessibleName(), DesktopVoice::catalog().first().name);

    // 260 × 420, and the 27 voices do not fit: the list scrolls.
    QCOMPARE(picker.size(), QSize(260, 420));
    // A scroll bar maximum above 0 means the content is taller than the viewport.
    QVERIFY(picker.verticalScrollBar()->maximum() > 0);
}

void VoicePickerTest::onlyBellaIsRecommended()
{
    VoicePicker picker(QStringLiteral("af_bella"), {});
    QStringList recommended;
    for (const VoicePicker::Section& section : picker.sections()) {
        for (QAbstractButton* row : section.rows) {
            if (row->accessibleDescription().contains(QStringLiteral("Recommended")))
                recommended.append(row->accessibleName());
        }
    }
    QCOMPARE(recommended, QStringList { QStringLiteral("Bella") });
    const DesktopVoice& bella = DesktopVoice::voiceForID(u"af_bella");
    // The two leading code points are the regional indicators U and S, which together show as a
    // flag; Emma's are G and B. The middle dot appears only when "Recommended" follows it.
    QCOMPARE(VoicePicker::detailLine(bella), QStringLiteral("\U0001F1FA\U0001F1F8 Female \u00B7 Recommended"));
    const DesktopVoice& emma = DesktopVoice::voiceForID(u"bf_emma");
    QCOMPARE(VoicePicker::detailLine(emma), QStringLiteral("\U0001F1EC\U0001F1E7 Female"));
}

void VoicePickerTest::marksTheSelectedVoice_data()
{
    QTest::addColumn<QString>("selectedVoiceID");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("the default") << "af_bella" << QStringList { "Bella" };
    QTest::newRow("another language") << "ff_siwis" << QStringList { DesktopVoice::voiceForID(u"ff_siwis").name };
    // The picker compares ids: a voice unknown to the catalogue marks no row.
    QTest::newRow("unknown id") << "xx_gone" << QStringList {};
}

void VoicePickerTest::marksTheSelectedVoice()
{
    QFETCH(QString, selectedVoiceID);
    QFETCH(QStringList, checked);
    VoicePicker picker(selectedVoiceID, {});
    // Collecting all checked rows, not just the first, also catches a second mark.
    QStringList found;
    for (const VoicePicker::Section& section : picker.sections()) {
        for (QAbstractButton* row : section.rows) {
            if (row->isChecked())
                found.append(row->accessibleName());
        }
    }
    QCOMPARE(found, checked);
}

void VoicePickerTest::aClickSelectsAndNothingElse()
{
    QStringList selected;
    // The callback writes to the list by reference, so the list is declared before the picker and
    // outlives it.
    VoicePicker picker(QStringLiteral("af_bella"), [&](const DesktopVoice& voice) { selected.append(voice.id); });
    picker.show();
    QAbstractButton* bella = picker.sections().first().rows.at(1);
    QCOMPARE(bella->accessibleName(), QStringLiteral("Bella"));
    // The first British voice, scrolled into view.
    QAbstractButton* british = picker.sections().at(1).rows.first();
    QTest::mouseClick(bella, Qt::LeftButton);
    // The eight American rows come first, so the British row has to be scrolled to before it is
    // clicked.
    picker.ensureWidgetVisible(british);
    QTest::mouseClick(british, Qt::LeftButton);
    // Clicking Bella, already selected, is still reported. The American voices take catalogue
    // indexes 0 to 7, so the first British one is at 8.
    QCOMPARE(selected, (QStringList { QStringLiteral("af_bella"), DesktopVoice::catalog().at(8).id }));
    // The picker saves nothing itself: its marks stay as they were built.
    QVERIFY(bella->isChecked());
    // A click on a checkable button would normally toggle it; these rows must not change by
    // themselves.
    QVERIFY(!british->isChecked());
}

QTEST_MAIN(VoicePickerTest)
#include "tst_voicepicker.moc"
