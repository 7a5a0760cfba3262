#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace velmar {

class TDataSet;
class TDbConnection;

// The record of a data file: the supplier's file (with its owner) or a web service, and
// whether it is loaded. Works on the current row of a data-file set, which the caller has
// appended or put into edit and posts after OK.
class TNewDetailfileDlg : public QDialog {
    Q_OBJECT
public:
    // The file-open dialog: the path chosen, or an empty text when cancelled.
    using TFileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;

    // shopBase: the shop's database (the operators' logins); allMode: the operator's mode
    // is "all" (owner and web service may be set).
    TNewDetailfileDlg(TDbConnection& connection, const QString& shopBase, bool allMode, QWidget* parent = nullptr);

    void SetFileChooser(TFileChooser chooser) { chooseFile_ = std::move(chooser); }

    // The row's values into the fields.
    void Load(const TDataSet& set);
    // The fields into the row's edit buffer.
    void Store(TDataSet& set) const;
    // Load, run, and Store after OK; the modal result.
    int Run(TDataSet& set);

    // The filter of the file-open dialog.
    static QString FileFilter();

    QTabWidget* Pages() const { return pages_; }
    QLineEdit* FileName() const { return fileName_; }
    QLineEdit* ServiceName() const { return serviceName_; }
    QComboBox* Sources() const { return sources_; }
    QLineEdit* Login() const { return login_; }
    QLineEdit* Password() const { return password_; }
    QComboBox* Owners() const { return owners_; }
    QCheckBox* Enabled() const { return enabled_; }
    QPushButton* BrowseBtn() const { return browseBtn_; }
    QPushButton* OkBtn() const { return okBtn_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool OnWebPage() const;
    void UpdateOk();
    void Browse();

    TDbConnection& connection_;
    QString shopBase_;
    bool allMode_;
    TFileChooser chooseFile_;
    QTabWidget* pages_;
    QLineEdit* fileName_;
    QPushButton* browseBtn_;
    QLabel* ownerLabel_;
    QComboBox* owners_;
    QComboBox* sources_;
    QLineEdit* serviceName_;
    QLineEdit* login_;
    QLineEdit* password_;
    QCheckBox* enabled_;
    QPushButton* okBtn_;
};

// The data-file record of a price list's file.
class TNewPricefileDlg : public TNewDetailfileDlg {
    Q_OBJECT
public:
    TNewPricefileDlg(TDbConnection& connection, const QString& shopBase, bool allMode, QWidget* parent = nullptr);
};

}  // namespace velmar
