#pragma once

#include "catalogue/producer.h"

#include <QDialog>

#include <optional>

class QListWidget;

namespace velmar {

class TDbConnection;

// A plain choice of one producer, listed by name: OK (Enter, or a double click) takes the
// current one, "Отмена" (Esc) none.
class TProducerPickDialog : public QDialog {
    Q_OBJECT
public:
    explicit TProducerPickDialog(QWidget* parent = nullptr);

    // Lists the producers of the connection; throws TDbError.
    void Fill(TDbConnection& connection);
    // The producer chosen, or nothing when the operator cancelled or the list is empty.
    std::optional<TProducer> Pick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QListWidget* list_;
    QList<TProducer> producers_;
};

}  // namespace velmar
