#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <array>
#include <memory>

namespace velmar {

// What the cleanup of one text cell needs to know: the column's own steps and the global
// switches of the settings. Filled once per column before a load and reused for every
// cell; ColumnRegExpr keeps its compiled form between cells. The switches start at the
// settings' defaults.
struct CleanupOptions {
    bool TrimValue = false;
    QRegularExpression ColumnRegExpr;  // an empty pattern skips the step
    QString RegExprReplace;            // taken literally, no group references
    bool CodeColumn = false;           // roles 3, 5 and 7: see TStringProcessor::IsCodeRole

    bool AutoConvertNationalSymbols = true;
    bool DeleteUnprintableSymbols = true;
    bool TrimSpecSymbols = false;
    bool RemoveDoubleSpecSymbols = false;
    bool ConvertCyrillicSymbols = true;
};

// Cleanup of the text cells of supplier files. Every operation exists for Windows-1251
// bytes and for wide text with the same rules; the wide forms judge each character by its
// Windows-1251 byte ('?' when it has none), so characters that pass come out unchanged.
class TStringProcessor {
public:
    // specSymbols: the special symbols of TrimSpecSymbols and RemoveDoubleSpecSymbols.
    explicit TStringProcessor(const QString& specSymbols = QString());

    // The special symbols as Windows-1251 bytes, in their order.
    const QByteArray& SpecSymbols() const { return specSymbols_; }

    // While pattern occurs in text, replace its first occurrence by replacement. An empty
    // pattern changes nothing; a replacement that contains its pattern, which would never
    // end, is applied once to every occurrence.
    static QByteArray ReplaceRepeatedly(QByteArray text, QByteArrayView pattern,
                                        QByteArrayView replacement);
    static QString ReplaceRepeatedly(QString text, QStringView pattern, QStringView replacement);

    // Deletes control characters (0x00-0x1F, 0x7F) and 0x80-0xBF except Ё and ё.
    static QByteArray DeleteUnprintableSymbols(QByteArray text);
    static QString DeleteUnprintableSymbols(QString text);

    // Removes special symbols at both ends.
    QByteArray TrimSpecSymbols(QByteArray text) const;
    QString TrimSpecSymbols(QString text) const;

    // Collapses every run of one special symbol to a single one.
    QByteArray RemoveDoubleSpecSymbols(QByteArray text) const;
    QString RemoveDoubleSpecSymbols(QString text) const;

    // Turns the 17 Cyrillic look-alikes of Latin letters into those letters and deletes
    // every other Cyrillic letter.
    QByteArray ConvertCyrillicSymbols(QByteArray text) const;
    QString ConvertCyrillicSymbols(QString text) const;

    // The whole cleanup of one cell. The wide overload runs the single-byte forms on the
    // cell's Windows-1251 bytes when opts.AutoConvertNationalSymbols is set (characters
    // without a byte become '?'), else the wide forms. The byte overload always runs the
    // single-byte forms. An empty cell comes back unchanged.
    QString Clean(const QString& cell, const CleanupOptions& opts) const;
    QByteArray Clean(const QByteArray& cell, const CleanupOptions& opts) const;

    static bool IsCodeRole(int role) { return role == 3 || role == 5 || role == 7; }

    // The process-wide instance. Rebuild replaces it (main thread, between loads); a load
    // takes Instance() once and keeps that pointer, so a rebuild never pulls the object
    // from under a running load. Before the first Rebuild it has no special symbols.
    static void Rebuild(const QString& specSymbols);
    static std::shared_ptr<const TStringProcessor> Instance();

private:
    // Steps 3 to 6 of the pipeline, the same in both forms.
    template <typename Text>
    Text GlobalSteps(Text text, const CleanupOptions& opts) const;

    QByteArray specSymbols_;
    std::array<bool, 256> special_{};
    std::array<char, 256> lookAlike_{};  // Latin letter for a Cyrillic byte, 0 for none
};

}  // namespace velmar
