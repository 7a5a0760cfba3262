#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmar {

class TConfig;
class TDbConnection;

// What a load changes, counted in its transaction before the save question, so that the
// operator (or the guard of a nightly run) sees it while "Отмена" still undoes everything.
struct TLoadFigures {
    qint64 rowsInFile = -1;  // data rows read from the file; -1 when not counted
    qint64 rowsStored = -1;  // rows in the work table
    QList<QPair<QString, qint64>> skipped;  // why rows were passed over ("пустой «Код детали»"), how many

    // A price list's positions against those it had before the load.
    bool positions = false;
    qint64 before = 0;
    qint64 added = 0;
    qint64 changed = 0;
    qint64 unchanged = 0;
    qint64 removed = 0;
    // Prices of positions kept, both above zero.
    qint64 priced = 0;
    qint64 up = 0;
    qint64 down = 0;
    qint64 over10 = 0;  // changed by more than 10 %, 50 %, 90 %
    qint64 over50 = 0;
    qint64 over90 = 0;
    std::optional<double> medianChange;  // of the changed prices, in %
    std::optional<double> medianRatio;   // new / old over the priced positions
    // The changed prices by change: −90 % and more, −90…−50, −50…−10, −10…0, 0…+10,
    // +10…+50, +50…+90, +90 % and more.
    QList<qint64> histogram = QList<qint64>(8, 0);

    // Why the guard holds the load; empty when it does not.
    QString held;

    static QStringList HistogramCaptions();
    // The figures in the operator's words, one line each.
    QStringList Lines() const;
    // The figures of one list as a JSON object (id, kind, outcome and the counts).
    QByteArray Json(int listId, const QString& kind, const QString& outcome) const;
};

// When the guard holds a price list's load: more of its positions than removedPercent
// removed, more prices than changedPercent changed by more than half, or the median ratio
// of new to old prices outside 1/ratioFactor..ratioFactor. 0 (1 for the factor) switches
// a check off.
struct TGuardLimits {
    int removedPercent = 30;
    int changedPercent = 20;
    int ratioFactor = 5;
};
// A list's own limits; a missing one is the settings'.
struct TListGuard {
    std::optional<int> removedPercent;
    std::optional<int> changedPercent;
    std::optional<int> ratioFactor;

    TGuardLimits Over(const TConfig& config) const;
};

// The list's own limits (none when it has none).
TListGuard LoadListGuard(TDbConnection& connection, const QString& listTable, int listId);
// Replaces the list's own limits; one without any removes them.
void SaveListGuard(TDbConnection& connection, const QString& listTable, int listId, const TListGuard& guard);

// Why the limits hold a load with these figures: too many positions removed, too many
// prices changed by more than half, or a median ratio that looks like a unit mix-up. A
// first load (no positions before) is never held.
QString HeldReason(const TLoadFigures& figures, const TGuardLimits& limits);

}  // namespace velmar
