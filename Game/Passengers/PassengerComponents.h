// Registers the template component types of the passenger side (the figures, the waiting line,
// the mediator, the penalty labels, the decorative passers-by) and an "Animator" reader
// ({ "controller": "Animations/Passenger/Normal" }) when none is registered yet.
#pragma once

namespace Mirth::Game {

void RegisterPassengerComponents();

}  // namespace Mirth::Game
