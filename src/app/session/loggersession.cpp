/*
 * Runs the exchanges with the logger as jobs on a work queue; each job returns a function that
 * applies its result and calls the caller's callback. The link and the download state are worked
 * on inside the jobs, while the session's configuration, clock pair and calibration are updated in
 * the returned functions. A download is either spread over presence ticks or run whole in one job,
 * and both ways end in finishDownload, whose result waits for takeFinishedDownload.
 */
#include "app/session/loggersession.h"

#include <QDebug>

#include <memory>

#include "app/session/flashmaintenance.h"
#include "app/session/statustexts.h"
#include "data/pcclock.h"
#include "device/bkhid.h"

namespace {
const char *const DashedLine = "--------------------------------------------------------------";
} // namespace

LoggerSession::LoggerSession() : LoggerSession(BKHID) {}

LoggerSession::LoggerSession(BKHIDc &link) : link(link), downloadState(link)
{
    // Stands until a configuration has been read or written.
    config.shock_settings = DefaultShockSettings;
    // Lets a stopping queue end a download tick between two blocks instead of after its last one.
    downloadState.stopped = [this] { return work.stopping(); };
}

LoggerSession::~LoggerSession()
{
    // Stopped before the members go, since the jobs capture this and use the link and the download
    // state.
    work.stop();
}

int LoggerSession::model() const
{
    return link.modelCode;
}

void LoggerSession::takeModel(int model)
{
    link.modelCode = model;
}

void LoggerSession::presence(bool wasConnected, const Done<Presence> &done)
{
    work.post([this, wasConnected, done] {
        // Shared by pointer, so that copying the returned function does not copy the tick with its
        // samples.
        auto tick = std::make_shared<Presence>(presenceExchanges(wasConnected));
        return [this, tick, done] {
            // An erased or unreadable configuration leaves the previous one in place.
            if (tick->opened && tick->configuration.decoded)
                config = tick->configuration.config;
            // A tick without a logger keeps the last clock pair, which a finished download still
            // needs.
            if (tick->connected) {
                lastLoggerTime = tick->loggerTime;
                lastPcTime = tick->pcTime;
            }
            // Called last, so that the callback finds the configuration and clocks already
            // updated.
            done(*tick);
        };
    });
}

// On the logger thread: in the order a tick has always done them.
LoggerSession::Presence LoggerSession::presenceExchanges(bool wasConnected)
{
    Presence tick;
    LoggerStatusReader status(link);
    bool open = wasConnected;
    if (open) {
        // A failed probe closes the device and falls through to the open below, so one tick can
        // report both lost and opened when the logger answers again.
        if (!status.probe()) {
            link.closeDevice();
            open = false;
            tick.lost = true;
        } else {
            tick.probed = true;
        }
        // Blocks are read only after a probe has succeeded in this same tick.
        if (open && downloadState.pending) {
            tick.downloading = true;
            tick.download = downloadState.tick(link.modelCode);
        }
    }
    if (!open) {
        open = link.openDevice();
        tick.opened = open;
        tick.openFailed = !open;
        if (open) {
            qDebug("Device connected");
            tick.model = link.modelCode;
            // Rearms a pending download from the top with this logger's offsets. No block is read
            // now; the first ones come with the next tick that starts connected.
            tick.downloadRestarted = downloadState.restart();
            tick.configuration = ConfigurationReader(link).read();
            if (link.linkFailed()) {
                // It opened but does not answer: showing it as connected would be a lie, and
                // every tick would reopen it anyway.
                link.closeDevice();
                open = false;
                tick.silent = true;
            }
        }
    }
    if (open) {
        // Side by side, so that their difference is the logger clock's offset.
        tick.loggerTime = status.loggerTime();
        tick.pcTime = currentPcTime();
    }
    tick.connected = open;
    return tick;
}

