#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace velmar {

class IniFile;

// What a line of the upload log tells about one load; the load job fills it from its loader.
struct TUploadLogEntry {
    QString listId;                  // the loader's list id as text
    QString listType;                // "pricelist", "detaillist", ...
    std::optional<QString> fileName; // the data file's full path, when the loader has one
    QString tableName;               // the table's display name
    QString name;                    // the list record's name
};

// Two plain text files for people and scripts that watch the nightly loads: a line per
// successful load in one, a line per failed or cancelled load in the other.
class TUploadsLogger {
public:
    TUploadsLogger() = default;  // switched off
    explicit TUploadsLogger(const IniFile& ini);

    bool Enabled() const { return enabled_; }
    const QString& SuccessFile() const { return successFile_; }
    const QString& ErrorFile() const { return errorFile_; }
    const QString& Template() const { return template_; }

    void LogSuccess(const TUploadLogEntry& entry, const QString& message, int durationMs);
    void LogError(const TUploadLogEntry& entry, const QString& message, int durationMs);

    // The line for one load, placeholders replaced in their fixed order.
    QString FormatLine(const TUploadLogEntry& entry, const QString& message, int durationMs) const;

private:
    void Append(const QString& file, const QString& mutexName, const QString& line);

    bool enabled_ = false;
    QString successFile_ = QStringLiteral("success_job.log");
    QString errorFile_ = QStringLiteral("aborted_job.log");
    QString template_ = QStringLiteral("$TIME$ - $MESSAGE$ - $LIST_TYPE$ - $FILENAME$ - $TABLENAME$");
    QString successMutexName_;
    QString errorMutexName_;
};

// The upload log of the run, set up at start-up from the ini file; nullptr before that.
TUploadsLogger* UploadsLogger();
void SetUploadsLogger(std::unique_ptr<TUploadsLogger> logger);

}  // namespace velmar
