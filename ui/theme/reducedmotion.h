#pragma once

namespace Ostrakon::Gui {

// Whether the desktop asks for less motion (GNOME's "enable-animations" off, read once through
// the desktop portal); false when no portal answers.
bool prefersReducedMotion();

} // namespace Ostrakon::Gui
