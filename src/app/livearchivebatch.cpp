#include "app/livearchivebatch.h"

#include "data/pcclock.h"

namespace {

// A crash in real-time logging loses at most this much.
constexpr qint64 BatchSeconds = 60;

} // namespace

void LiveArchiveBatch::collect(int model, const Configuration &page, const QDateTime &time, float temperature,
                               float humidity, float dewPoint)
{
    // Another logger plugged in meanwhile: what the first one gave goes in under its own name, and
    // the new one's samples make a record of their own.
    if (batch.session && (batch.model != model || batch.name != page.deviceId))
        endSession();
    if (!batch.session) {
        batch.session = std::make_shared<qint64>(0);
        batch.model = model;
        batch.name = page.deviceId;
        batch.configuration = page;
    }
    // The archive keys a sample by its second: a second reading within the same second cannot go
    // in beside the first, and would only be reported as a conflict with it.
    if (lastTime.isValid() && lastTime.toSecsSinceEpoch() == time.toSecsSinceEpoch())
        return;
    lastTime = time;
    if (batch.samples.isEmpty())
        batchStarted = currentPcTime();
    batch.samples.appendSample(time, temperature, humidity, dewPoint);
    flushWhenDue();
}

void LiveArchiveBatch::flushWhenDue()
{
    if (!batch.samples.isEmpty() && batchStarted.secsTo(currentPcTime()) >= BatchSeconds)
        flush();
}

void LiveArchiveBatch::flush()
{
    if (batch.samples.isEmpty())
        return;
    archive(batch);
    batch.samples = LoggedData();
}

void LiveArchiveBatch::endSession()
{
    flush();
    batch.session.reset();
    lastTime = QDateTime();
}
