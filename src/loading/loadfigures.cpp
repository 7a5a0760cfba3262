#include "loading/loadfigures.h"

#include "base/config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace velmar {

namespace {

double Share(qint64 part, qint64 whole)
{
    return whole > 0 ? double(part) * 100 / double(whole) : 0;
}

QString Figure(double value, int decimals)
{
    return QLocale(QLocale::Russian).toString(value, 'f', decimals);
}

QString Percent(double value)
{
    return Figure(value, 1) + QStringLiteral(" %");
}

QString SignedPercent(double value)
{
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
    if (rowsInFile >= 0 && rowsStored >= 0)
        lines << QStringLiteral("Строк в файле: %1, загружено во временную таблицу: %2.").arg(rowsInFile).arg(rowsStored);
    if (!skipped.isEmpty()) {
        QStringList reasons;
        for (const auto& [reason, rows] : skipped)
            reasons << QStringLiteral("%1 — %2").arg(reason).arg(rows);
        lines << QStringLiteral("Пропущено строк: ") + reasons.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    if (!positions)
        return lines;
    lines << QStringLiteral("Позиций: новых %1, изменённых %2, без изменений %3, удалено %4 (было %5).")
                 .arg(added)
                 .arg(changed)
                 .arg(unchanged)
                 .arg(removed)
                 .arg(before);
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

QString HeldReason(const TLoadFigures& figures, const TConfig& config)
{
    if (!figures.positions || figures.before <= 0)
        return QString();
    QStringList reasons;
    const double removed = Share(figures.removed, figures.before);
    if (config.GuardRemovedPercent > 0 && removed > config.GuardRemovedPercent)
        reasons << QStringLiteral("удалено %1 позиций прайс-листа (порог %2 %)")
                       .arg(Percent(removed))
                       .arg(config.GuardRemovedPercent);
    const double jumped = Share(figures.over50, figures.priced);
    if (config.GuardChangedPercent > 0 && jumped > config.GuardChangedPercent)
        reasons << QStringLiteral("у %1 позиций цена изменилась больше чем на 50 % (порог %2 %)")
                       .arg(Percent(jumped))
                       .arg(config.GuardChangedPercent);
    const int factor = config.GuardRatioFactor;
    if (factor > 1 && figures.medianRatio && (*figures.medianRatio > factor || *figures.medianRatio < 1.0 / factor))
        reasons << QStringLiteral("медиана отношения новой цены к прежней %1 (допустимо от %2 до %3): похоже на "
                                  "другие единицы цены")
                       .arg(Figure(*figures.medianRatio, 3), Figure(1.0 / factor, 2))
                       .arg(factor);
    if (reasons.isEmpty())
        return QString();
    return QStringLiteral("Загрузка задержана: ") + reasons.join(QStringLiteral("; ")) + QLatin1Char('.');
}

}  // namespace velmar
