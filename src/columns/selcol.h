#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace velmar {

class TDbConnection;
class TListRecord;
class TSourceCursor;

// What a part-code column removes from every cell: all but Latin and Cyrillic letters and
// digits, so that "MA-1001" and "MA 1001" name one part.
inline const QString PartCodePattern = QStringLiteral("[^a-zA-Z0-9а-яА-Я]");

// A part code as typed by a person (a filter, a search), cleaned as a code column of a load
// cleans its cells with the settings in force.
QString CleanPartCode(const QString& code);

// Where the choices of a constant come from: a table with its id and name columns and an
// optional condition (without the word WHERE). Set by the list loaders, never by files.
struct TSelColSpravInfo {
    QString Table;
    QString IdField;
    QString NameField;
    QString Where;
};

// The choices of a constant for the value list of the constant dialog, and the one to select.
struct TConstantChoice {
    QString Name;
    QString Id;
};
struct TConstantChoices {
    QList<TConstantChoice> Items;
    int Selected = -1;  // none
};

// One column of a list kind: how the operator sees it, where the mapping is stored in the
// list record, how it is created in the work table and how a file cell becomes its SQL
// literal. The loaders set the fixed properties; the column set loads the operator's choices.
class TSelCol {
public:
    // DataType values.
    static constexpr quint8 TextType = 1;
    static constexpr quint8 FlagType = 5;
    static constexpr quint8 NumberType = 6;

    TSelCol();
    virtual ~TSelCol();
    TSelCol(const TSelCol&) = delete;
    TSelCol& operator=(const TSelCol&) = delete;

    QString Caption;
    QString MapField;  // empty or "0" when the choice is not stored
    QString TmpName;
    QString TmpType;
    quint8 DataType = TextType;  // any other value reads as no value
    QString RegExprPattern;      // every match in a cell is replaced ...
    QString RegExprReplace;      // ... by this text, taken literally
    bool Mandatory = false;
    bool SkipRowIfEmpty = false;
    bool UseDefaultIfEmpty = false;
    QString DefaultValue = QStringLiteral("NULL");  // an SQL literal
    QString TargetTable;
    QString TargetField;
    quint8 Role = 1;  // 0: the "Нет" placeholder, not in the work table
    int RoleIndex = 0;
    quint8 Importance = 0;
    bool Hidden = false;
    bool Mappable = true;
    bool CanBeConstant = false;
    QString ConstFlagField;
    QString ConstIdField;
    QString ConstNameField;
    QString FileColumn;
    bool UseConstant = false;
    QString ConstantId;
    QString ConstantName;
    int OemMode = 0;  // producer look-up: 0 none, 1 OEM, 2 non-OEM, 3 any producer
    QString OemModeField;
    std::unique_ptr<TSelColSpravInfo> SpravInfo;
    double Divisor = 1.0;  // numbers are divided by it unless it is 1 or 0
    bool TrimValue = false;

    // The constant's possible values, read on the given connection, with ConstantId selected.
    // Database errors propagate.
    virtual TConstantChoices FillConstantChoices(TDbConnection& connection) const;
    // The display name of the chosen constant: the record's ConstNameField.
    virtual QString GetConstantName(const TListRecord& record) const;

    // The SQL literal of this column for the current row of a source table: cleaned and
    // escaped text, a normalised number, a '0'/'1' flag, or empty for other types. A file
    // column the table does not have is an error (TSourceError).
    QString ReadValue(const TSourceCursor& row) const;
    // The same for a cell already read from FileColumnIndex.
    QString CellValue(const QString& cell) const;
    // A text cell as this column cleans it, before it is quoted.
    QString CleanText(const QString& cell) const;
    // The divisor a number column's values are divided by on the server, as the statements
    // write it ("ROUND( value / divisor, 3 )"); empty when values are stored as they are.
    QString DivisorText() const;
    // FileColumn's index in the cursor's columns, -1 when the table lacks it; looked up
    // once per cursor, not once per row.
    int FileColumnIndex(const TSourceCursor& row) const;

    // RegExprPattern compiled, as the cleanup uses it.
    const QRegularExpression& ColumnRegExpr() const;

    // Producer columns show the look-up mode instead of the constant's name.
    bool IsProducerColumn() const;

    // Keeps the digits, the first "," or "." as ".", and a leading "-"; "NULL" when no
    // digit is left. "1 234,50 руб." gives "1234.50".
    static QString NormalizeNumber(QStringView text);
    // The text of a producer look-up mode; empty for 0 and unknown modes.
    static QString OemModeText(int mode);
    // The caption colour of an importance as a blue-green-red value; none for the
    // normal window-text colour.
    static std::optional<quint32> ImportanceColor(int importance);

private:
    struct ReadState;
    const ReadState& State() const;

    // What ReadValue needs per cell, built once and rebuilt only when the column's
    // properties or the cleanup settings change.
    mutable std::unique_ptr<ReadState> state_;
};

}  // namespace velmar