void LoggerSession::readConfiguration(ConfigurationReader::MemoryDump dump, const Done<ConfigurationRead> &done)
{
    work.post([this, dump, done] {
        const ConfigurationRead read = ConfigurationReader(link).read(dump);
        return [this, read, done] {
            // Without a decoded record the session keeps its last configuration, but the callback
            // still gets the result and can tell erased from failed.
            if (read.decoded)
                config = read.config;
            done(read);
        };
    });
}

void LoggerSession::readStatus(const Done<StatusReadings> &done)
{
    work.post([this, done] {
        auto status = std::make_shared<StatusReadings>(LoggerStatusReader(link).readStatus());
        return [status, done] { done(*status); };
    });
}

void LoggerSession::readLoggerTime(const Done<QDateTime> &done)
{
    work.post([this, done] {
        const QDateTime time = LoggerStatusReader(link).loggerTime();
        // Read straight after the logger's clock, so that the two can be compared.
        const QDateTime pcTime = currentPcTime();
        return [this, time, pcTime, done] {
            // Stored even when invalid; finishDownload checks both times before it relies on the
            // pair.
            lastLoggerTime = time;
            lastPcTime = pcTime;
            done(time);
        };
    });
}

void LoggerSession::takeLiveSample(const Done<LiveReading> &done)
{
    work.post([this, done] {
        auto sample = std::make_shared<LiveReading>(LiveSampler(link).take());
        return [sample, done] { done(*sample); };
    });
}

void LoggerSession::readCalibration(bool connected)
{
    work.post([this, connected] {
        downloadState.count = 0;
        // Stays empty when not connected, which clears calibrationRead, so a later download is not
        // saved with offsets from an earlier reading.
        std::optional<CalibrationOffsets> read;
        if (connected) {
            downloadState.tempCalibration = link.readTempCalibration();
            downloadState.humiCalibration = link.readHumiCalibration();
            read = CalibrationOffsets{downloadState.tempCalibration, downloadState.humiCalibration};
        }
        return WorkQueue::Apply([this, read] { calibrationRead = read; });
    });
}

void LoggerSession::startDownload(const Configuration &base)
{
    // Kept until the download ends, when finishDownload combines it with the logger's
    // configuration.
    downloadBase = base;
    // The job only arms the download; the presence ticks read the blocks.
    work.post([this] {
        downloadState.start();
        return WorkQueue::Apply();
    });
}

void LoggerSession::endDownload()
{
    work.post([this] {
        downloadState.pending = false;
        return WorkQueue::Apply();
    });
}

void LoggerSession::readOneBlock(const Done<DownloadSession::Tick> &done)
{
    work.post([this, done] {
        auto tick = std::make_shared<DownloadSession::Tick>();
        // Reads at the current address whether or not a download is pending. If more data follows,
        // pending becomes true and the next connected presence tick carries on from there.
        downloadState.pending = downloadState.readOneBlock(link.modelCode, tick->samples);
        tick->finished = !downloadState.pending;
        tick->permille = -1;
        return [tick, done] { done(*tick); };
    });
}

LoggerSession::FinishedDownload LoggerSession::takeFinishedDownload()
{
    FinishedDownload taken = std::move(lastDownload);
    // Reset after the move, so that a second call returns an empty download.
    lastDownload = FinishedDownload();
    return taken;
}

bool LoggerSession::takeDownloadTick(const DownloadSession::Tick &tick, LoggedData &dataSet)
{
    // Appended before finishing, because finishDownload takes the whole data set, this tick's
    // samples included.
    dataSet.append(tick.samples);
    if (tick.finished)
        finishDownload(dataSet);
    return tick.finished;
}

void LoggerSession::finishDownload(const LoggedData &samples)
{
    lastDownload.model = model();
    // Shared with the data set, not copied: whichever changes first detaches.
    lastDownload.samples = samples;
    lastDownload.configuration = pageConfigurationOf(config, lastDownload.model, downloadBase);
    lastDownload.loggerTime = lastLoggerTime;
    // The PC time belongs to the logger time only as a pair. If either is invalid, the present PC
    // time is used instead, and loggerTime stays as it was.
    lastDownload.pcTime = lastLoggerTime.isValid() && lastPcTime.isValid() ? lastPcTime : currentPcTime();
    lastDownload.calibration = calibrationRead;
}

