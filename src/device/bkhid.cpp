#include "bkhid.h"

#include <hidapi.h>

BKHIDc BKHID;

int BKHIDc::readTimeoutMs = 1000;

namespace {
struct ProductModel
{
    unsigned short productId;
    int32_t modelCode;
};
// Tried in this order; the first that opens decides the model.
constexpr ProductModel productModels[] = {{0x2015, 2}, {0x2012, 1}, {0x2014, 3}};
}

bool BKHIDc::openDevice()
{
    for (const ProductModel &pm : productModels) {
        device = hid_open(VendorId, pm.productId, nullptr);
        if (device) {
            modelCode = pm.modelCode;
            return true;
        }
    }
    return false;
}

void BKHIDc::closeDevice()
{
    if (device)
        hid_close(device);
    device = nullptr;
}

void BKHIDc::exchangeReport()
{
    lastResult = hid_write(device, report, 65);
    lastResult = hid_read_timeout(device, report, 65, readTimeoutMs);
    if (lastResult == 0)
        lastResult = -1; // a time-out means the logger is gone
}
