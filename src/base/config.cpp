/*
 * Loads and saves the program settings through one QSettings store, which also keeps the last
 * login per site. Read builds a TConfig field by field through Reader, which flags a missing or
 * wrongly typed value. Load then takes either that whole result or, on any failure, the TConfig
 * defaults, never a mix of the two. Save writes every field back, booleans as 1 or 0 so that
 * Reader::integer reads them again. SetRunUpdateMode changes the mode for this run, while Save
 * keeps writing the mode stored before.
 */
#include "base/config.h"

#include <QSettings>

#include <optional>
#include <utility>

namespace velmar {

namespace {

bool IsIntegerType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Reads from the store fail on the first missing or wrongly typed value.
class Reader {
public:
    explicit Reader(const QSettings& store) : store_(store) {}

    bool failed() const { return failed_; }
    bool contains(const QString& name) const { return store_.contains(name); }

    // A missing key gives an invalid QVariant, which is neither type, so it sets failed_. Text
    // "12" gives 12, "12a" fails, and an int 7 is taken through its text "7".
    int integer(const QString& name)
    {
        // The file-backed store hands integers back as text; within one process they
        // may still be held as numbers.
        const QVariant v = store_.value(name);
        if (v.typeId() == QMetaType::QString || IsIntegerType(v)) {
            bool ok = false;
            const int n = v.toString().toInt(&ok);
            if (ok)
                return n;
        }
        failed_ = true;
        return 0;
    }

    bool boolean(const QString& name) { return integer(name) != 0; }

