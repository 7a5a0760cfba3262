#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QTimer;

namespace velmar {

// The format of a text file: the proposed one selected, the operator may pick another.
// The chosen index counts however the dialog is closed.
class TfrmTxtFormat : public QDialog {
    Q_OBJECT

public:
    TfrmTxtFormat(const QStringList& formats, int proposed, QWidget* parent = nullptr);

    // Closes the dialog by itself after that time (unattended runs).
    void CloseAfter(int milliseconds);
    int ChosenIndex() const { return chosen_; }

private:
    QComboBox* formats_ = nullptr;
    QTimer* closeTimer_ = nullptr;
    int chosen_ = 0;
};

}  // namespace velmar
