// hidapi served from simulated loggers instead of the system's HID devices.
#include <hidapi.h>

extern "C" {

int hid_init(void) { return 0; }
int hid_exit(void) { return 0; }
hid_device *hid_open(unsigned short, unsigned short, const wchar_t *) { return nullptr; }
void hid_close(hid_device *) {}
int hid_write(hid_device *, const unsigned char *, size_t) { return -1; }
int hid_read_timeout(hid_device *, unsigned char *, size_t, int) { return -1; }
int hid_read(hid_device *, unsigned char *, size_t) { return -1; }

}
