#include "loggerlink.h"

LoggerLink::LoggerLink(QObject *parent) : QObject(parent)
{
    thread.setObjectName(QStringLiteral("logger"));
}

LoggerLink::~LoggerLink()
{
    stop();
}

void LoggerLink::startThread()
{
    if (thread.isRunning())
        return;
    worker = new QObject;
    worker->moveToThread(&thread);
    thread.start();
}

void LoggerLink::stop()
{
    stopRequested = true;
    if (thread.isRunning()) {
        thread.quit();
        thread.wait();
    }
    delete worker; // its thread has ended: nothing runs on it any more
    worker = nullptr;
}

void LoggerLink::post(const Job &job)
{
    if (stopRequested)
        return;
    ++pending;
    if (!thread.isRunning()) {
        finished(job());
        return;
    }
    // The worker's event queue is the job queue: one thread, first in first out, so exchanges of
    // two jobs never interleave.
    const auto handedOver = [this] { std::lock_guard<std::mutex> lock(handOver); };
    handedOver();
    QMetaObject::invokeMethod(
        worker,
        [this, job, handedOver] {
            handedOver();
            if (stopRequested)
                return;
            const Apply apply = job();
            handedOver();
            QMetaObject::invokeMethod(
                this,
                [this, apply, handedOver] {
                    handedOver();
                    finished(apply);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void LoggerLink::finished(const Apply &apply)
{
    if (apply)
        apply();
    if (--pending == 0)
        emit idle();
}
