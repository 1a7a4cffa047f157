#pragma once

#include <cstdint>

struct hid_device_;
typedef struct hid_device_ hid_device;

// The device link: the only code that talks to hidapi. One global object, BKHID.
class BKHIDc
{
public:
    static constexpr unsigned short VendorId = 0x2058;
    // How long a reply may take before the logger counts as lost.
    static int readTimeoutMs;

    BKHIDc() = default;
    BKHIDc(const BKHIDc &) = delete;
    BKHIDc &operator=(const BKHIDc &) = delete;
    virtual ~BKHIDc() = default;

    bool openDevice();
    void closeDevice();

    int32_t modelCode = 0;
    int32_t lastResult = 0;
    uint8_t report[256] = {};
    hid_device *device = nullptr;

protected:
    // One hid_write of 65 request bytes, then one bounded read of the reply into report[0..].
    void exchangeReport();
};

extern BKHIDc BKHID;
