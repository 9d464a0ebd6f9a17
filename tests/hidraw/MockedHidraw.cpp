#include "hidraw/MockedHidraw.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace zstim::test {
namespace {

// Vendor-defined usage page; one application collection with a 64-byte input
// report and a 64-byte output report, without report ids.
constexpr auto kReportDescriptor = std::to_array<std::uint8_t>({
    0x06, 0x00, 0xFF,  // usage page 0xFF00
    0x09, 0x01,        // usage 1
    0xA1, 0x01,        // collection (application)
    0x15, 0x00,        //   logical minimum 0
    0x26, 0xFF, 0x00,  //   logical maximum 255
    0x75, 0x08,        //   report size 8
    0x95, 0x40,        //   report count 64
    0x09, 0x01,        //   usage 1
    0x81, 0x02,        //   input (data, variable, absolute)
    0x09, 0x01,        //   usage 1
    0x91, 0x02,        //   output (data, variable, absolute)
    0xC0,              // end collection
});

// The longest a doorbell byte takes to cross the pseudo-terminal; it is normally
// there already.
constexpr int kDoorbellWaitMs = 2000;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// value in upper-case hexadecimal, `digits` digits wide.
std::string hex(std::uint32_t value, int digits) {
    std::string text;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        text += "0123456789ABCDEF"[(value >> shift) & 0xFu];
    }
    return text;
}

}  // namespace

struct MockedHidraw::Testbed {
    Testbed() : bed(umockdev_testbed_new()) {}
    ~Testbed() { g_object_unref(bed); }
    Testbed(const Testbed&) = delete;
    Testbed& operator=(const Testbed&) = delete;

    UMockdevTestbed* bed;
};

// One mocked device. Its node is a pseudo-terminal, so that poll() (which the
// mocking library does not intercept) sees the node readable exactly while input
// reports are queued: one "doorbell" byte per queued report, drained as the report
// is handed out. Reads, writes and ioctls themselves go to the handler.
class MockedHidDevice {
public:
    // The handler and the node are in place before the sysfs entries announce the
    // device.
    MockedHidDevice(UMockdevTestbed* bed, std::size_t number, MockedDeviceSetup setup)
        : bed_(bed),
          node_("/dev/hidraw" + std::to_string(number)),
          model_(std::move(setup.model)),
          refuseDescriptorSize_(setup.refuseDescriptorSize) {
        try {
            openPseudoTerminal();
            attachHandler();
            createNode();
            addSysfsEntries(number, setup);
        } catch (...) {
            release();
            throw;
        }
    }

    ~MockedHidDevice() { release(); }

    MockedHidDevice(const MockedHidDevice&) = delete;
    MockedHidDevice& operator=(const MockedHidDevice&) = delete;

    std::vector<Packet> writes() const {
        const std::lock_guard guard(lock_);
        return writes_;
    }

    // What real hidraw does once the device is gone: reads, the waiting one
    // included, fail with EIO, writes and ioctls with ENODEV, and poll() sees the
    // node hung up. Then the kernel's "remove" events, child first, and the
    // entries go.
    void remove() {
        {
            const std::lock_guard guard(lock_);
            if (removed_) {
                return;
            }
            removed_ = true;
            failParkedReads();
            queued_.clear();
            giveUpTerminal();
            if (master_ >= 0) {
                close(master_);
                master_ = -1;
            }
        }
        for (const std::string& syspath : {hidrawSyspath_, hidSyspath_}) {
            umockdev_testbed_uevent(bed_, syspath.c_str(), "remove");
        }
        for (const std::string& syspath : {hidrawSyspath_, hidSyspath_}) {
            umockdev_testbed_remove_device(bed_, syspath.c_str());
        }
        gchar* root = umockdev_testbed_get_root_dir(bed_);
        const std::string node = std::string(root) + node_;
        g_free(root);
        (void)unlink(node.c_str());
    }

private:
    // Undoes whatever the constructor got done.
    void release() {
        if (handler_ != nullptr) {
            GError* error = nullptr;
            umockdev_testbed_detach_ioctl(bed_, node_.c_str(), &error);
            g_clear_error(&error);
            g_signal_handlers_disconnect_by_data(handler_, this);
            {
                const std::lock_guard guard(lock_);
                failParkedReads();
            }
            g_object_unref(handler_);
            handler_ = nullptr;
        }
        giveUpTerminal();
        for (int* fd : {&slave_, &master_}) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
    }

    // Under lock_.
    void failParkedReads() {
        for (UMockdevIoctlClient* client : parkedReads_) {
            umockdev_ioctl_client_complete(client, -1, EIO);
            g_object_unref(client);
        }
        parkedReads_.clear();
    }

    // hidapi opens the node without O_NOCTTY: a process started by setsid() that
    // has no controlling terminal yet takes the pseudo-terminal as one, and
    // closing the master would then hang the process up. It gives the terminal
    // up first, with the hang-up signal that this sends ignored.
    void giveUpTerminal() const {
        if (slave_ < 0 || tcgetsid(slave_) != getsid(0)) {
            return;
        }
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction previous {};
        sigaction(SIGHUP, &ignore, &previous);
        // Straight to the kernel: the mocking library's ioctl() does not pass this on.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): syscall() has no other form
        ::syscall(SYS_ioctl, slave_, TIOCNOTTY, 0);
        sigaction(SIGHUP, &previous, nullptr);
    }