    // Unlike integer, a missing key is not a failure and gives an empty string; only a value of
    // another type, such as a list, sets failed_.
    QString string(const QString& name)
    {
        const QVariant v = store_.value(name);
        if (!v.isValid())
            return QString();
        if (v.typeId() == QMetaType::QString || IsIntegerType(v))
            return v.toString();
        failed_ = true;
        return QString();
    }

private:
    const QSettings& store_;
    bool failed_ = false;
};

std::optional<TConfig> Read()
{
    const QSettings store(QStringLiteral("Norvex"), QStringLiteral("Velmar"));
    // An unreadable or malformed store gives no config at all, and Load falls back to the
    // defaults.
    if (store.status() != QSettings::NoError)
        return std::nullopt;
    Reader r(store);
    TConfig c;
    c.DetaliUpdateMode = r.integer(QStringLiteral("DetaliUpdateMode"));
    c.ConfirmPriceLoad = r.boolean(QStringLiteral("ConfirmPriceLoad"));
    c.ExpandTree = r.boolean(QStringLiteral("ExpandTree"));
    c.AutoDetectTxtFormat = r.boolean(QStringLiteral("AutoDetectTxtFormat"));
    c.AutoClose = r.boolean(QStringLiteral("AutoClose"));
    c.ShowProxyWarn = r.boolean(QStringLiteral("ShowProxyWarn"));
    c.LastProxy = r.string(QStringLiteral("LastProxy"));
    c.CheckPriceData = r.boolean(QStringLiteral("CheckPriceData"));
    c.PriceDataDiffThres = r.integer(QStringLiteral("PriceDataDiffThres"));
    c.CheckPriceIncorrectData = r.boolean(QStringLiteral("CheckPriceIncorrectData"));
    c.PriceIncorrectDataMaxPercent = r.integer(QStringLiteral("PriceIncorrectDataMaxPercent"));
    c.ShowPricePosCountDiff = r.boolean(QStringLiteral("ShowPricePosCountDiff"));
    c.AutoConvertNationalSymbols = r.boolean(QStringLiteral("AutoConvertNationalSymbols"));
    c.DeleteUnprintableSymbols = r.boolean(QStringLiteral("DeleteUnprintableSymbols"));
    c.TrimSpecSymbols = r.boolean(QStringLiteral("TrimSpecSymbols"));
    c.RemoveDoubleSpecSymbols = r.boolean(QStringLiteral("RemoveDoubleSpecSymbols"));
    c.SpecSymbols = r.string(QStringLiteral("SpecSymbols"));
    // Older versions did not write these two.
    if (r.contains(QStringLiteral("ConvertCyrillicSymbols")))
        c.ConvertCyrillicSymbols = r.boolean(QStringLiteral("ConvertCyrillicSymbols"));
    // UseUploadQueue is read without a contains check, so a store lacking it fails the whole read.
    c.UseUploadQueue = r.boolean(QStringLiteral("UseUploadQueue"));
    if (r.contains(QStringLiteral("Comment")))
        c.Comment = r.integer(QStringLiteral("Comment"));
    if (r.contains(QStringLiteral("BulkUpload")))
        c.BulkUpload = r.boolean(QStringLiteral("BulkUpload"));
    // Each pair holds a key and a pointer to the TConfig member it fills; a missing key leaves
    // that member at its default.
    for (const auto& [name, field] : {std::pair{QStringLiteral("GuardRemovedPercent"), &TConfig::GuardRemovedPercent},
                                      std::pair{QStringLiteral("GuardChangedPercent"), &TConfig::GuardChangedPercent},
                                      std::pair{QStringLiteral("GuardRatioFactor"), &TConfig::GuardRatioFactor}}) {
        if (r.contains(name))
            c.*field = r.integer(name);
    }
    // failed_ is checked only here, so reading goes on past a bad value, but then every value read
    // is discarded.
    if (r.failed())
        return std::nullopt;
    return c;
}

}  // namespace

void TConfig::Load()
{
    const std::optional<TConfig> read = Read();
    // Both branches replace storedUpdateMode_ with that of a default-constructed TConfig, so Load
    // after SetRunUpdateMode drops the remembered mode.
    if (!read) {
        *this = TConfig();
        return;
    }
    *this = *read;
    // Comment is kept within 1..500: 0 or -3 become 80, 900 becomes 500, and 120 stays.
    if (Comment <= 0)
        Comment = 80;
    else if (Comment > 500)
        Comment = 500;
}

void TConfig::Save() const
{
    QSettings store(QStringLiteral("Norvex"), QStringLiteral("Velmar"));
    const auto flag = [](bool b) { return b ? 1 : 0; };
    // After SetRunUpdateMode the mode stored before is written, not the run's: stored 1 and run
    // set to 2 still saves 1.
    store.setValue(QStringLiteral("DetaliUpdateMode"), storedUpdateMode_.value_or(DetaliUpdateMode));
    store.setValue(QStringLiteral("ConfirmPriceLoad"), flag(ConfirmPriceLoad));
    store.setValue(QStringLiteral("AutoDetectTxtFormat"), flag(AutoDetectTxtFormat));
    store.setValue(QStringLiteral("ExpandTree"), flag(ExpandTree));
    store.setValue(QStringLiteral("AutoClose"), flag(AutoClose));
    store.setValue(QStringLiteral("ShowProxyWarn"), flag(ShowProxyWarn));
    store.setValue(QStringLiteral("LastProxy"), LastProxy);
    store.setValue(QStringLiteral("CheckPriceData"), flag(CheckPriceData));
    store.setValue(QStringLiteral("PriceDataDiffThres"), PriceDataDiffThres);
    store.setValue(QStringLiteral("CheckPriceIncorrectData"), flag(CheckPriceIncorrectData));
    store.setValue(QStringLiteral("PriceIncorrectDataMaxPercent"), PriceIncorrectDataMaxPercent);
    store.setValue(QStringLiteral("ShowPricePosCountDiff"), flag(ShowPricePosCountDiff));
    store.setValue(QStringLiteral("AutoConvertNationalSymbols"), flag(AutoConvertNationalSymbols));
    store.setValue(QStringLiteral("DeleteUnprintableSymbols"), flag(DeleteUnprintableSymbols));
    store.setValue(QStringLiteral("TrimSpecSymbols"), flag(TrimSpecSymbols));
    store.setValue(QStringLiteral("RemoveDoubleSpecSymbols"), flag(RemoveDoubleSpecSymbols));
    store.setValue(QStringLiteral("SpecSymbols"), SpecSymbols);
    store.setValue(QStringLiteral("ConvertCyrillicSymbols"), flag(ConvertCyrillicSymbols));
    store.setValue(QStringLiteral("UseUploadQueue"), flag(UseUploadQueue));
    store.setValue(QStringLiteral("Comment"), Comment);
    store.setValue(QStringLiteral("BulkUpload"), flag(BulkUpload));
    store.setValue(QStringLiteral("GuardRemovedPercent"), GuardRemovedPercent);
    store.setValue(QStringLiteral("GuardChangedPercent"), GuardChangedPercent);
    store.setValue(QStringLiteral("GuardRatioFactor"), GuardRatioFactor);
    store.sync();
}

void TConfig::SetRunUpdateMode(int mode)
{
    // Only the first call records the previous mode; later calls change only DetaliUpdateMode.
    // Stored 1, then SetRunUpdateMode(2) and SetRunUpdateMode(0), keeps 1 as the value Save
    // writes.
    if (!storedUpdateMode_)
        storedUpdateMode_ = DetaliUpdateMode;
    DetaliUpdateMode = mode;
}

TConfig& Config()
{
    // One instance for the process, constructed on the first call.
    static TConfig config;
    return config;
}

namespace {

// A site address may hold "/" and other characters that settings keys treat specially.
QString LoginKey(const QString& site)
{
    // The key is the lower-case hex of the trimmed site's UTF-8, so "a/b" and " a/b " both give
    // "LastLogin/612f62", and no "/" from the site reaches the key.
    return QStringLiteral("LastLogin/") + QString::fromLatin1(site.trimmed().toUtf8().toHex());
}

}  // namespace

QString LastLoginFor(const QString& site)
{
    const QSettings store(QStringLiteral("Norvex"), QStringLiteral("Velmar"));
    // A site never remembered gives an empty string.
    return store.value(LoginKey(site)).toString();
}

void RememberLogin(const QString& site, const QString& login)
{
    QSettings store(QStringLiteral("Norvex"), QStringLiteral("Velmar"));
    store.setValue(LoginKey(site), login);
}

}  // namespace velmar
