/*
 * Tests TConfig, a set of settings fields with defaults that Load reads from a QSettings store and
 * Save writes back to it. initTestCase turns on QStandardPaths test mode, so the store file lives
 * under a test-only config location, and every test clears that store before and after it runs.
 * The load rows write raw values into the store, Load them into a TConfig preset with other
 * values, and compare every field with the expected TConfig. roundTrip saves and reloads each row,
 * and storedForm reads the store file as text to check how values are written.
 */
#include "base/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using velmar::TConfig;

// Lets TConfig serve as a column type in data rows; QCOMPARE on two TConfig values relies on its
// operator==.
Q_DECLARE_METATYPE(velmar::TConfig)

namespace {

// Each call opens the same store, named by fixed organization and application strings; the caller
// owns the returned object.
QSettings* NewStore()
{
    return new QSettings(QStringLiteral("Norvex"), QStringLiteral("Velmar"));
}

void ClearStore()
{
    // Clearing is followed by sync, so the file on disk is empty before the next test opens the
    // store.
    std::unique_ptr<QSettings> store(NewStore());
    store->clear();
    store->sync();
}

// A complete store in which every value differs from its default.
QVariantMap CustomStore()
{
    // Matches CustomConfig field by field, so loading exactly this map must give CustomConfig.
    return {
        {QStringLiteral("DetaliUpdateMode"), 2},
        {QStringLiteral("ConfirmPriceLoad"), 1},
        {QStringLiteral("ExpandTree"), 1},
        {QStringLiteral("AutoDetectTxtFormat"), 0},
        {QStringLiteral("AutoClose"), 1},
        {QStringLiteral("ShowProxyWarn"), 1},
        {QStringLiteral("LastProxy"), QStringLiteral("proxy.local3128")},
        {QStringLiteral("CheckPriceData"), 1},
        {QStringLiteral("PriceDataDiffThres"), 75},
        {QStringLiteral("CheckPriceIncorrectData"), 0},
        {QStringLiteral("PriceIncorrectDataMaxPercent"), 30},
        {QStringLiteral("ShowPricePosCountDiff"), 1},
        {QStringLiteral("AutoConvertNationalSymbols"), 0},
        {QStringLiteral("DeleteUnprintableSymbols"), 0},
        {QStringLiteral("TrimSpecSymbols"), 1},
        {QStringLiteral("RemoveDoubleSpecSymbols"), 1},
        {QStringLiteral("SpecSymbols"), QStringLiteral(" -№\"")},
        {QStringLiteral("ConvertCyrillicSymbols"), 0},
        {QStringLiteral("UseUploadQueue"), 1},
        {QStringLiteral("Comment"), 120},
        {QStringLiteral("BulkUpload"), 0},
    };
}

// The values of CustomStore as a TConfig, with 0/1 read as booleans.
TConfig CustomConfig()
{
    TConfig c;
    c.DetaliUpdateMode = 2;
    c.ConfirmPriceLoad = true;
    c.ExpandTree = true;
    c.AutoDetectTxtFormat = false;
    c.AutoClose = true;
    c.ShowProxyWarn = true;
    c.LastProxy = QStringLiteral("proxy.local3128");
    c.CheckPriceData = true;
    c.PriceDataDiffThres = 75;
    c.CheckPriceIncorrectData = false;
    c.PriceIncorrectDataMaxPercent = 30;
    c.ShowPricePosCountDiff = true;
    c.AutoConvertNationalSymbols = false;
    c.DeleteUnprintableSymbols = false;
    c.TrimSpecSymbols = true;
    c.RemoveDoubleSpecSymbols = true;
    c.SpecSymbols = QStringLiteral(" -№\"");
    c.ConvertCyrillicSymbols = false;
    c.UseUploadQueue = true;
    c.Comment = 120;
    c.BulkUpload = false;
    return c;
}

// The map is taken by value, so the caller's map stays unchanged; a name that is not in the map is
// ignored.
QVariantMap Without(QVariantMap m, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        m.remove(QLatin1String(name));
    return m;
}

// insert overwrites an existing key; for example, With(full, "Comment", 0) replaces 120 with 0.
QVariantMap With(QVariantMap m, const char* name, const QVariant& value)
{
    m.insert(QLatin1String(name), value);
    return m;
}

// Starts from CustomConfig and applies one edit, so a row states only the fields it expects to
// differ.
template <typename F>
TConfig Changed(F change)
{
    TConfig c = CustomConfig();
    change(c);
    return c;
}

// Keys whose absence makes Load fall back to defaults for every field, as the "missing %s" rows
// check; LastProxy, SpecSymbols, ConvertCyrillicSymbols, Comment and BulkUpload are not in the
// list.
const QStringList kRequired = {
    QStringLiteral("DetaliUpdateMode"), QStringLiteral("ConfirmPriceLoad"), QStringLiteral("ExpandTree"),
    QStringLiteral("AutoDetectTxtFormat"), QStringLiteral("AutoClose"), QStringLiteral("ShowProxyWarn"),
    QStringLiteral("CheckPriceData"), QStringLiteral("PriceDataDiffThres"),
    QStringLiteral("CheckPriceIncorrectData"), QStringLiteral("PriceIncorrectDataMaxPercent"),
    QStringLiteral("ShowPricePosCountDiff"), QStringLiteral("AutoConvertNationalSymbols"),
    QStringLiteral("DeleteUnprintableSymbols"), QStringLiteral("TrimSpecSymbols"),
    QStringLiteral("RemoveDoubleSpecSymbols"), QStringLiteral("UseUploadQueue"),
};

}  // namespace

class TestConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode moves the writable locations; the checks below make sure the store really sits
        // there before any test clears it.
        QStandardPaths::setTestModeEnabled(true);
        std::unique_ptr<QSettings> store(NewStore());
        storeFile_ = store->fileName();
        QVERIFY(storeFile_.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
        QVERIFY(storeFile_.contains(QStringLiteral(".qttest")));
        // Remembered so cleanupTestCase removes the directory only if it did not exist before this
        // test ran.
        dirExisted_ = QFileInfo(storeFile_).dir().exists();
    }
    void cleanupTestCase()
    {
        QFile::remove(storeFile_);
        // rmdir fails on a directory that is not empty, so any other files in it stay.
        if (!dirExisted_)
            QDir().rmdir(QFileInfo(storeFile_).absolutePath());
    }
    void init() { ClearStore(); }
    void cleanup() { ClearStore(); }

    void defaults()
    {
        const TConfig c;
        QCOMPARE(c.DetaliUpdateMode, 0);
        QCOMPARE(c.ConfirmPriceLoad, false);
        QCOMPARE(c.ExpandTree, false);
        QCOMPARE(c.AutoDetectTxtFormat, true);
        QCOMPARE(c.AutoClose, false);
        QCOMPARE(c.ShowProxyWarn, false);
        QCOMPARE(c.LastProxy, QString());
        QCOMPARE(c.CheckPriceData, false);
        QCOMPARE(c.PriceDataDiffThres, 50);
        QCOMPARE(c.CheckPriceIncorrectData, true);
        QCOMPARE(c.PriceIncorrectDataMaxPercent, 100);
        QCOMPARE(c.ShowPricePosCountDiff, false);
        QCOMPARE(c.AutoConvertNationalSymbols, true);
        QCOMPARE(c.DeleteUnprintableSymbols, true);
        QCOMPARE(c.TrimSpecSymbols, false);
        QCOMPARE(c.RemoveDoubleSpecSymbols, false);
        QCOMPARE(c.SpecSymbols, QStringLiteral(" _$'\""));
        QCOMPARE(c.ConvertCyrillicSymbols, true);
        QCOMPARE(c.UseUploadQueue, false);
        QCOMPARE(c.Comment, 80);
        QCOMPARE(c.BulkUpload, true);
    }

    void load_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<TConfig>("expected");

        const QVariantMap full = CustomStore();
        const TConfig defaults;
        // An empty store loads as defaults.
        QTest::newRow("fresh store") << QVariantMap() << defaults;
        QTest::newRow("every value") << full << CustomConfig();
        // A key that Load does not read; with the required keys absent, every field takes its
        // default.
        QTest::newRow("only the last profile")
            << QVariantMap{{QStringLiteral("LastSelection"), QStringLiteral("Shop")}} << defaults;

        // One row per required key, each with only that key removed; each expects all defaults,
        // not just that field's default.
        for (const QString& name : kRequired) {
            QVariantMap m = full;
            m.remove(name);
            QTest::addRow("missing %s", qPrintable(name)) << m << defaults;
        }
        // These three are optional: each missing one takes its own default while the other fields
        // keep the stored values.
        QTest::newRow("missing cyrillic, comment and bulk upload")
            << Without(full, {"ConvertCyrillicSymbols", "Comment", "BulkUpload"})
            << Changed([](TConfig& c) { c.ConvertCyrillicSymbols = true; c.Comment = 80; c.BulkUpload = true; });
        // Missing strings load as empty, not as their defaults, even though the default
        // SpecSymbols is not empty.
        QTest::newRow("missing strings read empty")
            << Without(full, {"LastProxy", "SpecSymbols"})
            << Changed([](TConfig& c) { c.LastProxy.clear(); c.SpecSymbols.clear(); });

        // The file-backed store gives numbers back as text.
        QVariantMap asText;
        // Each value in its string form, for example 75 as "75", must load the same as the number.
        for (auto it = full.cbegin(); it != full.cend(); ++it)
            asText.insert(it.key(), it.value().toString());
        QTest::newRow("numbers as text") << asText << CustomConfig();

        // Any non-zero value, including -1 and the text "2", reads as true; only
        // AutoDetectTxtFormat changes, since it is the only one of these stored as 0 in full.
        QTest::newRow("non-zero is true")
            << With(With(With(full, "ExpandTree", 7), "AutoDetectTxtFormat", -1), "UseUploadQueue", QStringLiteral("2"))
            << Changed([](TConfig& c) { c.AutoDetectTxtFormat = true; });
        // DetaliUpdateMode is not range-checked: a stored 5 loads as 5.
        QTest::newRow("mode kept as stored") << With(full, "DetaliUpdateMode", 5)
                                             << Changed([](TConfig& c) { c.DetaliUpdateMode = 5; });

        // One value that cannot be parsed, in any field (including the optional ones), makes the
        // whole load give defaults, not just that field.
        QTest::newRow("text in an integer") << With(full, "PriceDataDiffThres", QStringLiteral("fifty")) << defaults;
        QTest::newRow("text in a boolean") << With(full, "ConfirmPriceLoad", QStringLiteral("yes")) << defaults;
        QTest::newRow("empty text in a boolean") << With(full, "TrimSpecSymbols", QString()) << defaults;
        QTest::newRow("text in the optional boolean")
            << With(full, "ConvertCyrillicSymbols", QStringLiteral("x")) << defaults;
        QTest::newRow("text in the comment") << With(full, "Comment", QStringLiteral("long")) << defaults;
        // 4294967296 is 2^32 and does not fit in 32 bits, so it is treated like text.
        QTest::newRow("integer beyond 32 bits") << With(full, "Comment", QStringLiteral("4294967296")) << defaults;
        QTest::newRow("list in a string")
            << With(full, "SpecSymbols", QStringList{QStringLiteral("a"), QStringLiteral("b")}) << defaults;
        QTest::newRow("binary in an integer") << With(full, "DetaliUpdateMode", QByteArray("\x01", 1)) << defaults;

        // Comment below 1 falls back to 80, values from 1 to 500 are kept, and values above 500
        // are capped; for example, 900 gives 500.
        QTest::newRow("comment 0") << With(full, "Comment", 0) << Changed([](TConfig& c) { c.Comment = 80; });
        QTest::newRow("comment negative") << With(full, "Comment", -3) << Changed([](TConfig& c) { c.Comment = 80; });
        QTest::newRow("comment 1") << With(full, "Comment", 1) << Changed([](TConfig& c) { c.Comment = 1; });
        QTest::newRow("comment 500") << With(full, "Comment", 500) << Changed([](TConfig& c) { c.Comment = 500; });
        QTest::newRow("comment 501") << With(full, "Comment", 501) << Changed([](TConfig& c) { c.Comment = 500; });
        QTest::newRow("comment 900") << With(full, "Comment", 900) << Changed([](TConfig& c) { c.Comment = 500; });
    }
    void load()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(TConfig, expected);
        {
            // The scope ends before Load, so this store is destroyed and its values written before
            // Load opens its own.
            std::unique_ptr<QSettings> store(NewStore());
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                store->setValue(it.key(), it.value());
        }
        // Start from values that differ from both outcomes, so every field must be set.
        TConfig c;
        c.DetaliUpdateMode = 1;
        c.LastProxy = QStringLiteral("stale");
        c.SpecSymbols = QStringLiteral("stale");
        c.PriceDataDiffThres = 1;
        c.Comment = 7;
        c.AutoDetectTxtFormat = false;
        c.ConvertCyrillicSymbols = false;
        // Because the preset values differ from both the stored and the default outcome, any field
        // that Load leaves unset fails the compare.
        c.Load();
        QCOMPARE(c, expected);
    }

    void roundTrip_data()
    {
        QTest::addColumn<TConfig>("config");
        QTest::newRow("defaults") << TConfig();
        QTest::newRow("every value changed") << CustomConfig();
        // Characters with a special meaning in a settings file, a non-ASCII letter and a
        // spaces-only string must come back unchanged from Save and Load.
        QTest::newRow("awkward strings") << Changed([](TConfig& c) {
            c.SpecSymbols = QStringLiteral(",;=\\ ё#");
            c.LastProxy = QStringLiteral("  ");
        });
        QTest::newRow("empty strings") << Changed([](TConfig& c) {
            c.SpecSymbols.clear();
            c.LastProxy.clear();
        });
    }
    void roundTrip()
    {
        QFETCH(TConfig, config);
        config.Save();
        // A fresh default TConfig: any field that Save did not write would load as its default and
        // fail the compare whenever the row differs from it.
        TConfig loaded;
        loaded.Load();
        QCOMPARE(loaded, config);
    }

    // Booleans land in the file as 0/1, integers as plain numbers; other values stay.
    void storedForm()
    {
        {
            std::unique_ptr<QSettings> store(NewStore());
            // A key that TConfig does not own is written first; Save must keep it instead of
            // replacing the file.
            store->setValue(QStringLiteral("LastSelection"), QStringLiteral("Shop"));
        }
        CustomConfig().Save();
        QFile file(storeFile_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Each pair must end in '\n', so "Comment=120" cannot match a longer value such as
        // "Comment=1200".
        for (const char* line : {"ConfirmPriceLoad=1", "AutoDetectTxtFormat=0", "DetaliUpdateMode=2",
                                 "PriceDataDiffThres=75", "Comment=120", "LastSelection=Shop"})
            QVERIFY2(text.contains(QByteArray(line) + '\n'), line);
    }

    // Config() returns the same object on every call.
    void processWideInstance() { QCOMPARE(&velmar::Config(), &velmar::Config()); }

private:
    QString storeFile_;
    bool dirExisted_ = false;
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
