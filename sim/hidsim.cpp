// hidapi served from simulated loggers instead of the system's HID devices.
#include <hidapi.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sys/prctl.h>
#include <thread>

#include "simulatedbus.h"
#include "simulatedlogger.h"

// hidapi declares this type without defining it, so the simulation fills it in. It carries one
// exchange from hid_write to the read that follows. There is room for a single outstanding reply:
// a second write before the read replaces the first reply, and the first record keeps its read
// result of 0.
struct hid_device_
{
    SimulatedLogger *logger = nullptr;
    bool replyPending = false;
    // What exchange() returned for the last write; false makes the read report a time-out instead
    // of data.
    bool answered = false;
    int logIndex = -1; // the exchange record of the last write, waiting for its read
    std::chrono::steady_clock::time_point replyDue; // one round trip after the write
    // Filled during the write, so it shows the logger's state at that moment, not at the time of
    // the read.
    unsigned char reply[64] = {};
};

namespace {
// The bus state is never destroyed: the global device link closes its handle from its destructor,
// after function-local statics would be gone.

// The application exchanges on its logger thread while a test or the demo plugs and inspects from
// the GUI thread. A standard mutex rather than Qt's: a race detector sees its hand-overs, while
// Qt's futex-based one looks like no lock at all.
std::recursive_mutex &busMutex()
{
    // Recursive because withLoggers() runs its callback with the lock held, and a callback that
    // calls plug() or exchanges() locks again on the same thread.
    static auto *mutex = new std::recursive_mutex;
    return *mutex;
}

QList<SimulatedLogger *> &bus()
{
    static auto *loggers = new QList<SimulatedLogger *>;
    return *loggers;
}

QStringList &callLog()
{
    static auto *log = new QStringList;
    return *log;
}

// hid_write appends the records and readReply() completes them. Handles keep an index rather than
// a pointer, since appending can move the elements.
QList<HidExchange> &exchangeLog()
{
    static auto *log = new QList<HidExchange>;
    return *log;
}

// True only while the logger is in the bus list and its fault switch has not unplugged it. The
// flag is read through the pointer before the list is searched, so the logger must still exist
// while a handle refers to it. Callers hold busMutex().
bool present(const SimulatedLogger *logger)
{
    return logger && !logger->unplugged && bus().contains(const_cast<SimulatedLogger *>(logger));
}

// Serves both read functions in two locked sections with the wait between them, so other threads
// can use the bus during the sleep. The second section tests for presence again, because the
// logger may have been unplugged meanwhile.
int readReply(hid_device *dev, unsigned char *data, size_t length)
{
    // The reply arrives one round trip after the request was written, as on a real USB link: the
    // host's own work between the write and the read overlaps the trip. A real read wakes when the
    // report arrives, so the wait must not overshoot by the kernel's default 50 us timer slack.
    std::chrono::steady_clock::time_point due;
    {
        std::lock_guard<std::recursive_mutex> locker(busMutex());
        if (dev && dev->replyPending && present(dev->logger) && dev->logger->roundTripMs > 0)
            due = dev->replyDue;
    }
    // A default time point stands for no wait: there is no handle, no pending write, no present
    // logger, or a round trip of zero.
    if (due != std::chrono::steady_clock::time_point()) {
        // Timer slack belongs to a thread, so the thread-local initialiser sets it once on each
        // thread that waits here. The unit is nanoseconds; 0 would restore the default, so 1 is
        // the smallest usable value.
        static thread_local const bool preciseWakeUp = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
        Q_UNUSED(preciseWakeUp)
        std::this_thread::sleep_until(due);
    }
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_read_timeout"));
    int result;
    // Presence comes before the pending reply: a logger unplugged after a good write still makes
    // the read fail with -1.
    if (!dev || !present(dev->logger)) {
        result = -1;
    } else if (!dev->replyPending || !dev->answered) {
        result = 0; // no reply: a time-out, reported at once
    } else {
        // A positive shortReplyBytes cuts the report, and the caller's length can cut it further.
        // With shortReplyBytes 8 and a length of 64, the read returns 8.
        const int replyBytes = dev->logger->shortReplyBytes > 0 ? std::min(dev->logger->shortReplyBytes, 64) : 64;
        result = int(std::min<size_t>(length, size_t(replyBytes)));
        std::memcpy(data, dev->reply, size_t(result));
    }
    if (!dev)
        return result;
    // The reply is used up whatever the result, so another read without a new write returns 0
    // while the logger is present.
    dev->replyPending = false;
    // clearLog() can empty the log between the write and the read, hence the test against the
    // current size.
    if (dev->logIndex >= 0 && dev->logIndex < exchangeLog().size()) {
        HidExchange &record = exchangeLog()[dev->logIndex];
        record.readResult = result;
        if (result > 0)
            record.reply = QByteArray(reinterpret_cast<const char *>(data), result);
    }
    dev->logIndex = -1;
    return result;
}
}

// Plugging a listed logger again keeps its place, which matters because hid_open takes the first
// match. It also lifts the unplugged flag, but a passed unplugAfterExchanges limit sets the flag
// again at the next exchange.
void SimulatedBus::plug(SimulatedLogger *logger)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    if (!bus().contains(logger))
        bus().append(logger);
    logger->unplugged = false;
}

// Leaves the logger's unplugged flag alone. Open handles stay allocated and fail through
// present().
void SimulatedBus::unplug(SimulatedLogger *logger)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    bus().removeAll(logger);
}

void SimulatedBus::unplugAll()
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    bus().clear();
}

// A copy of the list, which still includes loggers that their fault switch has unplugged.
QList<SimulatedLogger *> SimulatedBus::pluggedLoggers()
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    return bus();
}

