#pragma once

#include "automation/automatizescript.h"

#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QSpinBox;

namespace velmar {

// The options of a scheduled run of the selected list: the operator's login (and a
// password kept beside the script, never in it), the nomenclature mode and the update-only
// minutes.
class TfrmAutomatizeOptions : public QDialog {
    Q_OBJECT
public:
    // description: "Прайса", "Деталей"...; parameters: the list's own parameter items.
    TfrmAutomatizeOptions(const QString& description, const QString& parameters, QWidget* parent = nullptr);

    // What was chosen, with the profile name given.
    TAutomatizeOptions Options(const QString& profileName) const;
    QString Password() const;

    // Refuses an empty login, which the scheduled run could not connect with.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* user_;
    QLineEdit* password_;
    QButtonGroup* mode_;
    QSpinBox* minutes_;
    bool placed_ = false;
};

}  // namespace velmar
