/*
 * Formats and stores the figures of a load and decides whether the load is held. Lines renders the
 * row, skip, position and price figures as Russian-locale text for the operator. Json renders the
 * same figures as one compact object, together with the list id, kind, outcome and held reason.
 * Per-list guard limits live in the list_guard table: LoadListGuard reads them, SaveListGuard
 * replaces them, and TListGuard::Over fills any unset limit from the configuration. HeldReason
 * compares the figures with those limits.
 */
#include "loading/loadfigures.h"

#include "base/config.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace velmar {

namespace {

double Share(qint64 part, qint64 whole)
{
    // Returns 0 when whole is 0 or less, so a load with no priced positions shows 0 %. For
    // example, 25 of 200 gives 12.5.
    return whole > 0 ? double(part) * 100 / double(whole) : 0;
}

QString Figure(double value, int decimals)
{
    // Uses the Russian locale, so 12.5 with one decimal is written "12,5".
    return QLocale(QLocale::Russian).toString(value, 'f', decimals);
}

QString Percent(double value)
{
    return Figure(value, 1) + QStringLiteral(" %");
}

QString SignedPercent(double value)
{
    // Only a positive value gets a '+'. A negative value keeps the locale's minus sign, and 0 has
    // no sign.
    return (value > 0 ? QStringLiteral("+") : QString()) + Percent(value);
}

}  // namespace

QStringList TLoadFigures::HistogramCaptions()
{
    return {QStringLiteral("−90 % и больше"), QStringLiteral("−90…−50 %"), QStringLiteral("−50…−10 %"),
            QStringLiteral("−10…0 %"),        QStringLiteral("0…+10 %"),   QStringLiteral("+10…+50 %"),
            QStringLiteral("+50…+90 %"),      QStringLiteral("+90 % и больше")};
}

