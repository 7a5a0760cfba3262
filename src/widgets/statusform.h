#pragma once

#include <QWidget>

class QLabel;

namespace velmar {

// A small always-on-top window with one line of status text, shown while a long operation
// runs. It has no buttons and blocks nothing.
class TfrmStatus : public QWidget {
    Q_OBJECT
public:
    explicit TfrmStatus(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;

    // Shows the window centred on the screen and lets it paint once.
    void ShowNow();

private:
    QLabel* panel_;
};

}  // namespace velmar
