#pragma once

#include <QDateTime>

#include <functional>
#include <optional>

#include "app/session/configurationreader.h"
#include "app/session/configurerecord.h"
#include "app/session/downloadsession.h"
#include "app/session/livesampler.h"
#include "app/session/statusreader.h"
#include "app/session/workqueue.h"
#include "config/configuration.h"
#include "data/instrument.h"
#include "data/loggeddata.h"
#include "device/loggerconfig.h"

class BKHIDc;

// What a connected logger is, without a widget: the device link, the model code, the calibration
// offsets and the download session (on the logger's side), the configuration record last read or
// written (on the caller's side), and the sequences of exchanges the window and the command line
// ask for. Every exchange runs as a job of the logger's work queue, so that two never interleave;
// what a job finds is handed to the function that asked, on the asking thread. Until the queue's
// thread is started the jobs run at once: the command line and the tests need no event loop.
class LoggerSession
{
public:
    template<typename T>
    using Done = std::function<void(const T &)>;

    // What one presence tick found, in the order a tick does its exchanges.
    struct Presence
    {
        bool lost = false; // the probe failed: the logger was closed
        bool probed = false; // the probe succeeded
        bool downloading = false;
        DownloadSession::Tick download;
        bool opened = false; // a logger was newly opened
        bool openFailed = false; // none could be opened
        bool silent = false; // ...but did not answer, and was closed again
        int model = 0;
        bool downloadRestarted = false;
        ConfigurationRead configuration;
        QDateTime loggerTime;
        QDateTime pcTime; // the PC clock read right after the logger's
        bool connected = false; // open at the end of the tick
    };

    // A download that reached the end of the data: what the archive keeps of it.
    struct FinishedDownload
    {
        int model = 0;
        LoggedData samples;
        // The logger's configuration record as the configuration page shows it.
        Configuration configuration;
        // The logger clock last read before the end (invalid when none was), and the PC clock read
        // right after it (at the end when the logger's was not read).
        QDateTime loggerTime;
        QDateTime pcTime;
        // The calibration offsets the samples were decoded with; none when they were not read.
        std::optional<CalibrationOffsets> calibration;
    };

    // The global device link, or another one.
    LoggerSession();
    explicit LoggerSession(BKHIDc &link);
    // The job under way ends at its next exchange; later ones are dropped.
    ~LoggerSession();

    WorkQueue &queue() { return work; }
    void startThread() { work.startThread(); }
    void stop() { work.stop(); }
    bool threaded() const { return work.threaded(); }
    // True while an exchange is under way or waiting, or its results are not handed over yet.
    bool busy() const { return work.pendingJobs() > 0; }

    // ---- On the caller's thread
    // The model of the logger last opened, or of the data taken in without one.
    int model() const;
    // Data of a model taken in while no logger is connected (a file, an archived range).
    void takeModel(int model);
    // The configuration record last read from the logger or written to it.
    LoggerConfig &record() { return config; }
    const LoggerConfig &record() const { return config; }
    // The last download that reached its end, handed over once: its samples are shared with the
    // data set they went into, and kept here they would be copied at that set's next change.
    FinishedDownload takeFinishedDownload();

    // ---- Jobs on the logger's queue
    // The presence tick: the probe, the download steps, the opening of a new logger with its
    // configuration, the logger clock.
    void presence(bool wasConnected, const Done<Presence> &done);
    void readConfiguration(ConfigurationReader::MemoryDump dump, const Done<ConfigurationRead> &done);
    void readStatus(const Done<StatusReadings> &done);
    void readLoggerTime(const Done<QDateTime> &done);
    void takeLiveSample(const Done<LiveReading> &done);
    // The read button's first step: the progress counter from zero and, when a logger is
    // connected, its calibration offsets for the download.
    void readCalibration(bool connected);
    // A download armed from the top; `base` is the page the record is shown on (the unit, and
    // what the record does not set), for the configuration kept with the finished download.
    void startDownload(const Configuration &base);
    // A download ended before its end: the next ticks read nothing.
    void endDownload();
    // One block of the download, outside the presence tick.
    void readOneBlock(const Done<DownloadSession::Tick> &done);
    // Takes a tick's samples into the data set; at the end, the data set is the finished download.
    // True when the download reached its end with this tick.
    bool takeDownloadTick(const DownloadSession::Tick &tick, LoggedData &dataSet);
    // The configure sequence's steps: the data area erased with the calibration offsets kept, and
    // the page's record written with the logger clock set to the PC's. `done` gets the record and
    // whether the logger took it; a configuration read after them reads it back.
    void erase(bool connected, const std::function<void()> &done);
    void writeConfiguration(const ConfigurePage &page, const std::function<void(const LoggerConfig &, bool)> &done);
    // Runs `done` once every job posted before has run and been handed over.
    void afterQueued(const std::function<void()> &done);

    // The whole sample memory in one job, from the top until the end of the data, tick after tick
    // without a presence timer in between (the command line), converted with the calibration
    // offsets readCalibration() read. `progress` gets the download's per mille and the samples so
    // far, on the logger's thread. `done` gets false when an exchange failed (the logger was
    // unplugged) or the queue was stopped.
    void downloadWhole(const Configuration &page, const std::function<void(int permille, int samples)> &progress,
                       const std::function<void(bool complete)> &done);

    // The logger side's download state: tests look into it.
    DownloadSession &download() { return downloadState; }

private:
    Presence presenceExchanges(bool wasConnected);
    void finishDownload(const LoggedData &samples);

    BKHIDc &link;
    DownloadSession downloadState; // touched only by jobs
    // The caller's side.
    LoggerConfig config;
    Configuration downloadBase;
    QDateTime lastLoggerTime;
    QDateTime lastPcTime; // read beside lastLoggerTime
    FinishedDownload lastDownload;
    std::optional<CalibrationOffsets> calibrationRead; // as readCalibration() read them
    WorkQueue work{QStringLiteral("logger")}; // last: it ends its jobs before the members they use go
};
