#include "platform/sdl/sdl_host.h"

#include <stdexcept>

namespace glyph {
// Placeholder until the window front end lands.
std::unique_ptr<Host> makeSdlHost(Platform&, const WindowConfig&) {
    throw std::runtime_error("the window front end is not built yet; only --headless works");
}
} // namespace glyph
