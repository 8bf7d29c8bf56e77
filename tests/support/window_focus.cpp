#include "support/window_focus.h"

#include <SDL2/SDL.h>

namespace {

int DropFocusEvents(void*, SDL_Event* event)
{
    if (event->type == SDL_WINDOWEVENT && (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                                           event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED))
        return 0;
    return 1;
}

}  // namespace

void KeepWindowFocus() { SDL_SetEventFilter(DropFocusEvents, nullptr); }
