// Where the world's messages for the player go: the application points it at
// the console; tools print them or keep them.
#pragma once

#include <functional>
#include <string_view>

using MessageSink = std::function<void(std::string_view line)>;
