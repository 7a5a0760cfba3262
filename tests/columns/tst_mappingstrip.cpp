/*
 * Tests TMappingStrip, which shows a choice list for each file column over a set of TSelCol
 * descriptors and writes each choice back into a descriptor's FileColumn. Columns builds four
 * descriptors, and steps replays scripted choices, refreshes, closing and reopening before
 * comparing what the lists show with the resulting mapping. A choice moves a descriptor to one
 * file column and clears its previous list. Descriptors that are hidden or use a constant leave
 * the lists but keep their FileColumn. Without an open preview, a stored mapping is left alone.
 */
#include "columns/mappingstrip.h"
#include "columns/selcols.h"

#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;

namespace {

// Code, producer (may be a constant), name and weight, as a nomenclature list lays them out.
struct Columns {
    TSelCols set;
    // Gives each descriptor the map field col_ plus its caption; the set takes ownership and
    // returns the stored pointer.
    TSelCol* Add(const QString& caption, int role, bool mandatory = false)
    {
        auto col = std::make_unique<TSelCol>();
        col->Caption = caption;
        col->MapField = u"col_"_s + caption;
        col->Role = quint8(role);
        col->Mandatory = mandatory;
        return set.Add(std::move(col));
    }
    Columns()
    {
        // Roles 3 and 4 mark code and producer as mandatory, and the producer may be a constant.
        Add(u"code"_s, 3, true);
        TSelCol* producer = Add(u"producer"_s, 4, true);
        producer->CanBeConstant = true;
        Add(u"name"_s, 1);
        Add(u"weight"_s, 1);
    }
    TSelCol* Find(const QString& caption) const
    {
        for (qsizetype i = 0; i < set.Count(); ++i) {
            if (set.Item(i)->Caption == caption)
                return set.Item(i);
        }
        return nullptr;
    }
    // "code=F3 producer=F1": the descriptors that have a file column.
    QString Mapping() const
    {
        QStringList parts;
        // Starts at index 1 and lists descriptors in set order, joined by blanks.
        for (qsizetype i = 1; i < set.Count(); ++i) {
            if (!set.Item(i)->FileColumn.isEmpty())
                parts << set.Item(i)->Caption + u'=' + set.Item(i)->FileColumn;
        }
        return parts.join(u' ');
    }
};

// What the lists show, "Нет" as "-".
QString Shown(const TMappingStrip& strip)
{
    QStringList shown;
    for (qsizetype i = 0; i < strip.Count(); ++i) {
        // 0 is "Нет", and a value at or below it shows as "-".
        const int item = strip.Selected(i);
        shown << (item <= 0 ? u"-"_s : strip.Items()[item]->Caption);
    }
    return shown.join(u' ');
}

int ItemOf(const TMappingStrip& strip, const QString& caption)
{
    for (int i = 0; i < strip.Items().size(); ++i) {
        if (strip.Items()[i]->Caption == caption)
            return i;
    }
    // "-" falls back to item 0, "Нет"; any other missing caption gives -1 and fails the step.
    return caption == u"-"_s ? 0 : -1;
}

}  // namespace

