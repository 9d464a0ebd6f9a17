#include "transport/DeviceLine.h"

#include <map>

namespace zstim {
namespace {

// The lines in use, by device path. A leaf lock: nothing else is taken under it.
struct Lines {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<DeviceLine>> byPath;
};

Lines& lines() {
    static Lines instance;
    return instance;
}

}  // namespace

std::shared_ptr<DeviceLine> deviceLineFor(const std::string& path) {
    auto& all = lines();
    const std::lock_guard guard(all.lock);
    // Forget the lines nobody holds any more, so the map never grows with the
    // paths of devices long gone.
    std::erase_if(all.byPath, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<DeviceLine>& slot = all.byPath[path];
    std::shared_ptr<DeviceLine> line = slot.lock();
    if (!line) {
        line = std::make_shared<DeviceLine>();
        slot = line;
    }
    return line;
}

}  // namespace zstim
