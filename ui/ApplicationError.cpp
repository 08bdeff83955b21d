#include "ApplicationError.h"

#include "ApplicationTitle.h"
#include "Exception.h"
#include "FailureBox.h"

#include <QCoreApplication>
#include <cstdio>
#include <cxxabi.h>
#include <dlfcn.h>
#include <memory>
#include <typeinfo>

namespace pinpost::ui {

std::string ApplicationErrorText(const std::string& className, const std::string& moduleName,
                                 std::uint32_t codeLocation, const std::string& message) {
    char location[9];
    std::snprintf(location, sizeof location, "%08X", static_cast<unsigned>(codeLocation));
    std::string text = "Exception " + className + " in module " + moduleName + " at " + location +
                       ".\r\n" + message;
    // Unlike the failure box, any last character other than "." earns the full stop here.
    if (!message.empty() && message.back() != '.')
        text += '.';
    return text + "\r\n";
}

namespace {

std::string DemangledName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

struct FailureDescription {
    std::string className;
    std::string message;
};

FailureDescription Describe(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const pinpost::Exception& e) {
        return {e.ClassName(), e.Message()};
    } catch (const std::exception& e) {
        return {DemangledName(typeid(e)), e.what()};
    } catch (...) {
        return {"(unknown)", "An unknown failure ended the start"};
    }
}

// The code location the box names: where this handler lies in the executable, counted from the
// start of its image so that address-space randomisation does not change it from run to run.
std::uint32_t HandlerLocation() {
    const auto here = reinterpret_cast<std::uintptr_t>(&ShowApplicationError);
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(here), &info) != 0 && info.dli_fbase != nullptr)
        return static_cast<std::uint32_t>(here - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
    return static_cast<std::uint32_t>(here);
}

} // namespace

void ShowApplicationError(std::exception_ptr failure) {
    const FailureDescription description = Describe(failure);
    const std::string module =
        ExecutableFileName(QCoreApplication::applicationFilePath()).toStdString();
    const std::string text =
        ApplicationErrorText(description.className, module, HandlerLocation(), description.message);
    FailureBox box(QStringLiteral("Application Error"), QString::fromStdString(text), nullptr);
    box.exec();
}

} // namespace pinpost::ui