class TestMappingStrip : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Steps, separated by ";": "N:caption" chooses in list N (0-based; "-" is "Нет"),
    // "const:caption" / "free:caption" sets / clears a constant and refreshes, "hide:caption"
    // hides a descriptor and refreshes, "close" loses the preview, "apply" applies, "open"
    // opens the preview again on the same file columns; "unopened" first: no preview ever.
    void steps_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("mapping");

        QTest::newRow("the stored mapping is shown") << u"code=F3 producer=F1"_s << QString()
                                                    << u"producer - code - -"_s << u"code=F3 producer=F1"_s;
        // F9 is not among the five file columns, so opening drops it from the mapping.
        QTest::newRow("a column the sheet lacks is dropped")
            << u"code=F3 name=F9"_s << QString() << u"- - code - -"_s << u"code=F3"_s;
        // Stored F2 matches the padded " F2 " file column.
        QTest::newRow("padded field names match") << u"code=F2"_s << QString() << u"- code - - -"_s
                                                 << u"code=F2"_s;
        // Choosing code in list 4, F5, clears list 2, where code stood for F3.
        QTest::newRow("code above F5 after F3 resets F3")
            << u"code=F3"_s << u"4:code"_s << u"- - - - code"_s << u"code=F5"_s;
        QTest::newRow("choosing one column keeps the others")
            << u"code=F3"_s << u"0:producer;1:name"_s << u"producer name code - -"_s
            << u"code=F3 producer=F1 name=F2"_s;
        // Several lists may show "Нет" at once, and both columns lose their descriptors.
        QTest::newRow("Нет in two lists stays in both")
            << u"code=F3 name=F4"_s << u"2:-;3:-"_s << u"- - - - -"_s << QString();
        // The constant producer leaves the lists yet keeps F1 in the mapping.
        QTest::newRow("a constant leaves the lists, its column stays")
            << u"code=F3 producer=F1"_s << u"const:producer;4:code"_s << u"- - - - code"_s
            << u"code=F5 producer=F1"_s;
        QTest::newRow("a hidden column keeps its file column")
            << u"code=F3 producer=F1"_s << u"hide:code;1:name"_s << u"producer name - - -"_s
            << u"code=F3 producer=F1 name=F2"_s;
        QTest::newRow("a constant dropped shows the mapped producer again")
            << u"code=F3 producer=F1"_s << u"const:producer;free:producer"_s << u"producer - code - -"_s
            << u"code=F3 producer=F1"_s;
        QTest::newRow("a hidden column shows as Нет")
            << u"code=F3 producer=F1"_s << u"hide:code"_s << u"producer - - - -"_s << u"code=F3 producer=F1"_s;
        // Without a preview, apply keeps even the F9 column that an opened sheet would drop.
        QTest::newRow("without a preview the mapping is kept")
            << u"code=F3 producer=F1 name=F9"_s << u"unopened;apply"_s << QString()
            << u"code=F3 producer=F1 name=F9"_s;
        // A choice made before the preview closed is still applied.
        QTest::newRow("a choice before the preview was lost stays")
            << u"code=F3"_s << u"4:code;close;apply"_s << QString() << u"code=F5"_s;
        // Reopening rebuilds the lists from the descriptors' current FileColumn.
        QTest::newRow("reopened, the lists follow the mapping")
            << u"code=F3"_s << u"1:code;close;open"_s << u"- code - - -"_s << u"code=F2"_s;
    }
    void steps()
    {
        QFETCH(QString, stored);
        QFETCH(QString, steps);
        QFETCH(QString, shown);
        QFETCH(QString, mapping);

        Columns cols;
        for (const QString& pair : stored.split(u' ', Qt::SkipEmptyParts))
            cols.Find(pair.section(u'=', 0, 0))->FileColumn = pair.section(u'=', 1);
        // " F2 " carries blanks on purpose for the padded match.
        const QStringList fileColumns{u"F1"_s, u" F2 "_s, u"F3"_s, u"F4"_s, u"F5"_s};
        TMappingStrip strip(cols.set);
        // "unopened" as the first step means Open is never called.
        if (!steps.startsWith(u"unopened"_s))
            strip.Open(fileColumns);
        for (const QString& step : steps.split(u';', Qt::SkipEmptyParts)) {
            const QString verb = step.section(u':', 0, 0);
            const QString arg = step.section(u':', 1);
            if (verb == u"const"_s || verb == u"free"_s) {
                // Refresh must follow, because the strip is not told of the change otherwise.
                cols.Find(arg)->UseConstant = verb == u"const"_s;
                strip.Refresh();
            } else if (verb == u"hide"_s) {
                cols.Find(arg)->Hidden = true;
                strip.Refresh();
            } else if (verb == u"unopened"_s) {
            } else if (verb == u"close"_s) {
                strip.Close();
            } else if (verb == u"open"_s) {
                strip.Open(fileColumns);
            } else if (verb == u"apply"_s) {
                strip.Apply();
            } else {
                const int item = ItemOf(strip, arg);
                QVERIFY2(item >= 0, qPrintable(step));
                // The number before the colon is the 0-based list, which is the file column.
                strip.Choose(verb.toInt(), item);
            }
        }
        QCOMPARE(Shown(strip), shown);
        QCOMPARE(cols.Mapping(), mapping);
    }

    // Hidden and constant descriptors are not offered; "Нет" always comes first.
    void offersWhatMayBeMapped()
    {
        Columns cols;
        cols.Find(u"producer"_s)->UseConstant = true;
        cols.Find(u"weight"_s)->Hidden = true;
        TMappingStrip strip(cols.set);
        strip.Open({u"F1"_s});
        QStringList offered;
        // Items starts with "Нет", followed by the descriptors that may be mapped.
        for (const TSelCol* col : strip.Items())
            offered << col->Caption;
        QCOMPARE(offered, (QStringList{u"Нет"_s, u"code"_s, u"name"_s}));
    }

    void itemColor_data()
    {
        QTest::addColumn<int>("importance");
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<int>("rgb");  // -1: the normal text colour

        // rgb -1 stands for no colour, that is, the normal text colour.
        QTest::newRow("0 normal") << 0 << false << false << -1;
        QTest::newRow("2 normal") << 2 << false << false << -1;
        QTest::newRow("1 blue") << 1 << false << false << 0x0000FF;
        QTest::newRow("3 maroon") << 3 << false << false << 0x800000;
        QTest::newRow("5 green") << 5 << false << false << 0x008000;
        QTest::newRow("4 red") << 4 << false << false << 0xFF0000;
        // Mandatory turns importance 2, otherwise normal, blue.
        QTest::newRow("mandatory blue") << 2 << true << false << 0x0000FF;
        // A hidden mandatory descriptor takes its importance colour, maroon for 3, not the
        // mandatory blue.
        QTest::newRow("mandatory hidden by importance") << 3 << true << true << 0x800000;
    }
    void itemColor()
    {
        QFETCH(int, importance);
        QFETCH(bool, mandatory);
        QFETCH(bool, hidden);
        QFETCH(int, rgb);
        TSelCol col;
        col.Importance = quint8(importance);
        col.Mandatory = mandatory;
        col.Hidden = hidden;
        const std::optional<quint32> color = TMappingStrip::ItemColor(col);
        // An empty optional is compared as -1.
        QCOMPARE(color ? int(*color) : -1, rgb);
    }
};

QTEST_GUILESS_MAIN(TestMappingStrip)
#include "tst_mappingstrip.moc"
