#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

#include "config/configuration.h"
#include "data/loggeddata.h"

// Live samples on their way into the archive: gathered into batches that go in at most a minute
// after their first sample, so that a crash in real-time logging loses little, and grouped into
// one download record per real-time session of one logger.
class LiveArchiveBatch
{
public:
    struct Batch
    {
        int model = 0;
        QString name;
        LoggedData samples;
        Configuration configuration;
        // The download record the samples join (0 before the session's first batch went in);
        // only the archive's jobs touch it, one after another.
        std::shared_ptr<qint64> session;
    };
    using Archive = std::function<void(const Batch &batch)>;

    explicit LiveArchiveBatch(Archive archive) : archive(std::move(archive)) {}

    // One live sample of the logger of `model` whose page shows `page`.
    void collect(int model, const Configuration &page, const QDateTime &time, float temperature, float humidity,
                 float dewPoint);
    // Hands over what waits once its first sample is a minute old.
    void flushWhenDue();
    // Hands over what waits, now.
    void flush();
    // Real-time logging stopped: what waits goes in, and the next samples make a record of their own.
    void endSession();

    bool isEmpty() const { return batch.samples.isEmpty(); }

private:
    Archive archive;
    Batch batch;
    QDateTime batchStarted;
    QDateTime lastTime;
};
