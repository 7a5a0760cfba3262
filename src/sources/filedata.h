#pragma once

#include "base/fileidentity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace velmar {

// The tables a file offers, for the table list of the mapping dialogs.
struct TTableNames {
    struct Item {
        QString displayName;   // what the list shows
        QString providerName;  // what the list record stores and the query names
    };
    QList<Item> items;
    int selected = -1;  // the item whose provider name is the current table, or -1
};

// A list's supplier file: its kind, and how to make it readable. The supplier's file is
// never read in place: each connection string points at a working copy under TmpDir.
class TFileData {
public:
    // From the data-file record: its `filename` (trimmed) and `isupdate` (NULL, or an
    // integer; the update mark is set when it reads as 1).
    TFileData(const QString& fileName, const QVariant& isUpdate);

    const QString& FileName() const { return fileName_; }
    bool IsUpdate() const { return isUpdate_; }
    // The record's `isupdate` is set at all: the file updates a price list (whose id it
    // holds) and is no price list of its own.
    bool UpdatesPricelist() const { return updatesPricelist_; }
    // The id of the price list an update file updates; 0 when the record names none.
    int UpdatedPricelistId() const { return updatedPricelistId_; }

    bool IsExcel() const;
    bool IsText() const;

    // The provider connection string of a fresh working copy. interactive: the operator is
    // at hand (the format of a text file is then always asked). Throws TError, naming the
    // operator's file rather than its working copy.
    QString GetConnectionString(bool interactive) const;

    // A message about the last working copy as the operator knows it: the copy's path
    // (or the directory that holds it) replaced by the file's own.
    QString OperatorsFile(QString text) const;

    // The file as the last working copy found it: size, time and a hash of its bytes (and
    // of its memo files).
    const TFileIdentity& CopiedFile() const { return copied_; }
    // The file as it is now, counted as the working copy counts it (no hash).
    TFileIdentity CurrentFile() const;

    // The tables of the file with the current one selected; nothing when the file cannot
    // be opened (the operator has been told).
    std::optional<TTableNames> FillTableNames(const QString& currentTable) const;

    // How an Excel sheet's provider name is shown: 'Price 1$' -> "Price 1 ".
    static QString GetSheetDisplayName(const QString& name);

    // The working directory of the file for a call at that time.
    QString WorkingDirectory(const QDateTime& now) const;

private:
    QString Extension() const;
    // The files beside a dBASE table that its working copy takes along: the path of each
    // that exists, and the extension its copy gets.
    QList<QPair<QString, QString>> Companions() const;

    QString fileName_;
    bool isUpdate_ = false;
    bool updatesPricelist_ = false;
    int updatedPricelistId_ = 0;
    mutable TFileIdentity copied_;
    mutable QString workingSource_;  // the data source of the last working copy
};

// A path of either system split into its directory and its file name.
struct TPathParts {
    QString dir;
    QString name;
};
TPathParts SplitFilePath(const QString& path);

// The file kind icon of a data file: 0 Access, 1 Excel, 2 CSV/TXT, 3 web source.
int DataFileImage(const QString& fileName, bool isWeb);

}  // namespace velmar
