#pragma once

#include "base/operatorprompts.h"

#include <QList>
#include <QString>

namespace velmar::test {

// Operator prompts for tests: every box is recorded, and answered with the next of the
// queued answers or, when none is left, with its default button. Installed for its life.
class RecordingPrompts : public IOperatorPrompts {
public:
    struct Box {
        QString text;
        QString caption;
        unsigned flags = 0;
        int timeoutMs = 0;
    };

    RecordingPrompts() { SetOperatorPrompts(this); }
    ~RecordingPrompts() override { SetOperatorPrompts(nullptr); }
    RecordingPrompts(const RecordingPrompts&) = delete;
    RecordingPrompts& operator=(const RecordingPrompts&) = delete;

    int MessageBox(const QString& text, const QString& caption, unsigned flags, int timeoutMs) override
    {
        boxes.append({text, caption, flags, timeoutMs});
        return answers.isEmpty() ? HeadlessPrompts::DefaultButton(flags) : answers.takeFirst();
    }

    QList<Box> boxes;
    QList<int> answers;
};

}  // namespace velmar::test
