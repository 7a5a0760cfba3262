#pragma once

#include "db/dictionarynumber.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmar {

class TDataSet;

// The record dialog of a dictionary: one row's fields, "OK" and "Отмена", centred on the
// screen. A concrete dialog lays out its fields and binds each to a column; the dictionary
// loads the row into them and stores them back after OK. A number that cannot be stored
// is refused with a box while the dialog stays open.
class TNewForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewForm(QWidget* parent = nullptr);

    QPushButton* OkBtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }

    // The row's values into the fields (the edit buffer when editing, defaults when new).
    virtual void Load(const TDataSet& set);
    // The fields into the row's edit buffer.
    virtual void Store(TDataSet& set);

    void accept() override;

protected:
    QFormLayout* Form() const { return form_; }
    QLineEdit* AddText(const QString& caption, const QString& field, int maxLength = 0);
    QLineEdit* AddNumber(const QString& caption, const QString& field, const TNumberField& number);
    QCheckBox* AddCheck(const QString& caption, const QString& field);
    QPlainTextEdit* AddMemo(const QString& caption, const QString& field);
    // Checked before the dialog closes with OK; throws TError to keep it open.
    virtual void CheckInput();
    void showEvent(QShowEvent* event) override;

private:
    struct TBinding {
        QString field;
        QWidget* editor;
        bool number = false;
        TNumberField numberField;
    };
    std::vector<TBinding> bindings_;
    QFormLayout* form_;
    QPushButton* okBtn_;
    QPushButton* cancelBtn_;
};

}  // namespace velmar
