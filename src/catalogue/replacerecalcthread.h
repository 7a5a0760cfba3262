#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

namespace velmar {

class IProgressView;
class TDbConnection;

// Numbers the replacement chains (detail_replace.graph_num) of one producer, or of all
// with the producer id "0". The numbering itself is SQL in the template files of
// TemplateDir(); this thread runs them in their fixed order inside one transaction on the
// session's connection: 0.sql to 3.sql, the forward step 4.sql until it changes no row
// (with drop_invalid.sql when it stops shrinking), the backward step 5.sql once for every
// forward iteration, and 6.sql. It runs one priority step below normal while the
// keep-alive is off; its end handler runs in the thread that started it, reports a
// failure, deletes the thread and emits Ended last.
class TReplaceRecalcThread : public QThread {
    Q_OBJECT
public:
    // The forward pass ends after this many iterations whatever the counts say.
    static constexpr int kIterationLimit = 200;

    explicit TReplaceRecalcThread(QObject* parent = nullptr);

    // Switches the keep-alive off and starts the run. progress and connection must outlive
    // the thread; closeProgress, called by the end handler, closes the progress window
    // (and may destroy it).
    void Start(IProgressView& progress, TDbConnection& connection, const QString& producerId,
               std::function<void()> closeProgress);

    const QString& ErrorText() const { return errorText_; }
    bool ErrorFlag() const { return errorFlag_; }
    // What a committed run numbered: "Пересчет замен: цепочек 2, строк 5, время 00:00:01";
    // empty after a failure or a cancel.
    const QString& Summary() const { return summary_; }

    // The program directory's "SQLTemplates/Replaces".
    static QString TemplateDir();

    // "name=value" entries, applied in order: every occurrence of each name (case
    // matters) is replaced by its value.
    static QString ApplyParameters(QString text, const QStringList& parameters);
    // The chunks in which a template is sent, in order: each ends with the first line that
    // holds a semicolon (wherever it stands in the line); what follows the last such line
    // is the last chunk. Every line keeps a line feed.
    static QStringList SplitTemplate(const QStringList& lines);
    // Whether a chunk of a template holds nothing for the server: blanks, comments and
    // semicolons only. The server would refuse it as an empty query.
    static bool IsEmptyStatement(QStringView sql);

Q_SIGNALS:
    // The end handler has reported the outcome; the thread is deleted next.
    void Ended();

protected:
    void run() override;

private:
    void Recalculate();
    void ForwardPass(QStringList& parameters, int& iteration);
    void BackwardPass(int iteration);
    void RunSqlTemplate(const QString& fileName, const QString& title, const QStringList& parameters);
    QStringList LoadLines(const QString& fileName) const;
    static QString IterationText(const QStringList& lines, int iteration);
    void SetStage(const QString& text);
    void EndHandler();

    IProgressView* progress_ = nullptr;
    TDbConnection* connection_ = nullptr;
    QString producerId_;
    std::function<void()> closeProgress_;
    QString templateDir_;
    QString errorText_;
    QString summary_;
    bool errorFlag_ = false;
    QString stageText_;
    // The recalculation has no bar of its own.
    bool progressBarVisible_ = false;
};

}  // namespace velmar
