#include "app/backgroundwork.h"

BackgroundWork::BackgroundWork(QObject *parent) : QObject(parent)
{
    // One thread, so that jobs run in the order they were posted.
    pool.setMaxThreadCount(1);
    pool.setExpiryTimeout(-1);
}

BackgroundWork::~BackgroundWork()
{
    finish();
}

void BackgroundWork::startThread()
{
    onThread = true;
}

void BackgroundWork::post(Job job)
{
    ++pending;
    if (!onThread) {
        const Apply apply = job();
        --pending;
        if (apply)
            apply();
        return;
    }
    pool.start([this, job = std::move(job)]() mutable {
        Apply apply = job();
        job = nullptr; // what the job holds goes on this thread
        // Delivered on this object's thread, and dropped should it be gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, apply = std::move(apply)] {
                --pending;
                if (apply)
                    apply();
            },
            Qt::QueuedConnection);
    });
}

void BackgroundWork::finish()
{
    pool.waitForDone();
}

bool BackgroundWork::finish(int msecs)
{
    return pool.waitForDone(msecs);
}