QStringList SimulatedBus::calls()
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    return callLog();
}

// A snapshot: a record whose read has not happened yet shows an empty reply and a read result of
// 0.
QList<HidExchange> SimulatedBus::exchanges()
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    return exchangeLog();
}

void SimulatedBus::clearLog()
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().clear();
    exchangeLog().clear();
}

// hid_write needs the same mutex, so a long callback holds up the exchanging thread.
void SimulatedBus::withLoggers(const std::function<void()> &change)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    change();
}

extern "C" {

int hid_init(void)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_init"));
    return 0;
}

// Only logged: open handles and plugged loggers remain as they are.
int hid_exit(void)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_exit"));
    return 0;
}

// Null is hidapi's result when nothing is found, so hid_open is the one way to reach a logger
// here.
struct hid_device_info *hid_enumerate(unsigned short, unsigned short)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_enumerate"));
    return nullptr;
}

void hid_free_enumeration(struct hid_device_info *)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_free_enumeration"));
}

// The serial number is ignored, so of two plugged loggers with the same product id the first one
// plugged is opened. Nothing prevents several handles on one logger.
hid_device *hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t *)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    SimulatedLogger *found = nullptr;
    if (vendor_id == SimulatedLogger::VendorId) {
        for (SimulatedLogger *logger : bus()) {
            if (!logger->unplugged && logger->productId() == product_id) {
                found = logger;
                break;
            }
        }
    }
    callLog().append(QStringLiteral("hid_open %1:%2 %3")
                         .arg(vendor_id, 4, 16, QLatin1Char('0'))
                         .arg(product_id, 4, 16, QLatin1Char('0'))
                         .arg(found ? QStringLiteral("ok") : QStringLiteral("none")));
    if (!found)
        return nullptr;
    // Freed by hid_close; the handle does not own the logger.
    hid_device *dev = new hid_device;
    dev->logger = found;
    return dev;
}

hid_device *hid_open_path(const char *)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_open_path"));
    return nullptr;
}

int hid_write(hid_device *dev, const unsigned char *data, size_t length)
{
    // Taken before the lock, so that waiting for the mutex and computing the answer count towards
    // the round trip.
    const auto written = std::chrono::steady_clock::now();
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_write"));
    HidExchange record;
    record.logger = dev ? dev->logger : nullptr;
    // Logs the bytes as given, before the padding or cutting below.
    record.request = QByteArray(reinterpret_cast<const char *>(data), int(length));
    if (dev)
        dev->logIndex = int(exchangeLog().size());
    // A failed write is logged too, and a read after it can still add its own result to the
    // record.
    if (!dev || !present(dev->logger)) {
        record.writeResult = -1;
        exchangeLog().append(record);
        return -1;
    }
    // A fixed block filled with zeros lets the logger read fields beyond the end of a short
    // request. Byte 0 is the report id, so the command starts at byte 1.
    unsigned char request[65];
    std::memset(request, 0, sizeof request);
    std::memcpy(request, data, std::min<size_t>(length, sizeof request));
    dev->replyPending = true;
    dev->replyDue = written + std::chrono::milliseconds(dev->logger->roundTripMs);
    dev->answered = dev->logger->exchange(request, dev->reply);
    // A fault switch may have unplugged the logger during this exchange.
    record.writeResult = dev->logger->unplugged ? -1 : int(length);
    exchangeLog().append(record);
    return record.writeResult;
}

// The time limit is ignored; the logger's roundTripMs decides how long the read waits.
int hid_read_timeout(hid_device *dev, unsigned char *data, size_t length, int)
{
    return readReply(dev, data, length);
}

// Appears in the call log as hid_read_timeout, because both functions share readReply().
int hid_read(hid_device *dev, unsigned char *data, size_t length)
{
    return readReply(dev, data, length);
}

// Reports success but changes nothing: later reads wait as before.
int hid_set_nonblocking(hid_device *, int)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_set_nonblocking"));
    return 0;
}

int hid_send_feature_report(hid_device *, const unsigned char *, size_t)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_send_feature_report"));
    return -1;
}

int hid_get_feature_report(hid_device *, unsigned char *, size_t)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_get_feature_report"));
    return -1;
}

int hid_get_input_report(hid_device *, unsigned char *, size_t)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_get_input_report"));
    return -1;
}

// Must not overlap a read on the same handle, since readReply() releases the lock while it sleeps
// and uses the handle afterwards. A null handle is only logged.
void hid_close(hid_device *dev)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_close"));
    delete dev;
}

// This and the other string queries fail with -1 and leave the caller's buffer unwritten.
int hid_get_manufacturer_string(hid_device *, wchar_t *, size_t)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_get_manufacturer_string"));
    return -1;
}

int hid_get_product_string(hid_device *, wchar_t *, size_t)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_get_product_string"));
    return -1;
}

int hid_get_serial_number_string(hid_device *, wchar_t *, size_t)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_get_serial_number_string"));
    return -1;
}

struct hid_device_info *hid_get_device_info(hid_device *)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_get_device_info"));
    return nullptr;
}

int hid_get_indexed_string(hid_device *, int, wchar_t *, size_t)
{
    std::lock_guard<std::recursive_mutex> locker(busMutex());
    callLog().append(QStringLiteral("hid_get_indexed_string"));
    return -1;
}

const wchar_t *hid_error(hid_device *)
{
    return L"simulated bus";
}

const struct hid_api_version *hid_version(void)
{
    static const hid_api_version version = {HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR, HID_API_VERSION_PATCH};
    return &version;
}

const char *hid_version_str(void)
{
    return HID_API_VERSION_STR;
}
}
