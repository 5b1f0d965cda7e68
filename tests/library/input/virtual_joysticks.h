// Shared by the input tests: SDL virtual joysticks that a test attaches and keeps open so that their axes,
// buttons and hats can be set, closed and detached again when the test ends.
#pragma once

#include <SDL.h>

#include <vector>

class VirtualJoysticks {
 public:
  // Attaches a virtual device and keeps it open; null when SDL refuses.
  SDL_Joystick* Attach(SDL_JoystickType type, int axes, int buttons, int hats) {
    int index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
    if (index < 0) return nullptr;
    SDL_Joystick* j = SDL_JoystickOpen(index);
    if (j) opened_.push_back(j);
    return j;
  }
  // Closes the devices opened here and detaches every virtual device.
  void DetachAll() {
    for (SDL_Joystick* j : opened_) SDL_JoystickClose(j);
    opened_.clear();
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) {
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    }
    SDL_JoystickUpdate();
  }

 private:
  std::vector<SDL_Joystick*> opened_;
};
