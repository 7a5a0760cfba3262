#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

class QAction;

namespace velmar {

// Whether a command can run now, and whether it is shown at all.
struct TCommandState {
    bool enabled = true;
    bool visible = true;
};

// The main window's commands, by name. The window declares every command with its caption,
// shortcut and place; the file that owns a command sets its handler (and its availability
// rule when it has one), so a new window adds its commands without touching the main window.
// A command without a handler stays disabled. Handlers run from the event loop: an exception
// that escapes one is shown as the common error box.
class TCommandSet : public QObject {
    Q_OBJECT
public:
    struct TDeclaration {
        QString name;          // "cmPriceLoad"
        QString caption;       // "Загрузить"
        QKeySequence shortcut;
        QString menu;          // the main menu that holds it; empty: none
        QString menuCaption;   // the menu item's caption when it differs from the command's
        QString hint;          // status tip
        bool toolbar = false;  // also on the main toolbar
    };

    explicit TCommandSet(QObject* parent = nullptr) : QObject(parent) {}

    // Creates the command once; a second declaration of the name returns the first one.
    QAction* Declare(const TDeclaration& declaration);
    // The command of that name; nullptr when none was declared.
    QAction* Action(const QString& name) const;
    const TDeclaration* Declaration(const QString& name) const;
    QStringList Names() const;

    void SetHandler(const QString& name, std::function<void()> handler);
    void SetRule(const QString& name, std::function<TCommandState()> rule);
    bool HasHandler(const QString& name) const;

    // Runs the command as its menu item would when it is enabled; false when it did not run.
    bool Run(const QString& name);
    // Re-evaluates every rule (the window calls it when the application updates its commands).
    void Update();

private:
    struct TCommand {
        TDeclaration declaration;
        QAction* action = nullptr;
        std::function<void()> handler;
        std::function<TCommandState()> rule;
    };
    TCommand* Find(const QString& name);
    const TCommand* Find(const QString& name) const;
    void Trigger(const QString& name);

    std::map<QString, TCommand> commands_;
    QStringList order_;
};

}  // namespace velmar
