#include "framework/platform.h"

namespace iface {

namespace {

// Answers until the product installs its platform: knows no system.
class inert_platform : public platform_t {
public:
    std::string platform_word() const override { return std::string(); }
    std::filesystem::path library_folder() const override { return std::filesystem::path(); }
};

std::unique_ptr<platform_t>& installed() {
    static std::unique_ptr<platform_t> implementation(new inert_platform);
    return implementation;
}

}  // namespace

platform_t& platform() { return *installed(); }

void install_platform(std::unique_ptr<platform_t> implementation) {
    if (implementation)
        installed() = std::move(implementation);
}

}  // namespace iface