QStringList TLoadFigures::Lines() const
{
    QStringList lines;
    // The row line is left out when either count is negative.
    if (rowsInFile >= 0 && rowsStored >= 0)
        lines << QStringLiteral("Строк в файле: %1, загружено во временную таблицу: %2.").arg(rowsInFile).arg(rowsStored);
    if (!skipped.isEmpty()) {
        QStringList reasons;
        for (const auto& [reason, rows] : skipped)
            reasons << QStringLiteral("%1 — %2").arg(reason).arg(rows);
        lines << QStringLiteral("Пропущено строк: ") + reasons.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    // Without position figures, both the position line and the price line are left out.
    if (!positions)
        return lines;
    lines << QStringLiteral("Позиций: новых %1, изменённых %2, без изменений %3, удалено %4 (было %5).")
                 .arg(added)
                 .arg(changed)
                 .arg(unchanged)
                 .arg(removed)
                 .arg(before);
    // The price line needs at least one priced position, and its shares are taken of priced
    // positions: 30 over 10 % out of 200 shows "15,0 %".
    if (priced > 0) {
        QString prices = QStringLiteral("Цены: выросли %1, снизились %2").arg(up).arg(down);
        if (medianChange)
            prices += QStringLiteral(", медиана изменения %1").arg(SignedPercent(*medianChange));
        prices += QStringLiteral("; изменились больше чем на 10 %: %1, на 50 %: %2, на 90 %: %3")
                      .arg(Percent(Share(over10, priced)), Percent(Share(over50, priced)), Percent(Share(over90, priced)));
        if (medianRatio)
            prices += QStringLiteral("; медиана отношения новой цены к прежней %1").arg(Figure(*medianRatio, 3));
        lines << prices + QLatin1Char('.');
    }
    return lines;
}

QByteArray TLoadFigures::Json(int listId, const QString& kind, const QString& outcome) const
{
    QJsonObject list{{QStringLiteral("id"), listId}, {QStringLiteral("kind"), kind}, {QStringLiteral("outcome"), outcome}};
    // rows is written only when rowsInFile is not negative. skipped and guard are written every
    // time, even when empty.
    if (rowsInFile >= 0)
        list.insert(QStringLiteral("rows"),
                    QJsonObject{{QStringLiteral("file"), rowsInFile}, {QStringLiteral("stored"), rowsStored}});
    QJsonObject reasons;
    for (const auto& [reason, rows] : skipped)
        reasons.insert(reason, rows);
    list.insert(QStringLiteral("skipped"), reasons);
    if (positions) {
        list.insert(QStringLiteral("positions"),
                    QJsonObject{{QStringLiteral("new"), added},
                                {QStringLiteral("changed"), changed},
                                {QStringLiteral("unchanged"), unchanged},
                                {QStringLiteral("removed"), removed},
                                {QStringLiteral("before"), before}});
        QJsonArray buckets;
        for (const qint64 n : histogram)
            buckets.append(n);
        QJsonObject prices{{QStringLiteral("priced"), priced},
                           {QStringLiteral("up"), up},
                           {QStringLiteral("down"), down},
                           {QStringLiteral("share_over_10"), Share(over10, priced)},
                           {QStringLiteral("share_over_50"), Share(over50, priced)},
                           {QStringLiteral("share_over_90"), Share(over90, priced)},
                           {QStringLiteral("histogram"), buckets}};
        if (medianChange)
            prices.insert(QStringLiteral("median_change_percent"), *medianChange);
        if (medianRatio)
            prices.insert(QStringLiteral("median_ratio"), *medianRatio);
        list.insert(QStringLiteral("prices"), prices);
    }
    list.insert(QStringLiteral("guard"),
                QJsonObject{{QStringLiteral("held"), !held.isEmpty()}, {QStringLiteral("reason"), held}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

TGuardLimits TListGuard::Over(const TConfig& config) const
{
    // Each limit the list leaves unset falls back to the configuration's value.
    return {removedPercent.value_or(config.GuardRemovedPercent), changedPercent.value_or(config.GuardChangedPercent),
            ratioFactor.value_or(config.GuardRatioFactor)};
}

TListGuard LoadListGuard(TDbConnection& connection, const QString& listTable, int listId)
{
    TListGuard guard;
    TDbQuery q = connection.Query(QStringLiteral("SELECT removed_percent, changed_percent, ratio_factor FROM list_guard") +
                                  ListRowsCondition(listTable, listId));
    // With no row, all three limits stay unset.
    if (!q.Next())
        return guard;
    std::optional<int>* fields[] = {&guard.removedPercent, &guard.changedPercent, &guard.ratioFactor};
    for (int i = 0; i < 3; ++i) {
        // A NULL column leaves its limit unset, so Over takes the configuration's value for it.
        if (!q.IsNull(i))
            *fields[i] = int(q.Int(i));
    }
    return guard;
}

void SaveListGuard(TDbConnection& connection, const QString& listTable, int listId, const TListGuard& guard)
{
    // The delete followed by the insert replaces the list's row. With every limit unset no row is
    // written, and LoadListGuard reads that as all limits unset.
    connection.Execute(QStringLiteral("DELETE FROM list_guard") + ListRowsCondition(listTable, listId));
    if (!guard.removedPercent && !guard.changedPercent && !guard.ratioFactor)
        return;
    const auto value = [](const std::optional<int>& v) { return v ? QString::number(*v) : QStringLiteral("NULL"); };
    connection.Execute(QStringLiteral("INSERT INTO list_guard (list_table, list_id, removed_percent, changed_percent, "
                                      "ratio_factor) VALUES (") +
                       SqlQuote(listTable) + QStringLiteral(", ") + QString::number(listId) + QStringLiteral(", ") +
                       value(guard.removedPercent) + QStringLiteral(", ") + value(guard.changedPercent) +
                       QStringLiteral(", ") + value(guard.ratioFactor) + QStringLiteral(")"));
}

QString HeldReason(const TLoadFigures& figures, const TGuardLimits& limits)
{
    // The shares need a base, so there is no held reason without position figures or without
    // positions before the load.
    if (!figures.positions || figures.before <= 0)
        return QString();
    QStringList reasons;
    const double removed = Share(figures.removed, figures.before);
    // A limit of 0 or less turns this check off. For example, 30 removed out of 200 is 15 %, which
    // is held under a limit of 10.
    if (limits.removedPercent > 0 && removed > limits.removedPercent)
        reasons << QStringLiteral("удалено %1 позиций прайс-листа (порог %2 %)")
                       .arg(Percent(removed))
                       .arg(limits.removedPercent);
    // The share of priced positions whose price moved by more than 50 %.
    const double jumped = Share(figures.over50, figures.priced);
    if (limits.changedPercent > 0 && jumped > limits.changedPercent)
        reasons << QStringLiteral("у %1 позиций цена изменилась больше чем на 50 % (порог %2 %)")
                       .arg(Percent(jumped))
                       .arg(limits.changedPercent);
    const int factor = limits.ratioFactor;
    // With a factor of 10, the median ratio must lie between 0,1 and 10; a median of 100 is held.
    // A factor of 1 or less, or no median ratio, skips this check.
    if (factor > 1 && figures.medianRatio && (*figures.medianRatio > factor || *figures.medianRatio < 1.0 / factor))
        reasons << QStringLiteral("медиана отношения новой цены к прежней %1 (допустимо от %2 до %3): похоже на "
                                  "другие единицы цены")
                       .arg(Figure(*figures.medianRatio, 3), Figure(1.0 / factor, 2))
                       .arg(factor);
    if (reasons.isEmpty())
        return QString();
    // All reasons are joined with "; " after one prefix. No reasons means an empty string, which
    // leaves the load free to go on.
    return QStringLiteral("Загрузка задержана: ") + reasons.join(QStringLiteral("; ")) + QLatin1Char('.');
}

}  // namespace velmar