    void openPseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            fail("pseudo-terminal");
        }
        std::array<char, 64> name{};
        if (ptsname_r(master_, name.data(), name.size()) != 0) {
            fail("pseudo-terminal name");
        }
        slavePath_ = name.data();
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open() has no other form
        slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave_ < 0) {
            fail("open " + slavePath_);
        }
        // Raw: every doorbell byte is readable at once, and nothing echoes back.
        termios settings{};
        if (tcgetattr(slave_, &settings) != 0) {
            fail("tcgetattr");
        }
        cfmakeraw(&settings);
        if (tcsetattr(slave_, TCSANOW, &settings) != 0) {
            fail("tcsetattr");
        }
        struct stat status {};
        if (fstat(slave_, &status) != 0) {
            fail("fstat");
        }
        deviceNumber_ = status.st_rdev;
    }

    void attachHandler() {
        handler_ = umockdev_ioctl_base_new();
        g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&MockedHidDevice::onIoctl), this);
        g_signal_connect(handler_, "handle-read", G_CALLBACK(&MockedHidDevice::onRead), this);
        g_signal_connect(handler_, "handle-write", G_CALLBACK(&MockedHidDevice::onWrite), this);
        GError* error = nullptr;
        if (umockdev_testbed_attach_ioctl(bed_, node_.c_str(), handler_, &error) == FALSE) {
            const std::string message = error != nullptr ? error->message : "unknown error";
            g_clear_error(&error);
            throw std::runtime_error("attach handler to " + node_ + ": " + message);
        }
    }

    // The node the process opens leads to the pseudo-terminal.
    void createNode() {
        gchar* root = umockdev_testbed_get_root_dir(bed_);
        const std::string devDirectory = std::string(root) + "/dev";
        g_free(root);
        if (mkdir(devDirectory.c_str(), 0755) != 0 && errno != EEXIST) {
            fail("mkdir " + devDirectory);
        }
        const std::string node = devDirectory + node_.substr(4);
        if (symlink(slavePath_.c_str(), node.c_str()) != 0) {
            fail("symlink " + node);
        }
    }

    // The hid device, then its hidraw child; the child carries the node's name and
    // the pseudo-terminal's device number, and links back to its hid parent.
    void addSysfsEntries(std::size_t number, const MockedDeviceSetup& setup) {
        const std::string hidName = "0003:" + hex(setup.vendorId, 4) + ":" +
                                    hex(setup.productId, 4) + "." +
                                    hex(static_cast<std::uint32_t>(number + 1), 4);
        std::string descriptor;
        for (const std::uint8_t byte : kReportDescriptor) {
            descriptor += hex(byte, 2);
        }
        hidSyspath_ = "/sys/devices/virtual/hid/" + hidName;
        hidrawSyspath_ = hidSyspath_ + "/hidraw/" + node_.substr(5);
        std::string description;
        description += "P: /devices/virtual/hid/" + hidName + "\n";
        description += "E: SUBSYSTEM=hid\n";
        description +=
            "E: HID_ID=0003:" + hex(setup.vendorId, 8) + ":" + hex(setup.productId, 8) + "\n";
        description += "E: HID_NAME=Mocked HID device\n";
        description += "E: HID_UNIQ=" + setup.serial + "\n";
        description += "H: report_descriptor=" + descriptor + "\n";
        description += "\n";
        description += "P: /devices/virtual/hid/" + hidName + "/hidraw/" + node_.substr(5) + "\n";
        description += "E: SUBSYSTEM=hidraw\n";
        description += "E: DEVNAME=" + node_ + "\n";
        description += "A: dev=" + std::to_string(major(deviceNumber_)) + ":" +
                       std::to_string(minor(deviceNumber_)) + "\n";
        description += "L: device=../../../" + hidName + "\n";
        GError* error = nullptr;
        if (umockdev_testbed_add_from_string(bed_, description.c_str(), &error) == FALSE) {
            const std::string message = error != nullptr ? error->message : "unknown error";
            g_clear_error(&error);
            throw std::runtime_error("add " + node_ + ": " + message);
        }
    }

    static gboolean onIoctl(UMockdevIoctlBase* /*handler*/, UMockdevIoctlClient* client,
                            gpointer self) {
        static_cast<MockedHidDevice*>(self)->ioctl(client);
        return TRUE;
    }
    static gboolean onRead(UMockdevIoctlBase* /*handler*/, UMockdevIoctlClient* client,
                           gpointer self) {
        static_cast<MockedHidDevice*>(self)->read(client);
        return TRUE;
    }
    static gboolean onWrite(UMockdevIoctlBase* /*handler*/, UMockdevIoctlClient* client,
                            gpointer self) {
        static_cast<MockedHidDevice*>(self)->write(client);
        return TRUE;
    }

    // The two ioctls hidapi uses: the report descriptor's size, and the descriptor.
    void ioctl(UMockdevIoctlClient* client) {
        const gulong request = umockdev_ioctl_client_get_request(client);
        if (gone()) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return;
        }
        if (request == HIDIOCGRDESCSIZE && refuseDescriptorSize_) {
            umockdev_ioctl_client_complete(client, -1, EIO);
            return;
        }
        gsize size = 0;
        if (request == HIDIOCGRDESCSIZE) {
            size = sizeof(int);
        } else if (request == HIDIOCGRDESC) {
            size = sizeof(hidraw_report_descriptor);
        } else {
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return;
        }
        GError* error = nullptr;
        UMockdevIoctlData* target =
            umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, size, &error);
        if (target == nullptr) {
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return;
        }
        if (request == HIDIOCGRDESCSIZE) {
            const int descriptorSize = static_cast<int>(kReportDescriptor.size());
            std::memcpy(target->data, &descriptorSize, sizeof(descriptorSize));
        } else {
            hidraw_report_descriptor descriptor{};
            std::memcpy(&descriptor, target->data, sizeof(descriptor));
            const std::size_t length =
                std::min<std::size_t>(descriptor.size, kReportDescriptor.size());
            std::memcpy(target->data + offsetof(hidraw_report_descriptor, value),
                        kReportDescriptor.data(), length);
        }
        umockdev_ioctl_client_complete(client, 0, 0);
        g_object_unref(target);
    }

    // A read takes the oldest queued report; with none queued it waits for one.
    void read(UMockdevIoctlClient* client) {
        const std::lock_guard guard(lock_);
        if (removed_) {
            umockdev_ioctl_client_complete(client, -1, EIO);
            return;
        }
        if (queued_.empty()) {
            parkedReads_.push_back(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
            return;
        }
        handOut(client);
    }

    // A write goes to the model; its answers are queued for the reads.
    void write(UMockdevIoctlClient* client) {
        if (gone()) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return;
        }
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        const auto length = static_cast<std::size_t>(arg->data_len);
        Packet written(arg->data, arg->data + length);
        const std::vector<Packet> answers = model_(written);
        {
            const std::lock_guard guard(lock_);
            writes_.push_back(std::move(written));
            for (const Packet& answer : answers) {
                if (!ringDoorbell()) {
                    umockdev_ioctl_client_complete(client, -1, EIO);
                    return;
                }
                queued_.push_back(answer);
            }
            while (!parkedReads_.empty() && !queued_.empty()) {
                UMockdevIoctlClient* parked = parkedReads_.front();
                parkedReads_.pop_front();
                handOut(parked);
                g_object_unref(parked);
            }
        }
        umockdev_ioctl_client_complete(client, static_cast<glong>(length), 0);
    }

    // Under lock_, with a report queued.
    void handOut(UMockdevIoctlClient* client) {
        const Packet report = std::move(queued_.front());
        queued_.pop_front();
        drainDoorbell();
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        const std::size_t length = std::min(report.size(), static_cast<std::size_t>(arg->data_len));
        std::copy_n(report.begin(), length, arg->data);
        umockdev_ioctl_client_complete(client, static_cast<glong>(length), 0);
    }

    bool gone() const {
        const std::lock_guard guard(lock_);
        return removed_;
    }

    bool ringDoorbell() const {
        const std::uint8_t bell = 1;
        return ::write(master_, &bell, 1) == 1;
    }

    void drainDoorbell() const {
        pollfd ready{slave_, POLLIN, 0};
        if (poll(&ready, 1, kDoorbellWaitMs) == 1) {
            std::uint8_t bell = 0;
            (void)::read(slave_, &bell, 1);
        }
    }

    UMockdevTestbed* bed_;
    std::string node_;
    DeviceModel model_;
    bool refuseDescriptorSize_;
    std::string hidSyspath_;
    std::string hidrawSyspath_;
    int master_ = -1;  // rings the doorbell; closed (hung up) once the device is removed
    int slave_ = -1;   // drains it; the node leads to the same terminal
    std::string slavePath_;
    dev_t deviceNumber_ = 0;
    UMockdevIoctlBase* handler_ = nullptr;

    mutable std::mutex lock_;  // guards the members below, and master_ after set-up
    bool removed_ = false;
    std::vector<Packet> writes_;
    std::deque<Packet> queued_;
    std::deque<UMockdevIoctlClient*> parkedReads_;  // each holds a reference
};

MockedHidraw::MockedHidraw() : testbed_(std::make_unique<Testbed>()) {}

MockedHidraw::~MockedHidraw() {
    // Devices go before the testbed that holds them.
    devices_.clear();
}

bool MockedHidraw::active() { return umockdev_in_mock_environment() != FALSE; }

std::size_t MockedHidraw::addDevice(MockedDeviceSetup setup) {
    const std::size_t number = devices_.size();
    devices_.push_back(std::make_unique<MockedHidDevice>(testbed_->bed, number, std::move(setup)));
    return number;
}

void MockedHidraw::removeDevice(std::size_t number) { devices_.at(number)->remove(); }

std::vector<Packet> MockedHidraw::writes(std::size_t number) const {
    return devices_.at(number)->writes();
}

}  // namespace zstim::test
