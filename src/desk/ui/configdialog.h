#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace velmar {

// The settings dialog. It edits the live Config(): OK saves it to the store, every
// other way of closing reloads it from the store, so nothing typed survives.
class TfrmConfig : public QDialog {
    Q_OBJECT

public:
    explicit TfrmConfig(QWidget* parent = nullptr);

    void done(int result) override;

Q_SIGNALS:
    // Emitted after OK has saved the settings; the string cleanup depends on them.
    void settingsSaved();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void readConfig();
    void writeConfig();
    void updateEnabled();

    QButtonGroup* updateMode_ = nullptr;
    QCheckBox* confirmPriceLoad_ = nullptr;
    QCheckBox* useUploadQueue_ = nullptr;
    QCheckBox* expandTree_ = nullptr;
    QCheckBox* autoDetectTxtFormat_ = nullptr;
    QCheckBox* checkPriceData_ = nullptr;
    QSpinBox* priceDataDiffThres_ = nullptr;
    QLabel* priceDataDiffThresLabel_ = nullptr;
    QLabel* priceDataDiffThresNote_ = nullptr;
    QCheckBox* checkPriceIncorrectData_ = nullptr;
    QSpinBox* priceIncorrectDataMaxPercent_ = nullptr;
    QSpinBox* guardRemoved_ = nullptr;
    QSpinBox* guardChanged_ = nullptr;
    QSpinBox* guardRatio_ = nullptr;
    QLabel* priceIncorrectDataMaxPercentLabel_ = nullptr;
    QLabel* priceIncorrectDataMaxPercentNote_ = nullptr;
    QCheckBox* showPricePosCountDiff_ = nullptr;
    QCheckBox* autoConvertNationalSymbols_ = nullptr;
    QCheckBox* deleteUnprintableSymbols_ = nullptr;
    QCheckBox* trimSpecSymbols_ = nullptr;
    QCheckBox* removeDoubleSpecSymbols_ = nullptr;
    QLineEdit* specSymbols_ = nullptr;
    QCheckBox* convertCyrillicSymbols_ = nullptr;
};

}  // namespace velmar