void LoggerSession::erase(bool connected, const std::function<void()> &done)
{
    // Lets a stopping queue break off the erase, which may otherwise wait 100 polls of 100 ms,
    // about 10 seconds, for a single sector.
    WorkQueue *queue = &work;
    work.post([this, connected, queue, done] {
        if (connected)
            FlashMaintenance(link, [queue] { return queue->stopping(); }).cleanData();
        else
            qDebug("Device Not Connected");
        // Runs done in either case; it is not told whether anything was erased.
        return WorkQueue::Apply(done);
    });
}

void LoggerSession::writeConfiguration(const ConfigurePage &page,
                                       const std::function<void(const LoggerConfig &, bool)> &done)
{
    work.post([this, page, done] {
        qDebug("----------------- Start Configuration ---------------------------------");
        // The logger's clock is set to the time it is written, after the erase.
        const LoggerConfig record =
            buildConfigureRecord(page, currentPcTime(), link.readTempCalibration(), link.readHumiCalibration());
        qDebug("%s", DashedLine);
        qDebug("%s", DashedLine);
        // The mask and humidity limits come from the same record as the image, so the two cannot
        // disagree.
        link.writeConfiguration(encodeConfigImage(record), record.alarm_time.alarm_mask, record.humi_alarm_low,
                                record.humi_alarm_high);
        qDebug("Configuration finish!");
        printConfiguration(record);
        qDebug("----------------- Finish Configuration ---------------------------------");
        // True only if the device is still open and the link has not failed by the end. The
        // session takes the record over either way, so the callback has to look at this flag.
        const bool written = link.device && !link.linkFailed();
        return [this, record, written, done] {
            config = record;
            done(record, written);
        };
    });
}

void LoggerSession::afterQueued(const std::function<void()> &done)
{
    // A job without exchanges of its own: done comes back through the queue like the other
    // results.
    work.post([done] { return WorkQueue::Apply(done); });
}

void LoggerSession::downloadWhole(const Configuration &page,
                                  const std::function<void(int permille, int samples)> &progress,
                                  const std::function<void(bool complete)> &done)
{
    downloadBase = page;
    // The whole download is one job that ticks in a loop, without the presence probes in between.
    work.post([this, progress, done] {
        auto data = std::make_shared<LoggedData>();
        // start() leaves this counter alone. A leftover of 20000 would make a packed stream's
        // progress begin at 500 per mille instead of 0.
        downloadState.count = 0;
        downloadState.start();
        bool complete = true;
        while (downloadState.pending) {
            // Needed to leave the loop: a stopping tick reads nothing and leaves pending true, so
            // the loop would otherwise spin.
            if (work.stopping()) {
                complete = false;
                break;
            }
            const DownloadSession::Tick tick = downloadState.tick(link.modelCode);
            data->append(tick.samples);
            // The window waits for the next probe to notice a failed exchange; here nobody is left to retry.
            if (link.linkFailed()) {
                // A failed block also leaves pending true, so the loop has to be left here.
                complete = false;
                break;
            }
            // Called from inside the job, on the logger thread, unlike done. The sample count is
            // the total so far, not this tick's.
            if (progress)
                progress(tick.permille, data->size());
        }
        // After an early exit this keeps the next presence tick from resuming the download.
        downloadState.pending = false;
        // The clock at the end, for the archive to tell each sample's instant.
        const QDateTime clock = complete ? LoggerStatusReader(link).loggerTime() : QDateTime();
        const QDateTime pcTime = currentPcTime();
        return [this, data, complete, done, clock, pcTime] {
            // Must come before finishDownload, which copies this clock pair into the finished
            // download. An invalid clock leaves the earlier pair in place.
            if (clock.isValid()) {
                lastLoggerTime = clock;
                lastPcTime = pcTime;
            }
            // An incomplete download drops its samples and leaves lastDownload untouched.
            if (complete)
                finishDownload(*data);
            done(complete);
        };
    });
}
