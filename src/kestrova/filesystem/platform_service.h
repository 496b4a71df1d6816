#pragma once
// A process-wide platform service (folders, shell, processes) that tests and embedders can
// replace for a while. `current()` answers the replacement in force, else the platform's own
// implementation, made on first use by `Service::makePlatform()`.
#include <memory>
#include <mutex>
#include <utility>

namespace kestrova::filesystem {

template <class Service>
class PlatformService {
public:
    static std::shared_ptr<Service> current() {
        std::lock_guard lock(mutex());
        auto& s = slot();
        if (!s) s = Service::makePlatform();
        return s;
    }

    // Puts `service` in force until the object goes out of scope.
    class Override {
    public:
        explicit Override(std::shared_ptr<Service> service) {
            std::lock_guard lock(mutex());
            previous_ = std::exchange(slot(), std::move(service));
        }
        ~Override() {
            std::lock_guard lock(mutex());
            slot() = std::move(previous_);
        }
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        std::shared_ptr<Service> previous_;
    };

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::shared_ptr<Service>& slot() {
        static std::shared_ptr<Service> s;
        return s;
    }
};

}  // namespace kestrova::filesystem
