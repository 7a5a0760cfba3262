#pragma once

#include <QString>

#include <optional>

namespace velmar {

// The operator's preferences, kept in the per-user settings store
// QSettings("Norvex", "Velmar") under the value names of the fields below.
// Booleans are stored as integers 0/1 (any non-zero reads true).
class TConfig {
public:
    int DetaliUpdateMode = 0;  // 0 all part numbers, 1 only known ones, 2 only new ones
    bool ConfirmPriceLoad = false;
    bool ExpandTree = false;
    bool AutoDetectTxtFormat = true;
    bool AutoClose = false;
    bool ShowProxyWarn = false;
    QString LastProxy;
    bool CheckPriceData = false;
    int PriceDataDiffThres = 50;
    bool CheckPriceIncorrectData = true;
    int PriceIncorrectDataMaxPercent = 100;
    bool ShowPricePosCountDiff = false;
    bool AutoConvertNationalSymbols = true;
    bool DeleteUnprintableSymbols = true;
    bool TrimSpecSymbols = false;
    bool RemoveDoubleSpecSymbols = false;
    QString SpecSymbols = QStringLiteral(" _$'\"");
    bool ConvertCyrillicSymbols = true;
    bool UseUploadQueue = false;
    int Comment = 80;  // length of the comment column of a price list's work table
    // The work table is filled with LOAD DATA LOCAL INFILE; off, or refused by the server
    // or the driver, with multi-row INSERTs.
    bool BulkUpload = true;
    // The guard of price lists: a load is held when more of its positions than this share
    // (%) are removed, when more prices than this share (%) change by more than half, or
    // when the median ratio of new to old prices lies outside 1/factor..factor. 0 (1 for
    // the factor) switches a check off.
    int GuardRemovedPercent = 30;
    int GuardChangedPercent = 20;
    int GuardRatioFactor = 5;

    // Reads every value from the store. A missing or unreadable value (other than the
    // strings, ConvertCyrillicSymbols and Comment, which may be absent) resets every
    // field to its default.
    void Load();
    // Writes every value to the store; failures are not reported. During a run with its
    // own nomenclature mode the mode stored before the run is written, not the run's.
    void Save() const;
    // The nomenclature mode of this run only (a scheduled run's "mode="): DetaliUpdateMode
    // takes it, while Save() keeps the stored one until the next Load().
    void SetRunUpdateMode(int mode);

    bool operator==(const TConfig&) const = default;

private:
    std::optional<int> storedUpdateMode_;
};

// The process-wide settings, read directly by the whole program.
TConfig& Config();

// The login last accepted by a shop's site (the profile's address), offered the next time
// the login is asked for it; empty when none was.
QString LastLoginFor(const QString& site);
void RememberLogin(const QString& site, const QString& login);

}  // namespace velmar
