#pragma once

#include <string>
#include <string_view>

namespace pinpost::skin {

// Every failure of the skin reader: a pinpost::Exception with the finished message.
[[noreturn]] void Fail(std::string message);

// Text from a skin file quoted in a message: cut short and stripped of anything unprintable, so
// a hostile file cannot fill or garble the box.
std::string Quote(std::string_view text);

} // namespace pinpost::skin
